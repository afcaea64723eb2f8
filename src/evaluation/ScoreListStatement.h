#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/QueryCatalogue.h"  // kMaxScore

// The score sheet's list as the filters of the window choose it.
struct ScoreListFilter {
    int olympiad = 0;  // the olympiad's id
    int area = 0;      // the expert's municipal area
    // The classes of study listed, in ascending order; at least one (the window asks for a class
    // before it builds the list).
    QList<int> classes;
    std::optional<int> gender;  // the stored gender (0 female, 1 male); none lists both
    std::optional<int> ovz;     // the stored health-limitation flag (0, 1); none lists both
    bool unmarkedOnly = false;  // only the unchecked works
    // The server keeps each score's history: the list gets the field `recorded` (1 when the
    // work's score was ever recorded), and a recorded 0 counts as checked.
    bool history = false;
    // With a task kit (guarded mode, where the region set one for the group): the group, whose
    // works alone are listed, and the number of its tasks. The list gets the marks `t1`, `t2`, …
    // (NULL where a task is not marked) before `result`, which the server keeps as their sum; a
    // work is checked once every task has a mark.
    int kitGroup = 0;
    int tasks = 0;
};

// The works of the expert's district: their participants, `B`, live in `area`. The one place a
// statement of the sheet names the district (a guarded server decides it in its works' view).
QString ofTheDistrict(int area);

// The field of task n's mark in a list with a kit: "t3".
QString taskField(int task);

// The classes as the statement lists them: "9,10,11".
QString classListText(const QList<int>& classes);

// The statement of the list, one line per element: the works of the municipal stage in the active
// period by active participants of the area, with their participant code (the olympiad's prefix,
// "_" and the participant's id), ordered by class and code. Only the integers of the filter enter
// the text. Unchecked works have the result 0 and, with the history, no record.
QStringList scoreListStatement(const ScoreListFilter& filter);
// FROM and WHERE of the works of the olympiad in the area, in the active period; `ofTheGroup`
// adds the filter's classes, gender, health flag and unmarked works (the list's own works).
QStringList scoreWorksSource(const ScoreListFilter& filter, bool ofTheGroup);
// The same works with only their id and score, in no order: what a refresh compares.
QStringList scoreValuesStatement(const ScoreListFilter& filter);

// A work counts as checked: with a task kit (`tasks` of them, `marks` of which have a mark), once
// every task has its mark, 0 included; without one, once its result is not 0 or, where the server
// keeps the history, once its score was ever recorded (`recorded`), 0 included. The sheet's
// «Проверено» and grey rows take it row by row.
bool isChecked(const QVariant& result, bool recorded, int tasks, int marks);
// The same rule as a condition on the work `A` (its participant `C`) for the server to count:
// the jury's count of the whole olympiad, every group with its own kit or none. It must agree
// with isChecked (tst_kitsheet holds the two together).
QString checkedCondition(const ScoreListFilter& filter);
// The same rule as a value: 0 unchecked, 1 checked, 2 checked for good (where the server keeps
// the history, a work without a kit: any later change of its score is recorded, so it stays
// checked). NULL as checkedCondition.
QString checkedState(const ScoreListFilter& filter);
