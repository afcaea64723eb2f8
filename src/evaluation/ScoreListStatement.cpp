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

QString checkedCondition(const ScoreListFilter& filter) {
    return filter.history ? QStringLiteral("(A.`result`<>0 OR ") + kRecorded + QLatin1Char(')')
                          : QStringLiteral("A.`result`<>0");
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
        if (filter.unmarkedOnly) sql << QStringLiteral("and A.`result`=0");
        if (filter.unmarkedOnly && filter.history) sql << QStringLiteral("and NOT ") + kRecorded;
    }
    sql << QStringLiteral("and C.`usersID`=B.`id`") << QStringLiteral("and A.`userID`=B.`id`")
        << QStringLiteral("and A.`educationlListID`=") + olympiad
        << QStringLiteral("and A.`periodID`=(SELECT `id` FROM `vex_periods` WHERE `active`=1)")
        << QStringLiteral("and B.`areaID`=") + QString::number(filter.area);
    return sql;
}

QStringList scoreListStatement(const ScoreListFilter& filter) {
    const QString olympiad = QString::number(filter.olympiad);
    QStringList sql{
        QStringLiteral("SELECT A.`id`,A.`classStudy`,"),
        QStringLiteral("concat((SELECT `PrefixEncrypt` FROM `vex_educationallist` WHERE `id`=") +
            olympiad + QStringLiteral("),\"_\",B.`id`) as fio, A.`result`") +
            (filter.history ? QStringLiteral(",") : QString()),
    };
    if (filter.history) sql << kRecorded + QStringLiteral(" as recorded");
    sql << scoreWorksSource(filter, true) << QStringLiteral("order by A.`classStudy`,fio");
    return sql;
}

QStringList scoreValuesStatement(const ScoreListFilter& filter) {
    return QStringList{QStringLiteral("SELECT A.`id`,A.`result`")} + scoreWorksSource(filter, true);
}
