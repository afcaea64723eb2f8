// db/guard.sql on the real test MariaDB, tried with SQL alone: as the workstation's shared login
// `olimp` by anyone holding the settings file, and as the database account a sign-in gives a
// session: what each may read and write, the score guard and its history, the sign-in with its
// lock-out, the session's account and whatever ends it, the password change, and the attacks
// that the first form (connections bound to experts) gave way to.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "data/Query.h"
#include "data/QueryCatalogue.h"
#include "data/ServerSession.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPassword = u"Верный-пароль-7"_s;
// 30 Cyrillic letters are 60 bytes: the workstation's bcrypt hashed the first 55 of them.
const QString kLongPassword = QString(30, QChar(0x0416));
// The closed-marking text as the workstation shows it and knows a refusal by.
const QString kClosedText = markingClosedText();

// One connection over TLS, as the workstation connects: the shared login `olimp` of the settings
// file, or a session's account (which takes the expert's role and the database after connecting).
class Login {
  public:
    Login() : Login(u"olimp"_s, TestDb::password(), false) {}
    Login(const QString& user, const QString& password, bool session)
        : name_(u"login-%1"_s.arg(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, name_);
        db.setHostName(TestDb::host());
        db.setPort(17001);
        db.setUserName(user);
        db.setPassword(password);
        if (!session) db.setDatabaseName(u"olimp"_s);
        db.setConnectOptions(u"SSL_CA="_s + TestDb::caFile());
        open_ = db.open();
        error_ = db.lastError().nativeErrorCode();
        if (open_ && session) {
            QSqlQuery q(db);
            if (!q.exec(u"SET ROLE morvane_expert"_s) || !q.exec(u"USE olimp"_s))
                qFatal("%s: %s", qPrintable(user), qPrintable(q.lastError().text()));
        }
        if (!open_ && user == u"olimp"_s) qFatal("olimp: %s", qPrintable(db.lastError().text()));
    }
    ~Login() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    QString name() const { return name_; }
    bool isOpen() const { return open_; }
    // The server's error number when the connection was refused.
    QString connectError() const { return error_; }

    // The server's error number of a statement with `?` values, or empty when it succeeds.
    QString errorOf(const QString& statement, const QVariantList& values = {}) const {
        QSqlQuery q(db());
        bool ok = q.prepare(statement);
        for (const QVariant& v : values) q.addBindValue(v);
        if (ok) ok = q.exec();
        return ok ? QString() : q.lastError().nativeErrorCode();
    }
    // The server's message of a failing statement, as the server wrote it.
    QString messageOf(const QString& statement, const QVariantList& values = {}) const {
        QSqlQuery q(db());
        bool ok = q.prepare(statement);
        for (const QVariant& v : values) q.addBindValue(v);
        if (ok) ok = q.exec();
        // Qt's prepared path reads the server's UTF-8 message as Latin-1.
        return ok ? QString() : QString::fromUtf8(q.lastError().databaseText().toLatin1());
    }
    QList<QVariantList> rows(const QString& statement) const {
        QSqlQuery q(db());
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
            out << row;
        }
        return out;
    }
    // A procedure call: inputs bound in a prepared statement (never in the statement's text), the
    // OUT parameters read back through session variables.
    QVariantList call(const QString& procedure, const QVariantList& in, int outs) const {
        QStringList args(in.size(), u"?"_s);
        QStringList vars;
        for (int i = 0; i < outs; ++i) vars << u"@o%1"_s.arg(i);
        QSqlQuery q(db());
        bool ok = q.prepare(u"CALL %1(%2)"_s.arg(procedure, (args + vars).join(u", "_s)));
        for (const QVariant& v : in) q.addBindValue(v);
        if (ok) ok = q.exec();
        if (!ok) return {q.lastError().nativeErrorCode()};
        if (outs == 0) return {};
        return rows(u"SELECT "_s + vars.join(u", "_s)).value(0);
    }
    // status, userID, fio, areaID, account, password
    QVariantList signIn(const QString& login, const QString& password) const {
        return call(u"guard_sign_in"_s, {login, password}, 6);
    }

  private:
    static inline int count_ = 0;
    QString name_;
    bool open_ = false;
    QString error_;
};

// A signed-in session: the sign-in's answer and a connection as its account.
struct Session {
    QVariantList answer;
    std::unique_ptr<Login> login;
    QString account() const { return answer.value(4).toString(); }
    QString secret() const { return answer.value(5).toString(); }
    // One more connection as the session's account.
    std::unique_ptr<Login> connect() const {
        return std::make_unique<Login>(account(), secret(), true);
    }
};

// Signs in through the shared login and connects as the session's account.
Session signedIn(const QString& login, const QString& password) {
    Login olimp;
    Session s;
    s.answer = olimp.signIn(login, password);
    if (s.answer.value(0).toString() != u"ok")
        qFatal("no session for %s: %s", qPrintable(login),
               qPrintable(s.answer.value(0).toString()));
    s.login = s.connect();
    if (!s.login->isOpen()) qFatal("the session's account did not connect");
    return s;
}

// Whether the server refused a connection's account as unknown (1698 where the account is gone
// and no password could have matched).
bool refused(const Login& login) {
    return login.connectError() == u"1045"_s || login.connectError() == u"1698"_s;
}

// Whether a connection still talks to the server (a killed one does not).
bool alive(const Login& login) {
    QSqlQuery q(login.db());
    return q.exec(u"SELECT 1"_s) && q.next();
}

void setPassword(int userID, const QString& password) {
    TestDb::exec(u"UPDATE vex_users SET password=? WHERE id=?"_s,
                 {QString::fromLatin1(TBCrypt::HashPassword(password)), userID});
}

}  // namespace

class TestGuard : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void signIn_data();
    void signIn();
    void locksAfterFiveFailures();
    void lockOutAgreesWithTheWorkstation();
    void attacks_data();
    void attacks();
    void ownRowsOnly();
    void profileSavesReachOwnRowsOnly();
    void scoreWrites_data();
    void scoreWrites();
    void scoreOutsideItsRangeIsRefused_data();
    void scoreOutsideItsRangeIsRefused();
    void historyRecordsEveryChange();
    void aWriteUndoneForADeadlockIsSentAgain();
    void historyCannotBeChanged_data();
    void historyCannotBeChanged();
    void sessionAccountConnectsAgainWithinItsLimit();
    void signOutEndsTheSession();
    void signingInAgainEndsTheSession();
    void sessionsEnd_data();
    void sessionsEnd();
    void anotherSessionCannotBeKilled();
    void sharedLoginHasFewConnections();
    void longTransactionIsEnded();
    void noPasswordInTheProcessList();
    void passwordChange();
    void newHashChecksEverywhere();
    void secondFormReplacesTheFirst();
    void signInDoesNotWaitForCrypt();
    void newBuildOfTheFunctionKeepsTheServer();
};

void TestGuard::initTestCase() {
    TestDb::resetSchema();
    // Loaded twice: running the file again must be harmless.
    TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
    TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
}

// Rows are deleted, never the tables dropped: dropping vex_application would drop its triggers.
void TestGuard::init() {
    TestDb::endSessions();
    for (const char* table :
         {"vex_areas", "vex_periods", "vex_users", "vex_users5add", "vex_userseducation",
          "vex_educationallist", "vex_permission", "vex_application"})
        TestDb::exec(u"DELETE FROM "_s + QLatin1StringView(table));
    TestDb::exec({
        u"DELETE FROM vex_score_history"_s,
        u"DELETE FROM vex_guard_failure"_s,
        u"DELETE FROM vex_guard_pending"_s,
        u"DELETE FROM vex_mail_request"_s,
        u"INSERT INTO vex_areas (id, name) VALUES (1, 'Центральный'), (2, 'Заречный')"_s,
        u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1), "
        "(2, '2025/2026', 0)"_s,
        // A participant with a login of its own, and participants of districts 1 and 2.
        u"INSERT INTO vex_users (id, email, surname, name, patronymic, phone, areaID, roleID, "
        "isActive) VALUES "
        "(60, 'pupil-login@test.ru', 'Лист', 'Ученик', NULL, '', 1, 4, 1),"
        "(101, 'p1@test.ru', 'А', 'Б', 'В', '', 1, 4, 1),"
        "(102, 'p2@test.ru', 'Г', 'Д', 'Е', '', 2, 4, 1)"_s,
        u"INSERT INTO vex_users5add (users_id, areasID, recipientsAccount, snils) VALUES "
        "(57, 1, '40817810000000000057', '111-111-111 57'),"
        "(58, 2, '40817810000000000058', '222-222-222 58')"_s,
        u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES "
        "(57, 1, 1), (58, 2, 1)"_s,
    });
    // The expert of district 1, another of district 2, a blocked one.
    TestDb::insertExpert({.id = 57, .password = {}, .phone = u"+7 900"_s, .area = 1});
    TestDb::insertExpert({.id = 58,
                          .email = u"other@test.ru"_s,
                          .password = {},
                          .surname = u"Петров"_s,
                          .name = u"Пётр"_s,
                          .patronymic = u"Петрович"_s,
                          .phone = u""_s});
    TestDb::insertExpert({.id = 59,
                          .email = u"blocked@test.ru"_s,
                          .password = {},
                          .surname = u"Сидоров"_s,
                          .name = u"Иван"_s,
                          .patronymic = {},
                          .phone = u""_s,
                          .area = 1,
                          .active = false});
    TestDb::insertOlympiad();
    TestDb::insertOlympiad(
        {.id = 2, .name = u"Физика"_s, .subject = 2, .prefix = u"PHY"_s, .open = false});
    // 1001 open, own district; 1002 closed; 1003 another district; 1004 regional stage; 1005 last
    // year's.
    for (const TestDb::Work& work :
         {TestDb::Work{.id = 1001, .participant = 101, .period = 1, .classStudy = 7},
          {.id = 1002,
          .participant = 101,
          .olympiad = 2,
          .period = 1,
          .classStudy = 7,
          .result = 5},
          {.id = 1003, .participant = 102, .period = 1, .classStudy = 7},
          {.id = 1004, .participant = 101, .period = 1, .classStudy = 7, .level = 3},
          {.id = 1005, .participant = 101, .period = 2, .classStudy = 7, .result = 4}})
        TestDb::insertWork(work);
    setPassword(57, kPassword);
    setPassword(58, kLongPassword);
    setPassword(59, kPassword);
    setPassword(60, kPassword);
}

// The shared test server goes back to the legacy grants for the tests that follow.
void TestGuard::cleanupTestCase() {
    TestDb::endSessions();
    TestDb::exec({u"DROP TRIGGER IF EXISTS guard_score_check"_s,
                  u"DROP TRIGGER IF EXISTS guard_score_history"_s,
                  u"DROP EVENT IF EXISTS guard_sweep"_s});
    TestDb::loadFiles({TestDb::sourceDir() + u"/db/grants.sql"_s});
}

void TestGuard::signIn_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QVariant>("userID");
    QTest::addColumn<QVariant>("fio");

    QTest::newRow("expert") << u"expert@test.ru"_s << kPassword << u"ok"_s << QVariant(57)
                            << QVariant(u"Иванова Елена Викторовна"_s);
    QTest::newRow("55 bytes of a longer password, as the workstation hashed")
        << u"other@test.ru"_s << kLongPassword << u"ok"_s << QVariant(58)
        << QVariant(u"Петров Пётр Петрович"_s);
    QTest::newRow("wrong password")
        << u"expert@test.ru"_s << u"верный-пароль-7"_s << u"password"_s << QVariant() << QVariant();
    QTest::newRow("unknown login")
        << u"nobody@test.ru"_s << kPassword << u"login"_s << QVariant() << QVariant();
    QTest::newRow("blocked account")
        << u"blocked@test.ru"_s << kPassword << u"login"_s << QVariant() << QVariant();
    QTest::newRow("not an expert")
        << u"pupil-login@test.ru"_s << kPassword << u"login"_s << QVariant() << QVariant();
    QTest::newRow("a login as long as the column")
        << QString(256, u'x') << kPassword << u"login"_s << QVariant() << QVariant();
}

// A sign-in gives a database account of its own: ed25519, TLS only, a few connections, the
// expert's role; its connection sees the expert's own row.
void TestGuard::signIn() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, status);
    QFETCH(QVariant, userID);
    QFETCH(QVariant, fio);
    Login olimp;
    const QVariantList out = olimp.signIn(login, password);
    QCOMPARE(out.value(0).toString(), status);
    QCOMPARE(out.value(1).toInt(), userID.toInt());
    QCOMPARE(out.value(2).toString(), fio.toString());
    // The shared login reads no account, whatever happened.
    QCOMPARE(olimp.errorOf(u"SELECT id FROM guard_my_user"_s), u"1142"_s);
    const int sessions = TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session"_s).toInt();
    if (status != u"ok") {
        QVERIFY(out.value(4).isNull());
        QVERIFY(out.value(5).isNull());
        QCOMPARE(sessions, 0);
        return;
    }
    const QString account = out.value(4).toString();
    QVERIFY2(QRegularExpression(u"^mv_[0-9a-f]{16}$"_s).match(account).hasMatch(),
             qPrintable(account));
    QCOMPARE(out.value(5).toString().size(), 32);  // 24 random bytes
    QCOMPARE(sessions, 1);
    QCOMPARE(TestDb::scalar(u"SELECT CONCAT_WS(' ', plugin, ssl_type, max_user_connections) "
                            "FROM mysql.user WHERE user='%1' AND host='%'"_s.arg(account))
                 .toString(),
             u"ed25519 ANY 6"_s);
    QCOMPARE(
        TestDb::scalar(u"SELECT dateLastEnter FROM vex_users WHERE id=%1"_s.arg(userID.toInt()))
            .toDate(),
        QDate::currentDate());
    Login session(account, out.value(5).toString(), true);
    QVERIFY(session.isOpen());
    QCOMPARE(session.rows(u"SELECT id FROM guard_my_user"_s), (QList<QVariantList>{{userID}}));
    QCOMPARE(session.rows(u"SELECT guard_session_expert()"_s), (QList<QVariantList>{{userID}}));
    // A wrong password for the account does not sign in.
    Login wrong(account, u"x"_s + out.value(5).toString(), true);
    QCOMPARE(wrong.connectError(), u"1045"_s);
}

void TestGuard::locksAfterFiveFailures() {
    Login olimp;
    for (int i = 0; i < 5; ++i)
        QCOMPARE(olimp.signIn(u"expert@test.ru"_s, u"wrong"_s).value(0).toString(), u"password"_s);
    // Even the right password is not checked now, on a new connection from the same address too.
    Login again;
    QCOMPARE(again.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"locked"_s);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session"_s).toInt(), 0);
    // Another account from the same address is not locked.
    QCOMPARE(again.signIn(u"other@test.ru"_s, kLongPassword).value(0).toString(), u"ok"_s);
    // Fifteen minutes later the account may try again.
    TestDb::exec(u"UPDATE vex_guard_failure SET failed = failed - INTERVAL 16 MINUTE"_s);
    QCOMPARE(again.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_failure WHERE userID=57"_s).toInt(),
             0);
}

// The workstation tells a locked-out expert how many failures locked the account and when to try
// again (ServerSession::lockedText) without asking the server: the server's guard_locked must lock
// after exactly that many failures, for exactly that long.
void TestGuard::lockOutAgreesWithTheWorkstation() {
    const QString text = ServerSession::lockedText();
    const QRegularExpressionMatch said =
        QRegularExpression(u"после (\\S+) неверных паролей.*через (\\d+) минут"_s).match(text);
    QVERIFY2(said.hasMatch(), qPrintable(u"no count and no minutes in «%1»"_s.arg(text)));
    // The count as the text says it, in the genitive.
    const QStringList genitive{u"одного"_s, u"двух"_s, u"трёх"_s,   u"четырёх"_s, u"пяти"_s,
                               u"шести"_s,  u"семи"_s, u"восьми"_s, u"девяти"_s,  u"десяти"_s};
    const int failures = int(genitive.indexOf(said.captured(1))) + 1;
    QVERIFY2(failures > 0, qPrintable(u"«%1» is no count this test knows"_s.arg(said.captured(1))));
    const int minutes = said.captured(2).toInt();

    // Failures of expert 57 from this client, `age` seconds old, then whether the server locks.
    const auto lockedAfter = [](int count, int age) {
        TestDb::exec(u"DELETE FROM vex_guard_failure"_s);
        for (int i = 0; i < count; ++i)
            TestDb::exec(
                u"INSERT INTO vex_guard_failure (userID, clientHost, failed) "
                "VALUES (57, guard_client(), SYSDATE(6) - INTERVAL ? SECOND)"_s,
                {age});
        return TestDb::scalar(u"SELECT guard_locked(57)"_s).toBool();
    };
    const QString disagree =
        u"ServerSession::lockedText (src/data/ServerSession.cpp) says %1 failures lock for %2 "
        "minutes; guard_locked (db/guard.sql) decides otherwise: change the one that is wrong"_s
            .arg(failures)
            .arg(minutes);
    const int inside = minutes * 60 - 30, outside = minutes * 60 + 30;
    QVERIFY2(!lockedAfter(failures - 1, 0), qPrintable(disagree + u" (locked earlier)"_s));
    QVERIFY2(lockedAfter(failures, inside), qPrintable(disagree + u" (not locked)"_s));
    QVERIFY2(!lockedAfter(failures, outside), qPrintable(disagree + u" (locked longer)"_s));
    TestDb::exec(u"DELETE FROM vex_guard_failure"_s);
}

void TestGuard::attacks_data() {
    QTest::addColumn<bool>("asSession");
    QTest::addColumn<QStringList>("statements");  // run in order; the last one is the attack
    QTest::addColumn<QString>("error");           // its error number; empty: it runs, harmlessly
    QTest::addColumn<QString>("check");           // as root afterwards
    QTest::addColumn<QString>("expected");

    const QString score = u"SELECT result FROM vex_application WHERE id=1001"_s;
    const QString write = u"UPDATE guard_my_works SET result=7 WHERE id=1001"_s;
    const QString wrongSignIn =
        u"CALL guard_sign_in('expert@test.ru', 'wrong', @s, @u, @f, @a, @c, @p)"_s;
    const QString failures = u"SELECT COUNT(*) FROM vex_guard_failure"_s;
    const QString sessions = u"SELECT COUNT(*) FROM vex_guard_session"_s;
    // The session's own clock, time zone and counter.
    QTest::newRow("clock set, score written")
        << true << QStringList{u"SET timestamp=1000000000"_s, write} << u"1644"_s << score
        << u"0"_s;
    QTest::newRow("time zone set, score written")
        << true << QStringList{u"SET time_zone='+09:00'"_s, write} << u"1644"_s << score << u"0"_s;
    QTest::newRow("insert_id set, score written")
        << true << QStringList{u"SET insert_id=18446744073709551614"_s, write} << u"1644"_s
        << u"SELECT COUNT(*) FROM vex_score_history"_s << u"0"_s;
    // Signing out with the session's own clock: the session stays, as every guard call refuses.
    QTest::newRow("clock set, signed out")
        << true << QStringList{u"SET timestamp=1000000000"_s, u"CALL guard_sign_out()"_s}
        << u"1644"_s << sessions << u"1"_s;
    QTest::newRow("time zone set, signed out")
        << true << QStringList{u"SET time_zone='+09:00'"_s, u"CALL guard_sign_out()"_s} << u"1644"_s
        << sessions << u"1"_s;
    QTest::newRow("insert_id set, failed sign-in")
        << false << QStringList{u"SET insert_id=18446744073709551614"_s, wrongSignIn} << u"1644"_s
        << failures << u"0"_s;
    QTest::newRow("insert_id set, reset requested")
        << false
        << QStringList{u"SET insert_id=18446744073709551614"_s,
                       u"CALL guard_request_reset('expert@test.ru', @s, @e)"_s}
        << u"1644"_s << u"SELECT COUNT(*) FROM vex_mail_request"_s << u"0"_s;
    QTest::newRow("clock set, failed sign-in")
        << false << QStringList{u"SET timestamp=2000000000"_s, wrongSignIn} << u"1644"_s << failures
        << u"0"_s;
    QTest::newRow("time zone set, failed sign-in")
        << false << QStringList{u"SET time_zone='-11:00'"_s, wrongSignIn} << u"1644"_s << failures
        << u"0"_s;
    // Guessing with the failures rolled back.
    QTest::newRow("autocommit off, wrong password")
        << false << QStringList{u"SET autocommit=0"_s, wrongSignIn} << u"1644"_s << failures
        << u"0"_s;
    QTest::newRow("inside a transaction, wrong password")
        << false << QStringList{u"START TRANSACTION"_s, wrongSignIn} << u"1644"_s << failures
        << u"0"_s;
    // A request by someone else changes no password.
    QTest::newRow("reset requested by someone else")
        << false << QStringList{u"CALL guard_request_reset('expert@test.ru', @s, @e)"_s}
        << QString() << u"SELECT COUNT(*) FROM vex_guard_pending"_s << u"0"_s;
    // Scores outside the expert's works.
    QTest::newRow("last year's score")
        << true << QStringList{u"UPDATE guard_my_works SET result=9 WHERE id=1005"_s} << QString()
        << u"SELECT result FROM vex_application WHERE id=1005"_s << u"4"_s;
    QTest::newRow("another district's score")
        << true << QStringList{u"UPDATE guard_my_works SET result=9 WHERE id=1003"_s} << QString()
        << u"SELECT result FROM vex_application WHERE id=1003"_s << u"0"_s;
    QTest::newRow("a score written into the table")
        << true << QStringList{u"UPDATE vex_application SET result=9 WHERE id=1001"_s} << u"1142"_s
        << score << u"0"_s;
    QTest::newRow("the shared login writes a score")
        << false << QStringList{u"UPDATE vex_application SET result=9 WHERE id=1001"_s} << u"1142"_s
        << score << u"0"_s;
    // Reading what is not the expert's.
    const QString none = u"SELECT 0"_s;
    // 1142: a table not granted; 1143: a column not granted; 1370: a routine not granted.
    for (const auto& [name, statement, session, code] :
         std::initializer_list<std::tuple<const char*, const char*, bool, const char*>>{
             {"another expert's bank row", "SELECT recipientsAccount FROM vex_users5add", true,
              "1142"},
             {"every account's names", "SELECT surname FROM vex_users", true, "1143"},
             {"a password hash", "SELECT password FROM vex_users WHERE id=58", true, "1143"},
             {"the history with client addresses", "SELECT dbUser FROM vex_score_history", true,
              "1143"},
             {"every district's works", "SELECT id, result FROM vex_application", true, "1142"},
             {"the sessions", "SELECT * FROM vex_guard_session", true, "1143"},
             {"the mailed passwords", "SELECT * FROM vex_guard_pending", true, "1142"},
             {"the shared login: the history", "SELECT * FROM vex_score_history", false, "1142"},
             {"the shared login: the history view", "SELECT * FROM guard_score_history", false,
              "1142"},
             {"the shared login: the works", "SELECT id FROM vex_application", false, "1142"},
             {"the shared login: the works view", "SELECT id FROM guard_my_works", false, "1142"},
             {"the shared login: the accounts", "SELECT id FROM vex_users", false, "1142"},
             {"the shared login: an expert's row", "SELECT * FROM guard_my_additional", false,
              "1142"},
             {"a hash made for the caller", "SELECT guard_hash('x')", true, "1370"},
             {"another expert's sessions ended", "CALL guard_end_sessions(58, '')", true, "1370"},
             {"a session ended by the shared login", "CALL guard_end_session('mv_0')", false,
              "1370"},
             {"the sweep run by the caller", "CALL guard_sweep()", true, "1370"},
         })
        QTest::newRow(name) << session << QStringList{QString::fromUtf8(statement)}
                            << QString::fromLatin1(code) << none << u"0"_s;
    // Through the views, another expert's rows and another district's works are not there.
    QTest::newRow("another expert's row through the view")
        << true
        << QStringList{u"UPDATE guard_my_additional SET recipientsAccount='x' WHERE users_id=58"_s}
        << QString() << u"SELECT recipientsAccount FROM vex_users5add WHERE users_id=58"_s
        << u"40817810000000000058"_s;
    QTest::newRow("a binding of the first form")
        << false << QStringList{u"SELECT * FROM vex_guard_binding"_s} << u"1142"_s << sessions
        << u"0"_s;
}

// Whoever holds the settings file, or an expert's own session, talking SQL to the server.
void TestGuard::attacks() {
    QFETCH(bool, asSession);
    QFETCH(QStringList, statements);
    QFETCH(QString, error);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    std::optional<Session> session;
    std::unique_ptr<Login> olimp;
    if (asSession)
        session.emplace(signedIn(u"expert@test.ru"_s, kPassword));
    else
        olimp = std::make_unique<Login>();
    const Login& who = asSession ? *session->login : *olimp;
    const QString last = statements.takeLast();
    for (const QString& statement : std::as_const(statements))
        QCOMPARE(who.errorOf(statement), QString());
    QCOMPARE(who.errorOf(last), error);
    QCOMPARE(TestDb::scalar(check).toString(), expected);
    // The counters still serve everybody.
    if (!asSession) {
        Login other;
        QCOMPARE(other.signIn(u"expert@test.ru"_s, u"wrong"_s).value(0).toString(), u"password"_s);
    }
}

void TestGuard::ownRowsOnly() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const Login& session = *me.login;
    QCOMPARE(session.rows(u"SELECT users_id, recipientsAccount FROM guard_my_additional"_s),
             (QList<QVariantList>{{57, u"40817810000000000057"_s}}));
    QCOMPARE(session.rows(u"SELECT email, phone FROM guard_my_user"_s),
             (QList<QVariantList>{{u"expert@test.ru"_s, u"+7 900"_s}}));
    QCOMPARE(session.rows(u"SELECT educationListID FROM guard_my_subjects"_s),
             (QList<QVariantList>{{1}}));
    // The district's works of the active period, at the municipal stage.
    QCOMPARE(session.rows(u"SELECT id FROM guard_my_works ORDER BY id"_s),
             (QList<QVariantList>{{1001}, {1002}}));
    // The clock of the session moves nothing.
    QCOMPARE(session.errorOf(u"SET timestamp=1000000000"_s), QString());
    QCOMPARE(session.rows(u"SELECT id FROM guard_my_user"_s), (QList<QVariantList>{{57}}));
    // A blocked account reads nothing more, at once.
    TestDb::exec(u"UPDATE vex_users SET isActive=0 WHERE id=57"_s);
    QVERIFY(session.rows(u"SELECT guard_session_expert()"_s).value(0).value(0).isNull());
}

void TestGuard::profileSavesReachOwnRowsOnly() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const Login& session = *me.login;
    // The program's own statements, pointed at the views; another expert's key changes nothing.
    QCOMPARE(
        session.errorOf(u"UPDATE guard_my_additional SET recipientsAccount=? WHERE users_id=?"_s,
                        {u"1"_s, 58}),
        QString());
    QCOMPARE(
        session.errorOf(u"UPDATE guard_my_additional SET recipientsAccount=? WHERE users_id=?"_s,
                        {u"2"_s, 57}),
        QString());
    QCOMPARE(session.errorOf(u"UPDATE guard_my_user SET phone=? WHERE id=?"_s, {u"+7 1"_s, 57}),
             QString());
    QCOMPARE(session.errorOf(u"UPDATE guard_my_user SET email='x' WHERE id=57"_s), u"1143"_s);
    QCOMPARE(TestDb::row(u"SELECT (SELECT recipientsAccount FROM vex_users5add WHERE users_id=58),"
                         "(SELECT recipientsAccount FROM vex_users5add WHERE users_id=57),"
                         "(SELECT phone FROM vex_users WHERE id=57)"_s),
             (QVariantList{u"40817810000000000058"_s, u"2"_s, u"+7 1"_s}));
    // The subject areas: replaced for the session's expert only, in the active period.
    QCOMPARE(session.call(u"guard_save_subjects"_s, {u"3,4"_s}, 0), QVariantList());
    QCOMPARE(session.call(u"guard_save_subjects"_s, {u"3; DELETE"_s}, 0), QVariantList{u"1644"_s});
    // No subject at all, or no active period: refused, the stored list kept.
    QCOMPARE(session.call(u"guard_save_subjects"_s, {u""_s}, 0), QVariantList{u"1644"_s});
    TestDb::exec(u"UPDATE vex_periods SET active=0"_s);
    QCOMPARE(session.call(u"guard_save_subjects"_s, {u"5"_s}, 0), QVariantList{u"1644"_s});
    TestDb::exec(u"UPDATE vex_periods SET active=1 WHERE id=1"_s);
    QCOMPARE(
        TestDb::scalar(u"SELECT GROUP_CONCAT(CONCAT(usersID,':',educationListID,':',periodsID) "
                       "ORDER BY usersID, educationListID) FROM vex_userseducation"_s)
            .toString(),
        u"57:3:1,57:4:1,58:2:1"_s);
    // The row of additional data is made once.
    TestDb::exec(u"DELETE FROM vex_users5add WHERE users_id=57"_s);
    QCOMPARE(session.call(u"guard_add_additional"_s, {2}, 0), QVariantList());
    QCOMPARE(session.call(u"guard_add_additional"_s, {1}, 0), QVariantList());
    QCOMPARE(TestDb::scalar(u"SELECT GROUP_CONCAT(areasID) FROM vex_users5add WHERE users_id=57"_s)
                 .toString(),
             u"2"_s);
    // The shared login may not run them.
    Login stranger;
    QCOMPARE(stranger.call(u"guard_save_subjects"_s, {u"1"_s}, 0), QVariantList{u"1370"_s});
    QCOMPARE(stranger.call(u"guard_add_additional"_s, {1}, 0), QVariantList{u"1370"_s});
}

void TestGuard::scoreWrites_data() {
    QTest::addColumn<int>("work");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("written");
    QTest::newRow("open, own district") << 1001 << QString() << true;
    QTest::newRow("closed for marking") << 1002 << kClosedText << false;
    // Not among the expert's works: the write finds no row.
    QTest::newRow("another district") << 1003 << QString() << false;
    QTest::newRow("the regional stage") << 1004 << QString() << false;
    QTest::newRow("last year's") << 1005 << QString() << false;
}

// The statement without the program's conditions: the server alone decides.
void TestGuard::scoreWrites() {
    QFETCH(int, work);
    QFETCH(QString, message);
    QFETCH(bool, written);
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const Login& session = *me.login;
    const QVariant before =
        TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(work));
    const QString refusal =
        session.messageOf(u"UPDATE guard_my_works SET result=? WHERE id=?"_s, {42.5, work});
    // The workstation knows a refusal of closed marking by its text.
    QVERIFY2(
        refusal == message,
        qPrintable(u"the server answered «%1»: markingClosedText (src/data/QueryCatalogue.cpp) "
                   "and guard_marking_closed (db/guard.sql) must say the same"_s.arg(refusal)));
    QCOMPARE(
        TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(work)).toDouble(),
        written ? 42.5 : before.toDouble());
    if (!written) {
        // Confirming the stored value is refused too (it would count the work as checked) and
        // leaves no record.
        QCOMPARE(
            session.messageOf(u"UPDATE guard_my_works SET result=? WHERE id=?"_s, {before, work}),
            message);
        QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_score_history"_s).toInt(), 0);
    }
}

void TestGuard::scoreOutsideItsRangeIsRefused_data() {
    QTest::addColumn<QVariant>("score");
    QTest::newRow("negative") << QVariant(-1.0);
    QTest::newRow("above the bound") << QVariant(kMaxScore + 0.5);
    QTest::newRow("309 digits") << QVariant(1e308);
    QTest::newRow("nothing") << QVariant(QMetaType(QMetaType::Double));
}

// The workstation's own bound, kept by the server too: a session writing an open work of its
// district directly still cannot store such a score.
void TestGuard::scoreOutsideItsRangeIsRefused() {
    QFETCH(QVariant, score);
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const Login& session = *me.login;
    const QString message =
        session.messageOf(u"UPDATE guard_my_works SET result=? WHERE id=1001"_s, {score});
    // The column takes no NULL: the server may say so before the trigger does.
    if (!score.isNull()) QCOMPARE(message, u"Балл должен быть числом от 0 до %1."_s.arg(kMaxScore));
    QVERIFY2(!message.isEmpty(),
             "the server took a score the workstation refuses: kMaxScore "
             "(src/data/QueryCatalogue.h) and guard_score_check (db/guard.sql) "
             "must name the same bound");
    QCOMPARE(TestDb::scalar(u"SELECT result FROM vex_application WHERE id=1001"_s).toDouble(), 0.0);
    // The bound itself is a score.
    QVERIFY2(session.messageOf(u"UPDATE guard_my_works SET result=? WHERE id=1001"_s, {kMaxScore})
                 .isEmpty(),
             "the server refused a score the workstation takes: kMaxScore "
             "(src/data/QueryCatalogue.h) and guard_score_check (db/guard.sql) must name the same "
             "bound");
}

void TestGuard::historyRecordsEveryChange() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const Login& session = *me.login;
    const QString write = u"UPDATE guard_my_works SET result=? WHERE id=?"_s;
    QCOMPARE(session.errorOf(write, {0.0, 1001}), QString());  // a real 0: the first record
    QCOMPARE(session.errorOf(write, {0.0, 1001}), QString());  // the same again: no record
    QCOMPARE(session.errorOf(write, {12.5, 1001}), QString());
    QCOMPARE(session.errorOf(write, {0.0, 1001}), QString());
    // Another system's login (here the server's root) changes a closed olympiad's score; its
    // updates that leave the score as it is record nothing.
    TestDb::exec(u"UPDATE vex_application SET result=9 WHERE id=1002"_s);
    TestDb::exec(u"UPDATE vex_application SET classStudy=8"_s);

    const QList<QVariantList> rows = session.rows(
        u"SELECT applicationID, oldResult, newResult, expertID, expertFio, dbUser, "
        "TIMESTAMPDIFF(SECOND, changed, NOW(6)) < 60 FROM guard_score_history ORDER BY id"_s);
    QCOMPARE(rows.size(), 4);
    const QString fio = u"Иванова Елена Викторовна"_s;
    // The account's name only: where it connected from stays on the server.
    QCOMPARE(rows.at(0).mid(0, 6), (QVariantList{1001, 0.0, 0.0, 57, fio, me.account()}));
    QCOMPARE(rows.at(1).mid(0, 6), (QVariantList{1001, 0.0, 12.5, 57, fio, me.account()}));
    QCOMPARE(rows.at(2).mid(0, 6), (QVariantList{1001, 12.5, 0.0, 57, fio, me.account()}));
    QCOMPARE(rows.at(3).mid(0, 3), (QVariantList{1002, 5.0, 9.0}));
    QVERIFY(rows.at(3).at(3).isNull());  // no expert
    QVERIFY(rows.at(3).at(4).isNull());
    QCOMPARE(rows.at(3).at(5).toString(), u"root"_s);
    QVERIFY(rows.at(0).at(6).toBool());
    // The table keeps the whole account, the connection that wrote, and the time to the
    // microsecond.
    QCOMPARE(
        TestDb::scalar(u"SELECT dbUser FROM vex_score_history ORDER BY id LIMIT 1"_s).toString(),
        me.account() + u"@127.0.0.1"_s);
    QCOMPARE(
        TestDb::scalar(u"SELECT COUNT(DISTINCT connectionID) FROM vex_score_history"_s).toInt(), 2);
    QCOMPARE(
        TestDb::scalar(u"SELECT LENGTH(CAST(changed AS CHAR)) FROM vex_score_history LIMIT 1"_s)
            .toInt(),
        26);
}

namespace {

// Another session's transaction that changes the participant of work 1001 (whose row the score
// guard reads) and has written more than the program's statement will have (so the server undoes
// the program's statement to break the deadlock); once the program's write waits for it, it
// changes work 1001 itself and commits.
void lockTheParticipantThenTheWork(std::latch& held) {
    {
        QSqlDatabase db = TestDb::openAsRoot(u"deadlock-other"_s);
        QSqlQuery q(db);
        q.exec(u"BEGIN"_s);
        for (int i = 0; i < 10; ++i)
            q.exec(
                u"INSERT INTO vex_guard_failure (userID, clientHost, failed) "
                "VALUES (1, 'weight', NOW(6))"_s);
        q.exec(u"UPDATE vex_users SET phone='+7 901' WHERE id=101"_s);
        held.count_down();
        for (int tries = 0; tries < 1000; ++tries) {
            q.exec(
                u"SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                "WHERE USER LIKE 'mv\\_%' AND COMMAND<>'Sleep'"_s);
            if (q.next() && q.value(0).toInt() > 0) break;
            QThread::msleep(10);
        }
        q.exec(u"UPDATE vex_application SET classStudy=8 WHERE id=1001"_s);
        q.exec(u"COMMIT"_s);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"deadlock-other"_s);
}

}  // namespace

// A score write caught in a lock cycle with another session: the server breaks it by undoing the
// program's statement, which the program sends again.
void TestGuard::aWriteUndoneForADeadlockIsSentAgain() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    Query list(u"deadlock"_s);
    list.setConnectionName(me.login->name());
    setScoreWrite(list, true);
    list.setSql({u"SELECT `id`, `result` FROM `guard_my_works` WHERE `id`=1001"_s});
    list.open();
    std::latch held(1);
    std::thread other(lockTheParticipantThenTheWork, std::ref(held));
    held.wait();
    WriteOutcome outcome = WriteOutcome::Changed;
    const QString error = errorOf([&] { outcome = list.updateValue(0, 1, 0.0); });
    other.join();
    list.close();
    QCOMPARE(error, QString());
    QCOMPARE(outcome, WriteOutcome::Written);
    // The other session's change is there: it was not the one undone.
    QCOMPARE(TestDb::row(u"SELECT u.phone, a.classStudy FROM vex_users u, vex_application a "
                         "WHERE u.id=101 AND a.id=1001"_s),
             (QVariantList{u"+7 901"_s, 8}));
    QCOMPARE(TestDb::row(u"SELECT COUNT(*), MAX(expertID) FROM vex_score_history "
                         "WHERE applicationID=1001"_s),
             (QVariantList{1, 57}));
}

void TestGuard::historyCannotBeChanged_data() {
    QTest::addColumn<QString>("statement");
    QTest::newRow("update") << u"UPDATE vex_score_history SET newResult=100"_s;
    QTest::newRow("delete") << u"DELETE FROM vex_score_history"_s;
    QTest::newRow("insert")
        << u"INSERT INTO vex_score_history (applicationID, changed, dbUser, connectionID, node) "
           "VALUES (1001, NOW(), 'x', 1, 'x')"_s;
    QTest::newRow("through the view") << u"UPDATE guard_score_history SET newResult=100"_s;
    QTest::newRow("drop the trigger") << u"DROP TRIGGER guard_score_history"_s;
}

void TestGuard::historyCannotBeChanged() {
    QFETCH(QString, statement);
    TestDb::exec(u"UPDATE vex_application SET result=3 WHERE id=1001"_s);
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    QVERIFY(!me.login->errorOf(statement).isEmpty());
    QCOMPARE(TestDb::row(u"SELECT COUNT(*), MAX(newResult) FROM vex_score_history"_s),
             (QVariantList{1, 3.0}));
}

// A lost connection, a restarted server: the workstation connects again as the same account,
// with a few connections at most.
void TestGuard::sessionAccountConnectsAgainWithinItsLimit() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    std::vector<std::unique_ptr<Login>> more;
    for (int i = 1; i < 6; ++i) {
        more.push_back(me.connect());
        QVERIFY(more.back()->isOpen());
    }
    QCOMPARE(me.connect()->connectError(), u"1226"_s);
    more.clear();
    QTRY_VERIFY(me.connect()->isOpen());
}

void TestGuard::signOutEndsTheSession() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const std::unique_ptr<Login> reader = me.connect();
    QVERIFY(alive(*reader));
    QCOMPARE(me.login->call(u"guard_sign_out"_s, {}, 0), QVariantList());
    // Its other connection is killed, the account is gone, and so is the row.
    QVERIFY(!alive(*reader));
    QVERIFY(refused(*me.connect()));
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session"_s).toInt(), 0);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM mysql.user WHERE user LIKE 'mv\\_%'"_s).toInt(),
             0);
}

// A session account signing in again, successfully or not, ends its own session first; an
// expert holds at most three sessions.
void TestGuard::signingInAgainEndsTheSession() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    QCOMPARE(me.login->signIn(u"expert@test.ru"_s, u"wrong"_s).value(0).toString(), u"password"_s);
    QVERIFY(refused(*me.connect()));
    std::vector<Session> sessions;
    for (int i = 0; i < 4; ++i) sessions.push_back(signedIn(u"expert@test.ru"_s, kPassword));
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session WHERE userID=57"_s).toInt(),
             3);
    QVERIFY(!alive(*sessions.front().login));
    QVERIFY(alive(*sessions.back().login));
}

void TestGuard::sessionsEnd_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("account blocked") << u"block"_s;
    QTest::newRow("no longer an expert") << u"role"_s;
    QTest::newRow("sixteen hours past") << u"expired"_s;
    QTest::newRow("password changed elsewhere") << u"password"_s;
    QTest::newRow("mailed password used") << u"mailed"_s;
}

// Whatever ends a session ends its connections and its account: nothing it opened outlives it.
void TestGuard::sessionsEnd() {
    QFETCH(QString, how);
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    QVERIFY(alive(*me.login));
    if (how == u"block") {
        TestDb::exec(u"UPDATE vex_users SET isActive=0 WHERE id=57"_s);
        // A blocked account's session writes nothing, even before the sweep.
        QCOMPARE(me.login->messageOf(u"UPDATE guard_my_works SET result=3 WHERE id=1001"_s),
                 kClosedText);
        TestDb::exec(u"CALL guard_sweep()"_s);
    } else if (how == u"role") {
        TestDb::exec(u"UPDATE vex_users SET roleID=4 WHERE id=57"_s);
        TestDb::exec(u"CALL guard_sweep()"_s);
    } else if (how == u"expired") {
        TestDb::exec(u"UPDATE vex_guard_session SET expires = NOW(6) - INTERVAL 1 SECOND"_s);
        QVERIFY(me.login->rows(u"SELECT guard_session_expert()"_s).value(0).value(0).isNull());
        TestDb::exec(u"CALL guard_sweep()"_s);
    } else if (how == u"password") {
        const Session elsewhere = signedIn(u"expert@test.ru"_s, kPassword);
        QCOMPARE(elsewhere.login->call(u"guard_change_password"_s, {kPassword, u"Новый-1"_s}, 1),
                 QVariantList{u"ok"_s});
        QVERIFY(alive(*elsewhere.login));
    } else {
        const QString mailed = u"MAILEDPW"_s;
        TestDb::exec(
            u"INSERT INTO vex_guard_pending VALUES (57, ?, NOW(6), NOW(6) + INTERVAL 1 DAY)"_s,
            {QString::fromLatin1(TBCrypt::HashPassword(mailed))});
        const Session mail = signedIn(u"expert@test.ru"_s, mailed);
        QVERIFY(alive(*mail.login));
        // The mailed password is the password now; the old one opens nothing any more.
        Login olimp;
        QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"password"_s);
    }
    QVERIFY(!alive(*me.login));
    QVERIFY(refused(*me.connect()));
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session WHERE account=?"_s.replace(
                                u"?"_s, u"'"_s + me.account() + u"'"_s))
                 .toInt(),
             0);
}

void TestGuard::anotherSessionCannotBeKilled() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const Session other = signedIn(u"other@test.ru"_s, kLongPassword);
    const QString id = other.login->rows(u"SELECT CONNECTION_ID()"_s).value(0).value(0).toString();
    QCOMPARE(me.login->errorOf(u"KILL "_s + id), u"1095"_s);
    Login olimp;
    QCOMPARE(olimp.errorOf(u"KILL "_s + id), u"1095"_s);
    QVERIFY(alive(*other.login));
    // Nor seen: a session sees its own connections only.
    QCOMPARE(me.login->rows(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST"_s)
                 .value(0)
                 .value(0)
                 .toInt(),
             1);
}

// One holder of the settings file cannot fill the server with the shared login's connections.
void TestGuard::sharedLoginHasFewConnections() {
    const int limit =
        TestDb::scalar(u"SELECT max_user_connections FROM mysql.user WHERE user='olimp'"_s).toInt();
    QVERIFY(limit > 0);
    QVERIFY(limit < TestDb::scalar(u"SELECT @@max_connections"_s).toInt());
}

// A transaction held open by a session (a lock that would stop everybody's writes) is ended.
void TestGuard::longTransactionIsEnded() {
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    QCOMPARE(me.login->errorOf(u"START TRANSACTION"_s), QString());
    QCOMPARE(me.login->rows(u"SELECT id FROM guard_my_works WHERE id=1001 FOR UPDATE"_s).size(), 1);
    // Young transactions are left alone; the sweep ends those older than a minute (here, one
    // second).
    TestDb::exec(u"CALL guard_sweep()"_s);
    QVERIFY(alive(*me.login));
    QTest::qWait(2100);
    TestDb::exec(u"CALL guard_sweep_transactions(1)"_s);
    QVERIFY(!alive(*me.login));
    // The sweep runs by itself on the server.
    QCOMPARE(TestDb::row(u"SELECT STATUS, INTERVAL_VALUE, INTERVAL_FIELD FROM "
                         "information_schema.EVENTS WHERE EVENT_NAME='guard_sweep'"_s),
             (QVariantList{u"ENABLED"_s, u"10"_s, u"SECOND"_s}));
}

// A monitor with PROCESS watches the process list while experts sign in: no password, no hash.
void TestGuard::noPasswordInTheProcessList() {
    std::atomic<bool> stop = false;
    std::thread signIns([&stop] {
        {
            Login olimp;
            while (!stop) {
                olimp.signIn(u"expert@test.ru"_s, kPassword);
                olimp.signIn(u"other@test.ru"_s, kLongPassword);
            }
        }
    });
    QSqlDatabase root = TestDb::openAsRoot(u"monitor"_s);
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    int statements = 0;
    while (clock.elapsed() < 3000) {
        QSqlQuery q(root);
        q.exec(
            u"SELECT INFO FROM information_schema.PROCESSLIST WHERE INFO IS NOT NULL "
            "AND ID <> CONNECTION_ID()"_s);
        while (q.next()) {
            ++statements;
            seen << q.value(0).toString();
        }
    }
    stop = true;
    signIns.join();
    root.close();
    QVERIFY(statements > 20);
    for (const QString& info : std::as_const(seen)) {
        QVERIFY2(!info.contains(kPassword) && !info.contains(kLongPassword), qPrintable(info));
        QVERIFY2(!info.contains(u"$2a$"_s) && !info.contains(u"$2b$"_s), qPrintable(info));
    }
}

void TestGuard::passwordChange() {
    Login olimp;
    QCOMPARE(olimp.call(u"guard_change_password"_s, {kPassword, u"x"_s}, 1),
             QVariantList{u"1370"_s});
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    const Session elsewhere = signedIn(u"expert@test.ru"_s, kPassword);
    const Login& session = *me.login;

    QCOMPARE(session.call(u"guard_change_password"_s, {u"не тот"_s, u"Новый"_s}, 1),
             QVariantList{u"password"_s});
    // An empty new password is refused on the server too, the stored hash kept.
    const QVariant before = TestDb::scalar(u"SELECT password FROM vex_users WHERE id=57"_s);
    QCOMPARE(session.call(u"guard_change_password"_s, {kPassword, QString(u""_s)}, 1),
             QVariantList{u"1644"_s});
    QCOMPARE(TestDb::scalar(u"SELECT password FROM vex_users WHERE id=57"_s), before);
    // Not with autocommit off: the failures would be rolled back.
    QCOMPARE(session.errorOf(u"SET autocommit=0"_s), QString());
    QCOMPARE(session.call(u"guard_change_password"_s, {u"не тот"_s, u"Новый"_s}, 1),
             QVariantList{u"1644"_s});
    QCOMPARE(session.errorOf(u"SET autocommit=1"_s), QString());
    const QString newPassword = u"Новый пароль ёЁ 1"_s;
    QCOMPARE(session.call(u"guard_change_password"_s, {kPassword, newPassword}, 1),
             QVariantList{u"ok"_s});
    const QByteArray hash =
        TestDb::scalar(u"SELECT password FROM vex_users WHERE id=57"_s).toString().toLatin1();
    QVERIFY(hash.startsWith("$2a$10$"));
    QVERIFY(TBCrypt::CheckPassword(newPassword, hash));
    // This workstation stays signed in; the expert's other session ends.
    QCOMPARE(session.rows(u"SELECT id FROM guard_my_user"_s).size(), 1);
    QVERIFY(!alive(*elsewhere.login));
    QVERIFY(refused(*elsewhere.connect()));
    Login later;
    QCOMPARE(later.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"password"_s);
    QCOMPARE(later.signIn(u"expert@test.ru"_s, newPassword).value(0).toString(), u"ok"_s);
}

// The server's salt is random and the hash is the workstation's: both check it, and a password
// longer than 55 bytes is hashed as the workstation would.
void TestGuard::newHashChecksEverywhere() {
    QSet<QByteArray> salts;
    for (const QString& password : {u"a"_s, kPassword, kLongPassword, kLongPassword}) {
        TestDb::exec(u"SET @h = guard_hash(?)"_s, {password});
        const QByteArray hash = TestDb::scalar(u"SELECT @h"_s).toString().toLatin1();
        QCOMPARE(hash.size(), 60);
        QVERIFY(hash.startsWith("$2a$10$"));
        QVERIFY(QByteArray(".Oeu").contains(hash.at(28)));  // the salt's last character
        QVERIFY(TBCrypt::CheckPassword(password, hash));
        salts << hash.mid(7, 22);
    }
    QCOMPARE(salts.size(), 4);
}

// A server that ran the first form: running the file moves it to the second (the bindings and
// tokens go, with the login's rights over scores, history and accounts), keeps the history, and a
// second run changes nothing.
void TestGuard::secondFormReplacesTheFirst() {
    const QString grants =
        u"SELECT GROUP_CONCAT(CONCAT(TABLE_NAME, ':', PRIVILEGE_TYPE) ORDER BY "
        "TABLE_NAME, PRIVILEGE_TYPE) FROM information_schema.TABLE_PRIVILEGES "
        "WHERE GRANTEE = \"'olimp'@'%'\""_s;
    const QString objects =
        u"SELECT (SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM "
        "information_schema.TABLES WHERE TABLE_SCHEMA='olimp' AND TABLE_NAME "
        "LIKE '%guard%'), (SELECT GROUP_CONCAT(ROUTINE_NAME ORDER BY "
        "ROUTINE_NAME) FROM information_schema.ROUTINES WHERE "
        "ROUTINE_SCHEMA='olimp')"_s;
    TestDb::loadFiles({TestDb::sourceDir() + u"/tests/db/guard-first-form.sql"_s});
    QVERIFY(TestDb::scalar(grants).toString().contains(u"vex_application:SELECT"_s));
    TestDb::exec(u"UPDATE vex_application SET result=6 WHERE id=1001"_s);
    TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
    const QVariantList second = TestDb::row(objects);
    QVERIFY2(!second.at(0).toString().contains(u"binding"_s) &&
                 !second.at(0).toString().contains(u"token"_s),
             qPrintable(second.at(0).toString()));
    QVERIFY(!second.at(1).toString().contains(u"guard_resume"_s));
    // The shared login: the menu permissions, the release, the announcement switch.
    QCOMPARE(TestDb::scalar(grants).toString(),
             u"vex_advertisement1:SELECT,vex_permissionuser:SELECT,vex_updatearm:SELECT"_s);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_score_history WHERE applicationID=1001"_s)
                 .toInt(),
             1);
    // A role given to the login (as an earlier form of the file did) goes with the rest.
    TestDb::exec({u"GRANT morvane_expert TO 'olimp'@'%'"_s,
                  u"SET DEFAULT ROLE morvane_expert FOR 'olimp'@'%'"_s});
    TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
    const QVariantList roles = TestDb::row(
        u"SELECT (SELECT COUNT(*) FROM mysql.roles_mapping WHERE User='olimp'), "
        "(SELECT default_role FROM mysql.user WHERE User='olimp' AND Host='%')"_s);
    QCOMPARE(roles.value(0).toInt(), 0);
    QCOMPARE(roles.value(1).toString(), QString());
    QCOMPARE(TestDb::row(objects), second);
    QCOMPARE(TestDb::scalar(grants).toString(),
             u"vex_advertisement1:SELECT,vex_permissionuser:SELECT,vex_updatearm:SELECT"_s);
    const Session me = signedIn(u"expert@test.ru"_s, kPassword);
    QCOMPARE(me.login->errorOf(u"UPDATE guard_my_works SET result=7 WHERE id=1001"_s), QString());
}

// With morvane-server's bcrypt function (the test server has it) the server checks passwords
// without the lock that ENCRYPT() holds around crypt(): a sign-in while someone's ENCRYPT() runs
// at cost 16 (seconds) does not wait for it. The function answers as ENCRYPT() does, and where it
// is not installed ENCRYPT() checks.
void TestGuard::signInDoesNotWaitForCrypt() {
#ifdef Q_OS_WIN
    QSKIP(
        "the bcrypt function is a plugin of the Linux server, which the Windows build does not "
        "make: its servers check with ENCRYPT(), and the Linux build tests the function");
#endif
    QCOMPARE(TestDb::scalar(u"SELECT value FROM vex_guard_setting WHERE name='bcrypt_function'"_s)
                 .toString(),
             u"1"_s);
    for (const char* setting : {"$2a$04$abcdefghijklmnopqrstuu", "$2y$05$0123456789abcdefghijkO",
                                "$2b$04$ABCDEFGHIJKLMNOPQRSTUu"}) {
        for (const QString& password : {u"x"_s, kPassword, QString(55, u'y'), kLongPassword}) {
            const QVariantList both = TestDb::row(
                u"SELECT morvane_bcrypt(?, '%1'), ENCRYPT(LEFT(CAST(? AS BINARY), 55), "
                "'%1')"_s.arg(QLatin1StringView(setting))
                    .replace(u"?"_s, u"'"_s + password + u"'"_s));
            QCOMPARE(both.at(0).toString().size(), 60);
            QCOMPARE(both.at(0).toString(), both.at(1).toString());
        }
    }
    QVERIFY(TestDb::scalar(u"SELECT morvane_bcrypt('x', 'nothing')"_s).isNull());
    QVERIFY(
        TestDb::scalar(u"SELECT morvane_bcrypt('x', '$2a$31$abcdefghijklmnopqrstuu')"_s).isNull());

    std::thread slow([] {
        {
            QSqlDatabase db = TestDb::openAsRoot(u"slow-crypt"_s);
            QSqlQuery(db).exec(u"SELECT ENCRYPT('x', '$2a$16$abcdefghijklmnopqrstuu')"_s);
            db.close();
        }
        QSqlDatabase::removeDatabase(u"slow-crypt"_s);
    });
    QTRY_COMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                "WHERE INFO LIKE 'SELECT ENCRYPT%'"_s)
                     .toInt(),
                 1);
    QElapsedTimer clock;
    clock.start();
    {
        Login olimp;
        QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    }
    const qint64 took = clock.elapsed();
    const bool stillRunning = TestDb::scalar(
                                  u"SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                  "WHERE INFO LIKE 'SELECT ENCRYPT%'"_s)
                                  .toInt() == 1;
    slow.join();
    // The sign-in was done while ENCRYPT() still held its lock: it never waited for it. (About
    // 0.1 s on a quiet machine; the machine's load decides the rest.)
    QVERIFY2(stillRunning, qPrintable(QString::number(took)));
    qInfo("sign-in beside a cost-16 ENCRYPT(): %lld ms", took);
    // The fallback where the function is not installed.
    TestDb::exec(u"UPDATE vex_guard_setting SET value='0' WHERE name='bcrypt_function'"_s);
    Login olimp;
    QCOMPARE(olimp.signIn(u"other@test.ru"_s, kLongPassword).value(0).toString(), u"ok"_s);
    QCOMPARE(olimp.signIn(u"other@test.ru"_s, u"wrong"_s).value(0).toString(), u"password"_s);
    TestDb::exec(u"UPDATE vex_guard_setting SET value='1' WHERE name='bcrypt_function'"_s);
}

QTEST_MAIN(TestGuard)
// scripts/demo and the tests put a new build of the function into the plugin folder of a server
// that may be running with the old one loaded: the server must go on (a file rewritten in place
// under its mapping crashed it).
void TestGuard::newBuildOfTheFunctionKeepsTheServer() {
#ifdef Q_OS_WIN
    QSKIP("the bcrypt function is a plugin of the Linux server");
#endif
    const QString setting = u"'$2a$04$abcdefghijklmnopqrstuu'"_s;
    const QString before =
        TestDb::scalar(u"SELECT morvane_bcrypt('x', %1)"_s.arg(setting)).toString();
    QCOMPARE(before.size(), 60);
    const QString dir = qEnvironmentVariable("MORVANE_TEST_DB_DIR");
    QTemporaryDir build;
    const QString rebuilt = build.filePath(u"morvane_bcrypt.so"_s);
    QVERIFY(QFile::copy(dir + u"/plugin/morvane_bcrypt.so"_s, rebuilt));
    QFile file(rebuilt);
    QVERIFY(file.open(QIODevice::Append));
    file.write(QByteArray(4096, 'x'));  // other bytes, as a new build has
    file.close();
    qputenv("MORVANE_DB_BCRYPT", rebuilt.toLocal8Bit());
    Linux::run(TestDb::sourceDir() + u"/scripts/mariadb"_s, {u"plugins"_s, dir});
    qunsetenv("MORVANE_DB_BCRYPT");
    QCOMPARE(TestDb::scalar(u"SELECT morvane_bcrypt('x', %1)"_s.arg(setting)).toString(), before);
    QVERIFY(QFile(dir + u"/plugin/morvane_bcrypt.so"_s).size() == QFileInfo(rebuilt).size());
}

#include "tst_guard.moc"
