/*
 * Puts the three accounts that the profile tests start from into the database; it inserts without
 * clearing, so the caller empties the table first.
 */
#pragma once

#include "TestSupport.h"

// The expert of the profile tests and two more accounts that must never change.
inline void insertExperts() {
    // The fields left out keep their defaults; the tests find this account under id 10.
    TestDb::insertExpert({.phone = QStringLiteral("(+7)9001234567")});
    TestDb::insertExpert({.id = 11,
                          .email = QStringLiteral("other@test.ru"),
                          .surname = QStringLiteral("Петров"),
                          .name = QStringLiteral("Пётр"),
                          .patronymic = QStringLiteral("Петрович"),
                          .phone = QStringLiteral("(+7)9007654321"),
                          .area = 3});
    TestDb::insertExpert({.id = 12,
                          .email = QStringLiteral("pupil@test.ru"),
                          .surname = QStringLiteral("Сидоров"),
                          .name = QStringLiteral("Иван"),
                          .patronymic = QStringLiteral("Иванович"),
                          .role = 4});
}
