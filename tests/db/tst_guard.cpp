// db/guard.sql on the real test MariaDB, tried as the workstation's login `olimp` would be by
// anyone holding its password: what it may read and write, the score guard and its history, the
// sign-in with its lock-out, the session's resume and the password change.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <latch>
#include <thread>

#include "TestSupport.h"
#include "data/Query.h"
#include "data/QueryCatalogue.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPassword = u"Верный-пароль-7"_s;
// 30 Cyrillic letters are 60 bytes: the workstation's bcrypt hashed the first 55 of them.
const QString kLongPassword = QString(30, QChar(0x0416));
const QString kClosedText =
    u"По этой олимпиаде редактирование закрыто администратором, но Вы можете просматривать и "
    "экспортировать данные"_s;

// One connection as the login olimp, over TLS as the workstation connects.
class Login {
  public:
    Login() : name_(u"olimp-%1"_s.arg(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, name_);
        db.setHostName(TestDb::host());
        db.setPort(17001);
        db.setUserName(u"olimp"_s);
        db.setPassword(TestDb::password());
        db.setDatabaseName(u"olimp"_s);
        db.setConnectOptions(u"SSL_CA="_s + TestDb::caFile());
        if (!db.open()) qFatal("olimp: %s", qPrintable(db.lastError().text()));
    }
    ~Login() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    QString name() const { return name_; }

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
    QVariantList signIn(const QString& login, const QString& password) const {
        return call(u"guard_sign_in"_s, {login, password}, 5);
    }

  private:
    static inline int count_ = 0;
    QString name_;
};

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
    void signInIsRefusedInsideATransaction();
    void locksAfterFiveFailures();
    void readsOutsideOwnRowsFail_data();
    void readsOutsideOwnRowsFail();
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
    void resumeBindsANewConnection();
    void signOutEndsTheSession();
    void passwordChange();
    void newHashChecksEverywhere();
};

void TestGuard::initTestCase() {
    TestDb::resetSchema();
    // Loaded twice: running the file again must be harmless.
    TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
    TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
}

// Rows are deleted, never the tables dropped: dropping vex_application would drop its triggers.
void TestGuard::init() {
    for (const char* table :
         {"vex_areas", "vex_periods", "vex_users", "vex_users5add", "vex_userseducation",
          "vex_educationallist", "vex_permission", "vex_application"})
        TestDb::exec(u"DELETE FROM "_s + QLatin1StringView(table));
    TestDb::exec({
        u"DELETE FROM vex_score_history"_s,
        u"DELETE FROM vex_guard_binding"_s,
        u"DELETE FROM vex_guard_token"_s,
        u"DELETE FROM vex_guard_failure"_s,
        u"INSERT INTO vex_areas (id, name) VALUES (1, 'Центральный'), (2, 'Заречный')"_s,
        u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1)"_s,
        u"INSERT INTO vex_users (id, email, surname, name, patronymic, phone, areaID, roleID, "
        "isActive) VALUES "
        "(57, 'expert@test.ru', 'Иванова', 'Елена', 'Викторовна', '+7 900', 1, 10, 1),"
        "(58, 'other@test.ru', 'Петров', 'Пётр', 'Петрович', '', 2, 10, 1),"
        "(59, 'blocked@test.ru', 'Сидоров', 'Иван', NULL, '', 1, 10, 0),"
        "(60, 'pupil-login@test.ru', 'Лист', 'Ученик', NULL, '', 1, 4, 1),"
        "(101, 'p1@test.ru', 'А', 'Б', 'В', '', 1, 4, 1),"
        "(102, 'p2@test.ru', 'Г', 'Д', 'Е', '', 2, 4, 1)"_s,
        u"INSERT INTO vex_users5add (users_id, areasID, recipientsAccount, snils) VALUES "
        "(57, 1, '40817810000000000057', '111-111-111 57'),"
        "(58, 2, '40817810000000000058', '222-222-222 58')"_s,
        u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES "
        "(57, 1, 1), (58, 2, 1)"_s,
        u"INSERT INTO vex_educationallist (id, nameEdu, SubjectsID, PrefixEncrypt) VALUES "
        "(1, 'Математика', 1, 'MAT'), (2, 'Физика', 2, 'PHY')"_s,
        u"INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1), (2, 0)"_s,
        // 1001 open, own district; 1002 closed; 1003 another district; 1004 regional stage.
        u"INSERT INTO vex_application (id, userID, educationlListID, periodID, levelolimpID, "
        "classStudy, result) VALUES "
        "(1001, 101, 1, 1, 2, 7, 0), (1002, 101, 2, 1, 2, 7, 5),"
        "(1003, 102, 1, 1, 2, 7, 0), (1004, 101, 1, 1, 3, 7, 0)"_s,
    });
    setPassword(57, kPassword);
    setPassword(58, kLongPassword);
    setPassword(59, kPassword);
    setPassword(60, kPassword);
}

// The shared test server goes back to the legacy grants for the tests that follow.
void TestGuard::cleanupTestCase() {
    TestDb::exec({u"DROP TRIGGER IF EXISTS guard_score_check"_s,
                  u"DROP TRIGGER IF EXISTS guard_score_history"_s});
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
    const QList<QVariantList> me = olimp.rows(u"SELECT id FROM guard_my_user"_s);
    if (status == u"ok") {
        QCOMPARE(out.value(4).toString().size(), 64);  // 32 random bytes
        QCOMPARE(me.size(), 1);
        QCOMPARE(me.at(0).at(0).toInt(), userID.toInt());
        QCOMPARE(
            TestDb::scalar(u"SELECT dateLastEnter FROM vex_users WHERE id=%1"_s.arg(userID.toInt()))
                .toDate(),
            QDate::currentDate());
        // Only the token's hash is stored.
        QCOMPARE(
            TestDb::scalar(
                u"SELECT COUNT(*) FROM vex_guard_token WHERE tokenHash=UNHEX(SHA2('%1', 256))"_s
                    .arg(out.value(4).toString()))
                .toInt(),
            1);
    } else {
        QVERIFY(out.value(4).isNull());
        QCOMPARE(me.size(), 0);
    }
}

void TestGuard::signInIsRefusedInsideATransaction() {
    Login olimp;
    QVERIFY(olimp.db().transaction());
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, u"wrong"_s).value(0).toString(), u"1644"_s);
    olimp.db().rollback();
}

void TestGuard::locksAfterFiveFailures() {
    Login olimp;
    for (int i = 0; i < 5; ++i)
        QCOMPARE(olimp.signIn(u"expert@test.ru"_s, u"wrong"_s).value(0).toString(), u"password"_s);
    // Even the right password is not checked now, on a new connection from the same address too.
    Login again;
    QCOMPARE(again.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"locked"_s);
    QCOMPARE(again.rows(u"SELECT id FROM guard_my_user"_s).size(), 0);
    // Another account from the same address is not locked.
    QCOMPARE(again.signIn(u"other@test.ru"_s, kLongPassword).value(0).toString(), u"ok"_s);
    // Fifteen minutes later the account may try again.
    TestDb::exec(u"UPDATE vex_guard_failure SET failed = failed - INTERVAL 16 MINUTE"_s);
    QCOMPARE(again.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_failure WHERE userID=57"_s).toInt(),
             0);
}

void TestGuard::readsOutsideOwnRowsFail_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("error");
    // 1143: a column not granted; 1142: a table not granted.
    QTest::newRow("a password hash")
        << u"SELECT password FROM vex_users WHERE id=58"_s << u"1143"_s;
    QTest::newRow("an e-mail") << u"SELECT email FROM vex_users WHERE id=58"_s << u"1143"_s;
    QTest::newRow("a name") << u"SELECT surname FROM vex_users"_s << u"1143"_s;
    QTest::newRow("every column") << u"SELECT * FROM vex_users"_s << u"1142"_s;
    QTest::newRow("another expert's bank row")
        << u"SELECT recipientsAccount FROM vex_users5add WHERE users_id=58"_s << u"1142"_s;
    QTest::newRow("another expert's subjects")
        << u"SELECT * FROM vex_userseducation WHERE usersID=58"_s << u"1142"_s;
    QTest::newRow("the sessions") << u"SELECT * FROM vex_guard_token"_s << u"1142"_s;
    QTest::newRow("the bindings") << u"SELECT * FROM vex_guard_binding"_s << u"1142"_s;
    QTest::newRow("a password written directly")
        << u"UPDATE vex_users SET password='x' WHERE id=58"_s << u"1142"_s;
    QTest::newRow("another expert's bank row written directly")
        << u"UPDATE vex_users5add SET recipientsAccount='x' WHERE users_id=58"_s << u"1142"_s;
    QTest::newRow("a binding made directly")
        << u"INSERT INTO vex_guard_binding VALUES (CONNECTION_ID(), 'x', 0, 58, 0, NOW())"_s
        << u"1142"_s;
    QTest::newRow("a hash made for the caller") << u"CALL guard_new_hash('x', @h)"_s << u"1370"_s;
    QTest::newRow("another expert's sessions ended")
        << u"CALL guard_end_sessions(58, 0)"_s << u"1370"_s;
}

void TestGuard::readsOutsideOwnRowsFail() {
    QFETCH(QString, statement);
    QFETCH(QString, error);
    Login olimp;
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    QCOMPARE(olimp.errorOf(statement), error);
}

void TestGuard::ownRowsOnly() {
    Login olimp;
    // Unbound: the views show nothing.
    QCOMPARE(olimp.rows(u"SELECT * FROM guard_my_additional"_s).size(), 0);
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    const QList<QVariantList> bank =
        olimp.rows(u"SELECT users_id, recipientsAccount FROM guard_my_additional"_s);
    QCOMPARE(bank, (QList<QVariantList>{{57, u"40817810000000000057"_s}}));
    QCOMPARE(olimp.rows(u"SELECT email, phone FROM guard_my_user"_s),
             (QList<QVariantList>{{u"expert@test.ru"_s, u"+7 900"_s}}));
    QCOMPARE(olimp.rows(u"SELECT educationListID FROM guard_my_subjects"_s),
             (QList<QVariantList>{{1}}));
    // The same rows through a binding the server left by a connection of an earlier run (its
    // connection id reused after a restart) stay hidden.
    TestDb::exec(u"UPDATE vex_guard_binding SET boot = boot - 10"_s);
    QCOMPARE(olimp.rows(u"SELECT * FROM guard_my_user"_s).size(), 0);
}

void TestGuard::profileSavesReachOwnRowsOnly() {
    Login olimp;
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    // The program's own statements, pointed at the views; another expert's key changes nothing.
    QCOMPARE(olimp.errorOf(u"UPDATE guard_my_additional SET recipientsAccount=? WHERE users_id=?"_s,
                           {u"1"_s, 58}),
             QString());
    QCOMPARE(olimp.errorOf(u"UPDATE guard_my_additional SET recipientsAccount=? WHERE users_id=?"_s,
                           {u"2"_s, 57}),
             QString());
    QCOMPARE(olimp.errorOf(u"UPDATE guard_my_user SET phone=? WHERE id=?"_s, {u"+7 1"_s, 57}),
             QString());
    QCOMPARE(olimp.errorOf(u"UPDATE guard_my_user SET email='x' WHERE id=57"_s), u"1143"_s);
    QCOMPARE(TestDb::row(u"SELECT (SELECT recipientsAccount FROM vex_users5add WHERE users_id=58),"
                         "(SELECT recipientsAccount FROM vex_users5add WHERE users_id=57),"
                         "(SELECT phone FROM vex_users WHERE id=57)"_s),
             (QVariantList{u"40817810000000000058"_s, u"2"_s, u"+7 1"_s}));
    // The subject areas: replaced for the bound expert only, in the active period.
    QCOMPARE(olimp.call(u"guard_save_subjects"_s, {u"3,4"_s}, 0), QVariantList());
    QCOMPARE(olimp.call(u"guard_save_subjects"_s, {u"3; DELETE"_s}, 0), QVariantList{u"1644"_s});
    // No subject at all, or no active period: refused, the stored list kept.
    QCOMPARE(olimp.call(u"guard_save_subjects"_s, {u""_s}, 0), QVariantList{u"1644"_s});
    TestDb::exec(u"UPDATE vex_periods SET active=0"_s);
    QCOMPARE(olimp.call(u"guard_save_subjects"_s, {u"5"_s}, 0), QVariantList{u"1644"_s});
    TestDb::exec(u"UPDATE vex_periods SET active=1"_s);
    QCOMPARE(
        TestDb::scalar(u"SELECT GROUP_CONCAT(CONCAT(usersID,':',educationListID,':',periodsID) "
                       "ORDER BY usersID, educationListID) FROM vex_userseducation"_s)
            .toString(),
        u"57:3:1,57:4:1,58:2:1"_s);
    // The row of additional data is made once.
    TestDb::exec(u"DELETE FROM vex_users5add WHERE users_id=57"_s);
    QCOMPARE(olimp.call(u"guard_add_additional"_s, {2}, 0), QVariantList());
    QCOMPARE(olimp.call(u"guard_add_additional"_s, {1}, 0), QVariantList());
    QCOMPARE(TestDb::scalar(u"SELECT GROUP_CONCAT(areasID) FROM vex_users5add WHERE users_id=57"_s)
                 .toString(),
             u"2"_s);
    // Unbound, the saves are refused.
    Login stranger;
    QCOMPARE(stranger.call(u"guard_save_subjects"_s, {u"1"_s}, 0), QVariantList{u"1644"_s});
    QCOMPARE(stranger.call(u"guard_add_additional"_s, {1}, 0), QVariantList{u"1644"_s});
}

void TestGuard::scoreWrites_data() {
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("work");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("open, own district") << true << 1001 << true;
    QTest::newRow("closed for marking") << true << 1002 << false;
    QTest::newRow("another district") << true << 1003 << false;
    QTest::newRow("the regional stage") << true << 1004 << false;
    QTest::newRow("nobody signed in") << false << 1001 << false;
}

// The statement without the program's conditions: the server alone decides.
void TestGuard::scoreWrites() {
    QFETCH(bool, bound);
    QFETCH(int, work);
    QFETCH(bool, allowed);
    Login olimp;
    if (bound) QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    const QVariant before =
        TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(work));
    const QString message =
        olimp.messageOf(u"UPDATE vex_application SET result=? WHERE id=?"_s, {42.5, work});
    QCOMPARE(message, allowed ? QString() : kClosedText);
    QCOMPARE(
        TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(work)).toDouble(),
        allowed ? 42.5 : before.toDouble());
    if (!allowed) {
        // Confirming the stored value is refused too (it would count the work as checked) and
        // leaves no record; the program's own condition finds no row and raises nothing.
        QCOMPARE(olimp.errorOf(u"UPDATE vex_application SET result=? WHERE id=?"_s, {before, work}),
                 u"1644"_s);
        QCOMPARE(olimp.errorOf(u"UPDATE vex_application W SET result=? WHERE id=? AND EXISTS "
                               "(SELECT 1 FROM vex_permission P WHERE P.educationlListID="
                               "W.educationlListID AND P.levelMunicipal=1) AND 0"_s,
                               {before, work}),
                 QString());
        QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_score_history"_s).toInt(), 0);
    }
}

void TestGuard::scoreOutsideItsRangeIsRefused_data() {
    QTest::addColumn<QVariant>("score");
    QTest::newRow("negative") << QVariant(-1.0);
    QTest::newRow("above 1000") << QVariant(1000.5);
    QTest::newRow("309 digits") << QVariant(1e308);
    QTest::newRow("nothing") << QVariant(QMetaType(QMetaType::Double));
}

// The workstation's own bound, kept by the server too: a bound expert writing an open work of
// their district directly still cannot store such a score.
void TestGuard::scoreOutsideItsRangeIsRefused() {
    QFETCH(QVariant, score);
    Login olimp;
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    QCOMPARE(olimp.messageOf(u"UPDATE vex_application SET result=? WHERE id=1001"_s, {score}),
             u"Балл должен быть числом от 0 до 1000."_s);
    QCOMPARE(TestDb::scalar(u"SELECT result FROM vex_application WHERE id=1001"_s).toDouble(), 0.0);
    // The bound itself is a score.
    QCOMPARE(olimp.messageOf(u"UPDATE vex_application SET result=1000 WHERE id=1001"_s), QString());
}

void TestGuard::historyRecordsEveryChange() {
    Login olimp;
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    const QString write = u"UPDATE vex_application SET result=? WHERE id=?"_s;
    QCOMPARE(olimp.errorOf(write, {0.0, 1001}), QString());  // a real 0: the first record
    QCOMPARE(olimp.errorOf(write, {0.0, 1001}), QString());  // the same again: no record
    QCOMPARE(olimp.errorOf(write, {12.5, 1001}), QString());
    QCOMPARE(olimp.errorOf(write, {0.0, 1001}), QString());
    // Another system's login (here the server's root) changes a closed olympiad's score; its
    // updates that leave the score as it is record nothing.
    TestDb::exec(u"UPDATE vex_application SET result=9 WHERE id=1002"_s);
    TestDb::exec(u"UPDATE vex_application SET classStudy=8"_s);

    const QList<QVariantList> rows = olimp.rows(
        u"SELECT applicationID, oldResult, newResult, expertID, expertFio, dbUser, "
        "TIMESTAMPDIFF(SECOND, changed, NOW(6)) < 60 FROM guard_score_history ORDER BY id"_s);
    QCOMPARE(rows.size(), 4);
    const QString workstation = olimp.rows(u"SELECT USER()"_s).value(0).value(0).toString();
    const QString fio = u"Иванова Елена Викторовна"_s;
    QCOMPARE(rows.at(0).mid(0, 6), (QVariantList{1001, 0.0, 0.0, 57, fio, workstation}));
    QCOMPARE(rows.at(1).mid(0, 6), (QVariantList{1001, 0.0, 12.5, 57, fio, workstation}));
    QCOMPARE(rows.at(2).mid(0, 6), (QVariantList{1001, 12.5, 0.0, 57, fio, workstation}));
    QCOMPARE(rows.at(3).mid(0, 3), (QVariantList{1002, 5.0, 9.0}));
    QVERIFY(rows.at(3).at(3).isNull());  // no expert
    QVERIFY(rows.at(3).at(4).isNull());
    QCOMPARE(rows.at(3).at(5).toString(), u"root@localhost"_s);
    QVERIFY(rows.at(0).at(6).toBool());
    // The connection that wrote, and the time to the microsecond.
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
                "WHERE USER='olimp' AND COMMAND<>'Sleep'"_s);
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
    Login olimp;
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    Query list(u"deadlock"_s);
    list.setConnectionName(olimp.name());
    setScoreWrite(list);
    list.setSql({u"SELECT `id`, `result` FROM `vex_application` WHERE `id`=1001"_s});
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
    Login olimp;
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    QVERIFY(!olimp.errorOf(statement).isEmpty());
    QCOMPARE(TestDb::row(u"SELECT COUNT(*), MAX(newResult) FROM vex_score_history"_s),
             (QVariantList{1, 3.0}));
}

void TestGuard::resumeBindsANewConnection() {
    QString token;
    {
        Login first;
        token = first.signIn(u"expert@test.ru"_s, kPassword).value(4).toString();
    }
    Login second;
    QCOMPARE(second.errorOf(u"UPDATE vex_application SET result=1 WHERE id=1001"_s), u"1644"_s);
    QCOMPARE(second.call(u"guard_resume"_s, {token}, 2), (QVariantList{u"ok"_s, 57}));
    QCOMPARE(second.errorOf(u"UPDATE vex_application SET result=1 WHERE id=1001"_s), QString());
    Login third;
    const QVariantList unknown = third.call(u"guard_resume"_s, {QString(64, u'0')}, 2);
    QCOMPARE(unknown.value(0).toString(), u"expired"_s);
    QVERIFY(unknown.value(1).isNull());
    QCOMPARE(third.rows(u"SELECT id FROM guard_my_user"_s).size(), 0);
    // A session that ran out, or an account blocked meanwhile, resumes no more.
    TestDb::exec(u"UPDATE vex_users SET isActive=0 WHERE id=57"_s);
    QCOMPARE(third.call(u"guard_resume"_s, {token}, 2).value(0).toString(), u"expired"_s);
    TestDb::exec(u"UPDATE vex_users SET isActive=1 WHERE id=57"_s);
    TestDb::exec(u"UPDATE vex_guard_token SET expires = NOW() - INTERVAL 1 SECOND"_s);
    QCOMPARE(third.call(u"guard_resume"_s, {token}, 2).value(0).toString(), u"expired"_s);
}

void TestGuard::signOutEndsTheSession() {
    Login olimp;
    const QString token = olimp.signIn(u"expert@test.ru"_s, kPassword).value(4).toString();
    QCOMPARE(olimp.call(u"guard_sign_out"_s, {}, 0), QVariantList());
    QCOMPARE(olimp.rows(u"SELECT id FROM guard_my_user"_s).size(), 0);
    Login other;
    QCOMPARE(other.call(u"guard_resume"_s, {token}, 2).value(0).toString(), u"expired"_s);
}

void TestGuard::passwordChange() {
    Login olimp;
    QCOMPARE(olimp.call(u"guard_change_password"_s, {kPassword, u"x"_s}, 1),
             QVariantList{u"unbound"_s});
    QCOMPARE(olimp.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"ok"_s);
    Login elsewhere;
    const QString otherToken = elsewhere.signIn(u"expert@test.ru"_s, kPassword).value(4).toString();

    QCOMPARE(olimp.call(u"guard_change_password"_s, {u"не тот"_s, u"Новый"_s}, 1),
             QVariantList{u"password"_s});
    // An empty new password is refused on the server too, the stored hash kept.
    const QVariant before = TestDb::scalar(u"SELECT password FROM vex_users WHERE id=57"_s);
    QCOMPARE(olimp.call(u"guard_change_password"_s, {kPassword, QString(u""_s)}, 1),
             QVariantList{u"1644"_s});
    QCOMPARE(TestDb::scalar(u"SELECT password FROM vex_users WHERE id=57"_s), before);
    const QString newPassword = u"Новый пароль ёЁ 1"_s;
    QCOMPARE(olimp.call(u"guard_change_password"_s, {kPassword, newPassword}, 1),
             QVariantList{u"ok"_s});
    const QByteArray hash =
        TestDb::scalar(u"SELECT password FROM vex_users WHERE id=57"_s).toString().toLatin1();
    QVERIFY(hash.startsWith("$2a$10$"));
    QVERIFY(TBCrypt::CheckPassword(newPassword, hash));
    // This workstation stays signed in; the expert's other session ends and cannot resume.
    QCOMPARE(olimp.rows(u"SELECT id FROM guard_my_user"_s).size(), 1);
    QCOMPARE(elsewhere.rows(u"SELECT id FROM guard_my_user"_s).size(), 0);
    Login later;
    QCOMPARE(later.call(u"guard_resume"_s, {otherToken}, 2).value(0).toString(), u"expired"_s);
    QCOMPARE(later.signIn(u"expert@test.ru"_s, kPassword).value(0).toString(), u"password"_s);
    QCOMPARE(later.signIn(u"expert@test.ru"_s, newPassword).value(0).toString(), u"ok"_s);
}

// The server's salt is random and the hash is the workstation's: both check it, and a password
// longer than 55 bytes is hashed as the workstation would.
void TestGuard::newHashChecksEverywhere() {
    QSet<QByteArray> salts;
    for (const QString& password : {u"a"_s, kPassword, kLongPassword, kLongPassword}) {
        TestDb::exec(u"CALL guard_new_hash(?, @h)"_s, {password});
        const QByteArray hash = TestDb::scalar(u"SELECT @h"_s).toString().toLatin1();
        QCOMPARE(hash.size(), 60);
        QVERIFY(hash.startsWith("$2a$10$"));
        QVERIFY(QByteArray(".Oeu").contains(hash.at(28)));  // the salt's last character
        QVERIFY(TBCrypt::CheckPassword(password, hash));
        salts << hash.mid(7, 22);
    }
    QCOMPARE(salts.size(), 4);
}

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
