#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The largest score an expert may type: anything above is a key held down, never a score.
constexpr double kMaxScore = 1000;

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

// The condition, on the work `A`, of a checked work: a score other than 0 or, with the history, a
// score ever recorded. The jury's count of the whole olympiad takes it for every group, a group
// with a task kit too (there a work counts once it has a mark recorded).
QString checkedCondition(const ScoreListFilter& filter);
