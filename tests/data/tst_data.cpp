// The data module against the real test MariaDB: connection profiles and their errors, the named
// queries of the catalogue, parameters, sorting and the data sources.
#include <QDebug>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTest>

#include "TestSupport.h"
#include "data/ADataEM.h"
#include "data/DirectAccess.h"
#include "data/PasswordCipher.h"
#include "data/QueryCatalogue.h"
#include "error/Error.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

// Lets lists of Statement be a column of test data in builtStatements. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(Statement)

namespace {

// Counts the lines that begin with ORDER BY after trimming, in either letter case. An ORDER BY in
// the middle of a line is not counted, which suits SortSQL, as it replaces whole lines.
int orderingLines(const Query& q) {
    int n = 0;
    for (const QString& line : q.sql())
        if (line.trimmed().startsWith(u"ORDER BY"_s, Qt::CaseInsensitive)) ++n;
    return n;
}

// Inserted once, in this order, and not restored between tests, so later tests see what earlier
// ones wrote. The expected counts below follow from it: three subjects give 3 rows in
// GETallSubjectsEXP, and of the three groups of olympiad 1 one is inactive, so GETgroup gives 2.
// The four backslashes of the advertisement reach the server as two and are stored as one.
const QString kFixture[] = {
    u"INSERT INTO vex_areas (id, name) VALUES (1, 'Центральный район'), (2, 'Заречный район')"_s,
    u"INSERT INTO vex_academicdegree (id, fullName) VALUES (1, 'Кандидат наук')"_s,
    u"INSERT INTO vex_subjects (id, name) VALUES (1, 'Математика'), (2, 'Физика'), (3, 'Химия')"_s,
    u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2025/2026', 0), (2, '2026/2027', 1)"_s,
    u"INSERT INTO vex_users (id, email, password, surname, name, patronymic, phone, areaID, "
    u"roleID, isActive) VALUES "
    "(10, 'expert@test.ru', '$2a$10$hash', 'Иванова', 'Елена', 'Викторовна', '+7 900', 1, 10, 1),"
    "(11, 'blocked@test.ru', '$2a$10$hash', 'Петров', 'Пётр', 'Петрович', '', 1, 10, 0),"
    "(12, 'pupil@test.ru', '$2a$10$hash', 'Сидоров', 'Иван', 'Иванович', '', 1, 4, 1)"_s,
    u"INSERT INTO vex_users5add (users_id, areasID) VALUES (10, 1)"_s,
    u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES (10, 1, 2), (10, 2, 2)"_s,
    u"INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID, PrefixEncrypt) "
    u"VALUES "
    "(1, 'Математика', 0, 1, 'MAT'), (2, 'Физика', 0, 2, 'PHY'), (3, 'Математика 4 класс', 1, 1, "
    "'MA4'),"
    "(4, 'Химия', 0, 3, 'CHE')"_s,
    u"INSERT INTO vex_summingup (id, EduID, isActive, class5, class6, gender, ovz) VALUES "
    "(1, 1, 1, 1, 1, -1, 0), (2, 1, 1, 0, 0, 7, 1), (3, 1, 0, 1, 0, 1, -1)"_s,
    u"INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1)"_s,
    u"INSERT INTO vex_application (id, userID, educationlListID, periodID, levelolimpID, "
    u"classStudy, result) VALUES "
    "(100, 12, 1, 2, 2, 5, 0)"_s,
    u"INSERT INTO vex_methodology (educationlListID, periodID, comment, bodyFile) VALUES "
    "(1, 2, 'Задания', 'b.pdf'), (2, 1, 'Ключи', 'a.pdf'), (1, 1, 'Критерии', 'c.pdf')"_s,
    u"INSERT INTO vex_advertisement1 (roleID, isActive, BodyAdv, ColorCanvas) VALUES (10, 1, '{\\\\rtf1 x}', 65535)"_s,
};

// The name is a plain C string because QTest::newRow wants one, and it points to a literal, so it
// outlives the list. With rows at -1 the statement is run by execSQL and must affect exactly one
// row. Otherwise it is opened and must give that many rows, 0 included.
struct NamedQuery {
    const char* name;
    QVariantMap params;
    int rows;
};

// Every statement of the catalogue, run once: its values, and the rows it gives (-1: none).
QList<NamedQuery> namedQueryRows() {
    QList<NamedQuery> rows;
    // The rows run in the order they are added here, and some rely on an earlier one, so the order
    // is part of the test.
    auto row = [&rows](const char* name, const QVariantMap& params, int count) {
        rows.append({name, params, count});
    };
    row("Qauthorization", {{"login", u"expert@test.ru"_s}}, 1);
    row("LastEnter", {{"LastEnter", QDate(2026, 12, 15)}, {"userid", 10}}, -1);
    row("ForgotPassword", {{"Logins", u"expert@test.ru"_s}}, 1);
    row("newPassword", {{"NEWpassword", u"$2a$10$other"_s}, {"id", 10}}, -1);
    row("GeneralData", {{"userID", 10}}, 1);
    // The phone differs from the fixture's +7 900, so the row really changes and counts as
    // affected even where the server counts only changed rows. Writing back the same values could
    // give 0.
    row("GeneralDataUPD",
        {{"surname", u"Иванова"_s},
         {"name", u"Елена"_s},
         {"patronymic", u"Викторовна"_s},
         {"phone", u"+7 901"_s},
         {"id", 10}},
        -1);
    row("GETareaID", {{"userID", 10}}, 1);
    row("GETSubjectsEXPadd", {{"userID", 10}}, 1);
    row("GETarea", {}, 2);
    row("academicdegree", {}, 1);
    row("UPDadress",
        {{"areaID", 1},
         {"cyti", u"Город"_s},
         {"street", u"Улица"_s},
         {"home", u"1"_s},
         {"office", u"2"_s},
         {"areasReg", u"Район"_s},
         {"cityReg", u"Город"_s},
         {"streetReg", u"Улица"_s},
         {"homeReg", u"3"_s},
         {"officeReg", u"4"_s},
         {"userID", 10}},
        -1);
    row("UPDbank",
        {{"recipientsAccount", u"4081"_s},
         {"nameOfBank", u"Банк"_s},
         {"KORscore", u"3010"_s},
         {"BIK", u"0445"_s},
         {"KPP", u"7701"_s},
         {"INNbank", u"7702"_s},
         {"userID", 10}},
        -1);
    row("UPDpassport",
        {{"snils", u"123"_s},
         {"inn", u"456"_s},
         {"document", u"Паспорт"_s},
         {"seriesDoc", u"45 01"_s},
         {"numberDoc", u"123456"_s},
         {"dateOfIssueDoc", QDate(2010, 5, 4)},
         {"IssuedByWhomDoc", u"ОВД"_s},
         {"userID", 10}},
        -1);
    row("UPDpost",
        {{"placeOfWork", u"Школа № 1"_s},
         {"postOfWork", u"Учитель"_s},
         {"degreeID", 1},
         {"userID", 10}},
        -1);
    row("GETallSubjectsEXP", {}, 3);
    row("GETSubjectsEXP", {{"userID", 10}}, 2);
    row("GETeduExp", {{"userID", 10}}, 2);
    // Takes olympiad 1, whose groups 1 and 2 are active and group 3 is not.
    row("GETgroup", {{"eduID", 1}}, 2);
    row("GETgroupInit", {{"id", 1}}, 1);
    row("GETpermissionR", {{"eduID", 1}}, 1);
    // Has to stay before GETscoreHistory, which expects one record for work 100. Another score
    // written to this work earlier, here or in a test above namedQueries, would upset that count.
    row("UPDstatusResult", {{"result", 12.5}, {"id", 100}}, -1);
    row("GETscoreHistory", {{"workID", 100}}, 1);  // the score just written
    row("GETnameActivePeriod", {}, 1);
    row("GETnameArea", {{"areaID", 2}}, 1);
    row("GETmethod", {}, 3);
    row("isViewAnn", {}, 1);
    row("GETadv", {}, 1);
    // The fixture has no task kits, so this row only shows that the statement runs and that an
    // empty result is no error.
    row("GETtaskKit", {{"groupID", 1}}, 0);
    return rows;
}

}  // namespace

// The schema and its rows are made once and shared by all tests, while the data module is made for
// each one. The usual path is module(), then DataModuleCreate() to connect, then signInOnServer(),
// which does nothing on a server without the guard. Results are checked through TestDb, outside
// the module under test.
class TestData : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    // Only one module may exist at a time, since the database connection has one fixed name for
    // the whole class.
    std::unique_ptr<TDataEM> dm_;

    // A data module connected with the Internet profile of the given settings.
    TDataEM& module(const QMap<QString, QString>& overrides = {}) {
        // The old module goes first. Left to the assignment below, it would still hold the named
        // connection while the new one was being built. The reference returned is good until the
        // next call or cleanup, and the module is not connected yet.
        dm_.reset();
        TestDb::writeSettings(dir_, overrides);
        dm_ = std::make_unique<TDataEM>();
        return *dm_;
    }

    // On a guarded server the expert's own rows and score writes need the server's sign-in.
    static void signInOnServer(TDataEM& dm) {
        if (!TestDb::guarded()) return;
        static const QString password = u"Пароль эксперта"_s;
        // Static, because bcrypt is slow by design and nearly every test comes through here. The
        // hash is still written at each call: the fixture's '$2a$10$hash' is no real hash and
        // would match no password.
        static const QString hash = QString::fromLatin1(TBCrypt::HashPassword(password));
        TestDb::exec(u"UPDATE vex_users SET password=? WHERE id=10"_s, {hash});
        ServerSession::Expert expert;
        // The sign-in goes over the module's connection, so DataModuleCreate must have run. A
        // failed comparison leaves only this helper: the test is marked as failed, but its
        // remaining lines still run.
        QCOMPARE(dm.serverSession().signIn(u"expert@test.ru"_s, password, &expert),
                 ServerSession::SignIn::Ok);
    }

  private Q_SLOTS:
    void initTestCase() {
        TestDb::resetSchema();
        for (const QString& s : kFixture) TestDb::exec(s);
    }
    // Closes the connection even when a test stopped at a failed check, so the next one starts
    // without a module.
    void cleanup() { dm_.reset(); }

    void decryptText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << 123 << QString();
        // Each character is lowered by the key: with 2, "d" becomes "b", "b" becomes the backquote
        // and "c" becomes "a".
        QTest::newRow("shift") << u"dbc"_s << 2 << u"b`a"_s;
        // The subtraction wraps in 16 bits: 1 - 3 = -2, which is 0xFFFE.
        QTest::newRow("wrap below the key")
            << QString(QChar(char16_t(1))) << 3 << QString(QChar(char16_t(0xFFFE)));
        QTest::newRow("negative key") << u"a"_s << -1 << u"b"_s;
        // Only the low 16 bits of the key count: 65537 works as 1 and takes "a" to the backquote.
        QTest::newRow("key beyond 16 bits") << u"a"_s << 65536 + 1 << u"`"_s;
    }
    void decryptText() {
        QFETCH(QString, text);
        QFETCH(qint32, key);
        QFETCH(QString, expected);
        QCOMPARE(TDataEM::DEcryptText(text, key), expected);
        // The settings form deciphers back to the password, with the shifted units as above.
        bool ok = false;
        // Run for each row with that row's key, so the negative key and the one beyond 16 bits
        // must survive the way there and back as well.
        QCOMPARE(PasswordCipher::decipher(PasswordCipher::encipher(u"пароль"_s, key), key, &ok),
                 u"пароль"_s);
        QVERIFY(ok);
    }

    void parseStatement_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("sent");
        // The names keep the letter case of the text, and the space between the colon's neighbours
        // stays where it was.
        QTest::newRow("plain") << u"SELECT 1 FROM t WHERE a=:A and b= :bb"_s
                               << QStringList{"A", "bb"} << u"SELECT 1 FROM t WHERE a=? and b= ?"_s;
        // A colon inside single quotes, double quotes or backquotes starts no parameter, so only
        // :id is replaced.
        QTest::newRow("colons in literals")
            << u"SELECT 'Классы: ', \"x:y\", `a:b` FROM t WHERE id=:id"_s << QStringList{"id"}
            << u"SELECT 'Классы: ', \"x:y\", `a:b` FROM t WHERE id=?"_s;
        // The backslash before the quote doesn't end the literal, so :no stays text. What is sent
        // has the quote doubled instead, which means the same whether or not the server accepts
        // backslash escapes.
        QTest::newRow("escaped quote") << u"SELECT 'it\\'s :no' WHERE x=:yes"_s
                                       << QStringList{"yes"} << u"SELECT 'it''s :no' WHERE x=?"_s;
        // Each comment becomes one space and the line breaks stay. That is where the doubled
        // spaces of the expected text come from: one was there before, one replaces the comment.
        QTest::newRow("comments") << u"SELECT 1 -- :no\n# :nor\n/* :neither */ WHERE x=:yes"_s
                                  << QStringList{"yes"} << u"SELECT 1  \n \n  WHERE x=?"_s;
        QTest::newRow("double colon") << u"SELECT a::b"_s << QStringList{} << u"SELECT a::b"_s;
        // Each place gets its own question mark and its own entry in names, spelled as written.
        // The same parameter therefore appears twice, and a caller has to match names without
        // regard to case and bind the value at both places.
        QTest::newRow("repeated") << u"x=:p or y=:P"_s << QStringList{"p", "P"} << u"x=? or y=?"_s;
    }
    void parseStatement() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, sent);
        // The leading colons are needed: inside the class the plain name means this test method,
        // not the parser.
        const ParsedStatement parsed = ::parseStatement(text);
        QCOMPARE(parsed.names, names);
        QCOMPARE(parsed.text, sent);
    }

    void connectsWithTheInternetProfile() {
        TestDb::writeSettings(dir_);
        dm_ = std::make_unique<TDataEM>();
        // Both spies must be attached before DataModuleCreate, which already connects. Attached
        // later, they would miss the first signal.
        QSignalSpy connected(dm_.get(), &TDataEM::afterConnect);
        QSignalSpy disconnected(dm_.get(), &TDataEM::afterDisconnect);
        dm_->DataModuleCreate();
        QVERIFY(dm_->connected());
        QCOMPARE(connected.count(), 1);  // the second connectDB changes nothing
        QCOMPARE(disconnected.count(), 0);
        QCOMPARE(dm_->userID, -1);
        QCOMPARE(dm_->areaID, 0);
        const QStringList params = dm_->connectionParams();
        QCOMPARE(params.size(), 10);
        // The parameters are compared by position, so their order is part of what is promised.
        // Index 4, the port, is read again after the change of network.
        QCOMPARE(params.mid(0, 3), (QStringList{u"Server="_s + TestDb::host(), u"Database=olimp"_s,
                                                u"User_Name=olimp"_s}));
        QCOMPARE(params.at(3), u"Password="_s + TestDb::password());
        QCOMPARE(params.mid(4), (QStringList{u"Port=17001"_s, u"DriverName=MySQL"_s,
                                             u"DriverID=MySQL"_s, u"CharacterSet=utf8"_s,
                                             u"Compress=false"_s, u"TinyIntFormat=tifBoolean"_s}));

        // The intranet profile reaches the same server on 3306; the old connection closes first.
        QVERIFY(dm_->changeNET(1));
        QCOMPARE(dm_->connectionParams().at(4), u"Port=3306"_s);
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(connected.count(), 2);
        // Closes the second connection, so the count of disconnects goes from 1 to 2.
        dm_->DataModuleDestroy();
        QVERIFY(!dm_->connected());
        QCOMPARE(disconnected.count(), 2);
    }

    void connectionErrors_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("heading");
        QTest::newRow("wrong password")
            << u"DbPasswordEnciphered"_s << PasswordCipher::encipher(u"not the password"_s, 40503)
            << u"DBConnection Error. User name or password are incorrect\r\n\r\nEMySQLNativeError"_s;
        // Another loopback address than the server's: the connection is refused at once, so the
        // row needs no long timeout.
        QTest::newRow("nothing listens")
            << u"InternetDbServer"_s << u"127.0.0.9"_s
            << u"DBConnection Error. DBMS is not accessible due to some reason\r\n\r\nEMySQLNativeError"_s;
        // The ending .invalid is reserved and never resolves, so this row fails at the name lookup
        // on every network, before a connection is tried.
        QTest::newRow("unknown host")
            << u"InternetDbServer"_s << u"no-such-host.invalid"_s
            << u"DBConnection Error. DBMS is not accessible due to some reason\r\n\r\nEMySQLNativeError"_s;
    }
    void connectionErrors() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, heading);
        TestDb::writeSettings(dir_, {{key, value}});
        dm_ = std::make_unique<TDataEM>();
        // A value other than -1 is put here first. Without it, the check for -1 at the end could
        // not tell a reset from a field that nobody touched.
        dm_->userID = 5;
        QSignalSpy connected(dm_.get(), &TDataEM::afterConnect);
        const QString text = errorOf([&] { dm_->DataModuleCreate(); });
        QVERIFY2(text.startsWith(heading + u" поднята ошибка, с сообщением : "_s),
                 qPrintable(text));
        // The error is meant for the user's eyes, so the database password must not be part of it.
        QVERIFY(!text.contains(TestDb::password()));
        QVERIFY(!dm_->connected());
        QCOMPARE(connected.count(), 0);
        QCOMPARE(dm_->userID, -1);  // the record is reset before connecting
        // Every statement now gives the "not connected" error, never a crash.
        QCOMPARE(errorOf([&] { dm_->GETarea->open(); }), notConnectedText());
        QCOMPARE(errorOf([&] { dm_->UPDstatusResult->execSQL(); }), notConnectedText());
    }

    // Each named query runs against the schema with its parameters set in any letter case.
    void namedQueries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<int>("rows");  // -1: a statement without rows
        for (const NamedQuery& q : namedQueryRows())
            QTest::newRow(q.name) << QString::fromLatin1(q.name) << q.params << q.rows;
    }
    // A statement added to the catalogue gets its row above.
    void everyStatementHasARow() {
        // Collects the missing names instead of stopping at the first, so one run shows all the
        // rows still to be written.
        QStringList tabled;
        for (const NamedQuery& q : namedQueryRows()) tabled << QString::fromLatin1(q.name);
        QStringList missing;
        // The score sheet's list is made for each choice of the sheet (its tests run it).
        tabled << u"GETcreateRaitngFinal"_s;
        for (const QueryDef& def : queryCatalogue())
            if (!tabled.contains(def.name)) missing << def.name;
        QVERIFY2(missing.isEmpty(),
                 qPrintable(u"statements of src/data/QueryCatalogue.cpp without a "
                            "row in namedQueryRows (tests/data/tst_data.cpp): "_s +
                            missing.join(u", "_s)));
    }
    void namedQueries() {
        QFETCH(QString, name);
        QFETCH(QVariantMap, params);
        QFETCH(int, rows);
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        Query* q = dm.query(name);
        QVERIFY(q);
        // Together with the lookup by name below, this shows that the table sets all of the
        // statement's parameters: one left out would otherwise be sent unset.
        QCOMPARE(q->params().size(), params.size());
        // Guarded, the account's hash and the other accounts are the server's alone.
        const bool legacyOnly =
            QStringList{u"Qauthorization"_s, u"LastEnter"_s, u"ForgotPassword"_s, u"newPassword"_s}
                .contains(name);
        // The task kits and the score's history are the guard's.
        if ((name == u"GETtaskKit" || name == u"GETscoreHistory") && !TestDb::guarded())
            QSKIP("the guard's statement");
        for (auto it = params.begin(); it != params.end(); ++it) {
            Param& p = q->paramByName(it.key());
            // The setter follows the type of the value in the table: 10 goes through setAsInteger,
            // 12.5 through setAsFloat, a QDate through setAsDate and the texts through
            // setAsString. A new type of value needs a case here, or it is sent as text.
            switch (it.value().typeId()) {
                case QMetaType::Int:
                    p.setAsInteger(it.value().toInt());
                    break;
                case QMetaType::Double:
                    p.setAsFloat(it.value().toDouble());
                    break;
                case QMetaType::QDate:
                    p.setAsDate(it.value().toDate());
                    break;
                default:
                    p.setAsString(it.value().toString());
            }
        }
        if (legacyOnly && TestDb::guarded()) {
            // The refusal must come from the server's own rights: 1142 denies a command on a
            // table, 1143 on a column. Which of them appears depends on how the rights are
            // granted, so both are accepted.
            const QString refusal = errorOf([&] { rows < 0 ? q->execSQL() : q->open(); });
            QVERIFY2(refusal.contains(u"[MySQL 1142]"_s) || refusal.contains(u"[MySQL 1143]"_s),
                     qPrintable(refusal));
        } else if (rows < 0) {
            q->execSQL();
            // Exactly one row, so an update whose WHERE matches nothing fails here, and so does
            // one that reaches other accounts.
            QCOMPARE(q->rowsAffected(), 1);
        } else {
            q->open();
            QCOMPARE(q->recordCount(), rows);
            q->close();
        }
    }

    void catalogueDeclaresEveryParameterOfItsText() {
        // Needs no connection, as it compares the text with the declarations only. The used names
        // are reduced to one each, but the declared ones are not, so a parameter declared twice
        // fails as well as a missing or a surplus one.
        for (const QueryDef& def : queryCatalogue()) {
            QStringList declared;
            for (const ParamDef& p : def.params) declared << p.name.toUpper();
            QStringList used;
            // The lines are joined with line breaks, as a comment that runs to the end of its line
            // would otherwise swallow the next one.
            for (const QString& n : ::parseStatement(def.lines.join(u'\n')).names)
                if (!used.contains(n.toUpper())) used << n.toUpper();
            declared.sort();
            used.sort();
            QCOMPARE(used, declared);
        }
    }

    void writtenValuesArrive() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        if (!TestDb::guarded()) {  // guarded, the server stores the date of the sign-in
            dm.LastEnter->paramByName(u"USERID"_s).setAsInteger(10);
            dm.LastEnter->paramByName(u"lastenter"_s).setAsDate(QDate(2026, 12, 15));
            dm.LastEnter->execSQL();
            QCOMPARE(TestDb::scalar(u"SELECT dateLastEnter FROM vex_users WHERE id=10"_s).toDate(),
                     QDate(2026, 12, 15));
        }
        // Both names are spelled otherwise than in the table of named queries ("result", "id"), so
        // the lookup has to ignore case. 17.5 is exact in binary and can be compared without a
        // tolerance.
        dm.UPDstatusResult->paramByName(u"Result"_s).setAsFloat(17.5);
        dm.UPDstatusResult->paramByName(u"ID"_s).setAsInteger(100);
        dm.UPDstatusResult->execSQL();
        QCOMPARE(TestDb::scalar(u"SELECT result FROM vex_application WHERE id=100"_s).toDouble(),
                 17.5);
    }

    void authorizationRows_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("count");
        // One row needs both an active account and the expert's role. Account 11 has role 10 but
        // isActive 0, and account 12 is active but has role 4, so each of them fails one condition
        // alone.
        QTest::newRow("active expert") << u"expert@test.ru"_s << 1;
        QTest::newRow("blocked expert") << u"blocked@test.ru"_s << 0;
        QTest::newRow("participant") << u"pupil@test.ru"_s << 0;
        QTest::newRow("unknown") << u"nobody@test.ru"_s << 0;
        // Pasted into the text, this login would make the condition true for all accounts. Sent as
        // a bound value it is just a login that nobody has.
        QTest::newRow("sql in the login") << u"' OR 1=1 -- "_s << 0;
    }
    void authorizationRows() {
        if (TestDb::guarded()) QSKIP("the legacy sign-in's statement");
        QFETCH(QString, login);
        QFETCH(int, count);
        TDataEM& dm = module();
        dm.DataModuleCreate();
        dm.Qauthorization->paramByName(u"LOGIN"_s).setAsString(login);
        dm.Qauthorization->open();
        QCOMPARE(dm.Qauthorization->recordCount(), count);
        // For the rows with a count of 0 there is no current row, and the field then reads as NULL
        // does, which is 0 as an integer.
        QCOMPARE(dm.Qauthorization->fieldByName(u"countUser"_s).asInteger(), count);
        if (count) {
            QCOMPARE(dm.Qauthorization->fieldByName(u"fio"_s).asString(),
                     u"Иванова Елена Викторовна"_s);
            QCOMPARE(dm.Qauthorization->fieldByName(u"AREAID"_s).asInteger(), 1);
        }
    }

    void forgotPasswordForUnknownLogin() {
        if (TestDb::guarded()) QSKIP("the legacy recovery's statement");
        TDataEM& dm = module();
        dm.DataModuleCreate();
        dm.ForgotPassword->paramByName(u"logins"_s).setAsString(u"nobody@test.ru"_s);
        dm.ForgotPassword->open();
        // The statement gives one row even for a login that doesn't exist. A caller must therefore
        // look at em, which is 0 here, and not at the number of rows.
        QCOMPARE(dm.ForgotPassword->recordCount(), 1);
        QCOMPARE(dm.ForgotPassword->fieldByName(u"em"_s).asInteger(), 0);
        QVERIFY(dm.ForgotPassword->fieldByName(u"password"_s).asString().isEmpty());
        QCOMPARE(dm.ForgotPassword->fieldByName(u"id"_s).asInteger(), 0);
    }

    void groupDisplayText_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("text");
        // Group 1 has class5 and class6 set, which gives "5, 6,". Its gender -1 reads "Все" and
        // its ovz 0 reads "Нет".
        QTest::newRow("classes 5 and 6, all, without")
            << 1 << u"Классы: 5, 6, Гендер: Все, ОВЗ: Нет"_s;
        // Group 2 has no class set, so nothing stands between "Классы:" and "Гендер:". A gender of
        // 7 falls outside the known values and reads "Не опр.", and ovz 1 reads "Есть".
        QTest::newRow("no class, gender 7, with") << 2 << u"Классы: Гендер: Не опр., ОВЗ: Есть"_s;
    }
    void groupDisplayText() {
        QFETCH(int, group);
        QFETCH(QString, text);
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        dm.GETgroup->paramByName(u"EDUID"_s).setAsInteger(1);
        dm.GETgroup->open();
        QCOMPARE(dm.GETgroup->recordCount(), 2);  // the inactive group is left out
        // Kept by id, so the test doesn't depend on the order in which the groups arrive. A group
        // that is absent gives an empty text, which fails the comparison below.
        QMap<qint64, QString> texts;
        for (dm.GETgroup->first(); !dm.GETgroup->eof(); dm.GETgroup->next())
            texts[dm.GETgroup->fieldByName(u"id"_s).asInteger()] =
                dm.GETgroup->fieldByName(u"groupList"_s).asString();
        QCOMPARE(texts.value(group), text);
    }

    void olympiadsOfTheExpertLeaveOutElementarySchool() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        QStringList names;
        dm.GETeduExp->paramByName(u"userid"_s).setAsInteger(10);
        dm.GETeduExp->open();
        for (dm.GETeduExp->first(); !dm.GETeduExp->eof(); dm.GETeduExp->next())
            names << dm.GETeduExp->fieldByName(u"nameEdu"_s).asString();
        // Account 10 has olympiads 1 and 2 in period 2, the active one. The list is compared with
        // its order, so a change of sorting shows here too.
        QCOMPARE(names, (QStringList{u"Математика"_s, u"Физика"_s}));
        // The list is closed before its parameter changes and opened again to take the new value.
        // Account 11 has no olympiads and must give an empty list, not an error.
        dm.GETeduExp->close();
        dm.GETeduExp->paramByName(u"userid"_s).setAsInteger(11);
        dm.GETeduExp->open();
        QCOMPARE(dm.GETeduExp->recordCount(), 0);
    }

    void sortingTwiceLeavesOneOrderingLine() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        dm.GETmethod->open();
        // The statement already ends in an ordering line, so sorting replaces one line and the
        // number of lines stays the same. Appending instead would give two more after the two
        // calls.
        const int lines = dm.GETmethod->sql().size();
        dm.SortSQL(dm.GETmethod, u"bodyFile"_s);
        dm.SortSQL(dm.GETmethod, u"nameEdu"_s);
        QCOMPARE(dm.GETmethod->sql().size(), lines);
        QCOMPARE(dm.GETmethod->sql().last(), u"ORDER BY nameEdu"_s);
        QCOMPARE(orderingLines(*dm.GETmethod), 1);
        // SortSQL runs the changed statement itself, so the list is open again without a call
        // here.
        QVERIFY(dm.GETmethod->active());
        dm.GETmethod->first();
        QCOMPARE(dm.GETmethod->fieldByName(u"nameEdu"_s).asString(), u"Математика"_s);
        dm.SortSQL(dm.GETmethod, u"bodyFile"_s);
        // Read without calling first(): after sorting, the list stands on its first row. Of a.pdf,
        // b.pdf and c.pdf that is a.pdf.
        QCOMPARE(dm.GETmethod->fieldByName(u"bodyFile"_s).asString(), u"a.pdf"_s);
        // A column name is all that may become part of the statement.
        QVERIFY(
            !errorOf([&] { dm.SortSQL(dm.GETmethod, u"name; DROP TABLE vex_users"_s); }).isEmpty());
        // The refusal comes before the statement is touched, so the last good ordering is still in
        // place.
        QCOMPARE(dm.GETmethod->sql().last(), u"ORDER BY bodyFile"_s);
    }

    // A text that ends in a line break has its last real line replaced; a name with a line break
    // after it is no plain name.
    void sortingAfterAFinalLineBreak() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        // ownQuery hands the query over to the caller. It is declared after the module and so is
        // destroyed before it, while the connection still exists.
        const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
        spare->setText(u"SELECT id, name FROM vex_areas\nORDER BY id\n"_s);
        dm.SortSQL(spare.get(), u"name"_s);
        // The final line break doesn't count as an empty last line. If it did, the new ordering
        // would be added after the old one and the statement would have two.
        QCOMPARE(spare->sql(),
                 (QStringList{u"SELECT id, name FROM vex_areas"_s, u"ORDER BY name"_s}));
        QVERIFY(spare->active());
        spare->first();
        // By id the first area is "Центральный район", by name it is "Заречный район", so this
        // shows that the new ordering was really used.
        QCOMPARE(spare->fieldByName(u"name"_s).asString(), u"Заречный район"_s);
        QVERIFY(!errorOf([&] { dm.SortSQL(spare.get(), u"name\n"_s); }).isEmpty());
        QCOMPARE(orderingLines(*spare), 1);
    }

    void overlongTextIsRefusedBeforeSending() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        Param& surname = dm.GeneralDataUPD->paramByName(u"surname"_s);
        // The limit is in characters, not bytes: 64 of these letters take 128 bytes in UTF-8 and
        // are accepted.
        surname.setAsString(QString(64, u'Я'));  // the maximum itself is fine
        const QString text = errorOf([&] { surname.setAsString(QString(65, u'Я')); });
        QVERIFY2(text.contains(u"SURNAME"_s) && text.contains(u"64"_s), qPrintable(text));
        // The refused text leaves the earlier value in place, so a statement run afterwards would
        // send the 64 letters and never a shortened text.
        QCOMPARE(surname.value().toString(), QString(64, u'Я'));
        // The limit belongs to the parameter and is checked when the value is set. This holds on a
        // guarded server too, where the statement itself would be refused.
        QVERIFY(!errorOf([&] {
                     dm.Qauthorization->paramByName(u"login"_s).setAsString(QString(129, u'a'));
                 }).isEmpty());
    }

    void unknownNamesAreReported() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        QVERIFY(errorOf([&] { dm.GETarea->paramByName(u"nope"_s); }).contains(u"nope"_s));
        dm.GETarea->open();
        QVERIFY(errorOf([&] { dm.GETarea->fieldByName(u"nope"_s); }).contains(u"nope"_s));
        // Reading past the last row gives the readings of NULL.
        while (!dm.GETarea->eof()) dm.GETarea->next();
        QCOMPARE(dm.GETarea->fieldByName(u"id"_s).asInteger(), 0);
        QCOMPARE(dm.GETarea->fieldByName(u"name"_s).asString(), QString());
    }

    void serverErrorsCarryTheServersWords() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
        spare->setText(u"SELECT nothing FROM vex_nowhere"_s);
        // The table's name can only come from the server's own message, as the test looks for no
        // wording of the program. The failed open must leave the query closed.
        QVERIFY(errorOf([&] { spare->open(); }).contains(u"vex_nowhere"_s));
        QVERIFY(!spare->active());
    }

    void dataSourceFollowsItsQueryAndWritesEdits() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        // This source and its query belong to the module and work as a pair: the query holds the
        // statement and the rows, the source shows them as a model and passes edits back.
        DataSource* source = dm.SourceGETcreateRaitngFinal;
        Query* q = dm.GETcreateRaitngFinal;
        // A session of a guarded server reads and writes the works through its view.
        q->setSql({u"SELECT A.`id`, A.`classStudy`, A.`result`"_s,
                   u"FROM "_s + worksTable(TestDb::guarded()) + u" A"_s,
                   u"order by A.`classStudy`"_s});
        // The shared list writes nothing (each score sheet writes through a list of its own).
        q->open();
        QVERIFY(!q->isEditable(int(q->fieldNames().indexOf(u"result"_s))));
        q->close();
        // Names the table to write to, its key and the columns that may be written. Until this is
        // called no column is editable, as the check above shows. It is set while the list is
        // closed and is in force when it opens again.
        q->setUpdateOptions(
            TestDb::guarded() ? u"olimp.guard_my_works"_s : u"olimp.vex_application"_s, u"id"_s,
            {u"result"_s});
        QCOMPARE(source->rowCount(), 0);
        q->open();
        QCOMPARE(source->rowCount(), 1);
        QCOMPARE(source->columnCount(), 3);
        QSignalSpy changed(source, &QAbstractItemModel::dataChanged);
        // One edit is one write: the value is on the server when setData returns, with no separate
        // step to save it, and the view hears of it exactly once.
        QVERIFY(source->setData(source->index(0, source->column(u"result"_s)), 9.25));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(TestDb::scalar(u"SELECT result FROM vex_application WHERE id=100"_s).toDouble(),
                 9.25);

        // Only the declared column is editable; the key and the rest are refused unsent.
        const int result = source->column(u"result"_s);
        // Goes through all three columns, so a column that became editable by mistake is found as
        // well as a result that no longer is.
        for (int c = 0; c < source->columnCount(); ++c)
            QCOMPARE(bool(source->flags(source->index(0, c)) & Qt::ItemIsEditable), c == result);
        for (const QString& field : {u"id"_s, u"classStudy"_s}) {
            const int c = source->column(field);
            // The same refusal takes two forms: updateValue raises an error that names the column,
            // while setData, called by views, only returns false. The values 99 and 98 must not
            // turn up in the row read next.
            QVERIFY(errorOf([&] { q->updateValue(0, c, 99); }).contains(field));
            QVERIFY(!source->setData(source->index(0, c), 98));
        }
        QCOMPARE(TestDb::scalar(u"SELECT CONCAT(id, '/', classStudy) FROM vex_application WHERE "
                                u"id=100"_s)
                     .toString(),
                 u"100/5"_s);
        q->close();
        QCOMPARE(source->rowCount(), 0);
    }

    // Lists read on the client handle give exactly the values the Qt driver gives: names, types,
    // NULLs and texts; so does a written value compared with a fresh read.
    void directReadingMatchesTheDriver() {
        // A run that stopped halfway may have left the table behind, and the CREATE below would
        // then fail.
        TestDb::exec(u"DROP TABLE IF EXISTS vex_kinds"_s);
        TestDb::exec(
            u"CREATE TABLE vex_kinds (id INT PRIMARY KEY, u INT UNSIGNED, t TINYINT, b BIGINT, "
            "d DOUBLE, m DECIMAL(6,2), dt DATE, ts DATETIME, tm TIME, v VARCHAR(20), x TEXT, "
            "y VARBINARY(8)) DEFAULT CHARSET=utf8mb4"_s);
        // The workstation's login reads and writes only the tables of db/grants.sql.
        TestDb::exec(u"GRANT SELECT, UPDATE ON vex_kinds TO 'olimp'@'%'"_s);
        if (TestDb::guarded())
            TestDb::exec(u"GRANT SELECT, UPDATE ON vex_kinds TO morvane_expert"_s);
        // Row 1 has values that show a wrong integer type: 4000000000 doesn't fit a signed 32-bit
        // number, nor 9000000000 an unsigned one. Row 2 is NULL in each column but the key. Row 3
        // has zeros, empty texts and the zero date, which must not be confused with NULL.
        TestDb::exec(
            u"INSERT INTO vex_kinds VALUES (1, 4000000000, -5, 9000000000, 7.5, 12.30, "
            "'2026-12-15', '2026-12-15 10:20:30', '08:09:10', 'Ёжик', 'текст', 'ab'),"
            "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            "(3, 0, 0, 0, 0.1, 0, '0000-00-00', NULL, '00:00:00', '', '', '')"_s);
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        // Without a client handle there is no direct reading, and the comparison below would say
        // nothing about it.
        QVERIFY(DirectAccess::handleOf(QSqlDatabase::database(TDataEM::connectionName(), false)));
        // Adds two computed columns, which belong to no table, so their type has to come from the
        // result itself.
        const QString statement =
            u"SELECT k.*, k.id * 2 AS twice, COUNT(*) AS n FROM vex_kinds k GROUP BY k.id"_s;
        const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
        // Reads the whole list one way or the other, always with the same query object and text.
        // It closes the query first, so the choice applies to the next open, and copies the values
        // out, because the second reading replaces them.
        auto read = [&](bool direct) {
            Query& q = *spare;
            q.close();
            q.setDirectAccess(direct);
            q.setText(statement);
            q.open();
            QList<QVariantList> rows;
            for (int r = 0; r < q.recordCount(); ++r) {
                QVariantList row;
                for (int c = 0; c < q.fieldNames().size(); ++c) row << q.value(r, c);
                rows << row;
            }
            return std::pair{q.fieldNames(), rows};
        };
        const auto [driverFields, driverRows] = read(false);
        const auto [directFields, directRows] = read(true);
        spare->setDirectAccess(true);
        QCOMPARE(directFields, driverFields);
        QCOMPARE(directRows.size(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < driverFields.size(); ++c) {
                const QVariant& a = driverRows.at(r).at(c);
                const QVariant& b = directRows.at(r).at(c);
                const QString where = u"row %1, %2: driver %3, direct %4"_s.arg(r).arg(
                    driverFields.at(c), QDebug::toString(a), QDebug::toString(b));
                // Equality alone is too weak, as QVariant converts between number types and would
                // take an integer 5 for a double 5. Type and NULL are therefore compared as well.
                QVERIFY2(a.typeId() == b.typeId() && a.isNull() == b.isNull() && a == b,
                         qPrintable(where));
            }

        // A write on the handle leaves the value as a new read shows it.
        Query& q = *dm.GETcreateRaitngFinal;
        q.close();
        q.setUpdateOptions(
            TestDb::guarded() ? u"olimp.guard_my_works"_s : u"olimp.vex_application"_s, u"id"_s,
            {u"result"_s});
        q.setSql({u"SELECT id, classStudy, result FROM "_s + worksTable(TestDb::guarded()) +
                  u" WHERE id=100"_s});
        q.open();
        q.updateValue(0, 2, 8.25);
        // Taken right after the write, before anything is read again: this is the value the query
        // put into its own row. It is later compared in type with the one a new read gives.
        const QVariant written = q.value(0, 2);
        q.updateValue(0, 2, 8.5);  // the prepared statement serves again
        // Closing and opening again discards the rows held here, so 8.5 below comes from the
        // server and not from the value just written into the list.
        q.close();
        q.open();
        QCOMPARE(q.value(0, 2).typeId(), written.typeId());
        QCOMPARE(q.value(0, 2), QVariant(8.5));
        QCOMPARE(written, QVariant(8.25));
        q.close();
        TestDb::exec(u"DROP TABLE vex_kinds"_s);
    }

    // A statement that meets a lost connection closes it (lamp red, lists closed) with a message
    // that names the loss; the next statement connects again with the session settings.
    void lostConnectionIsNoticedAndReopened() {
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        QSignalSpy connected(&dm, &TDataEM::afterConnect);
        QSignalSpy disconnected(&dm, &TDataEM::afterDisconnect);
        const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
        // Left open on purpose, as a list that has nothing to do with the failing statement. It
        // must be closed too when the loss is noticed.
        dm.GETarea->open();
        // Ends the session at the server only. The program still believes that it is connected,
        // until its next statement fails.
        TestDb::killSession(TDataEM::connectionName());

        spare->setText(u"SELECT @@SESSION.sql_mode AS mode"_s);
        const QString text = errorOf([&] { spare->open(); });
        // The start "20" covers the client library's codes for a lost connection, 2006 (gone away)
        // and 2013 (lost during the query). Either may come, depending on when the loss is seen.
        QVERIFY2(text.startsWith(u"Связь с сервером базы данных потеряна: [MySQL 20"_s),
                 qPrintable(text));
        QVERIFY(!dm.connected());
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!dm.GETarea->active());

        // A session setting of our own must come back with the new connection.
        TestDb::execAsRoot(
            u"SET GLOBAL sql_mode=CONCAT(@@GLOBAL.sql_mode, ',ONLY_FULL_GROUP_BY')"_s);
        // The same query with the same text is simply opened again: there is no call to connect,
        // so opening has to do it.
        const QString mode = [&] {
            spare->open();
            spare->first();
            return spare->fieldByName(u"mode"_s).asString();
        }();
        // Put back before the checks, because a failed check leaves the test at once and the
        // changed global mode would then stay for all later sessions.
        TestDb::execAsRoot(
            u"SET GLOBAL sql_mode=REPLACE(@@GLOBAL.sql_mode, ',ONLY_FULL_GROUP_BY', '')"_s);
        QVERIFY(dm.connected());
        // The spy was attached after the first connection, so this one signal is the reconnect
        // alone.
        QCOMPARE(connected.count(), 1);
        QVERIFY2(!mode.contains(u"ONLY_FULL_GROUP_BY"_s), qPrintable(mode));
    }

    void unusableSettingsAreNamed_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("key not a number") << u"DbPasswordKey"_s << u"4050x"_s << u"DbPasswordKey"_s;
        QTest::newRow("no key") << u"DbPasswordKey"_s << QString() << u"DbPasswordKey"_s;
        QTest::newRow("no password")
            << u"DbPasswordEnciphered"_s << QString() << u"DbPasswordEnciphered"_s;
        QTest::newRow("no Internet server")
            << u"InternetDbServer"_s << QString() << u"InternetDbServer"_s;
        // A single space counts as no value. The program starts with the Internet profile, so the
        // row also shows that the intranet setting is checked before anyone chooses it.
        QTest::newRow("blank intranet server")
            << u"IntranetDbServer"_s << u" "_s << u"IntranetDbServer"_s;
        QTest::newRow("no file") << QString() << QString() << QString();
    }
    void unusableSettingsAreNamed() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, named);
        // The row without a key needs some entry to pass on, so it sets a setting called x. The
        // file is removed straight afterwards, but its path is still needed, as the message has to
        // contain it.
        const QString path = TestDb::writeSettings(dir_, {{key.isEmpty() ? u"x"_s : key, value}});
        if (key.isEmpty()) QFile::remove(path);
        dm_ = std::make_unique<TDataEM>();
        const QString text = errorOf([&] { dm_->DataModuleCreate(); });
        QVERIFY2(text.contains(path) && text.contains(named), qPrintable(text));
        QVERIFY(!dm_->connected());
        // The network choice reads the settings again and says the same.
        QCOMPARE(errorOf([&] { dm_->changeNET(1); }), text);
        QVERIFY(!dm_->connected());
    }

    // The private server has no root or anonymous login reachable over the network.
    void rootIsNotReachableOverTheNetwork_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("root") << u"root"_s;
        QTest::newRow("anonymous") << QString();
    }
    void rootIsNotReachableOverTheNetwork() {
        QFETCH(QString, user);
        {
            // The inner block makes this object go before removeDatabase is called. Qt warns that
            // the connection is still in use when a copy of it is alive at that point.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"intruder"_s);
            db.setHostName(TestDb::host());
            db.setPort(17001);
            db.setUserName(user);
            db.setPassword(QString());
            QVERIFY(!db.open());
            // 1045 means that the server was reached and denied the login. A failed open alone
            // could also come from a wrong host or port and would prove nothing.
            QCOMPARE(db.lastError().nativeErrorCode(), u"1045"_s);
        }
        QSqlDatabase::removeDatabase(u"intruder"_s);
    }

    // The statements that commands build at run time, each run on the server as the command runs
    // it: on a query of its own, in the mode of the server (guarded, signed in on it).
    void builtStatements_data() {
        QTest::addColumn<QStringList>("before");  // as root, first
        QTest::addColumn<QVector<Statement>>("statements");
        QTest::addColumn<bool>("legacyOnly");
        // The rows the last statement fetches; -1: none of them fetches rows.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("check");  // as root, afterwards: must give 1
        const bool guarded = TestDb::guarded();
        // The wrapper fixes the types of the six columns, so the rows below can be written as
        // plain braces. The stream operators of the test data need the exact type.
        auto row = [](const char* name, const QStringList& before,
                      const QVector<Statement>& statements, bool legacyOnly, int rows,
                      const QString& check) {
            QTest::newRow(name) << before << statements << legacyOnly << rows << check;
        };
        // With legacyOnly set, a guarded server must refuse the statement, and the number of rows
        // counts only on a server without the guard.
        row("active expert", {}, {activeExpertStatement(u"expert@test.ru"_s)}, true, 1, {});
        row("blocked expert", {}, {activeExpertStatement(u"blocked@test.ru"_s)}, true, 0, {});
        row("participant", {}, {activeExpertStatement(u"pupil@test.ru"_s)}, true, 0, {});
        row("login with a quote", {}, {activeExpertStatement(u"x' OR '1'='1"_s)}, true, 0, {});
        // Three rows are inserted, two of them for role 10, and two must come back: the one for
        // role 4 is left out.
        row("menu permissions",
            {u"INSERT INTO vex_permissionuser (roleID, MenuItem, permission) VALUES "
             "(10, 'N33', 0), (10, 'N2', 1), (4, 'N33', 1)"_s},
            {menuPermissionStatement()}, false, 2, {});
        row("stored version",
            {u"INSERT INTO vex_updatearm (roleID, Version) VALUES (10, 'v3.0.0 build 2'), "
             "(4, 'v1')"_s},
            {storedVersionStatement()}, false, 1, {});
        // The fixture gave account 10 such a row for area 1, so it is deleted first. The check
        // then finds a single row, for area 2, with today's date, which can only come from this
        // statement.
        row("additional row", {u"DELETE FROM vex_users5add WHERE users_id=10"_s},
            {additionalRowStatement(guarded, 10, 2)}, false, -1,
            u"SELECT count(*) = 1 AND MIN(areasID) = 2 AND MIN(dateOfIssueDoc) = CURDATE() "
            "FROM vex_users5add WHERE users_id=10"_s);
        // Saving replaces the old choice: olympiads 1 and 2 become 1 and 3, although they are
        // passed as 3 and 1. Both rows must carry period 2, the active one.
        row("subject areas", {}, subjectsSaveStatements(guarded, 10, {3, 1}), false, -1,
            u"SELECT GROUP_CONCAT(educationListID ORDER BY educationListID) = '1,3' AND "
            "MIN(periodsID) = 2 AND MAX(periodsID) = 2 FROM vex_userseducation WHERE usersID=10"_s);
        // Follows the row above, which left 1 and 3. Only 2 may remain, so this shows that the old
        // choice is deleted and not just added to.
        row("one subject area", {}, subjectsSaveStatements(guarded, 10, {2}), false, -1,
            u"SELECT GROUP_CONCAT(educationListID) = '2' FROM vex_userseducation "
            "WHERE usersID=10"_s);
    }
    void builtStatements() {
        QFETCH(QStringList, before);
        QFETCH(QVector<Statement>, statements);
        QFETCH(bool, legacyOnly);
        QFETCH(int, rows);
        QFETCH(QString, check);
        for (const QString& sql : before) TestDb::exec(sql);
        TDataEM& dm = module();
        dm.DataModuleCreate();
        signInOnServer(dm);
        // The number of queries the module holds before the loop. Each query made in it lives for
        // one round only, and the number must be the same at the end, or the module would keep a
        // trace of each command run.
        const qsizetype held = dm.queries().size();
        for (const Statement& statement : statements) {
            // Every parameter of the text is declared, with the type its value is bound as.
            QStringList declared;
            for (const BoundParam& p : statement.params) {
                declared << p.def.name.toUpper();
                // Without a type the binding would have to guess from the value, and a NULL gives
                // nothing to guess from.
                QVERIFY(p.def.type != FieldType::Untyped);
            }
            QStringList used;
            for (const QString& n : ::parseStatement(statement.lines.join(u'\n')).names)
                if (!used.contains(n.toUpper())) used << n.toUpper();
            declared.sort();
            used.sort();
            QCOMPARE(used, declared);

            const std::unique_ptr<Query> q = dm.ownQuery(statement);
            // Compared by address, so an equal statement earlier in the list is not taken for the
            // last one. Only the last may fetch rows, and those before it are run as commands.
            const bool last = &statement == &statements.last();
            if (legacyOnly && TestDb::guarded()) {
                const QString refusal = errorOf([&] { q->open(); });
                QVERIFY2(refusal.contains(u"[MySQL 1143]"_s), qPrintable(refusal));
                // The refusal is the whole result on a guarded server, so the checks after the
                // loop are left out.
                return;
            }
            if (last && rows >= 0) {
                q->open();
                QCOMPARE(q->recordCount(), rows);
            } else {
                q->execSQL();
            }
        }
        QCOMPARE(dm.queries().size(), held);  // each went with its command
        // The check is a single SQL condition that gives 1 when true. A NULL, as from an aggregate
        // over no rows, turns into 0 here and fails.
        if (!check.isEmpty()) QCOMPARE(TestDb::scalar(check).toInt(), 1);
    }
};

// No widget is made here, and the models need only QtCore, so an application object without a GUI
// is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
