-- Server-side trust for the expert workstation (guarded mode).
--
-- Run as the server's administrator after db/schema.sql; running it again is harmless:
--   mariadb olimp < db/guard.sql
--   mariadb -e "ALTER USER 'olimp'@'%' IDENTIFIED BY '<password>' ACCOUNT UNLOCK"
-- With it the server checks the experts' passwords, binds each workstation connection to the expert
-- who signed in on it, gives the workstation's login `olimp` only that expert's own rows, refuses
-- score changes outside open marking and the expert's district, and records every score change by
-- anyone. It replaces the login's grants of db/grants.sql (which stays for workstations run with
-- DbGuard=off against a legacy server). The web system's own login and tables are left as they
-- are; it only gains the score history table, written by a trigger.
--
-- Everything below is owned by the account `morvane_guard`@`localhost`, which is locked: nobody
-- logs in as it; the procedures, views and triggers run with its rights.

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
    -- Passwords are checked by the server's crypt(); without bcrypt there it answers NULL.
    IF COALESCE(CHAR_LENGTH(ENCRYPT('check', '$2a$04$abcdefghijklmnopqrstuu')), 0) <> 60 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: this server cannot check bcrypt passwords (ENCRYPT() gives no $2a$ hash); nothing was changed';
    END IF;
    -- With binary logging on, creating triggers needs SUPER unless creators are trusted.
    IF @@log_bin = 1 AND @@log_bin_trust_function_creators = 0 AND NOT EXISTS (
            SELECT 1 FROM information_schema.USER_PRIVILEGES
            WHERE GRANTEE = v_me AND PRIVILEGE_TYPE = 'SUPER') THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: binary logging is on: run it with SUPER or set log_bin_trust_function_creators=1; nothing was changed';
    END IF;
    -- The procedures, views and triggers name their owner as DEFINER.
    IF NOT EXISTS (SELECT 1 FROM information_schema.USER_PRIVILEGES
                   WHERE GRANTEE = v_me AND PRIVILEGE_TYPE IN ('SET USER', 'SUPER')) OR
       NOT EXISTS (SELECT 1 FROM information_schema.USER_PRIVILEGES
                   WHERE GRANTEE = v_me AND PRIVILEGE_TYPE = 'CREATE USER') THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'db/guard.sql: run it as an account with SET USER and CREATE USER (the server''s root); nothing was changed';
    END IF;
END //
DELIMITER ;

-- ==== Accounts ====

CREATE USER IF NOT EXISTS 'morvane_guard'@'localhost' ACCOUNT LOCK;
ALTER USER 'morvane_guard'@'localhost' ACCOUNT LOCK;
GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE, TRIGGER ON `olimp`.* TO 'morvane_guard'@'localhost';

-- ==== Tables ====

-- Sessions: a random token, kept only as its SHA-256, lets a workstation that lost its connection
-- resume without the password.
CREATE TABLE IF NOT EXISTS `vex_guard_token` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `userID` INT NOT NULL,
  `tokenHash` BINARY(32) NOT NULL,
  `created` DATETIME(6) NOT NULL,
  `expires` DATETIME(6) NOT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uq_guard_token_hash` (`tokenHash`),
  KEY `idx_guard_token_user` (`userID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Which expert a connection works for. A connection id is unique on one node only while the node
-- runs, so the key holds the node's name, and `boot` (the node's start second, from UUID_SHORT())
-- lets a row left by a connection of an earlier run never serve a new connection that reuses its
-- id. InnoDB, so that a cluster replicates it (MEMORY tables it does not).
CREATE TABLE IF NOT EXISTS `vex_guard_binding` (
  `connectionID` BIGINT UNSIGNED NOT NULL,
  `node` VARCHAR(64) NOT NULL,
  `boot` BIGINT UNSIGNED NOT NULL,
  `userID` INT NOT NULL,
  `tokenID` BIGINT UNSIGNED NOT NULL,
  `bound` DATETIME(6) NOT NULL,
  PRIMARY KEY (`connectionID`, `node`),
  KEY `idx_guard_binding_user` (`userID`),
  KEY `idx_guard_binding_token` (`tokenID`)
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
  PRIMARY KEY (`id`),
  KEY `idx_score_history_work` (`applicationID`, `changed`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The same again per table for the tables under the updatable views: a prepared UPDATE through a
-- definer's view that joins tables is checked against the definer's table grants only.
GRANT SELECT ON `olimp`.`vex_guard_binding` TO 'morvane_guard'@'localhost';
GRANT SELECT, UPDATE ON `olimp`.`vex_users` TO 'morvane_guard'@'localhost';
GRANT SELECT, UPDATE ON `olimp`.`vex_users5add` TO 'morvane_guard'@'localhost';
GRANT SELECT ON `olimp`.`vex_userseducation` TO 'morvane_guard'@'localhost';

-- ==== Views: the bound expert's own rows ====
-- Views may not read server variables, so the node's name and its start (now less its uptime, to
-- the second) come from information_schema; the connection id picks at most one binding row per
-- node. UUID_SHORT() would make them read-only, so they leave it to the procedures and triggers.

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_user` AS
SELECT U.`id`, U.`email`, U.`surname`, U.`name`, U.`patronymic`, U.`phone`, U.`areaID`
FROM `vex_guard_binding` B
JOIN information_schema.GLOBAL_VARIABLES V
  ON V.VARIABLE_NAME = 'WSREP_NODE_NAME' AND V.VARIABLE_VALUE = B.`node`
JOIN information_schema.GLOBAL_STATUS S ON S.VARIABLE_NAME = 'UPTIME'
JOIN `vex_users` U ON U.`id` = B.`userID`
WHERE B.`connectionID` = CONNECTION_ID() AND B.`boot` + 2 >= UNIX_TIMESTAMP() - S.VARIABLE_VALUE;

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_additional` AS
SELECT A.`users_id`, A.`areasID`, A.`cyti`, A.`street`, A.`home`, A.`office`, A.`areasReg`,
       A.`cityReg`, A.`streetReg`, A.`homeReg`, A.`officeReg`, A.`recipientsAccount`,
       A.`nameOfBank`, A.`KORscore`, A.`BIK`, A.`KPP`, A.`INNbank`, A.`snils`, A.`inn`,
       A.`document`, A.`seriesDoc`, A.`numberDoc`, A.`dateOfIssueDoc`, A.`IssuedByWhomDoc`,
       A.`placeOfWork`, A.`postOfWork`, A.`academicDegreeID`
FROM `vex_guard_binding` B
JOIN information_schema.GLOBAL_VARIABLES V
  ON V.VARIABLE_NAME = 'WSREP_NODE_NAME' AND V.VARIABLE_VALUE = B.`node`
JOIN information_schema.GLOBAL_STATUS S ON S.VARIABLE_NAME = 'UPTIME'
JOIN `vex_users5add` A ON A.`users_id` = B.`userID`
WHERE B.`connectionID` = CONNECTION_ID() AND B.`boot` + 2 >= UNIX_TIMESTAMP() - S.VARIABLE_VALUE;

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_my_subjects` AS
SELECT E.`usersID`, E.`educationListID`, E.`periodsID`
FROM `vex_guard_binding` B
JOIN information_schema.GLOBAL_VARIABLES V
  ON V.VARIABLE_NAME = 'WSREP_NODE_NAME' AND V.VARIABLE_VALUE = B.`node`
JOIN information_schema.GLOBAL_STATUS S ON S.VARIABLE_NAME = 'UPTIME'
JOIN `vex_userseducation` E ON E.`usersID` = B.`userID`
WHERE B.`connectionID` = CONNECTION_ID() AND B.`boot` + 2 >= UNIX_TIMESTAMP() - S.VARIABLE_VALUE;

-- The history as the score sheet shows it: who is the expert's name, or the database account of
-- another system.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_score_history` AS
SELECT H.`id`, H.`applicationID`, H.`changed`, H.`oldResult`, H.`newResult`, H.`expertID`,
       CASE WHEN H.`expertID` IS NULL THEN NULL
            ELSE TRIM(CONCAT_WS(' ', U.`surname`, U.`name`, U.`patronymic`)) END AS `expertFio`,
       H.`dbUser`
FROM `vex_score_history` H
LEFT JOIN `vex_users` U ON U.`id` = H.`expertID`;

-- ==== Procedures ====

DELIMITER //

-- The expert bound to this connection, or NULL.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_bound_expert`(
    OUT p_userID INT)
    SQL SECURITY DEFINER
BEGIN
    SET p_userID = (SELECT `userID` FROM `vex_guard_binding`
                    WHERE `connectionID` = CONNECTION_ID() AND `node` = @@wsrep_node_name
                      AND `boot` + 1 >= (UUID_SHORT() >> 24) & 0xFFFFFFFF);
END //

-- Binds this connection to the token's expert.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_bind`(
    IN p_userID INT, IN p_tokenID BIGINT UNSIGNED)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_boot BIGINT UNSIGNED DEFAULT (UUID_SHORT() >> 24) & 0xFFFFFFFF;
    -- The expert's sessions that ran out. Only the expert's own rows: a sweep of the whole table
    -- would lock it against the sign-ins of everybody else at the start of a night. (A binding
    -- left by a connection of an earlier run is ignored by its `boot` and replaced by the next
    -- connection with its id.)
    DELETE FROM `vex_guard_token` WHERE `userID` = p_userID AND `expires` < NOW(6);
    REPLACE INTO `vex_guard_binding` (`connectionID`, `node`, `boot`, `userID`, `tokenID`, `bound`)
        VALUES (CONNECTION_ID(), @@wsrep_node_name, v_boot, p_userID, p_tokenID, NOW(6));
END //

-- Whether `p_password` is the password of `p_hash`: as the server's crypt() checks it, or with the
-- first 55 bytes, as the workstation's own bcrypt hashed a longer one.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_check_password`(
    IN p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_hash VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci, OUT p_ok BOOLEAN)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_bytes VARBINARY(1020) DEFAULT CAST(CONVERT(p_password USING utf8mb4) AS BINARY);
    SET p_ok = FALSE;
    IF p_hash IS NOT NULL AND CHAR_LENGTH(p_hash) = 60 AND LEFT(p_hash, 2) = '$2' THEN
        SET p_ok = COALESCE(BINARY ENCRYPT(v_bytes, p_hash) = BINARY p_hash, FALSE);
        IF NOT p_ok AND LENGTH(v_bytes) > 55 THEN
            SET p_ok = COALESCE(BINARY ENCRYPT(LEFT(v_bytes, 55), p_hash) = BINARY p_hash, FALSE);
        END IF;
    END IF;
END //

-- A new bcrypt hash ($2a$, cost 10) with a salt from the server's random source. The workstation's
-- bcrypt reads at most 55 bytes of a password, so only those are hashed: the hash checks on both.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_new_hash`(
    IN p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_hash VARCHAR(60))
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_std CHAR(64) CHARACTER SET latin1 COLLATE latin1_bin
        DEFAULT 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    DECLARE v_crypt CHAR(64) CHARACTER SET latin1 COLLATE latin1_bin
        DEFAULT './ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
    DECLARE v_b64 VARCHAR(24) CHARACTER SET latin1 COLLATE latin1_bin
        DEFAULT TO_BASE64(RANDOM_BYTES(16));
    DECLARE v_salt VARCHAR(22) CHARACTER SET latin1 COLLATE latin1_bin DEFAULT '';
    DECLARE v_i INT DEFAULT 1;
    -- The same 6-bit values in bcrypt's alphabet: the salt decodes to the 16 random bytes.
    WHILE v_i <= 22 DO
        SET v_salt = CONCAT(v_salt, SUBSTRING(v_crypt, INSTR(v_std, SUBSTRING(v_b64, v_i, 1)), 1));
        SET v_i = v_i + 1;
    END WHILE;
    SET p_hash = ENCRYPT(LEFT(CAST(CONVERT(p_password USING utf8mb4) AS BINARY), 55),
                         CONCAT('$2a$10$', v_salt));
    IF p_hash IS NULL OR CHAR_LENGTH(p_hash) <> 60 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_new_hash: crypt() made no bcrypt hash';
    END IF;
END //

-- Sign-in. p_status: 'ok' (the connection is bound, p_token resumes it), 'login' (no active
-- expert account of that login), 'password' (wrong password), 'locked' (five failures from this
-- client address in 15 minutes: no check for 15 minutes).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_sign_in`(
    IN p_login VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_status VARCHAR(8), OUT p_userID INT, OUT p_fio VARCHAR(255), OUT p_areaID INT,
    OUT p_token VARCHAR(64))
    SQL SECURITY DEFINER
main: BEGIN
    DECLARE v_account INT DEFAULT NULL;
    DECLARE v_hash VARCHAR(256);
    DECLARE v_client VARCHAR(255) DEFAULT SUBSTRING_INDEX(USER(), '@', -1);
    DECLARE v_ok BOOLEAN DEFAULT FALSE;
    DECLARE v_tokenID BIGINT UNSIGNED;
    SET p_status = NULL, p_userID = NULL, p_fio = NULL, p_areaID = NULL, p_token = NULL;
    -- A failure must be recorded: a caller's transaction would roll it back.
    IF @@in_transaction = 1 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_sign_in: not inside a transaction';
    END IF;
    -- A sign-in on this connection, successful or not, ends the session it had.
    CALL `guard_sign_out`();
    -- Matched as the table's collation compares logins (the parameter has a collation of its own);
    -- the name as the workstation always built it (NULL, shown empty, when a part is missing).
    SELECT `id`, `password`, CONCAT(`surname`, ' ', `name`, ' ', `patronymic`), `areaID`
        INTO v_account, v_hash, p_fio, p_areaID
        FROM `vex_users`
        WHERE `email` = p_login COLLATE utf8mb4_unicode_ci AND `roleID` = 10 AND `isActive` > 0
        ORDER BY `id` LIMIT 1;
    IF v_account IS NULL THEN
        SET p_status = 'login', p_fio = NULL, p_areaID = NULL;
        LEAVE main;
    END IF;
    IF (SELECT COUNT(*) FROM `vex_guard_failure`
        WHERE `userID` = v_account AND `clientHost` = v_client
          AND `failed` > NOW(6) - INTERVAL 15 MINUTE) >= 5 THEN
        SET p_status = 'locked', p_fio = NULL, p_areaID = NULL;
        LEAVE main;
    END IF;
    CALL `guard_check_password`(p_password, v_hash, v_ok);
    IF NOT v_ok THEN
        INSERT INTO `vex_guard_failure` (`userID`, `clientHost`, `failed`)
            VALUES (v_account, v_client, NOW(6));
        SET p_status = 'password', p_fio = NULL, p_areaID = NULL;
        LEAVE main;
    END IF;
    DELETE FROM `vex_guard_failure` WHERE `userID` = v_account AND `clientHost` = v_client;
    SET p_token = LOWER(HEX(RANDOM_BYTES(32)));
    INSERT INTO `vex_guard_token` (`userID`, `tokenHash`, `created`, `expires`)
        VALUES (v_account, UNHEX(SHA2(p_token, 256)), NOW(6), NOW(6) + INTERVAL 16 HOUR);
    SET v_tokenID = LAST_INSERT_ID();
    CALL `guard_bind`(v_account, v_tokenID);
    UPDATE `vex_users` SET `dateLastEnter` = CURDATE() WHERE `id` = v_account;
    SET p_status = 'ok', p_userID = v_account;
END //

-- Resume on a new connection. p_status 'ok' (bound again to p_userID) or 'expired' (no such
-- session, or the account can no longer sign in).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_resume`(
    IN p_token VARCHAR(64) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_status VARCHAR(8), OUT p_userID INT)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_tokenID BIGINT UNSIGNED DEFAULT NULL;
    DECLARE v_account INT DEFAULT NULL;
    SELECT T.`id`, T.`userID` INTO v_tokenID, v_account
        FROM `vex_guard_token` T JOIN `vex_users` U ON U.`id` = T.`userID`
        WHERE T.`tokenHash` = UNHEX(SHA2(p_token, 256)) AND T.`expires` > NOW(6)
          AND U.`roleID` = 10 AND U.`isActive` > 0;
    IF v_tokenID IS NULL THEN
        SET p_status = 'expired', p_userID = NULL;
    ELSE
        CALL `guard_bind`(v_account, v_tokenID);
        SET p_status = 'ok', p_userID = v_account;
    END IF;
END //

-- Leaving the program: the session ends and the connection is unbound.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_sign_out`()
    SQL SECURITY DEFINER
BEGIN
    DELETE T FROM `vex_guard_token` T JOIN `vex_guard_binding` B ON B.`tokenID` = T.`id`
        WHERE B.`connectionID` = CONNECTION_ID() AND B.`node` = @@wsrep_node_name;
    DELETE FROM `vex_guard_binding`
        WHERE `connectionID` = CONNECTION_ID() AND `node` = @@wsrep_node_name;
END //

-- A new password was stored: ends the account's sessions and tokens but the token `p_keep` (0:
-- every one), and gives up its password resets still waiting for the mailer, so that nothing an
-- old password opened, or a reset asked for before, outlives the new one.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_end_sessions`(
    IN p_account INT, IN p_keep BIGINT UNSIGNED)
    SQL SECURITY DEFINER
BEGIN
    DELETE FROM `vex_guard_binding` WHERE `userID` = p_account AND `tokenID` <> p_keep;
    DELETE FROM `vex_guard_token` WHERE `userID` = p_account AND `id` <> p_keep;
    UPDATE `vex_mail_request` SET `state` = 'failed', `lastError` = 'a newer password was set'
     WHERE `userID` = p_account AND `kind` = 'reset' AND `state` = 'pending';
END //

-- The bound expert's new password. p_status 'ok', 'password' (the current password is wrong),
-- 'locked' (as at sign-in), 'unbound' (nobody signed in on this connection). The expert's other
-- sessions end; a notice mail (without the password) is queued.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_change_password`(
    IN p_current VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_new VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_status VARCHAR(8))
    SQL SECURITY DEFINER
main: BEGIN
    DECLARE v_account INT DEFAULT NULL;
    DECLARE v_client VARCHAR(255) DEFAULT SUBSTRING_INDEX(USER(), '@', -1);
    DECLARE v_ok BOOLEAN DEFAULT FALSE;
    DECLARE v_hash VARCHAR(60);
    DECLARE v_own BIGINT UNSIGNED;
    DECLARE v_started BOOLEAN DEFAULT FALSE;
    -- A failure inside the change leaves no transaction of its own open behind it.
    DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
        IF v_started THEN
            ROLLBACK;
        END IF;
        RESIGNAL;
    END;
    IF @@in_transaction = 1 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guard_change_password: not inside a transaction';
    END IF;
    -- The workstation asks for a new password before it calls; a login used otherwise may not
    -- set an empty one either.
    IF p_new IS NULL OR TRIM(p_new) = '' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Не введен новый пароль';
    END IF;
    CALL `guard_bound_expert`(v_account);
    IF v_account IS NULL THEN
        SET p_status = 'unbound';
        LEAVE main;
    END IF;
    IF (SELECT COUNT(*) FROM `vex_guard_failure`
        WHERE `userID` = v_account AND `clientHost` = v_client
          AND `failed` > NOW(6) - INTERVAL 15 MINUTE) >= 5 THEN
        SET p_status = 'locked';
        LEAVE main;
    END IF;
    CALL `guard_check_password`(p_current, (SELECT `password` FROM `vex_users` WHERE `id` = v_account),
                                v_ok);
    IF NOT v_ok THEN
        INSERT INTO `vex_guard_failure` (`userID`, `clientHost`, `failed`)
            VALUES (v_account, v_client, NOW(6));
        SET p_status = 'password';
        LEAVE main;
    END IF;
    CALL `guard_new_hash`(p_new, v_hash);
    SET v_own = (SELECT `tokenID` FROM `vex_guard_binding`
               WHERE `connectionID` = CONNECTION_ID() AND `node` = @@wsrep_node_name);
    START TRANSACTION;
    SET v_started = TRUE;
    UPDATE `vex_users` SET `password` = v_hash WHERE `id` = v_account;
    CALL `guard_end_sessions`(v_account, v_own);
    CALL `guard_queue_notice`(v_account);
    COMMIT;
    SET p_status = 'ok';
END //

-- The expert's row of additional data, made when missing (with the given area and today's date).
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_add_additional`(
    IN p_areaID INT)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_account INT DEFAULT NULL;
    CALL `guard_bound_expert`(v_account);
    IF v_account IS NULL THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Сеанс эксперта на сервере не открыт';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM `vex_users5add` WHERE `users_id` = v_account) THEN
        INSERT INTO `vex_users5add` (`users_id`, `areasID`, `dateOfIssueDoc`)
            VALUES (v_account, p_areaID, NOW());
    END IF;
END //

-- Replaces the expert's subject areas with the comma-separated subject ids of p_subjects, each in
-- the active period (two active periods fail, as the workstation's own statement does). Runs
-- inside the caller's transaction when there is one.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_save_subjects`(
    IN p_subjects VARCHAR(4000) CHARACTER SET latin1 COLLATE latin1_bin)
    SQL SECURITY DEFINER
BEGIN
    DECLARE v_account INT DEFAULT NULL;
    DECLARE v_rest VARCHAR(4000) CHARACTER SET latin1 COLLATE latin1_bin DEFAULT p_subjects;
    DECLARE v_item VARCHAR(16) CHARACTER SET latin1 COLLATE latin1_bin;
    CALL `guard_bound_expert`(v_account);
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

-- ==== Triggers: the score guard and its history ====

-- A write of the workstation's login is recorded when it changes the score, or when it confirms
-- the score of a work that has no record yet: so a real 0 typed over the unmarked 0 is told apart
-- from a work nobody marked. Other logins are recorded when they change the score only (the web
-- system's bulk updates of other columns record nothing). Inside a trigger CURRENT_USER() is the
-- trigger's owner: the caller is USER(). The triggers run on every score write, so they read the
-- binding themselves (as guard_bound_expert does) rather than pay for procedure calls, and the
-- BEFORE trigger hands the AFTER trigger of the same row what to record in two session variables,
-- which it sets on every row.
-- The workstation's login may write a score only for the expert bound to its connection, while
-- marking of the work's olympiad is open, for a work of the municipal stage in the expert's
-- district.
-- Note: GUARD_SCORE_* variables are the triggers' own hand-over, not an input: a session that sets
-- them changes nothing, since the BEFORE trigger sets both for every row before the AFTER trigger
-- reads them.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_score_check`
BEFORE UPDATE ON `vex_application` FOR EACH ROW
BEGIN
    DECLARE v_workstation BOOLEAN DEFAULT SUBSTRING_INDEX(USER(), '@', 1) = 'olimp';
    DECLARE v_expert INT DEFAULT NULL;
    IF NOT (NEW.`result` <=> OLD.`result`) OR
       (v_workstation AND
        NOT EXISTS (SELECT 1 FROM `vex_score_history` WHERE `applicationID` = OLD.`id`)) THEN
        SET v_expert = (SELECT `userID` FROM `vex_guard_binding`
                        WHERE `connectionID` = CONNECTION_ID() AND `node` = @@wsrep_node_name
                          AND `boot` + 1 >= (UUID_SHORT() >> 24) & 0xFFFFFFFF);
        IF v_workstation AND (
               v_expert IS NULL
               OR NEW.`levelolimpID` <> 2
               OR NOT EXISTS (SELECT 1 FROM `vex_permission` P
                              WHERE P.`educationlListID` = NEW.`educationlListID`
                                AND P.`levelMunicipal` = 1)
               OR NOT EXISTS (SELECT 1 FROM `vex_users` S JOIN `vex_users` E ON E.`id` = v_expert
                              WHERE S.`id` = NEW.`userID` AND S.`areaID` = E.`areaID`)) THEN
            SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
                'По этой олимпиаде редактирование закрыто администратором, но Вы можете просматривать и экспортировать данные';
        END IF;
        -- The workstation refuses such a score before it is sent; a login used otherwise may not
        -- store one either.
        IF v_workstation AND (NEW.`result` IS NULL OR NEW.`result` < 0 OR NEW.`result` > 1000) THEN
            SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Балл должен быть числом от 0 до 1000.';
        END IF;
        -- The history trigger records this write.
        SET @guard_score_expert = v_expert, @guard_score_record = 1;
    ELSE
        SET @guard_score_record = 0;
    END IF;
END //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_score_history`
AFTER UPDATE ON `vex_application` FOR EACH ROW
BEGIN
    -- The row's BEFORE trigger has just set both variables, whatever the session held.
    IF @guard_score_record = 1 THEN
        INSERT INTO `vex_score_history` (`applicationID`, `oldResult`, `newResult`, `changed`,
                                         `expertID`, `dbUser`, `connectionID`, `node`)
            VALUES (NEW.`id`, OLD.`result`, NEW.`result`, NOW(6), @guard_score_expert, USER(),
                    CONNECTION_ID(), @@wsrep_node_name);
    END IF;
END //

DELIMITER ;

-- ==== The workstation's login: only what guarded mode needs ====

CREATE USER IF NOT EXISTS 'olimp'@'%' ACCOUNT LOCK;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'olimp'@'%';
-- The login travels only over TLS (a legacy server in clear keeps db/grants.sql).
ALTER USER 'olimp'@'%' REQUIRE SSL;

-- Lists shared by every expert: areas, degrees, subjects, periods, olympiads, groups, the works to
-- mark with their participants' class, gender and health flags, permissions, materials, the
-- announcement, menu permissions and the update check.
GRANT SELECT ON `olimp`.`vex_areas` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_academicdegree` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_subjects` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_periods` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_educationallist` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_summingup` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_application` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_users4add` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_permission` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_permissionuser` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_methodology` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_advertisement1` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_updatearm` TO 'olimp'@'%';
-- Of the accounts, only what the score list filters by: no name, e-mail or password hash.
GRANT SELECT (`id`, `roleID`, `isActive`, `areaID`) ON `olimp`.`vex_users` TO 'olimp'@'%';

-- The score, guarded by the trigger above; its history, read only.
GRANT UPDATE (`result`) ON `olimp`.`vex_application` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_score_history` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`guard_score_history` TO 'olimp'@'%';

-- The expert's own rows, through the views, and their saves.
GRANT SELECT ON `olimp`.`guard_my_user` TO 'olimp'@'%';
GRANT UPDATE (`surname`, `name`, `patronymic`, `phone`) ON `olimp`.`guard_my_user` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`guard_my_additional` TO 'olimp'@'%';
GRANT UPDATE (`areasID`, `cyti`, `street`, `home`, `office`, `areasReg`, `cityReg`, `streetReg`,
              `homeReg`, `officeReg`, `recipientsAccount`, `nameOfBank`, `KORscore`, `BIK`, `KPP`,
              `INNbank`, `snils`, `inn`, `document`, `seriesDoc`, `numberDoc`, `dateOfIssueDoc`,
              `IssuedByWhomDoc`, `placeOfWork`, `postOfWork`, `academicDegreeID`)
    ON `olimp`.`guard_my_additional` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`guard_my_subjects` TO 'olimp'@'%';

GRANT EXECUTE ON PROCEDURE `olimp`.`guard_sign_in` TO 'olimp'@'%';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_resume` TO 'olimp'@'%';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_sign_out` TO 'olimp'@'%';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_change_password` TO 'olimp'@'%';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_add_additional` TO 'olimp'@'%';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_save_subjects` TO 'olimp'@'%';

-- ==== Recovery (mail requests) ====
-- A workstation only files a request for a new password; the mailer on the database host
-- (morvane-mailer, the account `morvane_mailer`@`localhost`) mails a new password to the address
-- stored for the account, and only once the mail server has accepted the message has the server
-- store its hash. Whoever mails a password learns it, so no workstation ever does.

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
-- can flood an expert's mailbox, and none while one still waits for the mailer: two resets would
-- mail two passwords, and the later mail would undo the one the expert went on with.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `guard_request_reset`(
    IN p_login VARCHAR(256) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_status VARCHAR(8), OUT p_email VARCHAR(255))
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  DECLARE v_user INT DEFAULT NULL;
  DECLARE v_email VARCHAR(256) DEFAULT NULL;
  SELECT `id`, `email` INTO v_user, v_email FROM `vex_users`
   WHERE `email` = p_login COLLATE utf8mb4_unicode_ci AND `roleID` = 10 AND `isActive` > 0
   ORDER BY `id` LIMIT 1;
  IF v_user IS NULL THEN
    SET p_status = 'unknown', p_email = NULL;
  ELSEIF EXISTS (SELECT 1 FROM `vex_mail_request`
                  WHERE `userID` = v_user AND `kind` = 'reset'
                    AND (`state` = 'pending' OR `created` > NOW(6) - INTERVAL 10 MINUTE)) THEN
    SET p_status = 'wait', p_email = v_email;
  ELSE
    INSERT INTO `vex_mail_request` (`userID`, `kind`, `created`, `nextTry`)
      VALUES (v_user, 'reset', NOW(6), NOW(6));
    SET p_status = 'queued', p_email = v_email;
  END IF;
END//

-- A password was changed: the account's owner hears of it (the mail holds no password), so that
-- a change they did not make does not go unnoticed.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `guard_queue_notice`(
    IN p_userID INT)
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  INSERT INTO `vex_mail_request` (`userID`, `kind`, `created`, `nextTry`)
    VALUES (p_userID, 'notice', NOW(6), NOW(6));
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
  UPDATE `vex_mail_request` r LEFT JOIN `vex_users` u
      ON u.`id` = r.`userID` AND u.`roleID` = 10 AND u.`isActive` > 0
     SET r.`state` = 'failed', r.`lastError` = 'the account is not an active expert'
   WHERE r.`state` = 'pending' AND r.`nextTry` <= NOW(6) AND u.`id` IS NULL;
  START TRANSACTION;
  SELECT r.`id`, r.`kind`, LEFT(u.`email`, 255),
         LEFT(CONCAT_WS(' ', u.`surname`, u.`name`, u.`patronymic`), 255)
    INTO v_id, p_kind, p_email, p_fio
    FROM `vex_mail_request` r JOIN `vex_users` u ON u.`id` = r.`userID`
   WHERE r.`state` = 'pending' AND r.`nextTry` <= NOW(6)
   ORDER BY r.`nextTry`, r.`id` LIMIT 1
   FOR UPDATE SKIP LOCKED;
  IF v_id IS NOT NULL THEN
    UPDATE `vex_mail_request` SET `nextTry` = NOW(6) + INTERVAL 5 MINUTE WHERE `id` = v_id;
  END IF;
  COMMIT;
  SET p_id = v_id;
END//

-- The mail server accepted the message: a reset stores the mailed password's hash now (the old
-- password worked until this moment); a notice is only marked sent.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `mailer_done`(
    IN p_id BIGINT UNSIGNED,
    IN p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci)
    MODIFIES SQL DATA
    SQL SECURITY DEFINER
BEGIN
  DECLARE v_user INT DEFAULT NULL;
  DECLARE v_kind VARCHAR(8) DEFAULT NULL;
  DECLARE v_hash VARCHAR(60) DEFAULT NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;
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
    CALL guard_new_hash(p_password, v_hash);
    IF v_hash IS NULL OR LENGTH(v_hash) <> 60 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server made no bcrypt hash';
    END IF;
  END IF;
  UPDATE `vex_mail_request`
     SET `state` = 'sent', `attempts` = `attempts` + 1, `lastError` = NULL
   WHERE `id` = p_id;
  IF v_kind = 'reset' THEN
    UPDATE `vex_users` SET `password` = v_hash WHERE `id` = v_user;
    CALL `guard_end_sessions`(v_user, 0);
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
           `nextTry` = NOW(6) + INTERVAL ELT(LEAST(v_failures, 4), 1, 5, 15, 60) MINUTE
     WHERE `id` = p_id;
  END IF;
  COMMIT;
END//

DELIMITER ;

-- The mailer's account signs in through the server's socket as the system user of the same name
-- and may run its three procedures, nothing else. Running the file again takes away anything else
-- it was given.
CREATE USER IF NOT EXISTS `morvane_mailer`@`localhost` IDENTIFIED VIA unix_socket;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM `morvane_mailer`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_next` TO `morvane_mailer`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_done` TO `morvane_mailer`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_failed` TO `morvane_mailer`@`localhost`;
-- What the procedures themselves do, as their owner.
GRANT SELECT, INSERT, UPDATE ON `olimp`.`vex_mail_request` TO `morvane_guard`@`localhost`;
GRANT SELECT (`id`, `email`, `surname`, `name`, `patronymic`, `roleID`, `isActive`),
      UPDATE (`password`)
    ON `olimp`.`vex_users` TO `morvane_guard`@`localhost`;
-- The owner of a procedure that runs with its owner's rights needs the right to run it.
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_new_hash` TO `morvane_guard`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_request_reset` TO `morvane_guard`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_queue_notice` TO `morvane_guard`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_next` TO `morvane_guard`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_done` TO `morvane_guard`@`localhost`;
GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_failed` TO `morvane_guard`@`localhost`;
-- The workstation files requests only.
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_request_reset` TO 'olimp'@'%';
-- ==== End of recovery ====

-- bridge: first form
-- Stand-ins for the session routines of the per-sign-in accounts, written over the first form's
-- binding of a connection to an expert, so that the task kits below run on this file as it is.
-- The role holds the experts' rights; the shared login takes it by default.
DELIMITER //
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' FUNCTION `guard_session_expert`()
    RETURNS INT NOT DETERMINISTIC READS SQL DATA SQL SECURITY DEFINER
    RETURN (SELECT `userID` FROM `vex_guard_binding`
            WHERE `connectionID` = CONNECTION_ID() AND `node` = @@wsrep_node_name
              AND `boot` + 1 >= (UUID_SHORT() >> 24) & 0xFFFFFFFF) //

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_check_session`()
    SQL SECURITY DEFINER
BEGIN
    IF @@session.time_zone <> @@global.time_zone OR @@session.insert_id <> 0
       OR ABS(@@session.timestamp - UNIX_TIMESTAMP(SYSDATE(6))) > 2 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Сеанс эксперта изменён: запись отклонена';
    END IF;
END //
DELIMITER ;
GRANT EXECUTE ON FUNCTION `olimp`.`guard_session_expert` TO 'morvane_guard'@'localhost';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_check_session` TO 'morvane_guard'@'localhost';
CREATE ROLE IF NOT EXISTS `morvane_expert`;
GRANT `morvane_expert` TO 'olimp'@'%';
SET DEFAULT ROLE `morvane_expert` FOR 'olimp'@'%';
-- end of bridge: first form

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

-- The history names the task of a mark's change; the total's own rows have none.
ALTER TABLE `vex_score_history` ADD COLUMN IF NOT EXISTS `taskNo` INT NULL DEFAULT NULL;

CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' SQL SECURITY DEFINER VIEW `guard_score_history` AS
SELECT H.`id`, H.`applicationID`, H.`changed`, H.`oldResult`, H.`newResult`, H.`expertID`,
       CASE WHEN H.`expertID` IS NULL THEN NULL
            ELSE TRIM(CONCAT_WS(' ', U.`surname`, U.`name`, U.`patronymic`)) END AS `expertFio`,
       H.`dbUser`, H.`taskNo`
FROM `vex_score_history` H
LEFT JOIN `vex_users` U ON U.`id` = H.`expertID`;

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
-- expert's session only under the rules of a score (the expert's district, the active period,
-- marking open). The refusal of the rules is the text the workstation shows for closed marking.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' PROCEDURE `guard_check_mark`(
    IN p_work INT, IN p_task INT, IN p_mark DOUBLE)
    READS SQL DATA SQL SECURITY DEFINER
BEGIN
    DECLARE v_expert INT DEFAULT `guard_session_expert`();
    DECLARE v_edu INT;
    DECLARE v_user INT;
    DECLARE v_level INT;
    DECLARE v_period INT;
    DECLARE v_max DOUBLE DEFAULT NULL;
    DECLARE v_text VARCHAR(255);
    IF v_expert IS NOT NULL THEN
        CALL `guard_check_session`();
    END IF;
    -- The work and its task's maximum in one statement: each statement a trigger runs costs.
    SELECT A.`educationlListID`, A.`userID`, A.`levelolimpID`, A.`periodID`,
           (SELECT K.`maxScore` FROM `vex_task_kit` K
            WHERE K.`groupID` = `guard_kit_group`(A.`educationlListID`, A.`classStudy`, A.`userID`)
              AND K.`taskNo` = p_task)
        INTO v_edu, v_user, v_level, v_period, v_max
        FROM `vex_application` A WHERE A.`id` = p_work;
    -- The shared login marks nothing without an expert's session.
    IF (v_expert IS NULL AND SUBSTRING_INDEX(USER(), '@', 1) = 'olimp') OR
       (v_expert IS NOT NULL AND (
            v_edu IS NULL OR v_level <> 2
            OR NOT (v_period <=> (SELECT `id` FROM `vex_periods` WHERE `active` = 1))
            OR NOT EXISTS (SELECT 1 FROM `vex_permission` P
                           WHERE P.`educationlListID` = v_edu AND P.`levelMunicipal` = 1)
            OR NOT EXISTS (SELECT 1 FROM `vex_users` S JOIN `vex_users` E ON E.`id` = v_expert
                           WHERE S.`id` = v_user AND S.`areaID` = E.`areaID`))) THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'По этой олимпиаде редактирование закрыто администратором, но Вы можете просматривать и экспортировать данные';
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
        VALUES (p_work, p_task, p_old, p_new, NOW(6), `guard_session_expert`(), USER(),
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
    IF `guard_session_expert`() IS NOT NULL OR SUBSTRING_INDEX(USER(), '@', 1) = 'olimp' THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'По этой олимпиаде редактирование закрыто администратором, но Вы можете просматривать и экспортировать данные';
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

-- With a kit the work's result is the sum of its marks, whoever writes it: any other value is
-- refused.
CREATE OR REPLACE DEFINER = 'morvane_guard'@'localhost' TRIGGER `guard_kit_total`
BEFORE UPDATE ON `vex_application` FOR EACH ROW
BEGIN
    -- Every score write passes here: an olympiad without kits costs one look-up.
    IF NOT (NEW.`result` <=> OLD.`result`) AND EXISTS (
            SELECT 1 FROM `vex_summingup` G JOIN `vex_task_kit` K ON K.`groupID` = G.`id`
            WHERE G.`EduID` = NEW.`educationlListID`) THEN
        -- The sum first: a mark's own update of the total matches it and asks no more.
        IF NOT (NEW.`result` <=> (SELECT COALESCE(SUM(`mark`), 0) FROM `vex_task_mark`
                                  WHERE `applicationID` = NEW.`id`))
           AND `guard_kit_group`(NEW.`educationlListID`, NEW.`classStudy`, NEW.`userID`) IS NOT NULL THEN
            SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
                'Результат работы по комплекту заданий — сумма баллов за задания: его нельзя записать иначе.';
        END IF;
    END IF;
END //

DELIMITER ;

GRANT EXECUTE ON FUNCTION `olimp`.`guard_kit_group` TO 'morvane_guard'@'localhost';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_set_kit` TO 'morvane_guard'@'localhost';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_check_mark` TO 'morvane_guard'@'localhost';
GRANT EXECUTE ON PROCEDURE `olimp`.`guard_mark_changed` TO 'morvane_guard'@'localhost';

-- The experts read the kits and write marks (the triggers decide which); nobody but the
-- administrator sets a kit.
GRANT SELECT ON `olimp`.`vex_task_kit` TO `morvane_expert`;
GRANT SELECT, INSERT (`applicationID`, `taskNo`, `mark`), UPDATE (`mark`)
    ON `olimp`.`vex_task_mark` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`guard_score_history` TO `morvane_expert`;
GRANT SELECT ON `olimp`.`vex_score_history` TO `morvane_expert`;
-- ==== End of task kits ====
