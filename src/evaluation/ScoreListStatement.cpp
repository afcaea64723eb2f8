#include "evaluation/ScoreListStatement.h"

#include "data/QueryCatalogue.h"

QString classListText(const QList<int>& classes) {
    QStringList numbers;
    for (int n : classes) numbers << QString::number(n);
    return numbers.join(QLatin1Char(','));
}

namespace {
const QString kRecorded =
    QStringLiteral("EXISTS (SELECT 1 FROM `guard_score_history` H WHERE H.`applicationID`=A.`id`)");
}  // namespace

QString taskField(int task) { return QStringLiteral("t%1").arg(task); }

QString ofTheDistrict(int area) { return QStringLiteral("B.`areaID`=") + QString::number(area); }

namespace {
// The marks of the work `A`, counted.
QString markCount(bool guarded) {
    return QStringLiteral("(SELECT COUNT(*) FROM ") + marksTable(guarded) +
           QStringLiteral(" M WHERE M.`applicationID`=A.`id`)");
}

// The regulated group `G` takes the work `A` (its participant in `C`): its class, gender and
// health choice.
const QString kGroupTakesTheWork = QStringLiteral(
    "ELT(A.`classStudy`,G.`class1`,G.`class2`,G.`class3`,G.`class4`,G.`class5`,G.`class6`,"
    "G.`class7`,G.`class8`,G.`class9`,G.`class10`,G.`class11`)=1 AND (G.`gender`=-1 OR "
    "G.`gender`=C.`gender`) AND (G.`ovz`=-1 OR G.`ovz`=C.`ovz`)");

// The work `A` (its participant in `C`) is one of the regulated group's.
QString ofTheKitGroup(int group) {
    return QStringLiteral("and EXISTS (SELECT 1 FROM `vex_summingup` G WHERE G.`id`=%1 AND ")
               .arg(group) +
           kGroupTakesTheWork + QLatin1Char(')');
}

// The number of tasks of the work `A`'s kit, 0 when it has none: the kit of the first active
// group of its olympiad that takes it, as the server's guard_kit_group finds it.
const QString kKitTasks = QStringLiteral(
                              "(SELECT COUNT(*) FROM `vex_task_kit` K WHERE K.`groupID`=(SELECT "
                              "G.`id` FROM `vex_summingup` G WHERE G.`EduID`=A.`educationlListID` "
                              "AND G.`isActive`=1 AND ") +
                          kGroupTakesTheWork +
                          QStringLiteral(
                              " AND EXISTS (SELECT 1 FROM `vex_task_kit` T WHERE "
                              "T.`groupID`=G.`id`) ORDER BY G.`id` LIMIT 1))");
}  // namespace

bool isChecked(const QVariant& result, bool recorded, int tasks, int marks) {
    if (tasks > 0) return marks >= tasks;
    return (!result.isNull() && result.toDouble() != 0) || recorded;
}

QString checkedState(const ScoreListFilter& filter) {
    if (!filter.history) return QStringLiteral("A.`result`<>0");
    // Kits exist only where the history does. A work of a kit: every task marked; any other:
    // isChecked's rule, NULL for a NULL result never recorded (as the list's own filter reads it).
    // Such a work, once checked, stays so: a score changed later is recorded too.
    return QStringLiteral("COALESCE(NULLIF(") + kKitTasks + QStringLiteral(",0)<=") +
           markCount(filter.history) + QStringLiteral(",2*(A.`result`<>0 OR ") + kRecorded +
           QStringLiteral("))");
}

QString checkedCondition(const ScoreListFilter& filter) {
    return QLatin1Char('(') + checkedState(filter) + QStringLiteral(")>0");
}

QStringList scoreWorksSource(const ScoreListFilter& filter, bool ofTheGroup) {
    const QString olympiad = QString::number(filter.olympiad);
    QStringList sql{
        QStringLiteral("FROM ") + worksTable(filter.history) +
            QStringLiteral(" A,`vex_users` B, `vex_users4add` C"),
        QStringLiteral("WHERE A.`levelolimpID`=2"),
        QStringLiteral("and B.`roleID`=4"),
        QStringLiteral("and B.`isActive`=1"),
    };
    if (ofTheGroup) {
        sql << QStringLiteral("and A.`classStudy` in (") + classListText(filter.classes) +
                   QLatin1Char(')');
        if (filter.gender)
            sql << QStringLiteral("and C.`gender`=") + QString::number(*filter.gender);
        if (filter.ovz) sql << QStringLiteral("and C.`ovz`=") + QString::number(*filter.ovz);
        if (filter.tasks > 0) {
            sql << ofTheKitGroup(filter.kitGroup);
            if (filter.unmarkedOnly)
                sql << QStringLiteral("and ") + markCount(filter.history) + QLatin1Char('<') +
                           QString::number(filter.tasks);
        } else {
            if (filter.unmarkedOnly) sql << QStringLiteral("and A.`result`=0");
            if (filter.unmarkedOnly && filter.history)
                sql << QStringLiteral("and NOT ") + kRecorded;
        }
    }
    sql << QStringLiteral("and C.`usersID`=B.`id`") << QStringLiteral("and A.`userID`=B.`id`")
        << QStringLiteral("and A.`educationlListID`=") + olympiad
        << QStringLiteral("and A.`periodID`=(SELECT `id` FROM `vex_periods` WHERE `active`=1)")
        << QStringLiteral("and ") + ofTheDistrict(filter.area);
    return sql;
}

QStringList scoreListStatement(const ScoreListFilter& filter) {
    const QString olympiad = QString::number(filter.olympiad);
    QStringList sql{
        QStringLiteral("SELECT A.`id`,A.`classStudy`,"),
        QStringLiteral("concat((SELECT `PrefixEncrypt` FROM `vex_educationallist` WHERE `id`=") +
            olympiad + QStringLiteral("),\"_\",B.`id`) as fio,"),
    };
    // The marks, one line each, come between the code and the result: the works are read with
    // their rows of marks and each folded into one row (one pass, rather than a look-up per task
    // and work).
    for (int task = 1; task <= filter.tasks; ++task)
        sql << QStringLiteral("MAX(IF(A.`taskNo`=%1,A.`mark`,NULL)) as %2,")
                   .arg(task)
                   .arg(taskField(task));
    const QString result =
        QStringLiteral("A.`result`") + (filter.history ? QStringLiteral(",") : QString());
    if (filter.tasks > 0)
        sql << result;
    else
        sql.last() += QLatin1Char(' ') + result;
    if (filter.history) sql << kRecorded + QStringLiteral(" as recorded");
    QStringList source = scoreWorksSource(filter, true);
    if (filter.tasks > 0) {
        source.first() = QStringLiteral("FROM ") + workMarksTable() +
                         QStringLiteral(" A,`vex_users` B, `vex_users4add` C");
        source << QStringLiteral("GROUP BY A.`id`,A.`classStudy`,B.`id`,A.`result`");
    }
    sql << source << QStringLiteral("order by A.`classStudy`,fio");
    return sql;
}

QStringList scoreValuesStatement(const ScoreListFilter& filter) {
    return QStringList{QStringLiteral("SELECT A.`id`,A.`result`")} + scoreWorksSource(filter, true);
}
