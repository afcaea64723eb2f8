#pragma once

#include "TestSupport.h"

// The expert of the profile tests and two more accounts that must never change.
inline void insertExperts() {
    TestDb::exec(QStringLiteral(
        "INSERT INTO vex_users (id, email, password, surname, name, patronymic, phone, areaID, "
        "roleID, isActive) VALUES "
        "(10, 'expert@test.ru', 'x', 'Иванова', 'Елена', 'Викторовна', '(+7)9001234567', 2, 10, 1),"
        "(11, 'other@test.ru', 'x', 'Петров', 'Пётр', 'Петрович', '(+7)9007654321', 3, 10, 1),"
        "(12, 'pupil@test.ru', 'x', 'Сидоров', 'Иван', 'Иванович', NULL, 2, 4, 1)"));
}
