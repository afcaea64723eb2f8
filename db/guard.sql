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
-- can flood an expert's mailbox.
CREATE OR REPLACE DEFINER = `morvane_guard`@`localhost` PROCEDURE `guard_request_reset`(
    IN p_login VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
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
                    AND `created` > NOW(6) - INTERVAL 10 MINUTE) THEN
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
    UPDATE `vex_users` SET `password` = v_hash WHERE `id` = v_user;
  END IF;
  UPDATE `vex_mail_request`
     SET `state` = 'sent', `attempts` = `attempts` + 1, `lastError` = NULL
   WHERE `id` = p_id;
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
