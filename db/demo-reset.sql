-- The demo starts afresh (scripts/demo reset, after db/guard.sql): no session of an earlier run,
-- whose accounts are dropped and their connections ended, and no history, failures, mailed
-- passwords or mail requests, so that no work counts as checked before anyone marked it.
-- Run as the server's root; a region's server never runs it.

DELIMITER //
BEGIN NOT ATOMIC
    DECLARE v_user VARCHAR(128);
    DECLARE v_done BOOLEAN DEFAULT FALSE;
    DECLARE accounts CURSOR FOR SELECT `User` FROM mysql.user WHERE `User` LIKE 'mv\_%';
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = TRUE;
    OPEN accounts;
    next_account: LOOP
        FETCH accounts INTO v_user;
        IF v_done THEN
            LEAVE next_account;
        END IF;
        IF v_user REGEXP '^mv_[0-9a-f]{16}$' THEN
            CALL `guard_end_session`(v_user);
        END IF;
    END LOOP;
    CLOSE accounts;
END //
DELIMITER ;

DELETE FROM `vex_guard_session`;
DELETE FROM `vex_score_history`;
DELETE FROM `vex_guard_failure`;
DELETE FROM `vex_guard_pending`;
DELETE FROM `vex_mail_request`;
