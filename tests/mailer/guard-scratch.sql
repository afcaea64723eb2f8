-- What the mailer's tests need of the rest of db/guard.sql where the file does not have it yet:
-- the procedures' owner and the server's new hash. Everything here is created only when missing,
-- so the file's own definitions win.
CREATE USER IF NOT EXISTS `morvane_guard`@`localhost` ACCOUNT LOCK;

DELIMITER //
CREATE PROCEDURE IF NOT EXISTS `guard_new_hash`(
    IN p_password VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    OUT p_hash VARCHAR(60))
    SQL SECURITY DEFINER
BEGIN
  -- 16 random bytes in base64, each of the first 22 characters put into bcrypt's alphabet.
  DECLARE v_from CHAR(64) CHARACTER SET latin1 COLLATE latin1_bin
      DEFAULT 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  DECLARE v_to CHAR(64) CHARACTER SET latin1 COLLATE latin1_bin
      DEFAULT './ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  DECLARE v_b64 VARCHAR(24) CHARACTER SET latin1 COLLATE latin1_bin
      DEFAULT TO_BASE64(RANDOM_BYTES(16));
  DECLARE v_salt VARCHAR(22) CHARACTER SET latin1 COLLATE latin1_bin DEFAULT '';
  DECLARE i INT DEFAULT 1;
  WHILE i <= 22 DO
    SET v_salt = CONCAT(v_salt, SUBSTRING(v_to, LOCATE(SUBSTRING(v_b64, i, 1), v_from), 1));
    SET i = i + 1;
  END WHILE;
  SET p_hash = ENCRYPT(p_password, CONCAT('$2a$10$', v_salt));
END//
DELIMITER ;
