-- Server-side trust for the expert workstation (guarded mode).
--
-- Run as the server's administrator after db/schema.sql; running it again is harmless, and it
-- moves a server that ran the file's first form (sessions bound to connection ids) to this one:
--   mariadb olimp < db/guard.sql
--   mariadb -e "ALTER USER 'olimp'@'%' IDENTIFIED BY '<password>' ACCOUNT UNLOCK"
--
-- MariaDB's own authentication carries the expert's identity. The workstations' shared login
-- `olimp` (the one of the settings file) may only sign in, ask for a password reset and read what
-- the program shows signed out. A successful sign-in creates a database account of its own for
-- that session (`mv_` and 16 hex digits, ed25519, REQUIRE SSL, a few connections), which holds
-- the role `morvane_expert`: the expert's own rows, the works of the expert's district in the
-- active period, their history, and score changes while marking is open. Signing out, signing in
-- again, a password change, the first use of a mailed password, a blocked account and the end of
-- the session's 16 hours kill the account's connections and drop it.
--
-- Everything below is owned by the account `morvane_guard`@`localhost`, which is locked: nobody
-- logs in as it; the procedures, views, triggers and events run with its rights. The web system's
-- own login and tables are left as they are; it only gains the guard's tables and two triggers on
-- `vex_application`.
--
-- The checks and hashes of passwords are done in SET statements and functions only: a statement
-- of a procedure that names a variable shows its value in the process list (NAME_CONST), SET and
-- function bodies do not.

-- ==== Checks: nothing is changed on a server that cannot serve the file ====

DELIMITER //
BEGIN NOT ATOMIC
    DECLARE v_me VARCHAR(400) DEFAULT CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1),
                                               '''@''', SUBSTRING_INDEX(CURRENT_USER(), '@', -1),
                                               '''');
    IF DATABASE() IS NULL OR DATABASE() <> 'olimp' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: run it on the database olimp (mariadb olimp < db/guard.sql)';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM information_schema.TABLES
                   WHERE TABLE_SCHEMA = 'olimp' AND TABLE_NAME = 'vex_application') THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: the tables of olimp are missing; load db/schema.sql first';
    END IF;
    -- Passwords are checked by the server's crypt() unless the bcrypt function of morvane-server
    -- is installed; without either it could check none.
    IF COALESCE(CHAR_LENGTH(ENCRYPT('check', '$2a$04$abcdefghijklmnopqrstuu')), 0) <> 60 AND
       NOT EXISTS (SELECT 1 FROM mysql.func WHERE name = 'morvane_bcrypt') THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: this server cannot check bcrypt passwords (ENCRYPT() gives no $2a$ hash and morvane_bcrypt is not installed); nothing was changed';
    END IF;
    -- Session accounts sign in with ed25519; the plugin ships with the server.
    IF NOT EXISTS (SELECT 1 FROM information_schema.PLUGINS
                   WHERE PLUGIN_NAME = 'ed25519' AND PLUGIN_STATUS = 'ACTIVE') AND
       NOT EXISTS (SELECT 1 FROM information_schema.ALL_PLUGINS
                   WHERE PLUGIN_NAME = 'ed25519') THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: the ed25519 authentication plugin (auth_ed25519.so) is missing; nothing was changed';
    END IF;
    -- Sessions run out and long transactions end through events.
    IF @@global.event_scheduler <> 'ON' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: the event scheduler is off: set event_scheduler=ON in the server''s configuration (and SET GLOBAL event_scheduler=ON); nothing was changed';
    END IF;
    -- With binary logging on, creating triggers needs SUPER unless creators are trusted.
    IF @@log_bin = 1 AND @@log_bin_trust_function_creators = 0 AND NOT EXISTS (
            SELECT 1 FROM information_schema.USER_PRIVILEGES
            WHERE GRANTEE = v_me AND PRIVILEGE_TYPE = 'SUPER') THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: binary logging is on: run it with SUPER or set log_bin_trust_function_creators=1; nothing was changed';
    END IF;
    -- The objects name their owner as DEFINER; the owner gets rights over accounts and threads.
    IF NOT EXISTS (SELECT 1 FROM information_schema.USER_PRIVILEGES
                   WHERE GRANTEE = v_me AND PRIVILEGE_TYPE IN ('SET USER', 'SUPER')) OR
       NOT EXISTS (SELECT 1 FROM information_schema.USER_PRIVILEGES
                   WHERE GRANTEE = v_me AND PRIVILEGE_TYPE = 'CREATE USER') OR
       NOT EXISTS (SELECT 1 FROM information_schema.USER_PRIVILEGES
                   WHERE GRANTEE = v_me AND PRIVILEGE_TYPE = 'PROCESS') OR
       NOT EXISTS (SELECT 1 FROM information_schema.USER_PRIVILEGES
                   WHERE GRANTEE = v_me AND PRIVILEGE_TYPE IN ('CONNECTION ADMIN', 'SUPER')) THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: run it as an account with SET USER, CREATE USER, PROCESS and CONNECTION ADMIN (the server''s root); nothing was changed';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM information_schema.PLUGINS
                   WHERE PLUGIN_NAME = 'ed25519' AND PLUGIN_STATUS = 'ACTIVE') THEN
        INSTALL SONAME 'auth_ed25519';
    END IF;
END //
DELIMITER ;

-- The session's key is computed from its password on the server, so that no password appears in
-- a statement's text (CREATE USER ... USING '<public key>').
CREATE FUNCTION IF NOT EXISTS ed25519_password RETURNS STRING SONAME 'auth_ed25519.so';

-- ==== The first form goes ====

DROP PROCEDURE IF EXISTS `guard_bound_expert`;
DROP PROCEDURE IF EXISTS `guard_bind`;
DROP PROCEDURE IF EXISTS `guard_resume`;
DROP PROCEDURE IF EXISTS `guard_check_password`;
DROP PROCEDURE IF EXISTS `guard_new_hash`;
DROP TABLE IF EXISTS `vex_guard_binding`;
DROP TABLE IF EXISTS `vex_guard_token`;

-- ==== Accounts and the role ====

CREATE USER IF NOT EXISTS 'morvane_guard'@'localhost' ACCOUNT LOCK;
ALTER USER 'morvane_guard'@'localhost' ACCOUNT LOCK;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'morvane_guard'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE, TRIGGER, EVENT ON `olimp`.* TO 'morvane_guard'@'localhost';
-- Sessions: create and drop their accounts, see and kill their threads (without PROCESS the
-- owner would see no other thread and kill nothing).
GRANT CREATE USER, PROCESS, CONNECTION ADMIN ON *.* TO 'morvane_guard'@'localhost';

CREATE ROLE IF NOT EXISTS `morvane_expert`;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM `morvane_expert`;
GRANT `morvane_expert` TO 'morvane_guard'@'localhost' WITH ADMIN OPTION;

-- ==== Tables ====

-- One row per session: the account the sign-in created, the expert it serves and when it ends
-- (the server's clock). The row is made before the account and removed after it, so that a row
-- left behind always names whatever account there may be and the sweep can end it. InnoDB, so
-- that a cluster replicates it.
CREATE TABLE IF NOT EXISTS `vex_guard_session` (
  `account` VARCHAR(32) NOT NULL,
  `userID` INT NOT NULL,
  `state` ENUM('new','live','ending') NOT NULL DEFAULT 'new',
  `created` DATETIME(6) NOT NULL,
  `expires` DATETIME(6) NOT NULL,
  `clientHost` VARCHAR(255) NOT NULL,
  PRIMARY KEY (`account`),
  KEY `idx_guard_session_user` (`userID`),
  KEY `idx_guard_session_expires` (`expires`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Failed password checks, per account and client address, for the lock-out.
CREATE TABLE IF NOT EXISTS `vex_guard_failure` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `userID` INT NOT NULL,
  `clientHost` VARCHAR(255) NOT NULL,
  `failed` DATETIME(6) NOT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_guard_failure_user` (`userID`, `clientHost`, `failed`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A mailed password waiting for its first use: a second credential beside the password, valid a
-- day. Its first use makes it the password; until then the old password works, so a request the
-- expert never made costs them nothing.
CREATE TABLE IF NOT EXISTS `vex_guard_pending` (
  `userID` INT NOT NULL,
  `hash` VARCHAR(60) CHARACTER SET latin1 COLLATE latin1_bin NOT NULL,
  `created` DATETIME(6) NOT NULL,
  `expires` DATETIME(6) NOT NULL,
  PRIMARY KEY (`userID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- What the file found when it was run: whether the bcrypt function of morvane-server is there.
CREATE TABLE IF NOT EXISTS `vex_guard_setting` (
  `name` VARCHAR(64) NOT NULL,
  `value` VARCHAR(255) NOT NULL,
  PRIMARY KEY (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
REPLACE INTO `vex_guard_setting` (`name`, `value`)
    SELECT 'bcrypt_function', IF(EXISTS (SELECT 1 FROM mysql.func WHERE name = 'morvane_bcrypt'), '1', '0');

-- Every change of a score, by whoever made it.
CREATE TABLE IF NOT EXISTS `vex_score_history` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `applicationID` INT NOT NULL,
  `oldResult` DOUBLE NULL,
  `newResult` DOUBLE NULL,
  `changed` DATETIME(6) NOT NULL,
  `expertID` INT NULL,
  `dbUser` VARCHAR(400) NOT NULL,
  `connectionID` BIGINT UNSIGNED NOT NULL,
  `node` VARCHAR(64) NOT NULL,
  `taskNo` INT NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_score_history_work` (`applicationID`, `changed`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
-- A mark's change names its task (task kits, below); the total's own rows name none.
ALTER TABLE `vex_score_history` ADD COLUMN IF NOT EXISTS `taskNo` INT NULL DEFAULT NULL;

-- The same again per table for the tables under the views: an UPDATE through a definer's view
-- that joins tables is checked against the definer's table grants only.
GRANT SELECT ON `olimp`.`vex_guard_session` TO 'morvane_guard'@'localhost';
GRANT SELECT ON `olimp`.`vex_periods` TO 'morvane_guard'@'localhost';
GRANT SELECT, UPDATE ON `olimp`.`vex_users` TO 'morvane_guard'@'localhost';
GRANT SELECT, UPDATE ON `olimp`.`vex_users5add` TO 'morvane_guard'@'localhost';
GRANT SELECT ON `olimp`.`vex_userseducation` TO 'morvane_guard'@'localhost';
GRANT SELECT, UPDATE ON `olimp`.`vex_application` TO 'morvane_guard'@'localhost';

-- ==== Two rules, written once ====
-- An active expert, and an olympiad open for marking: every check reads them here. The role may
-- read both (the triggers' checks of a prepared write through a view are checked against the
-- caller's rights), and learns nothing it cannot read in `vex_users` and `vex_permission`.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_active_expert` AS
SELECT `id`, `areaID` FROM `vex_users` WHERE `roleID` = 10 AND `isActive` > 0;

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_open_olympiad` AS
SELECT `educationlListID` FROM `vex_permission` WHERE `levelMunicipal` = 1;

-- ==== The session's checks ====

DELIMITER //

-- Refuses a session that set its own clock, time zone or next auto-increment value: the guard
-- decides and records with the server's clock, and its tables' counters are not the caller's.
-- (An unset @@timestamp follows the server's clock; a long statement may lag it by seconds.)
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_check_session`()
    SQL SECURITY DEFINER
BEGIN
    IF ABS(@@session.timestamp - UNIX_TIMESTAMP(SYSDATE(6))) > 30 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard: the session''s clock was set (@@timestamp)';
    END IF;
    IF @@session.time_zone <> @@global.time_zone THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard: the session''s time zone is not the server''s';
    END IF;
    IF @@session.insert_id <> 0 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard: the session set insert_id';
    END IF;
END //

-- A step that must be recorded whatever the caller does next: no open transaction, and each
-- statement commits by itself.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_check_autocommit`()
    SQL SECURITY DEFINER
BEGIN
    IF @@session.autocommit = 0 OR @@in_transaction = 1 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard: only with autocommit on, outside a transaction';
    END IF;
END //

-- Refuses a score or mark outside the expert's open marking, with the text the workstation shows
-- for closed marking (its markingClosedText; tst_guard holds the two together).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_marking_closed`()
    SQL SECURITY DEFINER
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
        'По этой олимпиаде редактирование закрыто администратором, но Вы можете просматривать и экспортировать данные' //

-- An expert's name as the history and the mails show it: surname, name and patronymic, a part
-- that is missing left out. (The sign-in gives the name as the workstation's own statement
-- always built it.)
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_expert_name`(
    p_surname VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci,
    p_name VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci,
    p_patronymic VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci)
    RETURNS VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci
    DETERMINISTIC NO SQL SQL SECURITY DEFINER
RETURN LEFT(TRIM(CONCAT_WS(' ', p_surname, p_name, p_patronymic)), 255) //

-- The expert served by the calling session account, or NULL when the caller is none (the shared
-- login, another system's account, a session that ended or ran out, a blocked account).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_session_expert`()
    RETURNS INT
    READS SQL DATA
    SQL SECURITY DEFINER
RETURN (SELECT S.`userID` FROM `vex_guard_session` S
        JOIN `guard_active_expert` E ON E.`id` = S.`userID`
        WHERE S.`account` = SUBSTRING_INDEX(USER(), '@', 1) AND S.`state` = 'live'
          AND S.`expires` > SYSDATE(6)) //

-- Whether `p_password` is the password of `p_hash`: bcrypt as the server checks it, or with the
-- first 55 bytes, as the workstation's own bcrypt hashed a longer one. The bcrypt function of
-- morvane-server checks without the lock that the server holds around crypt() for every caller.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_password_matches`(
    p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    p_hash VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci)
    RETURNS BOOLEAN
    READS SQL DATA
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_bytes VARBINARY(1020) DEFAULT CAST(CONVERT(p_password USING utf8mb4) AS BINARY);
    DECLARE v_own BOOLEAN DEFAULT
        (SELECT `value` = '1' FROM `vex_guard_setting` WHERE `name` = 'bcrypt_function');
    DECLARE v_ok BOOLEAN DEFAULT FALSE;
    IF p_hash IS NULL OR CHAR_LENGTH(p_hash) <> 60 OR LEFT(p_hash, 2) <> '$2' THEN
        RETURN FALSE;
    END IF;
    IF v_own THEN
        SET v_ok = COALESCE(BINARY morvane_bcrypt(v_bytes, p_hash) = BINARY p_hash, FALSE);
    ELSE
        SET v_ok = COALESCE(BINARY ENCRYPT(v_bytes, p_hash) = BINARY p_hash, FALSE);
        IF NOT v_ok AND LENGTH(v_bytes) > 55 THEN
            SET v_ok = COALESCE(BINARY ENCRYPT(LEFT(v_bytes, 55), p_hash) = BINARY p_hash, FALSE);
        END IF;
    END IF;
    RETURN v_ok;
END //

-- A new bcrypt hash ($2a$, cost 10) with a salt from the server's random source. The workstation's
-- bcrypt reads at most 55 bytes of a password, so only those are hashed: the hash checks on both.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_hash`(
    p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci)
    RETURNS VARCHAR(60) CHARACTER SET latin1 COLLATE latin1_bin
    READS SQL DATA
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_std CHAR(64) CHARACTER SET latin1 COLLATE latin1_bin
        DEFAULT 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    DECLARE v_crypt CHAR(64) CHARACTER SET latin1 COLLATE latin1_bin
        DEFAULT './ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
    DECLARE v_b64 VARCHAR(24) CHARACTER SET latin1 COLLATE latin1_bin
        DEFAULT TO_BASE64(RANDOM_BYTES(16));
    DECLARE v_salt VARCHAR(22) CHARACTER SET latin1 COLLATE latin1_bin DEFAULT '';
    DECLARE v_bytes VARBINARY(55) DEFAULT LEFT(CAST(CONVERT(p_password USING utf8mb4) AS BINARY), 55);
    DECLARE v_own BOOLEAN DEFAULT
        (SELECT `value` = '1' FROM `vex_guard_setting` WHERE `name` = 'bcrypt_function');
    DECLARE v_hash VARCHAR(60) CHARACTER SET latin1 COLLATE latin1_bin;
    DECLARE v_i INT DEFAULT 1;
    -- The same 6-bit values in bcrypt's alphabet: the salt decodes to the 16 random bytes.
    WHILE v_i <= 22 DO
        SET v_salt = CONCAT(v_salt, SUBSTRING(v_crypt, INSTR(v_std, SUBSTRING(v_b64, v_i, 1)), 1));
        SET v_i = v_i + 1;
    END WHILE;
    IF v_own THEN
        SET v_hash = morvane_bcrypt(v_bytes, CONCAT('$2a$10$', v_salt));
    ELSE
        SET v_hash = ENCRYPT(v_bytes, CONCAT('$2a$10$', v_salt));
    END IF;
    IF v_hash IS NULL OR CHAR_LENGTH(v_hash) <> 60 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_hash: the server made no bcrypt hash';
    END IF;
    RETURN v_hash;
END //

-- The client address of the caller, for the lock-out.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_client`()
    RETURNS VARCHAR(255)
    NO SQL
    SQL SECURITY DEFINER
RETURN LEFT(SUBSTRING_INDEX(USER(), '@', -1), 255) //

-- Whether the account has five failed checks from this client address in 15 minutes.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_locked`(p_userID INT)
    RETURNS BOOLEAN
    READS SQL DATA
    SQL SECURITY DEFINER
RETURN (SELECT COUNT(*) FROM `vex_guard_failure`
        WHERE `userID` = p_userID AND `clientHost` = guard_client()
          AND `failed` > SYSDATE(6) - INTERVAL 15 MINUTE) >= 5 //

-- ==== Ending sessions ====

-- Runs one statement that the guard built from its own values (an account name it checked).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_run`(
    IN p_statement VARCHAR(400) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci)
    SQL SECURITY DEFINER
BEGIN
    SET @guard_statement = p_statement;
    PREPARE guard_statement FROM @guard_statement;
    SET @guard_statement = NULL;
    EXECUTE guard_statement;
    DEALLOCATE PREPARE guard_statement;
END //

-- Kills the connections of a session account on this server, but the caller's own.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_kill_threads`(
    IN p_account VARCHAR(32) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_id BIGINT UNSIGNED;
    DECLARE v_done BOOLEAN DEFAULT FALSE;
    DECLARE c CURSOR FOR SELECT `ID` FROM information_schema.PROCESSLIST
                         WHERE `USER` = p_account AND `ID` <> CONNECTION_ID();
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = TRUE;
    -- A connection that ended meanwhile (unknown thread).
    DECLARE CONTINUE HANDLER FOR 1094 BEGIN END;
    OPEN c;
    next_thread: LOOP
        FETCH c INTO v_id;
        IF v_done THEN
            LEAVE next_thread;
        END IF;
        CALL `guard_run`(CONCAT('KILL CONNECTION ', v_id));
    END LOOP;
    CLOSE c;
END //

-- Ends one session: it stops serving at once, its connections are killed, its account dropped,
-- then its row removed.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_end_session`(
    IN p_account VARCHAR(32) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci)
    SQL SECURITY DEFINER
BEGIN
    IF p_account NOT REGEXP '^mv_[0-9a-f]{16}$' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_end_session: not a session account';
    END IF;
    UPDATE `vex_guard_session` SET `state` = 'ending' WHERE `account` = p_account;
    CALL `guard_kill_threads`(p_account);
    CALL `guard_run`(CONCAT('DROP USER IF EXISTS ''', p_account, '''@''%'''));
    DELETE FROM `vex_guard_session` WHERE `account` = p_account;
END //

-- Ends the expert's sessions but the account `p_keep` (empty: every one).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_end_sessions`(
    IN p_userID INT, IN p_keep VARCHAR(32) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_account VARCHAR(32);
    DECLARE v_done BOOLEAN DEFAULT FALSE;
    DECLARE c CURSOR FOR SELECT `account` FROM `vex_guard_session`
                         WHERE `userID` = p_userID AND `account` <> p_keep;
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = TRUE;
    OPEN c;
    next_session: LOOP
        FETCH c INTO v_account;
        IF v_done THEN
            LEAVE next_session;
        END IF;
        CALL `guard_end_session`(v_account);
    END LOOP;
    CLOSE c;
END //

-- Signing out: the calling session ends (its other connections are killed, its account dropped;
-- the caller closes the connection it called on). Nothing happens for any other caller, nor for a
-- session that set its own clock, time zone or counter (as every guard call).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_sign_out`()
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_account VARCHAR(80) DEFAULT SUBSTRING_INDEX(USER(), '@', 1);
    CALL `guard_check_session`();
    IF EXISTS (SELECT 1 FROM `vex_guard_session` WHERE `account` = v_account) THEN
        CALL `guard_end_session`(v_account);
    END IF;
END //

-- ==== Sign-in ====

-- p_status: 'ok' (p_account and p_secret sign in as the session's account), 'login' (no active
-- expert account of that login), 'password' (wrong password), 'locked' (five failures from this
-- client address in 15 minutes: no check for 15 minutes). A session account that signs in again
-- ends its own session first. An expert keeps at most three sessions: a fourth ends the oldest.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_sign_in`(
    IN p_login VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_status VARCHAR(8), OUT p_userID INT, OUT p_fio VARCHAR(255), OUT p_areaID INT,
    OUT p_account VARCHAR(32), OUT p_secret VARCHAR(64))
    SQL SECURITY DEFINER
main: BEGIN
    DECLARE v_account INT DEFAULT NULL;
    DECLARE v_hash VARCHAR(256);
    DECLARE v_pending VARCHAR(60);
    DECLARE v_ok BOOLEAN DEFAULT FALSE;
    DECLARE v_promote BOOLEAN DEFAULT FALSE;
    DECLARE v_key VARCHAR(64);
    DECLARE v_oldest VARCHAR(32);
    SET p_status = NULL, p_userID = NULL, p_fio = NULL, p_areaID = NULL, p_account = NULL,
        p_secret = NULL;
    CALL `guard_check_session`();
    -- A failure must be recorded: a caller's transaction would roll it back.
    CALL `guard_check_autocommit`();
    CALL `guard_sign_out`();
    -- Matched as the table's collation compares logins (the parameter has a collation of its own);
    -- the name as the workstation always built it (NULL, shown empty, when a part is missing).
    SELECT `id`, CONCAT(`surname`, ' ', `name`, ' ', `patronymic`), `areaID`
        INTO v_account, p_fio, p_areaID
        FROM `vex_users`
        WHERE `email` = p_login COLLATE utf8mb4_unicode_ci
          AND `id` IN (SELECT `id` FROM `guard_active_expert`)
        ORDER BY `id` LIMIT 1;
    IF v_account IS NULL THEN
        SET p_status = 'login', p_fio = NULL, p_areaID = NULL;
        LEAVE main;
    END IF;
    IF guard_locked(v_account) THEN
        SET p_status = 'locked', p_fio = NULL, p_areaID = NULL;
        LEAVE main;
    END IF;
    SET v_hash = (SELECT `password` FROM `vex_users` WHERE `id` = v_account);
    SET v_pending = (SELECT `hash` FROM `vex_guard_pending`
                     WHERE `userID` = v_account AND `expires` > SYSDATE(6));
    SET v_ok = guard_password_matches(p_password, v_hash);
    IF NOT v_ok AND v_pending IS NOT NULL THEN
        SET v_ok = guard_password_matches(p_password, v_pending);
        SET v_promote = v_ok;
    END IF;
    SET v_hash = NULL;
    IF NOT v_ok THEN
        INSERT INTO `vex_guard_failure` (`userID`, `clientHost`, `failed`)
            VALUES (v_account, guard_client(), SYSDATE(6));
        SET p_status = 'password', p_fio = NULL, p_areaID = NULL;
        LEAVE main;
    END IF;
    DELETE FROM `vex_guard_failure` WHERE `userID` = v_account AND `clientHost` = guard_client();
    IF v_promote THEN
        -- The mailed password's first use: it is the password from now on, and whatever the old
        -- one opened ends.
        SET @guard_hash = v_pending;
        UPDATE `vex_users` SET `password` = @guard_hash WHERE `id` = v_account;
        SET @guard_hash = NULL;
        DELETE FROM `vex_guard_pending` WHERE `userID` = v_account;
        CALL `guard_end_sessions`(v_account, '');
    END IF;
    SET v_pending = NULL;
    -- At most three sessions per expert, so that one password cannot open connections without end.
    WHILE (SELECT COUNT(*) FROM `vex_guard_session` WHERE `userID` = v_account) >= 3 DO
        SET v_oldest = (SELECT `account` FROM `vex_guard_session` WHERE `userID` = v_account
                        ORDER BY `created` LIMIT 1);
        CALL `guard_end_session`(v_oldest);
    END WHILE;
    SET p_account = CONCAT('mv_', LOWER(HEX(RANDOM_BYTES(8))));
    SET p_secret = TO_BASE64(RANDOM_BYTES(24));
    SET v_key = ed25519_password(p_secret);
    INSERT INTO `vex_guard_session` (`account`, `userID`, `state`, `created`, `expires`, `clientHost`)
        VALUES (p_account, v_account, 'new', SYSDATE(6), SYSDATE(6) + INTERVAL 16 HOUR,
                guard_client());
    CALL `guard_run`(CONCAT('CREATE USER ''', p_account, '''@''%'' IDENTIFIED VIA ed25519 USING ''',
                            v_key, ''' REQUIRE SSL WITH MAX_USER_CONNECTIONS 6'));
    CALL `guard_run`(CONCAT('GRANT `morvane_expert` TO ''', p_account, '''@''%'''));
    UPDATE `vex_guard_session` SET `state` = 'live' WHERE `account` = p_account;
    UPDATE `vex_users` SET `dateLastEnter` = DATE(SYSDATE()) WHERE `id` = v_account;
    SET p_status = 'ok', p_userID = v_account;
END //

-- The session's expert's new password. p_status 'ok', 'password' (the current password is
-- wrong), 'locked' (as at sign-in), 'unbound' (the caller is no live session). The expert's other
-- sessions end, a mailed password still waiting and a reset request still queued are given up,
-- and a notice mail (without the password) is queued.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_change_password`(
    IN p_current VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_new VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_status VARCHAR(8))
    SQL SECURITY DEFINER
main: BEGIN
    DECLARE v_account INT DEFAULT NULL;
    DECLARE v_ok BOOLEAN DEFAULT FALSE;
    DECLARE v_hash VARCHAR(256);
    DECLARE v_started BOOLEAN DEFAULT FALSE;
    -- A failure inside the change leaves no transaction of its own open behind it.
    DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
        IF v_started THEN
            ROLLBACK;
        END IF;
        SET @guard_hash = NULL;
        RESIGNAL;
    END;
    SET p_status = NULL;
    CALL `guard_check_session`();
    CALL `guard_check_autocommit`();
    -- The workstation asks for a new password before it calls; a login used otherwise may not
    -- set an empty one either.
    IF p_new IS NULL OR TRIM(p_new) = '' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Не введен новый пароль';
    END IF;
    SET v_account = guard_session_expert();
    IF v_account IS NULL THEN
        SET p_status = 'unbound';
        LEAVE main;
    END IF;
    IF guard_locked(v_account) THEN
        SET p_status = 'locked';
        LEAVE main;
    END IF;
    SET v_hash = (SELECT `password` FROM `vex_users` WHERE `id` = v_account);
    SET v_ok = guard_password_matches(p_current, v_hash);
    IF NOT v_ok THEN
        INSERT INTO `vex_guard_failure` (`userID`, `clientHost`, `failed`)
            VALUES (v_account, guard_client(), SYSDATE(6));
        SET p_status = 'password';
        LEAVE main;
    END IF;
    SET v_hash = guard_hash(p_new);
    START TRANSACTION;
    SET v_started = TRUE;
    SET @guard_hash = v_hash;
    UPDATE `vex_users` SET `password` = @guard_hash WHERE `id` = v_account;
    SET @guard_hash = NULL;
    DELETE FROM `vex_guard_pending` WHERE `userID` = v_account;
    UPDATE `vex_mail_request` SET `state` = 'failed', `lastError` = 'a newer password was set'
     WHERE `userID` = v_account AND `kind` = 'reset' AND `state` = 'pending';
    CALL `guard_queue_notice`(v_account);
    COMMIT;
    SET v_started = FALSE;
    CALL `guard_end_sessions`(v_account, SUBSTRING_INDEX(USER(), '@', 1));
    SET p_status = 'ok';
END //

-- The expert's row of additional data, made when missing (with the given area and today's date).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_add_additional`(
    IN p_areaID INT)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_account INT DEFAULT guard_session_expert();
    CALL `guard_check_session`();
    IF v_account IS NULL THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Сеанс эксперта на сервере не открыт';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM `vex_users5add` WHERE `users_id` = v_account) THEN
        INSERT INTO `vex_users5add` (`users_id`, `areasID`, `dateOfIssueDoc`)
            VALUES (v_account, p_areaID, DATE(SYSDATE()));
    END IF;
END //

-- Replaces the expert's subject areas with the comma-separated subject ids of p_subjects, each in
-- the active period (two active periods fail, as the workstation's own statement does). Runs
-- inside the caller's transaction when there is one.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_save_subjects`(
    IN p_subjects VARCHAR(4000) CHARACTER SET latin1 COLLATE latin1_bin)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_account INT DEFAULT guard_session_expert();
    DECLARE v_rest VARCHAR(4000) CHARACTER SET latin1 COLLATE latin1_bin DEFAULT p_subjects;
    DECLARE v_item VARCHAR(16) CHARACTER SET latin1 COLLATE latin1_bin;
    CALL `guard_check_session`();
    IF v_account IS NULL THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Сеанс эксперта на сервере не открыт';
    END IF;
    IF v_rest REGEXP '[^0-9,]' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_save_subjects: a list of subject ids';
    END IF;
    -- The workstation asks for a subject and an active period before it saves; a login used
    -- otherwise may not empty the list or store subjects of no period either.
    IF v_rest NOT REGEXP '[0-9]' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_save_subjects: no subject chosen';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM `vex_periods` WHERE `active` = 1) THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_save_subjects: no active period';
    END IF;
    DELETE FROM `vex_userseducation` WHERE `usersID` = v_account;
    WHILE v_rest <> '' DO
        SET v_item = SUBSTRING_INDEX(v_rest, ',', 1);
        SET v_rest = IF(LOCATE(',', v_rest) > 0, SUBSTRING(v_rest, LOCATE(',', v_rest) + 1), '');
        IF v_item <> '' THEN
            INSERT INTO `vex_userseducation` (`usersID`, `educationListID`, `periodsID`)
                VALUES (v_account, CAST(v_item AS SIGNED),
                        (SELECT `id` FROM `vex_periods` WHERE `active` = 1));
        END IF;
    END WHILE;
END //

DELIMITER ;

-- ==== Views: the session's own rows ====
-- USER() is the caller's account inside a definer's view; its name part finds the session.

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_user` AS
SELECT U.`id`, U.`email`, U.`surname`, U.`name`, U.`patronymic`, U.`phone`, U.`areaID`
FROM `vex_guard_session` S
JOIN `vex_users` U ON U.`id` = S.`userID`
WHERE S.`account` = SUBSTRING_INDEX(USER(), '@', 1) AND S.`state` = 'live';

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_additional` AS
SELECT A.`users_id`, A.`areasID`, A.`cyti`, A.`street`, A.`home`, A.`office`, A.`areasReg`,
       A.`cityReg`, A.`streetReg`, A.`homeReg`, A.`officeReg`, A.`recipientsAccount`,
       A.`nameOfBank`, A.`KORscore`, A.`BIK`, A.`KPP`, A.`INNbank`, A.`snils`, A.`inn`,
       A.`document`, A.`seriesDoc`, A.`numberDoc`, A.`dateOfIssueDoc`, A.`IssuedByWhomDoc`,
       A.`placeOfWork`, A.`postOfWork`, A.`academicDegreeID`
FROM `vex_guard_session` S
JOIN `vex_users5add` A ON A.`users_id` = S.`userID`
WHERE S.`account` = SUBSTRING_INDEX(USER(), '@', 1) AND S.`state` = 'live';

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_subjects` AS
SELECT E.`usersID`, E.`educationListID`, E.`periodsID`
FROM `vex_guard_session` S
JOIN `vex_userseducation` E ON E.`usersID` = S.`userID`
WHERE S.`account` = SUBSTRING_INDEX(USER(), '@', 1) AND S.`state` = 'live';

-- The works the expert marks: the municipal stage of the active period, participants of the
-- expert's district. The score sheet reads and writes through it, and a mark's check asks it:
-- the expert's district is decided here alone. The works lead the join, and their participants
-- follow them (STRAIGHT_JOIN): a list is read through the olympiad's works, not through every
-- user of the district, and a score's write through the view updates its row as it finds it
-- instead of collecting rows in a temporary table first.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_works` AS
SELECT A.`id`, A.`userID`, A.`educationlListID`, A.`periodID`, A.`levelolimpID`,
       A.`classStudy`, A.`result`
FROM `vex_application` A
STRAIGHT_JOIN `vex_users` P ON P.`id` = A.`userID`
JOIN `vex_periods` R ON R.`id` = A.`periodID` AND R.`active` = 1
JOIN `vex_users` E ON E.`areaID` = P.`areaID`
JOIN `vex_guard_session` S ON S.`userID` = E.`id`
WHERE S.`account` = SUBSTRING_INDEX(USER(), '@', 1) AND S.`state` = 'live'
  AND A.`levelolimpID` = 2;

-- The history of those works as the score sheet shows it: who is the expert's name, or the
-- database account of another system (its name only, not where it connected from). The work's
-- olympiad and its score now let the live refresh read the rows since its last look alone.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_score_history` AS
SELECT H.`id`, H.`applicationID`, H.`changed`, H.`oldResult`, H.`newResult`, H.`expertID`,
       CASE WHEN H.`expertID` IS NULL THEN NULL
            ELSE `guard_expert_name`(U.`surname`, U.`name`, U.`patronymic`) END AS `expertFio`,
       SUBSTRING_INDEX(H.`dbUser`, '@', 1) AS `dbUser`, H.`taskNo`,
       W.`educationlListID`, W.`result`
FROM `guard_my_works` W
JOIN `vex_score_history` H ON H.`applicationID` = W.`id`
LEFT JOIN `vex_users` U ON U.`id` = H.`expertID`;

-- ==== Triggers: the score guard and its history ====

DELIMITER //

-- A write of a session account is recorded when it changes the score, or when it confirms the
-- score of a work that has no record yet: so a real 0 typed over the unmarked 0 is told apart
-- from a work nobody marked. Other logins are recorded when they change the score only (the web
-- system's bulk updates of other columns record nothing). Inside a trigger CURRENT_USER() is the
-- trigger's owner: the caller is USER(). The triggers run on every score write, so they do their
-- checks inline rather than pay for calls, and the BEFORE trigger hands the AFTER trigger of the
-- same row what to record in two session variables, which it sets on every row.
-- A session account may write a score only while marking of the work's olympiad is open, for a
-- work of the municipal stage in the active period in the expert's district, and only from a
-- session that keeps the server's clock, time zone and counters. It reaches a work only through
-- `guard_my_works` (whose rows are the district's works of the active period, and whose only
-- column it may change is the score) or through a mark that `guard_check_mark` let pass: so here
-- the session, the stage and the olympiad's marking are checked, not the district again.
-- Note: GUARD_SCORE_* variables are the triggers' own hand-over, not an input: a session that sets
-- them changes nothing, since the BEFORE trigger sets both for every row before the AFTER trigger
-- reads them.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_score_check`
BEFORE UPDATE ON `vex_application` FOR EACH ROW
BEGIN
    DECLARE v_caller VARCHAR(80) DEFAULT SUBSTRING_INDEX(USER(), '@', 1);
    DECLARE v_session BOOLEAN DEFAULT v_caller LIKE 'mv\_%';
    DECLARE v_changed BOOLEAN DEFAULT NOT (NEW.`result` <=> OLD.`result`);
    DECLARE v_expert INT DEFAULT NULL;
    IF v_changed OR
       (v_session AND
        NOT EXISTS (SELECT 1 FROM `vex_score_history` WHERE `applicationID` = OLD.`id`)) THEN
        IF v_session THEN
            IF ABS(@@session.timestamp - UNIX_TIMESTAMP(SYSDATE(6))) > 30 OR
               @@session.time_zone <> @@global.time_zone OR @@session.insert_id <> 0 THEN
                SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
                    'guard: the session''s clock, time zone or insert_id was set';
            END IF;
            SET v_expert = (SELECT S.`userID` FROM `vex_guard_session` S
                            JOIN `guard_active_expert` E ON E.`id` = S.`userID`
                            WHERE S.`account` = v_caller AND S.`state` = 'live'
                              AND S.`expires` > SYSDATE(6) AND NEW.`levelolimpID` = 2
                              AND EXISTS (SELECT 1 FROM `guard_open_olympiad` M
                                          WHERE M.`educationlListID` = NEW.`educationlListID`));
            IF v_expert IS NULL THEN
                CALL `guard_marking_closed`();
            END IF;
            -- The workstation refuses such a score before it is sent; a session used otherwise
            -- may not store one either.
            IF NEW.`result` IS NULL OR NEW.`result` < 0 OR NEW.`result` > 1000 THEN
                SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Балл должен быть числом от 0 до 1000.';
            END IF;
        END IF;
        -- The history trigger records this write.
        SET @guard_score_expert = v_expert, @guard_score_record = 1;
    ELSE
        SET @guard_score_record = 0;
    END IF;
    -- With a task kit (below) the work's result is the sum of its marks, whoever writes it: any
    -- other value is refused. An olympiad without kits costs one look-up; the sum comes first,
    -- since a mark's own update of the total matches it and asks no more.
    IF v_changed AND EXISTS (
            SELECT 1 FROM `vex_summingup` G JOIN `vex_task_kit` K ON K.`groupID` = G.`id`
            WHERE G.`EduID` = NEW.`educationlListID`) THEN
        IF NOT (NEW.`result` <=> (SELECT COALESCE(SUM(`mark`), 0) FROM `vex_task_mark`
                                  WHERE `applicationID` = NEW.`id`))
           AND `guard_kit_group`(NEW.`educationlListID`, NEW.`classStudy`, NEW.`userID`) IS NOT NULL THEN
            SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
                'Результат работы по комплекту заданий — сумма баллов за задания: его нельзя записать иначе.';
        END IF;
    END IF;
END //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_score_history`
AFTER UPDATE ON `vex_application` FOR EACH ROW
BEGIN
    -- The row's BEFORE trigger has just set both variables, whatever the session held.
    IF @guard_score_record = 1 THEN
        INSERT INTO `vex_score_history` (`applicationID`, `oldResult`, `newResult`, `changed`,
                                         `expertID`, `dbUser`, `connectionID`, `node`)
            VALUES (NEW.`id`, OLD.`result`, NEW.`result`, SYSDATE(6), @guard_score_expert, USER(),
                    CONNECTION_ID(), @@wsrep_node_name);
    END IF;
END //

DELIMITER ;

-- ==== Recovery (mail requests) ====
-- A workstation only files a request for a new password; the mailer on the database host
-- (morvane-mailer, the account `morvane_mailer`@`localhost`) mails a new password to the address
-- stored for the account, and only once the mail server has accepted the message does the server
-- keep its hash, as a second credential waiting for its first use (vex_guard_pending). Whoever
-- mails a password learns it, so no workstation ever does.

CREATE TABLE IF NOT EXISTS `vex_mail_request` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `userID` INT NOT NULL,
  `kind` ENUM('reset','notice') NOT NULL,
  `state` ENUM('pending','sent','failed') NOT NULL DEFAULT 'pending',
  `created` DATETIME(6) NOT NULL,
  `attempts` INT NOT NULL DEFAULT 0,
  `nextTry` DATETIME(6) NOT NULL,
  `lastError` VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_mail_request_due` (`state`, `nextTry`),
  KEY `idx_mail_request_user` (`userID`, `created`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

DELIMITER //

-- «Восстановление пароля»: the account is found as the workstation finds it (the column's own
-- comparison, so case and accents do not matter), among active experts only; the answer names the
-- stored address, where the mail goes. One request per account per ten minutes, so that nobody
-- can flood an expert's mailbox, and none while one still waits for the mailer.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `guard_request_reset`(
    IN p_login VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_status VARCHAR(8), OUT p_email VARCHAR(255))
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  DECLARE v_user INT DEFAULT NULL;
  DECLARE v_email VARCHAR(256) DEFAULT NULL;
  CALL `guard_check_session`();
  SELECT `id`, `email` INTO v_user, v_email FROM `vex_users`
   WHERE `email` = p_login COLLATE utf8mb4_unicode_ci
     AND `id` IN (SELECT `id` FROM `guard_active_expert`)
   ORDER BY `id` LIMIT 1;
  IF v_user IS NULL THEN
    SET p_status = 'unknown', p_email = NULL;
  ELSEIF EXISTS (SELECT 1 FROM `vex_mail_request`
                  WHERE `userID` = v_user AND `kind` = 'reset'
                    AND (`state` = 'pending' OR `created` > SYSDATE(6) - INTERVAL 10 MINUTE)) THEN
    SET p_status = 'wait', p_email = v_email;
  ELSE
    INSERT INTO `vex_mail_request` (`userID`, `kind`, `created`, `nextTry`)
      VALUES (v_user, 'reset', SYSDATE(6), SYSDATE(6));
    SET p_status = 'queued', p_email = v_email;
  END IF;
END//

-- A password was changed: the account's owner hears of it (the mail holds no password), so that
-- a change they did not make does not go unnoticed. At most one notice per account in ten
-- minutes.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `guard_queue_notice`(
    IN p_userID INT)
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  IF NOT EXISTS (SELECT 1 FROM `vex_mail_request`
                  WHERE `userID` = p_userID AND `kind` = 'notice'
                    AND `created` > SYSDATE(6) - INTERVAL 10 MINUTE) THEN
    INSERT INTO `vex_mail_request` (`userID`, `kind`, `created`, `nextTry`)
      VALUES (p_userID, 'notice', SYSDATE(6), SYSDATE(6));
  END IF;
END//

-- The oldest request that is due. It is leased for five minutes (its next try moves on), so that a
-- second mailer never takes it meanwhile and a mailer that died while sending has it tried again.
-- Requests of accounts that are no longer active experts are given up.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `mailer_next`(
    OUT p_id BIGINT UNSIGNED, OUT p_kind VARCHAR(8), OUT p_email VARCHAR(255),
    OUT p_fio VARCHAR(255))
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  DECLARE v_id BIGINT UNSIGNED DEFAULT NULL;
  SET p_id = NULL, p_kind = NULL, p_email = NULL, p_fio = NULL;
  UPDATE `vex_mail_request` r
     SET r.`state` = 'failed', r.`lastError` = 'the account is not an active expert'
   WHERE r.`state` = 'pending' AND r.`nextTry` <= SYSDATE(6)
     AND r.`userID` NOT IN (SELECT `id` FROM `guard_active_expert`);
  START TRANSACTION;
  SELECT r.`id`, r.`kind`, LEFT(u.`email`, 255),
         `guard_expert_name`(u.`surname`, u.`name`, u.`patronymic`)
    INTO v_id, p_kind, p_email, p_fio
    FROM `vex_mail_request` r JOIN `vex_users` u ON u.`id` = r.`userID`
   WHERE r.`state` = 'pending' AND r.`nextTry` <= SYSDATE(6)
   ORDER BY r.`nextTry`, r.`id` LIMIT 1
   FOR UPDATE SKIP LOCKED;
  IF v_id IS NOT NULL THEN
    UPDATE `vex_mail_request` SET `nextTry` = SYSDATE(6) + INTERVAL 5 MINUTE WHERE `id` = v_id;
  END IF;
  COMMIT;
  SET p_id = v_id;
END//

-- The mail server accepted the message: a reset keeps the mailed password's hash as the
-- account's second credential for a day (the old password keeps working until it is first
-- used); a notice is only marked sent.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `mailer_done`(
    IN p_id BIGINT UNSIGNED,
    IN p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci)
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  DECLARE v_user INT DEFAULT NULL;
  DECLARE v_kind VARCHAR(8) DEFAULT NULL;
  DECLARE v_hash VARCHAR(60) DEFAULT NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; SET @guard_hash = NULL; RESIGNAL; END;
  START TRANSACTION;
  SELECT `userID`, `kind` INTO v_user, v_kind FROM `vex_mail_request`
   WHERE `id` = p_id AND `state` = 'pending' FOR UPDATE;
  IF v_user IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no pending mail request with this id';
  END IF;
  IF v_kind = 'reset' THEN
    IF p_password IS NULL OR p_password = '' THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'a reset needs the mailed password';
    END IF;
    SET v_hash = guard_hash(p_password);
  END IF;
  UPDATE `vex_mail_request`
     SET `state` = 'sent', `attempts` = `attempts` + 1, `lastError` = NULL
   WHERE `id` = p_id;
  IF v_kind = 'reset' THEN
    SET @guard_hash = v_hash;
    REPLACE INTO `vex_guard_pending` (`userID`, `hash`, `created`, `expires`)
      VALUES (v_user, @guard_hash, SYSDATE(6), SYSDATE(6) + INTERVAL 24 HOUR);
    SET @guard_hash = NULL;
  END IF;
  COMMIT;
END//

-- The mail did not go: tried again after 1, 5, 15 and 60 minutes, then given up. The old password
-- keeps working throughout.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `mailer_failed`(
    IN p_id BIGINT UNSIGNED,
    IN p_error VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci)
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  DECLARE v_failures INT DEFAULT NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;
  START TRANSACTION;
  SELECT `attempts` + 1 INTO v_failures FROM `vex_mail_request`
   WHERE `id` = p_id AND `state` = 'pending' FOR UPDATE;
  IF v_failures IS NOT NULL THEN
    UPDATE `vex_mail_request`
       SET `attempts` = v_failures,
           `lastError` = LEFT(p_error, 255),
           `state` = IF(v_failures >= 5, 'failed', 'pending'),
           `nextTry` = SYSDATE(6) + INTERVAL ELT(LEAST(v_failures, 4), 1, 5, 15, 60) MINUTE
     WHERE `id` = p_id;
  END IF;
  COMMIT;
END//

-- ==== The sweep: every ten seconds, on the server's clock ====

-- Kills the connections of session accounts this server no longer serves (dropped on another
-- node of a cluster), and those of the shared login or a session account whose transaction is
-- open longer than `p_seconds` (a lock held open would stop everybody's sign-in or score write).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_sweep_transactions`(
    IN p_seconds INT)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_id BIGINT UNSIGNED;
    DECLARE v_done BOOLEAN DEFAULT FALSE;
    DECLARE stray CURSOR FOR
        SELECT P.`ID` FROM information_schema.PROCESSLIST P
        WHERE P.`USER` LIKE 'mv\_%'
          AND NOT EXISTS (SELECT 1 FROM `vex_guard_session` S
                          WHERE S.`account` = P.`USER` AND S.`state` IN ('new', 'live'))
        UNION
        SELECT T.`trx_mysql_thread_id` FROM information_schema.INNODB_TRX T
        JOIN information_schema.PROCESSLIST P ON P.`ID` = T.`trx_mysql_thread_id`
        WHERE T.`trx_started` < SYSDATE() - INTERVAL p_seconds SECOND
          AND (P.`USER` = 'olimp' OR P.`USER` LIKE 'mv\_%');
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = TRUE;
    DECLARE CONTINUE HANDLER FOR 1094 BEGIN END;
    OPEN stray;
    next_thread: LOOP
        FETCH stray INTO v_id;
        IF v_done THEN
            LEAVE next_thread;
        END IF;
        CALL `guard_run`(CONCAT('KILL CONNECTION ', v_id));
    END LOOP;
    CLOSE stray;
END//

-- Ends what no sign-out ended: sessions past their 16 hours, sessions of accounts blocked or no
-- longer experts, sign-ins and endings cut off half-way; ends transactions open longer than a
-- minute; forgets old failures and mailed passwords not used in time.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_sweep`()
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_account VARCHAR(32);
    DECLARE v_done BOOLEAN DEFAULT FALSE;
    DECLARE ended CURSOR FOR
        SELECT S.`account` FROM `vex_guard_session` S
        LEFT JOIN `guard_active_expert` E ON E.`id` = S.`userID`
        WHERE S.`expires` < SYSDATE(6) OR E.`id` IS NULL
           OR (S.`state` <> 'live' AND S.`created` < SYSDATE(6) - INTERVAL 1 MINUTE);
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = TRUE;
    OPEN ended;
    next_session: LOOP
        FETCH ended INTO v_account;
        IF v_done THEN
            LEAVE next_session;
        END IF;
        CALL `guard_end_session`(v_account);
    END LOOP;
    CLOSE ended;
    CALL `guard_sweep_transactions`(60);
    DELETE FROM `vex_guard_failure` WHERE `failed` < SYSDATE(6) - INTERVAL 1 DAY;
    DELETE FROM `vex_guard_pending` WHERE `expires` < SYSDATE(6);
END//

DELIMITER ;

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' EVENT `guard_sweep`
    ON SCHEDULE EVERY 10 SECOND
    ON COMPLETION PRESERVE
    ENABLE
    DO CALL `guard_sweep`();

-- ==== The mailer's account ====
-- It signs in through the server's socket as the system user of the same name and may run its
-- three procedures, nothing else. Running the file again takes away anything else it was given.
CREATE USER IF NOT EXISTS `morvane_mailer`@`localhost` IDENTIFIED VIA unix_socket;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM `morvane_mailer`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_next` TO `morvane_mailer`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_done` TO `morvane_mailer`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_failed` TO `morvane_mailer`@`localhost`;

-- ==== The shared login: sign in, ask for a reset, read what the program shows signed out ====

CREATE USER IF NOT EXISTS 'olimp'@'%' ACCOUNT LOCK;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'olimp'@'%';
-- Roles too (REVOKE ALL leaves them): a role the login was given, by hand or by an earlier form
-- of this file, would hand every holder of the settings file its rights.
SET DEFAULT ROLE NONE FOR 'olimp'@'%';
DELIMITER //
BEGIN NOT ATOMIC
    FOR r IN (SELECT `Role` FROM `mysql`.`roles_mapping` WHERE `User` = 'olimp' AND `Host` = '%') DO
        EXECUTE IMMEDIATE CONCAT('REVOKE `', REPLACE(r.`Role`, '`', '``'), '` FROM ''olimp''@''%''');
    END FOR;
END //
DELIMITER ;
-- The login travels only over TLS (a legacy server in clear keeps db/grants.sql). Its
-- connections are limited, so that one holder of the settings file cannot fill the server: size
-- the limit for the workstations that may wait signed out at the same time (each holds one) and
-- keep max_connections above it plus twice the experts.
ALTER USER 'olimp'@'%' REQUIRE SSL WITH MAX_USER_CONNECTIONS 200;
GRANT SELECT ON `olimp`.`vex_permissionuser` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_updatearm` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_advertisement1` TO 'olimp'@'%';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_sign_in` TO 'olimp'@'%';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_request_reset` TO 'olimp'@'%';

-- ==== The expert's role: what a session account may do ====

-- Lists shared by every expert: areas, degrees, subjects, periods, olympiads, groups, the
-- participants' class, gender and health flags, permissions, materials, the announcement, menu
-- permissions and the update check.
GRANT SELECT ON `olimp`.`vex_areas` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_academicdegree` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_subjects` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_periods` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_educationallist` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_summingup` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_users4add` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_permission` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_active_expert` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_open_olympiad` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_permissionuser` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_methodology` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_advertisement1` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_updatearm` TO `morvane_expert`;
-- Of the accounts, only what the score list filters by: no name, e-mail or password hash.
GRANT SELECT (`id`, `roleID`, `isActive`, `areaID`) ON `olimp`.`vex_users` TO `morvane_expert`;

-- The district's works and their history, read through the views; the score written through the
-- works' view, guarded by the trigger above.
GRANT SELECT, UPDATE (`result`) ON `olimp`.`guard_my_works` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_score_history` TO `morvane_expert`;
-- MariaDB 10.11 checks a prepared UPDATE through a view against the caller's rights on the tables
-- that the table's triggers read (a text-protocol UPDATE is not): the caller needs some right on
-- each. One column that tells nothing but how many rows there are.
GRANT SELECT (`node`) ON `olimp`.`vex_score_history` TO `morvane_expert`;
GRANT SELECT (`state`) ON `olimp`.`vex_guard_session` TO `morvane_expert`;

-- The expert's own rows, through the views, and their saves.
GRANT SELECT ON `olimp`.`guard_my_user` TO `morvane_expert`;
GRANT UPDATE (`surname`, `name`, `patronymic`, `phone`) ON `olimp`.`guard_my_user` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_my_additional` TO `morvane_expert`;
GRANT UPDATE (`areasID`, `cyti`, `street`, `home`, `office`, `areasReg`, `cityReg`, `streetReg`,
              `homeReg`, `officeReg`, `recipientsAccount`, `nameOfBank`, `KORscore`, `BIK`, `KPP`,
              `INNbank`, `snils`, `inn`, `document`, `seriesDoc`, `numberDoc`, `dateOfIssueDoc`,
              `IssuedByWhomDoc`, `placeOfWork`, `postOfWork`, `academicDegreeID`)
    ON `olimp`.`guard_my_additional` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_my_subjects` TO `morvane_expert`;

GRANT EXECUTE ON PROCEDURE `olimp`.`guard_sign_in` TO `morvane_expert`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_sign_out` TO `morvane_expert`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_change_password` TO `morvane_expert`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_request_reset` TO `morvane_expert`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_add_additional` TO `morvane_expert`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_save_subjects` TO `morvane_expert`;
GRANT EXECUTE ON FUNCTION `olimp`.`guard_session_expert` TO `morvane_expert`;

-- Sessions of the first form's time are gone with its tables; accounts of sessions whose rows a
-- re-created table lost are found by the sweep when they connect.

-- ==== Task kits ====
-- Where the region set a task kit for a regulated group of an olympiad, an expert marks each work
-- task by task and the server keeps the work's `result` equal to the sum of its marks (the web
-- system keeps reading `result`). A work belongs to the kit of the active group of its olympiad
-- whose classes, gender and health choice it matches; kits of one olympiad never share a work.
-- Without a kit nothing changes. The administrator sets a kit, one command per kit:
--   CALL guard_set_kit(<group id>, '7,7,7,7,7', 'Алгебра|Геометрия|||Комбинаторика');
-- (the maxima in task order, the optional short titles separated by "|"; an empty list of maxima
-- removes the kit). A kit is frozen once any work of its group has a mark.

CREATE TABLE IF NOT EXISTS `vex_task_kit` (
  `groupID` INT NOT NULL,
  `taskNo` INT NOT NULL,
  `title` VARCHAR(64) NULL DEFAULT NULL,
  `maxScore` DOUBLE NOT NULL,
  PRIMARY KEY (`groupID`, `taskNo`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `vex_task_mark` (
  `applicationID` INT NOT NULL,
  `taskNo` INT NOT NULL,
  `mark` DOUBLE NOT NULL,
  PRIMARY KEY (`applicationID`, `taskNo`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

GRANT SELECT, INSERT, UPDATE, DELETE ON `olimp`.`vex_task_kit` TO 'morvane_guard'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON `olimp`.`vex_task_mark` TO 'morvane_guard'@'localhost';
GRANT SELECT, UPDATE (`result`) ON `olimp`.`vex_application` TO 'morvane_guard'@'localhost';
GRANT SELECT ON `olimp`.`vex_summingup` TO 'morvane_guard'@'localhost';
GRANT SELECT ON `olimp`.`vex_users4add` TO 'morvane_guard'@'localhost';
GRANT SELECT ON `olimp`.`vex_periods` TO 'morvane_guard'@'localhost';
GRANT SELECT ON `olimp`.`vex_permission` TO 'morvane_guard'@'localhost';
GRANT INSERT ON `olimp`.`vex_score_history` TO 'morvane_guard'@'localhost';

DELIMITER //

-- The group whose kit a work of olympiad `p_edu`, class `p_class`, participant `p_user` is marked
-- by, or NULL when it has none.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_kit_group`(
    p_edu INT, p_class INT, p_user INT)
    RETURNS INT NOT DETERMINISTIC READS SQL DATA SQL SECURITY DEFINER
    RETURN (SELECT G.`id` FROM `vex_summingup` G
            LEFT JOIN `vex_users4add` C ON C.`usersID` = p_user
            WHERE G.`EduID` = p_edu AND G.`isActive` = 1
              AND ELT(p_class, G.`class1`, G.`class2`, G.`class3`, G.`class4`, G.`class5`,
                      G.`class6`, G.`class7`, G.`class8`, G.`class9`, G.`class10`,
                      G.`class11`) = 1
              AND (G.`gender` = -1 OR G.`gender` = C.`gender`)
              AND (G.`ovz` = -1 OR G.`ovz` = C.`ovz`)
              AND EXISTS (SELECT 1 FROM `vex_task_kit` K WHERE K.`groupID` = G.`id`)
            ORDER BY G.`id` LIMIT 1) //

-- Sets or replaces the kit of the regulated group `p_group`: `p_maxima` the tasks' maxima in
-- order ('7,7,7,7,7'; empty removes the kit), `p_titles` their optional short titles separated
-- by '|' (NULL: none). Refused once a work of the group has a mark, for a group whose works
-- another kit of the olympiad already marks, and for maxima that are no positive numbers or add
-- up to more than a score may be (1000).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_set_kit`(
    IN p_group INT,
    IN p_maxima VARCHAR(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_titles VARCHAR(4000) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci)
    MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
    DECLARE v_rest VARCHAR(2000) DEFAULT TRIM(COALESCE(p_maxima, ''));
    DECLARE v_titles VARCHAR(4000) DEFAULT p_titles;
    DECLARE v_item VARCHAR(64);
    DECLARE v_task INT DEFAULT 0;
    DECLARE v_total DOUBLE DEFAULT 0;
    DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;
    IF NOT EXISTS (SELECT 1 FROM `vex_summingup` WHERE `id` = p_group) THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_set_kit: no regulated group with this id';
    END IF;
    IF v_rest REGEXP '[^0-9., ]' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_set_kit: the maxima are numbers separated by commas';
    END IF;
    START TRANSACTION;
    -- The group's row is held, so that no mark of it comes in between the check and the change.
    PERFORM: BEGIN
        DECLARE v_lock INT;
        SELECT `id` INTO v_lock FROM `vex_summingup` WHERE `id` = p_group FOR UPDATE;
    END PERFORM;
    IF EXISTS (SELECT 1 FROM `vex_task_mark` M
               JOIN `vex_application` A ON A.`id` = M.`applicationID`
               JOIN `vex_summingup` G ON G.`id` = p_group AND A.`educationlListID` = G.`EduID`
               WHERE `guard_kit_group`(A.`educationlListID`, A.`classStudy`, A.`userID`) = p_group) THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_set_kit: works of this group have marks already; the kit stays as it is';
    END IF;
    DELETE FROM `vex_task_kit` WHERE `groupID` = p_group;
    WHILE v_rest <> '' DO
        SET v_item = TRIM(SUBSTRING_INDEX(v_rest, ',', 1));
        SET v_rest = IF(LOCATE(',', v_rest) > 0, TRIM(SUBSTRING(v_rest, LOCATE(',', v_rest) + 1)), '');
        SET v_task = v_task + 1;
        IF v_item NOT REGEXP '^[0-9]+(\\.[0-9]+)?$' OR CAST(v_item AS DOUBLE) <= 0 THEN
            SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_set_kit: every maximum is a number above 0';
        END IF;
        SET v_total = v_total + CAST(v_item AS DOUBLE);
        INSERT INTO `vex_task_kit` (`groupID`, `taskNo`, `title`, `maxScore`)
            VALUES (p_group, v_task, NULLIF(TRIM(SUBSTRING_INDEX(v_titles, '|', 1)), ''),
                    CAST(v_item AS DOUBLE));
        SET v_titles = IF(LOCATE('|', v_titles) > 0, SUBSTRING(v_titles, LOCATE('|', v_titles) + 1), NULL);
    END WHILE;
    IF v_total > 1000 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_set_kit: the maxima add up to more than 1000';
    END IF;
    -- Two kits of one olympiad that share a class with gender and health choices that meet would
    -- both claim the same works.
    IF v_task > 0 AND EXISTS (
            SELECT 1 FROM `vex_summingup` G JOIN `vex_summingup` O
              ON O.`EduID` = G.`EduID` AND O.`id` <> G.`id` AND O.`isActive` = 1
            WHERE G.`id` = p_group
              AND EXISTS (SELECT 1 FROM `vex_task_kit` K WHERE K.`groupID` = O.`id`)
              AND (G.`class1` = 1 AND O.`class1` = 1 OR G.`class2` = 1 AND O.`class2` = 1 OR
                   G.`class3` = 1 AND O.`class3` = 1 OR G.`class4` = 1 AND O.`class4` = 1 OR
                   G.`class5` = 1 AND O.`class5` = 1 OR G.`class6` = 1 AND O.`class6` = 1 OR
                   G.`class7` = 1 AND O.`class7` = 1 OR G.`class8` = 1 AND O.`class8` = 1 OR
                   G.`class9` = 1 AND O.`class9` = 1 OR G.`class10` = 1 AND O.`class10` = 1 OR
                   G.`class11` = 1 AND O.`class11` = 1)
              AND (G.`gender` = -1 OR O.`gender` = -1 OR G.`gender` = O.`gender`)
              AND (G.`ovz` = -1 OR O.`ovz` = -1 OR G.`ovz` = O.`ovz`)) THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_set_kit: another kit of this olympiad already marks works of this group';
    END IF;
    COMMIT;
END //

-- A mark's write: within 0 and the task's maximum, for a task of the work's kit; from an
-- expert's session only under the rules of a score: one of the expert's works (`guard_my_works`:
-- the district, the active period, the municipal stage) while its olympiad is open for marking.
-- The refusal of the rules is the text the workstation shows for closed marking.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_check_mark`(
    IN p_work INT, IN p_task INT, IN p_mark DOUBLE)
    READS SQL DATA SQL SECURITY DEFINER
BEGIN
    DECLARE v_caller VARCHAR(80) DEFAULT SUBSTRING_INDEX(USER(), '@', 1);
    -- A session account or the shared login marks only as a live expert's session.
    DECLARE v_expert_only BOOLEAN DEFAULT v_caller LIKE 'mv\_%' OR v_caller = 'olimp';
    DECLARE v_expert INT DEFAULT `guard_session_expert`();
    DECLARE v_edu INT;
    DECLARE v_max DOUBLE DEFAULT NULL;
    DECLARE v_text VARCHAR(255);
    IF v_expert_only THEN
        CALL `guard_check_session`();
    END IF;
    -- The work and its task's maximum in one statement: each statement a trigger runs costs.
    SELECT A.`educationlListID`,
           (SELECT K.`maxScore` FROM `vex_task_kit` K
            WHERE K.`groupID` = `guard_kit_group`(A.`educationlListID`, A.`classStudy`, A.`userID`)
              AND K.`taskNo` = p_task)
        INTO v_edu, v_max
        FROM `vex_application` A WHERE A.`id` = p_work;
    IF (v_expert_only AND v_expert IS NULL) OR
       (v_expert IS NOT NULL AND (
            NOT EXISTS (SELECT 1 FROM `guard_my_works` W WHERE W.`id` = p_work)
            OR NOT EXISTS (SELECT 1 FROM `guard_open_olympiad` P
                           WHERE P.`educationlListID` = v_edu))) THEN
        CALL `guard_marking_closed`();
    END IF;
    IF v_max IS NULL THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Такого задания нет в комплекте этой работы.';
    END IF;
    IF p_mark IS NULL OR p_mark < 0 OR p_mark > v_max THEN
        SET v_text = CONCAT('Балл за задание ', p_task, ' должен быть числом от 0 до ', v_max, '.');
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = v_text;
    END IF;
END //

-- The work's total as the server keeps it, and the mark's change in the history.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_mark_changed`(
    IN p_work INT, IN p_task INT, IN p_old DOUBLE, IN p_new DOUBLE)
    MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
    INSERT INTO `vex_score_history` (`applicationID`, `taskNo`, `oldResult`, `newResult`,
                                     `changed`, `expertID`, `dbUser`, `connectionID`, `node`)
        VALUES (p_work, p_task, p_old, p_new, SYSDATE(6), `guard_session_expert`(), USER(),
                CONNECTION_ID(), @@wsrep_node_name);
    UPDATE `vex_application`
       SET `result` = (SELECT COALESCE(SUM(`mark`), 0) FROM `vex_task_mark`
                       WHERE `applicationID` = p_work)
     WHERE `id` = p_work;
END //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_mark_insert`
BEFORE INSERT ON `vex_task_mark` FOR EACH ROW
    CALL `guard_check_mark`(NEW.`applicationID`, NEW.`taskNo`, NEW.`mark`) //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_mark_update`
BEFORE UPDATE ON `vex_task_mark` FOR EACH ROW
BEGIN
    IF NEW.`applicationID` <> OLD.`applicationID` OR NEW.`taskNo` <> OLD.`taskNo` THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Балл за задание нельзя перенести на другую работу или задание.';
    END IF;
    CALL `guard_check_mark`(NEW.`applicationID`, NEW.`taskNo`, NEW.`mark`);
END //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_mark_delete`
BEFORE DELETE ON `vex_task_mark` FOR EACH ROW
BEGIN
    -- Taking a mark back is a change of the work like any other; an expert never deletes one.
    IF SUBSTRING_INDEX(USER(), '@', 1) LIKE 'mv\_%' OR SUBSTRING_INDEX(USER(), '@', 1) = 'olimp' THEN
        CALL `guard_marking_closed`();
    END IF;
END //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_mark_inserted`
AFTER INSERT ON `vex_task_mark` FOR EACH ROW
    CALL `guard_mark_changed`(NEW.`applicationID`, NEW.`taskNo`, NULL, NEW.`mark`) //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_mark_updated`
AFTER UPDATE ON `vex_task_mark` FOR EACH ROW
BEGIN
    IF NOT (NEW.`mark` <=> OLD.`mark`) THEN
        CALL `guard_mark_changed`(NEW.`applicationID`, NEW.`taskNo`, OLD.`mark`, NEW.`mark`);
    END IF;
END //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_mark_deleted`
AFTER DELETE ON `vex_task_mark` FOR EACH ROW
    CALL `guard_mark_changed`(OLD.`applicationID`, OLD.`taskNo`, OLD.`mark`, NULL) //

-- The total's check is part of `guard_score_check` above; an earlier form ran it in a trigger of
-- its own.
DROP TRIGGER IF EXISTS `guard_kit_total` //

-- An expert's checked write of one mark: `p_seen` is the mark the workstation showed (NULL: none
-- yet). The triggers decide whether the write stands. A mark that another hand stored or changed
-- meanwhile is not overwritten: the insert meets the stored row (1062), the update finds none and
-- says so (1020), and the workstation reads the mark again. (The writes cannot pass through the
-- district's view: the total's update would touch a table that the view's own condition reads.)
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_write_mark`(
    IN p_work INT, IN p_task INT, IN p_seen DOUBLE, IN p_mark DOUBLE)
    MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
    IF p_seen IS NULL THEN
        INSERT INTO `vex_task_mark` (`applicationID`, `taskNo`, `mark`)
            VALUES (p_work, p_task, p_mark);
    ELSE
        UPDATE `vex_task_mark` SET `mark` = p_mark
         WHERE `applicationID` = p_work AND `taskNo` = p_task AND `mark` = p_seen;
        IF ROW_COUNT() = 0 THEN
            -- No row met the trigger: a work out of the caller's reach is refused as such, so
            -- that the answer tells nothing of marks the caller may not read.
            CALL `guard_check_mark`(p_work, p_task, p_mark);
            SIGNAL SQLSTATE 'HY000' SET MYSQL_ERRNO = 1020,
                MESSAGE_TEXT = 'guard_write_mark: the mark changed since it was read';
        END IF;
    END IF;
END //

DELIMITER ;

GRANT EXECUTE ON FUNCTION `olimp`.`guard_kit_group` TO 'morvane_guard'@'localhost';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_set_kit` TO 'morvane_guard'@'localhost';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_check_mark` TO 'morvane_guard'@'localhost';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_mark_changed` TO 'morvane_guard'@'localhost';

-- The marks of the works the expert reads, read through a view and written by `guard_write_mark`;
-- the kits are no secret. Nobody but the administrator sets a kit.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_marks` AS
SELECT M.`applicationID`, M.`taskNo`, M.`mark`
FROM `guard_my_works` W
JOIN `vex_task_mark` M ON M.`applicationID` = W.`id`;

-- The same works with their marks, a row per mark (a work without marks once, with NULLs): the
-- list of a sheet with a kit reads both in one pass over the works.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_work_marks` AS
SELECT W.`id`, W.`userID`, W.`educationlListID`, W.`periodID`, W.`levelolimpID`, W.`classStudy`,
       W.`result`, M.`taskNo`, M.`mark`
FROM `guard_my_works` W
LEFT JOIN `vex_task_mark` M ON M.`applicationID` = W.`id`;

GRANT SELECT ON `olimp`.`vex_task_kit` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_my_marks` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_my_work_marks` TO `morvane_expert`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_write_mark` TO `morvane_expert`;
-- A prepared score write through the works' view is checked against the caller's rights on the
-- tables its triggers read (see the score's grants above), and the total's trigger reads the marks:
-- one column, which tells only how many marks there are.
GRANT SELECT (`taskNo`) ON `olimp`.`vex_task_mark` TO `morvane_expert`;
-- ==== End of task kits ====
