-- The workstation's login `olimp`: only the rights the program uses on the database `olimp`.
-- Run as the server's administrator after db/schema.sql (a table grant needs its table; the grants
-- outlive a table that is dropped and created again):
--   mariadb olimp < db/grants.sql
--   mariadb -e "ALTER USER 'olimp'@'%' IDENTIFIED BY '<password>' ACCOUNT UNLOCK"
-- The login is created locked, without a password: this file holds no secret. Running it again
-- takes away whatever else the login was given and grants the list below afresh.

CREATE USER IF NOT EXISTS 'olimp'@'%' ACCOUNT LOCK;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'olimp'@'%';
-- The login travels only over TLS. A legacy server reached in clear inside a trusted network
-- (the program's DbTls=off) follows this file with: ALTER USER 'olimp'@'%' REQUIRE NONE;
ALTER USER 'olimp'@'%' REQUIRE SSL;

-- Read: sign-in, profile, subject areas, the score sheet and its checked write, materials,
-- the announcement, menu permissions and the update check.
GRANT SELECT ON `olimp`.`vex_users` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_users4add` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_users5add` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_areas` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_academicdegree` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_subjects` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_userseducation` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_periods` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_educationallist` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_summingup` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_application` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_permission` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_permissionuser` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_methodology` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_advertisement1` TO 'olimp'@'%';
GRANT SELECT ON `olimp`.`vex_updatearm` TO 'olimp'@'%';

-- Write, column by column: the last sign-in, a new password, the personal data, the additional
-- personal data (four tabs) and the score.
GRANT UPDATE (`dateLastEnter`, `password`, `surname`, `name`, `patronymic`, `phone`)
    ON `olimp`.`vex_users` TO 'olimp'@'%';
GRANT UPDATE (`areasID`, `cyti`, `street`, `home`, `office`, `areasReg`, `cityReg`, `streetReg`,
              `homeReg`, `officeReg`, `recipientsAccount`, `nameOfBank`, `KORscore`, `BIK`, `KPP`,
              `INNbank`, `snils`, `inn`, `document`, `seriesDoc`, `numberDoc`, `dateOfIssueDoc`,
              `IssuedByWhomDoc`, `placeOfWork`, `postOfWork`, `academicDegreeID`)
    ON `olimp`.`vex_users5add` TO 'olimp'@'%';
GRANT UPDATE (`result`) ON `olimp`.`vex_application` TO 'olimp'@'%';

-- Insert and delete: the expert's row of additional data is made on first use; the subject areas
-- are saved by deleting the expert's old choice and inserting the new one.
GRANT INSERT (`users_id`, `areasID`, `dateOfIssueDoc`) ON `olimp`.`vex_users5add` TO 'olimp'@'%';
GRANT INSERT (`usersID`, `educationListID`, `periodsID`), DELETE
    ON `olimp`.`vex_userseducation` TO 'olimp'@'%';
