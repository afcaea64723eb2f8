/*
 * Holds the SQL the program sends, in two forms. The first is a catalogue of named statements with
 * declared but unfilled parameters, built once and then only read. The second is a set of
 * functions that return a statement together with its values, which setStatement loads into a
 * Query. In guarded mode the same work goes through `guard_` views and procedures instead of the
 * base tables: guardedLines rewrites catalogue entries, while the functions choose by their
 * `guarded` argument. Score lists get their table, key and write condition from setScoreWrite.
 */
#include "data/QueryCatalogue.h"

namespace {

// Decodes as UTF-8 because some of the SQL literals hold Russian text that ends up in result
// columns.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// Only texts carry a maximum length, since Param refuses a longer text before sending; 0 is the
// same default that Param itself uses. Names are written in capitals here and in mixed case in the
// SQL, which works because Query matches them without regard to case.
ParamDef text(const char* name, int maxLength = 0) { return {s(name), FieldType::Text, maxLength}; }
ParamDef integer(const char* name) { return {s(name), FieldType::Integer}; }
ParamDef date(const char* name) { return {s(name), FieldType::Date}; }
ParamDef real(const char* name) { return {s(name), FieldType::Float}; }

// Each literal becomes one line of the statement. Query joins lines with a newline, so a line
// needs no trailing space to stay apart from the next.
QStringList lines(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* line : list) out << s(line);
    return out;
}

// The display text of a regulated group: its classes, gender and health choice spelled out.
QStringList groupListLines() {
    // The concat opened here stays open through all the CASE pieces and is closed by the `) as
    // groupList` line, so every piece but the last must end in a comma. A row with only class5 and
    // class6 set, gender -1 and ovz 0 reads "Классы: 5, 6, Гендер: Все, ОВЗ: Нет".
    QStringList out = lines({"SELECT `id`,", "concat('Классы: ',"});
    for (int n = 1; n <= 11; ++n) {
        // One arg call fills both places of %1, the column name and the printed number: n = 5
        // gives `class5` and '5, '. A NULL column is not equal to 0, so it takes the ELSE branch
        // and the class is listed.
        out << s("CASE") << s("WHEN `class%1` = 0 THEN '' ELSE '%1, '").arg(n) << s("END,");
    }
    // -1 stands for everyone, 1 and 0 for the two genders; any other value, NULL included, falls
    // to ELSE and shows as undefined.
    out << lines({"'Гендер: ',", "CASE", "WHEN `gender` = -1 THEN 'Все, '",
                  "WHEN `gender` = 1 THEN 'М, '", "WHEN `gender` = 0   THEN 'Ж, '",
                  "ELSE 'Не опр., '", "END,"});
    // The last argument of the concat: its END has no comma, and its texts have no trailing
    // separator.
    out << lines({"'ОВЗ: ',", "CASE", "WHEN `ovz` = -1 THEN 'Все'", "WHEN `ovz` = 1 THEN 'Есть'",
                  "WHEN `ovz` = 0   THEN 'Нет'", "ELSE 'Не опр.'", "END"});
    out << lines(
        {") as groupList", "", "FROM `vex_summingup` WHERE `isActive`=1 and `EduID`=:eduID"});
    return out;
}

// Each entry is a name, its lines and its parameters. A name is also a key: guardedLines picks
// entries by it, so renaming one here without renaming it there leaves the entry on the base table
// in guarded mode, with no error. Table names must keep their backticks and stay whole on one
// line, or the replacement there does not find them.
QVector<QueryDef> build() {
    return {
        // Account and sign-in.
        {s("Qauthorization"),
         lines({"SELECT count(`id`) as countUser, `id`,`password`,",
                "concat(`surname`,' ',`name`,' ',`patronymic`) as fio,", "`areaID`",
                "FROM `vex_users`", "WHERE `email` = :login", "and `roleID`=10", "and `isActive`>0",
                "group by `id`,`password`,`surname`,`name`,`patronymic`,`areaID`"}),
         {text("LOGIN", 128)}},
        {s("LastEnter"),
         lines({"UPDATE `vex_users`", "SET `dateLastEnter`=:LastEnter", "WHERE `id`=:UserID"}),
         {date("LASTENTER"), integer("USERID")}},
        {s("ForgotPassword"),
         lines(
             {"SELECT count(id) as em, `password`,`id` FROM `vex_users`  WHERE `email` =:LOGINS"}),
         {text("LOGINS", 256)}},
        {s("newPassword"),
         lines({"UPDATE `vex_users` SET `password`=:NEWpassword WHERE `id`=:id"}),
         {text("NEWPASSWORD", 256), integer("ID")}},
        {s("GeneralData"),
         lines({"SELECT `surname`,`name`,`patronymic`,`phone`,`email` FROM `vex_users` WHERE "
                "`id`=:userID"}),
         {integer("USERID")}},
        {s("GeneralDataUPD"),
         lines({"UPDATE `vex_users`",
                "SET `surname`=:surname,`name`=:name,`patronymic`=:patronymic,`phone`=:phone",
                "WHERE `id`=:id"}),
         {text("SURNAME", 64), text("NAME", 64), text("PATRONYMIC", 64), text("PHONE", 32),
          integer("ID")}},

        // Additional personal data.
        {s("GETareaID"),
         lines({"SELECT `areaID` FROM `vex_users` WHERE `id`=:userID"}),
         {integer("USERID")}},
        {s("GETSubjectsEXPadd"),
         lines({"SELECT `snils`, `inn`, `placeOfWork`, `postOfWork`, `recipientsAccount`,",
                "`nameOfBank`, `KORscore`, `BIK`, `KPP`, `INNbank`, `document`, `seriesDoc`,",
                "`numberDoc`, `dateOfIssueDoc`, `IssuedByWhomDoc`, `academicDegreeID`,",
                "`areasID`, `cyti`, `street`, `home`, `office`, `areasReg`, `cityReg`,",
                "`streetReg`, `homeReg`, `officeReg`", "FROM `vex_users5add`",
                "WHERE `users_id`=:userID"}),
         {integer("USERID")}},
        {s("GETarea"), lines({"SELECT `id`,`name` FROM `vex_areas` order by `name`"}), {}},
        {s("academicdegree"),
         lines({"SELECT `id`,`fullName` FROM `vex_academicdegree` order by `fullName`"}),
         {}},
        {s("UPDadress"),
         lines({"UPDATE `vex_users5add` SET `areasID`=:areaID,`cyti`=:cyti,",
                "`street`=:street,`home`=:home,`office`=:office,", "`areasReg`=:areasReg,",
                "`cityReg`=:cityReg,`streetReg`=:streetReg,",
                "`homeReg`=:homeReg,`officeReg`=:officeReg", "WHERE `users_id`=:userID"}),
         {integer("AREAID"), text("CYTI", 128), text("STREET", 128), text("HOME", 64),
          text("OFFICE", 64), text("AREASREG", 128), text("CITYREG", 128), text("STREETREG", 128),
          text("HOMEREG", 64), text("OFFICEREG", 64), integer("USERID")}},
        {s("UPDbank"),
         lines({"UPDATE `vex_users5add` SET `recipientsAccount`=:recipientsAccount,",
                "`nameOfBank`=:nameOfBank,`KORscore`=:KORscore,`BIK`=:BIK,`KPP`=:KPP,",
                "`INNbank`=:INNbank", "WHERE `users_id`=:userID"}),
         {text("RECIPIENTSACCOUNT", 64), text("NAMEOFBANK", 128), text("KORSCORE", 64),
          text("BIK", 64), text("KPP", 64), text("INNBANK", 64), integer("USERID")}},
        {s("UPDpassport"),
         lines({"UPDATE `vex_users5add` SET `snils`=:snils,`inn`=:inn,",
                "`document`=:document,`seriesDoc`=:seriesDoc,`numberDoc`=:numberDoc,",
                "`dateOfIssueDoc`=:dateOfIssueDoc,`IssuedByWhomDoc`=:IssuedByWhomDoc",
                "WHERE `users_id`=:userID"}),
         {text("SNILS", 64), text("INN", 64), text("DOCUMENT", 64), text("SERIESDOC", 64),
          text("NUMBERDOC", 64), date("DATEOFISSUEDOC"), text("ISSUEDBYWHOMDOC", 128),
          integer("USERID")}},
        {s("UPDpost"),
         lines({"UPDATE `vex_users5add`", "SET `placeOfWork`=:placeOfWork,",
                "`postOfWork`=:postOfWork,", "`academicDegreeID`=:degreeID",
                "WHERE `users_id`=:userID", ""}),
         {text("PLACEOFWORK"), text("POSTOFWORK"), integer("DEGREEID"), integer("USERID")}},

        // Subject areas.
        {s("GETallSubjectsEXP"),
         lines({"SELECT `id`,`name` FROM `vex_subjects` order by `name`"}),
         {}},
        {s("GETSubjectsEXP"),
         lines({"SELECT `educationListID` FROM `vex_userseducation` WHERE `usersID`=:userID"}),
         {integer("USERID")}},

        // Score sheet, result editing and protocol.
        {s("GETeduExp"),
         lines({"SELECT `id`,`nameEdu`", "FROM `vex_educationallist`", "WHERE `ElementarySchool`=0",
                "AND `SubjectsID` in", "(SELECT `id` FROM `vex_subjects` WHERE `id` in",
                "(SELECT `educationListID` FROM `vex_userseducation` WHERE `usersID`=:userID))",
                "order by `nameEdu`"}),
         {integer("USERID")}},
        {s("GETgroup"), groupListLines(), {integer("EDUID")}},
        {s("GETgroupInit"),
         lines({"SELECT `class1`, `class2`, `class3`, `class4`, `class5`,",
                "`class6`, `class7`, `class8`, `class9`, `class10`, `class11`,`gender`,`ovz`",
                "FROM `vex_summingup` WHERE `id`=:id"}),
         {integer("ID")}},
        // The task kit of a regulated group, where the region set one (guarded mode only).
        {s("GETtaskKit"),
         lines({"SELECT `taskNo`, `title`, `maxScore` FROM `vex_task_kit`",
                "WHERE `groupID`=:groupID ORDER BY `taskNo`"}),
         {integer("GROUPID")}},
        {s("GETpermissionR"),
         lines({"SELECT `levelMunicipal` FROM `vex_permission` WHERE `educationlListID`=:eduID"}),
         {integer("EDUID")}},
        // Its text is built by the score sheet before every opening.
        {s("GETcreateRaitngFinal"), {}, {}},
        {s("UPDstatusResult"),
         lines({"UPDATE `vex_application`", "SET `result`=:result WHERE `id`=:id"}),
         {real("RESULT"), integer("ID")}},
        // The record of one work's score (guarded mode only), newest first.
        {s("GETscoreHistory"),
         lines({"SELECT DATE_FORMAT(`changed`, '%d.%m.%Y %H:%i:%s') as changedText,",
                "IFNULL(`expertFio`, concat('другая система (', `dbUser`, ')')) as who,",
                "IF(`taskNo` IS NULL, 'Результат', concat('Задание ', `taskNo`)) as what,",
                "`oldResult`, `newResult`", "FROM `guard_score_history`",
                "WHERE `applicationID`=:workID", "ORDER BY `changed` DESC, `id` DESC"}),
         {integer("WORKID")}},
        {s("GETnameActivePeriod"),
         lines({"SELECT `name` FROM `vex_periods` WHERE `active`=1"}),
         {}},
        {s("GETnameArea"),
         lines({"SELECT `name` FROM `vex_areas` WHERE `id`=:areaID"}),
         {integer("AREAID")}},

        // Materials and announcement.
        {s("GETmethod"),
         lines({"SELECT C.`name`,B.`nameEdu`,A.`comment`,A.`bodyFile`",
                "FROM `vex_methodology` A , `vex_educationallist` B, `vex_periods` C",
                "WHERE A.`educationlListID`=B.`id`", "and A.`periodID`=C.`id`",
                "ORDER BY C.`name`,B.`nameEdu`"}),
         {}},
        {s("isViewAnn"),
         lines({"SELECT `isActive` FROM `vex_advertisement1` WHERE `roleID`=10"}),
         {}},
        {s("GETadv"),
         lines({"SELECT `BodyAdv`, `ColorCanvas` FROM `vex_advertisement1` WHERE `roleID`=10"}),
         {}},
    };
}

}  // namespace

const QVector<QueryDef>& queryCatalogue() {
    // Built on the first call and kept until the program ends, so references to the catalogue and
    // its entries stay valid.
    static const QVector<QueryDef> catalogue = build();
    return catalogue;
}

// Returns the lines of `def` with its base table replaced by the guarded view. An entry not listed
// below comes back unchanged: LastEnter, for one, still updates `vex_users`. Only the listed table
// is exchanged, so GETeduExp reads `guard_my_subjects` but keeps `vex_educationallist` and
// `vex_subjects`.
QStringList guardedLines(const QueryDef& def) {
    // One exchange: `table` becomes `view`, but only in the entries named in `queries`.
    struct View {
        QString table;
        QString view;
        QStringList queries;
    };
    // The backticks are part of the search text. Without them `vex_users` would also match the
    // start of `vex_users5add` and `vex_userseducation` and spoil those names.
    static const QList<View> views{
        {s("`vex_users`"),
         s("`guard_my_user`"),
         {s("GeneralData"), s("GeneralDataUPD"), s("GETareaID")}},
        {s("`vex_users5add`"),
         s("`guard_my_additional`"),
         {s("GETSubjectsEXPadd"), s("UPDadress"), s("UPDbank"), s("UPDpassport"), s("UPDpost")}},
        {s("`vex_userseducation`"),
         s("`guard_my_subjects`"),
         {s("GETSubjectsEXP"), s("GETeduExp")}},
        {s("`vex_application`"), s("`guard_my_works`"), {s("UPDstatusResult")}},
    };
    // Works on a copy, so the shared catalogue keeps the base tables. For UPDstatusResult the
    // first line turns from UPDATE `vex_application` into UPDATE `guard_my_works`.
    QStringList out = def.lines;
    for (const View& v : views)
        if (v.queries.contains(def.name)) out.replaceInStrings(v.table, v.view);
    return out;
}

// The name comes in backticks, ready to be placed in statement text. setScoreWrite names the same
// table or view with its schema and without backticks, so a change of name must be made in both.
QString worksTable(bool guarded) {
    return guarded ? QStringLiteral("`guard_my_works`") : QStringLiteral("`vex_application`");
}

QString marksTable(bool guarded) {
    return guarded ? QStringLiteral("`guard_my_marks`") : QStringLiteral("`vex_task_mark`");
}

// Takes no mode, unlike the two functions above: the guarded view is the only name there is.
QString workMarksTable() { return QStringLiteral("`guard_my_work_marks`"); }

QString markingClosedText() {
    return QStringLiteral(
        "По этой олимпиаде редактирование закрыто администратором, но Вы можете просматривать и "
        "экспортировать данные");
}

// Makes `result` the only editable column, written by `id`. The condition is checked by the write
// itself, so marking closed after the list was fetched still stops it. With a permission row at
// `levelMunicipal` 1 the subquery gives 1 and the write may go on; with none it gives NULL, the
// test is false and nothing is written. LIMIT 1 keeps the subquery to a single value when several
// permission rows match.
void setScoreWrite(Query& list, bool guarded) {
    list.setUpdateOptions(
        guarded ? QStringLiteral("olimp.guard_my_works") : QStringLiteral("olimp.vex_application"),
        QStringLiteral("id"), {QStringLiteral("result")},
        // A value, not EXISTS: through the guarded view (a join) the server would turn EXISTS
        // into a semi-join and fill a temporary table on every write.
        QStringLiteral("(SELECT 1 FROM `vex_permission` P WHERE P.`educationlListID`="
                       "W.`educationlListID` AND P.`levelMunicipal`=1 LIMIT 1) IS NOT NULL"));
}

// Loads text and values into `q` but does not run it. A parameter that occurs in the text but not
// in `statement.params` keeps whatever the query held under that name, so a reused query needs all
// its parameters listed.
void setStatement(Query& q, const Statement& statement) {
    // The text goes first because setting it rebuilds the parameter list that the declarations
    // below then refine.
    q.setSql(statement.lines);
    for (const BoundParam& p : statement.params) {
        // Declared before the value is set, so that the maximum length already applies when
        // setAsString checks the text.
        q.declareParam(p.def.name, p.def.type, p.def.maxLength);
        Param& param = q.paramByName(p.def.name);
        switch (p.def.type) {
            case FieldType::Integer:
                // The declared type decides the conversion, not the type held in the QVariant. A
                // value that cannot be converted becomes 0 here and in the Float case, and an
                // invalid date in the Date case.
                param.setAsInteger(p.value.toLongLong());
                break;
            case FieldType::Date:
                param.setAsDate(p.value.toDate());
                break;
            case FieldType::Float:
                param.setAsFloat(p.value.toDouble());
                break;
            case FieldType::Text:
            case FieldType::Untyped:
                param.setAsString(p.value.toString());
                break;
        }
    }
}

// Sorted by `id`, so when several active accounts share an address the first row is predictably
// the one with the lowest id.
Statement activeExpertStatement(const QString& login) {
    return {lines({"SELECT `id`, `email` FROM `vex_users`",
                   "WHERE `email` = :LOGINS and `roleID`=10 and `isActive`>0", "ORDER BY `id`"}),
            {{text("LOGINS", 256), login}}};
}

// The empty second member means no parameters, so setStatement only sets the text.
Statement menuPermissionStatement() {
    return {lines({"SELECT `MenuItem`,`permission` FROM `vex_permissionuser` where `roleID`=10"}),
            {}};
}

Statement storedVersionStatement() {
    return {lines({"SELECT `Version` FROM `vex_updatearm` where `roleID`=10"}), {}};
}

// Creates the row that UPDadress, UPDbank, UPDpassport and UPDpost rely on: they are plain updates
// and change nothing while the user has no row. In guarded mode `userID` is not used and the call
// carries the area alone.
Statement additionalRowStatement(bool guarded, int userID, int area) {
    if (guarded)
        return {lines({"CALL guard_add_additional(:areaID)"}), {{integer("AREAID"), area}}};
    // NOW() gives the document's issue date a starting value from the server's clock, until
    // UPDpassport sets it.
    return {lines({"INSERT INTO `vex_users5add`(`users_id`, `areasID`,`dateOfIssueDoc`)",
                   "VALUES (:userID,:areaID,NOW())"}),
            {{integer("USERID"), userID}, {integer("AREAID"), area}}};
}

// Builds one INSERT with a row for each subject. User 7 with subjects 3 and 5 gives (7,3,(SELECT
// ...)),(7,5,(SELECT ...)). The numbers are written straight into the text, which needs no quoting
// because they are ints. `subjects` must hold at least one entry.
Statement subjectsInsertStatement(int userID, const QList<int>& subjects) {
    QString sql =
        s("INSERT INTO `vex_userseducation`(`usersID`, `educationListID`, `periodsID`) "
          "VALUES ");
    // The period is looked up by the server as a single value, so at most one period may be
    // active; with two the server refuses the statement.
    for (int subject : subjects)
        sql += s("(%1,%2,(SELECT `id` FROM `vex_periods` WHERE `active`=1)),")
                   .arg(userID)
                   .arg(subject);
    // Drops the comma left after the last row.
    sql.chop(1);
    return {{sql}, {}};
}

// Replaces the user's whole choice of subjects. The statements must run in the order returned.
QVector<Statement> subjectsSaveStatements(bool guarded, int userID, const QList<int>& subjects) {
    if (guarded) {
        QStringList ids;
        for (int subject : subjects) ids << QString::number(subject);
        // The ids travel as one text, such as "3,5", in a single call, and `userID` is not sent.
        // The limit of 4000 characters leaves room for 800 ids of four digits with their commas; a
        // longer text is refused before sending.
        return {{lines({"CALL guard_save_subjects(:subjects)"}),
                 {{text("SUBJECTS", 4000), ids.join(QLatin1Char(','))}}}};
    }
    // The delete comes first, since after the insert it would remove the new rows as well. It does
    // not look at the period, so the user's rows of earlier periods go too.
    return {{lines({"DELETE FROM `vex_userseducation` WHERE `usersID`=:userID"}),
             {{integer("USERID"), userID}}},
            subjectsInsertStatement(userID, subjects)};
}
