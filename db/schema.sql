-- Tables of the olympiad database `olimp` as the expert workstation reads and writes them.
-- The real tables belong to the regional web system, this copy serves the demo and the tests.
-- Running the file again drops and recreates every table, so it resets a database to empty.
-- The loader chooses the database (mariadb ... olimp < db/schema.sql).
-- No foreign keys: the web system does not keep its data consistent, and the program copes.

SET NAMES utf8mb4;

-- Accounts of everybody: experts (roleID 10), participants (roleID 4) and other roles.
DROP TABLE IF EXISTS `vex_users`;
CREATE TABLE `vex_users` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `email` VARCHAR(256) NULL DEFAULT NULL,
  `password` VARCHAR(256) NULL DEFAULT NULL,
  `surname` VARCHAR(64) NULL DEFAULT NULL,
  `name` VARCHAR(64) NULL DEFAULT NULL,
  `patronymic` VARCHAR(64) NULL DEFAULT NULL,
  `phone` VARCHAR(32) NULL DEFAULT NULL,
  `areaID` INT NOT NULL DEFAULT 0,
  `roleID` INT NOT NULL DEFAULT 0,
  `isActive` INT NOT NULL DEFAULT 1,
  `dateLastEnter` DATE NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_users_email` (`email`),
  KEY `idx_users_area_role` (`areaID`, `roleID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Participants' additional data: gender 1 male / 0 female, ovz 1 with limited health abilities.
DROP TABLE IF EXISTS `vex_users4add`;
CREATE TABLE `vex_users4add` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `usersID` INT NOT NULL,
  `gender` INT NOT NULL DEFAULT 0,
  `ovz` INT NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uq_users4add_user` (`usersID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Experts' additional personal data, one row per expert, created by the workstation on first use.
DROP TABLE IF EXISTS `vex_users5add`;
CREATE TABLE `vex_users5add` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `users_id` INT NOT NULL,
  `areasID` INT NULL DEFAULT NULL,
  `cyti` VARCHAR(128) NULL DEFAULT NULL,
  `street` VARCHAR(128) NULL DEFAULT NULL,
  `home` VARCHAR(64) NULL DEFAULT NULL,
  `office` VARCHAR(64) NULL DEFAULT NULL,
  `areasReg` VARCHAR(128) NULL DEFAULT NULL,
  `cityReg` VARCHAR(128) NULL DEFAULT NULL,
  `streetReg` VARCHAR(128) NULL DEFAULT NULL,
  `homeReg` VARCHAR(64) NULL DEFAULT NULL,
  `officeReg` VARCHAR(64) NULL DEFAULT NULL,
  `recipientsAccount` VARCHAR(64) NULL DEFAULT NULL,
  `nameOfBank` VARCHAR(128) NULL DEFAULT NULL,
  `KORscore` VARCHAR(64) NULL DEFAULT NULL,
  `BIK` VARCHAR(64) NULL DEFAULT NULL,
  `KPP` VARCHAR(64) NULL DEFAULT NULL,
  `INNbank` VARCHAR(64) NULL DEFAULT NULL,
  `snils` VARCHAR(64) NULL DEFAULT NULL,
  `inn` VARCHAR(64) NULL DEFAULT NULL,
  `document` VARCHAR(64) NULL DEFAULT NULL,
  `seriesDoc` VARCHAR(64) NULL DEFAULT NULL,
  `numberDoc` VARCHAR(64) NULL DEFAULT NULL,
  `dateOfIssueDoc` DATE NULL DEFAULT NULL,
  `IssuedByWhomDoc` VARCHAR(128) NULL DEFAULT NULL,
  `placeOfWork` TEXT NULL,
  `postOfWork` TEXT NULL,
  `academicDegreeID` INT NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uq_users5add_user` (`users_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Municipal areas of the region.
DROP TABLE IF EXISTS `vex_areas`;
CREATE TABLE `vex_areas` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

DROP TABLE IF EXISTS `vex_academicdegree`;
CREATE TABLE `vex_academicdegree` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `fullName` VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

DROP TABLE IF EXISTS `vex_subjects`;
CREATE TABLE `vex_subjects` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- An expert's subject areas. educationListID holds a vex_subjects id, not an olympiad id.
-- periodsID may be NULL: it comes from a sub-select of the active period, which can be missing.
DROP TABLE IF EXISTS `vex_userseducation`;
CREATE TABLE `vex_userseducation` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `usersID` INT NOT NULL,
  `educationListID` INT NOT NULL,
  `periodsID` INT NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_userseducation_user` (`usersID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- School years: exactly one row is expected to have active = 1.
DROP TABLE IF EXISTS `vex_periods`;
CREATE TABLE `vex_periods` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(64) NOT NULL DEFAULT '',
  `active` INT NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `idx_periods_active` (`active`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Olympiads. PrefixEncrypt starts the anonymous participant codes and may be NULL.
DROP TABLE IF EXISTS `vex_educationallist`;
CREATE TABLE `vex_educationallist` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `nameEdu` VARCHAR(255) NOT NULL DEFAULT '',
  `ElementarySchool` INT NOT NULL DEFAULT 0,
  `SubjectsID` INT NULL DEFAULT NULL,
  `PrefixEncrypt` VARCHAR(32) NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_educationallist_subject` (`SubjectsID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Regulated groups of an olympiad. class1..class11: 0 = class not in the group.
-- gender and ovz: -1 all, otherwise the value a participant must have.
DROP TABLE IF EXISTS `vex_summingup`;
CREATE TABLE `vex_summingup` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `EduID` INT NOT NULL,
  `isActive` INT NOT NULL DEFAULT 1,
  `class1` INT NOT NULL DEFAULT 0,
  `class2` INT NOT NULL DEFAULT 0,
  `class3` INT NOT NULL DEFAULT 0,
  `class4` INT NOT NULL DEFAULT 0,
  `class5` INT NOT NULL DEFAULT 0,
  `class6` INT NOT NULL DEFAULT 0,
  `class7` INT NOT NULL DEFAULT 0,
  `class8` INT NOT NULL DEFAULT 0,
  `class9` INT NOT NULL DEFAULT 0,
  `class10` INT NOT NULL DEFAULT 0,
  `class11` INT NOT NULL DEFAULT 0,
  `gender` INT NOT NULL DEFAULT -1,
  `ovz` INT NOT NULL DEFAULT -1,
  PRIMARY KEY (`id`),
  KEY `idx_summingup_edu` (`EduID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One application per work to mark. levelolimpID: 1 school, 2 municipal, 3 regional stage.
-- result 0 means the work is not marked yet.
DROP TABLE IF EXISTS `vex_application`;
CREATE TABLE `vex_application` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `userID` INT NOT NULL,
  `educationlListID` INT NOT NULL,
  `periodID` INT NOT NULL,
  `levelolimpID` INT NOT NULL DEFAULT 2,
  `classStudy` INT NOT NULL DEFAULT 0,
  `result` DOUBLE NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `idx_application_edu_period_level` (`educationlListID`, `periodID`, `levelolimpID`),
  KEY `idx_application_user` (`userID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Whether experts of the municipal stage may change an olympiad's results (levelMunicipal = 1).
DROP TABLE IF EXISTS `vex_permission`;
CREATE TABLE `vex_permission` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `educationlListID` INT NOT NULL,
  `levelMunicipal` INT NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `idx_permission_edu` (`educationlListID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Menu items switched off per role: a row with permission 0 disables the item named in MenuItem.
DROP TABLE IF EXISTS `vex_permissionuser`;
CREATE TABLE `vex_permissionuser` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `roleID` INT NOT NULL,
  `MenuItem` VARCHAR(64) NOT NULL DEFAULT '',
  `permission` INT NOT NULL DEFAULT 1,
  PRIMARY KEY (`id`),
  KEY `idx_permissionuser_role` (`roleID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Methodological materials. bodyFile is relative to the materials folder of the file server.
DROP TABLE IF EXISTS `vex_methodology`;
CREATE TABLE `vex_methodology` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `educationlListID` INT NOT NULL,
  `periodID` INT NOT NULL,
  `comment` TEXT NULL,
  `bodyFile` VARCHAR(512) NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_methodology_edu_period` (`educationlListID`, `periodID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Announcements per role. BodyAdv is an RTF document kept to 7-bit characters,
-- ColorCanvas is a desktop colour with red in the lowest byte.
DROP TABLE IF EXISTS `vex_advertisement1`;
CREATE TABLE `vex_advertisement1` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `roleID` INT NOT NULL,
  `isActive` INT NOT NULL DEFAULT 0,
  `BodyAdv` MEDIUMTEXT NULL,
  `ColorCanvas` INT NOT NULL DEFAULT 16777215,
  PRIMARY KEY (`id`),
  KEY `idx_advertisement1_role` (`roleID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Current release of the workstation per role, in the form "v3.0.0 build 2".
DROP TABLE IF EXISTS `vex_updatearm`;
CREATE TABLE `vex_updatearm` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `roleID` INT NOT NULL,
  `Version` VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_updatearm_role` (`roleID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
