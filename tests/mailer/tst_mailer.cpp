// The mailer on the database host, run as the service runs it, against the real server (the
// recovery procedures of db/guard.sql) and a real mail server with TLS: what arrives, which
// password then signs in, what a mail server that is down leaves behind, and what the mailer's
// account and the workstation's login may do.
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include "MailTestSupport.h"
#include "TestSupport.h"
#include "data/DbLink.h"
#include "hashing/Bcrypt.h"
#include "mail/PasswordMail.h"

using namespace Qt::StringLiterals;

namespace {

const QString kOldPassword = u"Old-Password-1"_s;
const QString kExpertEmail = u"ivanova.ev@demo-mo.ru"_s;
// Lies in the range 500 to 599 that init() deletes before each test. The statements in
// accountsDoOnlyTheirPart_data() write 501 out literally and have to change with it.
constexpr int kExpert = 501;

// The directory that holds the database server's socket, "sock". Both the program's settings and
// mailerAccount() build their socket path from it.
QString dbDir() { return qEnvironmentVariable("MORVANE_TEST_DB_DIR"); }

// What one run of the program did.
struct Run {
    // Stays -1 unless a finished process fills it in, so an empty Run cannot pass for a successful
    // one.
    int exitCode = -1;
    QString log;
};

// One statement's outcome on a connection of the account under test.
struct Outcome {
    bool ok = false;
    // The server's own error number as text, for example "1142". accountsDoOnlyTheirPart() uses it
    // to tell a missing right from any other failure.
    QString errorCode;
    QVariantList values;  // the first row of a reading statement
};

// Without values the statement is executed directly; with values it is prepared and they are bound
// to the question marks in order. A failure is returned and not reported, because some tests
// expect one. Only the first row is kept, and a statement without a result leaves `values` empty.
Outcome run(QSqlDatabase db, const QString& statement, const QVariantList& values = {}) {
    QSqlQuery q(db);
    bool ok = values.isEmpty() ? q.exec(statement) : q.prepare(statement);
    if (ok && !values.isEmpty()) {
        for (const QVariant& v : values) q.addBindValue(v);
        ok = q.exec();
    }
    Outcome out{ok, q.lastError().nativeErrorCode(), {}};
    if (ok && q.next())
        for (int i = 0; i < q.record().count(); ++i) out.values << q.value(i);
    return out;
}

}  // namespace

// Most tests queue a request through a stored procedure, run the mailer program as a separate
// process and then compare three places: the mailbox of the test server, the newest row of
// vex_mail_request, and the stored and pending password hashes. initTestCase() builds the schema
// once; init() puts the rows and the mailbox back before each test, so the tests do not depend on
// one another.
class TestMailer : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    // New for every run. It is 32 hexadecimal digits, so it can be placed between quotes in ALTER
    // USER without escaping, and it cannot turn up in the program's log by chance.
    QString mailerPassword_ = QUuid::createUuid().toString(QUuid::Id128);

    // The workstation's login, over the network as the program connects.
    QSqlDatabase workstation() {
        const QString name = u"workstation"_s;
        // The connection is opened once and then reused. That matters beyond speed: user variables
        // such as @s belong to the session, so the CALL that sets them and the SELECT that reads
        // them need the same connection.
        if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
        DbLink::Options link;
        link.caFile = TestDb::caFile();
        DbLink::configure(db, {TestDb::host(), 17001}, link);
        db.setUserName(u"olimp"_s);
        db.setPassword(TestDb::password());
        db.setDatabaseName(u"olimp"_s);
        // QVERIFY returns without a value and so cannot be used in a function that returns one;
        // the helpers here stop the program instead.
        if (!db.open()) qFatal("olimp: %s", qPrintable(db.lastError().text()));
        return db;
    }

    // The mailer's account, through the server's socket.
    QSqlDatabase mailerAccount() {
        const QString name = u"mailer"_s;
        if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
        db.setHostName(u"localhost"_s);
        // With the host "localhost" the MySQL client connects through a Unix socket, here the test
        // server's own. The account is defined for 'localhost' only.
        db.setConnectOptions(u"UNIX_SOCKET="_s + dbDir() + u"/sock"_s);
        db.setUserName(u"morvane_mailer"_s);
        db.setPassword(mailerPassword_);
        db.setDatabaseName(u"olimp"_s);
        if (!db.open()) qFatal("morvane_mailer: %s", qPrintable(db.lastError().text()));
        return db;
    }

    // «Восстановление пароля» as the workstation asks for it: the status and the address.
    QStringList requestReset(const QString& login) {
        // The procedure hands its results back in the user variables @s and @e, which takes a
        // second statement to read. A NULL address becomes an empty string.
        const Outcome call = run(workstation(), u"CALL guard_request_reset(?, @s, @e)"_s, {login});
        if (!call.ok) qFatal("guard_request_reset failed: %s", qPrintable(call.errorCode));
        const Outcome answer = run(workstation(), u"SELECT @s, @e"_s);
        return {answer.values.value(0).toString(), answer.values.value(1).toString()};
    }

    // The settings file of the program for the mail server `server` of the test fixtures.
    QString writeSettings(const QString& server, const QMap<QString, QString>& changes = {}) {
        // The same path is used each time. The old file is removed first because QSettings keeps
        // the keys it finds, and a setting that a test leaves out would survive from the previous
        // call.
        const QString path = dir_.filePath(u"mailer.ini"_s);
        QFile::remove(path);
        QMap<QString, QString> values{
            {u"database/Socket"_s, dbDir() + u"/sock"_s},
            {u"database/User"_s, u"morvane_mailer"_s},
            {u"database/Password"_s, mailerPassword_},
            {u"mail/Server"_s, TestMail::host(server)},
            {u"mail/Account"_s, TestMail::account()},
            {u"mail/Password"_s, TestMail::password()},
            {u"mail/CaFile"_s, TestMail::caFile()},
            {u"mailer/PollSeconds"_s, u"1"_s},
        };
        // Inserting a map replaces the values of keys already present, so the changes win over the
        // defaults.
        values.insert(changes);
        QSettings file(path, QSettings::IniFormat);
        // An empty value means that the key is not written at all; wrongSettingsStopAtOnce() uses
        // this to test missing settings. QSettings saves the file when it is destroyed, which
        // happens on return and so before the program starts.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!it.value().isEmpty()) file.setValue(it.key(), it.value());
        return path;
    }

    Run runOnce(const QString& server = u"tls"_s) {
        QProcess p;
        p.start(QStringLiteral(MORVANE_MAILER),
                {u"--once"_s, u"--config"_s, writeSettings(server)});
        // Also reached when the program could not be started, since waitForFinished then returns
        // false.
        if (!p.waitForFinished(120000)) qFatal("morvane-mailer --once did not finish");
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    QByteArray storedHash() {
        return TestDb::scalar(u"SELECT `password` FROM `vex_users` WHERE `id` = %1"_s.arg(kExpert))
            .toByteArray();
    }

    // The mailed password waiting for its first use, or nothing.
    QByteArray pendingHash() {
        // The inner SELECT yields NULL when no row is waiting and COALESCE turns that into '', so
        // there is one row to read either way and "nothing pending" compares equal to an empty
        // QByteArray.
        return TestDb::scalar(
                   u"SELECT COALESCE((SELECT `hash` FROM `vex_guard_pending` "
                   "WHERE `userID` = %1), '')"_s.arg(kExpert))
            .toByteArray();
    }

    // A sign-in as the workstation asks for it: the server's status.
    QString signIn(const QString& password) {
        // Two values go in and six come out through user variables. Only the status is read here;
        // aNewerPasswordEndsAWaitingReset() also uses @c and @p, the account and password of the
        // session.
        if (!run(workstation(), u"CALL guard_sign_in(?, ?, @s, @u, @f, @a, @c, @p)"_s,
                 {kExpertEmail, password})
                 .ok)
            qFatal("guard_sign_in failed");
        return run(workstation(), u"SELECT @s"_s).values.value(0).toString();
    }

    // Columns in order: state, attempts, seconds until the next try, last error. The wait is
    // measured with the server's own clock and cut to whole seconds, so 59.4 reads as 59. The
    // highest id is taken, which is the newest request of whatever kind.
    QVariantList request() {
        return TestDb::row(
            u"SELECT `state`, `attempts`, TIMESTAMPDIFF(SECOND, NOW(6), `nextTry`), `lastError` "
            "FROM `vex_mail_request` ORDER BY `id` DESC LIMIT 1"_s);
    }

    // The password in the one recovery mail that arrived, checked against the whole mail.
    QString mailedPassword() {
        // Returns an empty string unless exactly one mail arrived, and a marker text when anything
        // around the password differs. Neither has eight letters, so the callers' checks on the
        // password fail in both cases.
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        if (mail.size() != 1) return {};
        const QJsonObject& m = mail.first();
        static const QRegularExpression password(u"<font size=\"\\+2\">([^<]*)</font>"_s);
        const QString p = password.match(m["body"].toString()).captured(1);
        // The body is built again from the password just found and compared as a whole, so the
        // mail cannot hold anything besides the expected text.
        const bool asSent = m["envelopeTo"].toArray() == QJsonArray{kExpertEmail} &&
                            m["subject"].toString() == u"Восстановление пароля"_s &&
                            m["fromName"].toString() == PasswordMail::sender &&
                            m["body"].toString() == PasswordMail::body(u"Ваш пароль:"_s, p);
        return asSent ? p : u"(not as sent)"_s;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The order matters: guard.sql is laid over the fresh schema, and the password is set
        // last, before the program or mailerAccount() first logs in with it.
        TestDb::resetSchema();
        TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
        // Here the mailer runs as root, not as its system user: its account gets a password.
        TestDb::exec(
            u"ALTER USER 'morvane_mailer'@'localhost' IDENTIFIED BY '%1'"_s.arg(mailerPassword_));
    }

    void init() {
        TestDb::endSessions();
        // A request left over from an earlier test would make guard_request_reset answer "wait",
        // and remaining users would collide with the ids inserted below.
        TestDb::exec({u"DELETE FROM `vex_mail_request`"_s, u"DELETE FROM `vex_guard_pending`"_s,
                      u"DELETE FROM `vex_guard_failure`"_s,
                      u"DELETE FROM `vex_users` WHERE `id` BETWEEN 500 AND 599"_s});
        TestDb::insertExpert({.id = kExpert,
                              .email = kExpertEmail,
                              .password = TBCrypt::HashPassword(kOldPassword),
                              .patronymic = {},
                              .area = 0});
        // Two accounts that must get no mail, each for its own reason: 502 has role 1, and 503 has
        // role 10 but isActive 0. Their password 'x' is not a bcrypt hash.
        TestDb::exec(
            {u"INSERT INTO `vex_users` (`id`, `email`, `password`, `roleID`, `isActive`) VALUES "
             "(502, 'pupil@demo-mo.ru', 'x', 1, 1), (503, 'blocked@demo-mo.ru', 'x', 10, 0)"_s});
        // The only mailbox this program reads; the other server name used here, "closed", stands
        // for a mail server that is down.
        TestMail::clear(u"tls"_s);
    }

    void resetMailsOnePasswordThatSignsIn() {
        // Typed in other letters: the mail goes to the address stored for the account.
        QCOMPARE(requestReset(u"IVANOVA.EV@Demo-MO.ru"_s),
                 QStringList({u"queued"_s, kExpertEmail}));

        const Run first = runOnce();
        QCOMPARE(first.exitCode, 0);
        const QString password = mailedPassword();
        QVERIFY2(QRegularExpression(u"^[A-Y]{8}$"_s).match(password).hasMatch(),
                 qPrintable(password));
        // A second credential: the old password works on until the mailed one is first used, so a
        // request the expert never made costs them nothing.
        QVERIFY(TBCrypt::CheckPassword(password, pendingHash()));
        // The mailed password is held apart in vex_guard_pending, so the hash in vex_users has to
        // be the old one still.
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));
        QCOMPARE(request().mid(0, 2), QVariantList({u"sent"_s, 1}));
        // The journal names the request, never a password.
        QVERIFY(first.log.contains(u"sent"_s));
        QVERIFY(!first.log.contains(password));
        QVERIFY(!first.log.contains(TestMail::password()));
        // Signing in with the old password must leave the pending one usable, which the next
        // sign-in shows.
        QCOMPARE(signIn(kOldPassword), u"ok"_s);
        // Its first use makes it the password.
        QCOMPARE(signIn(password), u"ok"_s);
        // The first use moves the mailed password into vex_users and clears the pending entry.
        // From then on the old one is answered with "password" instead of "ok".
        QVERIFY(TBCrypt::CheckPassword(password, storedHash()));
        QCOMPARE(pendingHash(), QByteArray());
        QCOMPARE(signIn(kOldPassword), u"password"_s);

        // Served once: a second run sends nothing.
        QCOMPARE(runOnce().exitCode, 0);
        // The mailbox has not been cleared since the first run, so one message in total means that
        // the second run added none.
        QCOMPARE(TestMail::received(u"tls"_s).size(), 1);
        QCOMPARE(pendingHash(), QByteArray());
    }

    void mailServerDownKeepsTheOldPassword() {
        QCOMPARE(requestReset(kExpertEmail).value(0), u"queued"_s);
        const Run down = runOnce(u"closed"_s);
        // A mail that cannot go out is not a failure of the run: the request is kept for later.
        // Code 1 is expected for a database that cannot be reached and 78 for wrong settings.
        QCOMPARE(down.exitCode, 0);
        QVERIFY(down.log.contains(u"not sent"_s));
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));
        QVariantList r = request();
        QCOMPARE(r.mid(0, 2), QVariantList({u"pending"_s, 1}));
        // The first wait is 60 seconds. The range allows ten seconds for the time between the
        // failed attempt and this query.
        QVERIFY2(r[2].toInt() > 50 && r[2].toInt() <= 60, qPrintable(r[2].toString()));
        QVERIFY(!r[3].toString().isEmpty());

        // Not due yet: the server is back, but the mailer waits its minute.
        QCOMPARE(runOnce().exitCode, 0);
        QCOMPARE(TestMail::received(u"tls"_s).size(), 0);
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));

        // The minute has passed.
        TestDb::exec(u"UPDATE `vex_mail_request` SET `nextTry` = NOW(6)"_s);
        QCOMPARE(runOnce().exitCode, 0);
        const QString password = mailedPassword();
        QCOMPARE(password.size(), 8);
        QVERIFY(TBCrypt::CheckPassword(password, pendingHash()));
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));
        // Attempts counts the failed try as well as the one that succeeded, hence 2.
        QCOMPARE(request().mid(0, 2), QVariantList({u"sent"_s, 2}));
    }

    // Plays the program's part by calling its procedures directly with the mailer's account, which
    // gives five failures without five runs. Moving nextTry to now before each round replaces the
    // waiting.
    void failuresBackOffThenGiveUp() {
        requestReset(kExpertEmail);
        // Failure n is followed by a wait of minutes[n - 1]. After the second failure that is 5
        // minutes, so 291 to 300 seconds are accepted. The fifth has no entry because it ends the
        // request.
        const QList<int> minutes{1, 5, 15, 60};
        for (int failure = 1; failure <= 5; ++failure) {
            TestDb::exec(u"UPDATE `vex_mail_request` SET `nextTry` = NOW(6)"_s);
            QVERIFY(run(mailerAccount(), u"CALL mailer_next(@i, @k, @e, @f)"_s).ok);
            // @i is NULL when no request is due. Without the check below, a request that was not
            // handed out would show up only as a puzzling mismatch further down.
            const QVariant id = run(mailerAccount(), u"SELECT @i"_s).values.value(0);
            QVERIFY2(!id.isNull(), "the request is not handed out");
            QVERIFY(run(mailerAccount(), u"CALL mailer_failed(?, ?)"_s, {id, u"refused"_s}).ok);
            const QVariantList r = request();
            QCOMPARE(r[1].toInt(), failure);
            if (failure < 5) {
                QCOMPARE(r[0].toString(), u"pending"_s);
                const int wait = r[2].toInt();
                QVERIFY2(wait > minutes[failure - 1] * 60 - 10 && wait <= minutes[failure - 1] * 60,
                         qPrintable(u"failure %1: %2 s"_s.arg(failure).arg(wait)));
            } else {
                QCOMPARE(r[0].toString(), u"failed"_s);
            }
        }
        // Given up: never handed out again, and the old password stays.
        TestDb::exec(u"UPDATE `vex_mail_request` SET `nextTry` = NOW(6)"_s);
        QCOMPARE(runOnce().exitCode, 0);
        QCOMPARE(TestMail::received(u"tls"_s).size(), 0);
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));
    }

    void oneRequestPerTenMinutes() {
        QCOMPARE(requestReset(kExpertEmail), QStringList({u"queued"_s, kExpertEmail}));
        QCOMPARE(requestReset(kExpertEmail), QStringList({u"wait"_s, kExpertEmail}));
        QCOMPARE(runOnce().exitCode, 0);
        // Having been sent does not lift the limit: the age of the request counts, not its state.
        QCOMPARE(requestReset(kExpertEmail), QStringList({u"wait"_s, kExpertEmail}));
        QCOMPARE(TestMail::received(u"tls"_s).size(), 1);
        // The limit is 600 seconds; 601 puts the request just past it without waiting.
        TestDb::exec(u"UPDATE `vex_mail_request` SET `created` = NOW(6) - INTERVAL 601 SECOND"_s);
        QCOMPARE(requestReset(kExpertEmail), QStringList({u"queued"_s, kExpertEmail}));
        QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM `vex_mail_request`"_s).toInt(), 2);
    }

    // A reset that waits for the mailer takes no second one, however old; a password the expert
    // sets meanwhile gives it up, so that its mail can never replace the password in use.
    void aNewerPasswordEndsAWaitingReset() {
        QCOMPARE(requestReset(kExpertEmail).value(0), u"queued"_s);
        // The failed attempt leaves the request pending, which is what makes the answer below
        // "wait" even though the request is more than ten minutes old.
        QCOMPARE(runOnce(u"closed"_s).exitCode, 0);
        TestDb::exec(u"UPDATE `vex_mail_request` SET `created` = NOW(6) - INTERVAL 601 SECOND"_s);
        QCOMPARE(requestReset(kExpertEmail).value(0), u"wait"_s);

        // Cyrillic on purpose: the password has to give the same bytes in the server's hash and in
        // TBCrypt::CheckPassword.
        const QString chosen = u"Выбранный-пароль-2"_s;
        // The expert signs in and sets a password of their own, as the session's account.
        QVERIFY(run(workstation(), u"CALL guard_sign_in(?, ?, @s, @u, @f, @a, @c, @p)"_s,
                    {kExpertEmail, kOldPassword})
                    .ok);
        // Read on the connection that made the call. @c and @p are the login the session connects
        // with below.
        const QVariantList session = run(workstation(), u"SELECT @s, @c, @p"_s).values;
        QCOMPARE(session.value(0).toString(), u"ok"_s);
        {
            // The block ends the life of `db` before removeDatabase(), which must not be called
            // while a QSqlDatabase object for that connection still exists.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"session"_s);
            DbLink::Options link;
            link.caFile = TestDb::caFile();
            DbLink::configure(db, {TestDb::host(), 17001}, link);
            db.setUserName(session.value(1).toString());
            db.setPassword(session.value(2).toString());
            QVERIFY(db.open());
            // The connection is opened without a database; the role is taken first and the
            // database selected after it.
            QVERIFY(run(db, u"SET ROLE morvane_expert"_s).ok);
            QVERIFY(run(db, u"USE olimp"_s).ok);
            QVERIFY(run(db, u"CALL guard_change_password(?, ?, @c)"_s, {kOldPassword, chosen}).ok);
            QCOMPARE(run(db, u"SELECT @c"_s).values, QVariantList({u"ok"_s}));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"session"_s);
        // Selected by kind and not through request(), which would return the newest row even if
        // that were a notice about the changed password.
        QCOMPARE(TestDb::scalar(u"SELECT `state` FROM `vex_mail_request` WHERE `kind` = 'reset'"_s)
                     .toString(),
                 u"failed"_s);

        // Makes every request due, so that the run below sends nothing because the reset was given
        // up and not because it has to wait.
        TestDb::exec(u"UPDATE `vex_mail_request` SET `nextTry` = NOW(6)"_s);
        QCOMPARE(runOnce().exitCode, 0);
        QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM `vex_mail_request` WHERE `kind` = 'reset' "
                                "AND `state` = 'sent'"_s)
                     .toInt(),
                 0);
        QVERIFY(TBCrypt::CheckPassword(chosen, storedHash()));
    }

    void unknownLoginMailsNothing_data() {
        QTest::addColumn<QString>("login");
        QTest::newRow("no such account") << u"nobody@demo-mo.ru"_s;
        QTest::newRow("a participant") << u"pupil@demo-mo.ru"_s;
        QTest::newRow("a blocked expert") << u"blocked@demo-mo.ru"_s;
        // The login is bound as a value, so the quotes in it stay text and the whole string is
        // just another unknown account.
        QTest::newRow("a statement's piece") << u"x' OR '1'='1"_s;
        // Empty but not null, so the procedure receives '' and not NULL.
        QTest::newRow("empty") << QString(u""_s);
    }
    void unknownLoginMailsNothing() {
        QFETCH(QString, login);
        QCOMPARE(requestReset(login), QStringList({u"unknown"_s, QString()}));
        // Nothing is queued for an unknown login, so the mailer run below has nothing to pick up.
        QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM `vex_mail_request`"_s).toInt(), 0);
        QCOMPARE(runOnce().exitCode, 0);
        QCOMPARE(TestMail::received(u"tls"_s).size(), 0);
    }

    void accountBlockedMeanwhileGetsNoMail() {
        requestReset(kExpertEmail);
        // The account is blocked after the request was accepted, so the check made at that time
        // does not help; it has to be made again when the request is served.
        TestDb::exec(u"UPDATE `vex_users` SET `isActive` = 0 WHERE `id` = %1"_s.arg(kExpert));
        QCOMPARE(runOnce().exitCode, 0);
        QCOMPARE(TestMail::received(u"tls"_s).size(), 0);
        // The request ends as "failed" at the first run and does not stay pending for further
        // tries.
        QCOMPARE(request().value(0).toString(), u"failed"_s);
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));
    }

    void noticeHoldsNoPassword() {
        // Called through the test's own database connection, because neither the mailer's nor the
        // workstation's account may run this procedure, as accountsDoOnlyTheirPart() checks.
        TestDb::exec(u"CALL guard_queue_notice(%1)"_s.arg(kExpert));
        QCOMPARE(runOnce().exitCode, 0);
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        QCOMPARE(mail.size(), 1);
        QCOMPARE(mail[0]["envelopeTo"].toArray(), QJsonArray{kExpertEmail});
        QCOMPARE(mail[0]["subject"].toString(), u"Изменение пароля"_s);
        QCOMPARE(mail[0]["body"].toString(), PasswordMail::changeNoticeBody());
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));
        QCOMPARE(request().mid(0, 2), QVariantList({u"sent"_s, 1}));
    }

    // Whoever holds the workstation's settings can neither set a password nor learn one, and the
    // mailer's account can do nothing but its three procedures.
    void accountsDoOnlyTheirPart_data() {
        QTest::addColumn<bool>("mailer");
        QTest::addColumn<QString>("statement");
        // Reading and writing the tables, the workstation's procedures, the hash function, the
        // system tables, creating a table and passing on rights: each has to be refused by itself.
        const QStringList mailerRefused{
            u"SELECT `email` FROM `vex_users`"_s,
            u"SELECT * FROM `vex_mail_request`"_s,
            u"UPDATE `vex_users` SET `password` = 'x' WHERE `id` = 501"_s,
            u"UPDATE `vex_mail_request` SET `state` = 'pending'"_s,
            u"INSERT INTO `vex_mail_request` (`userID`, `kind`, `created`, `nextTry`) "
            "VALUES (501, 'reset', NOW(), NOW())"_s,
            u"CALL guard_request_reset('ivanova.ev@demo-mo.ru', @s, @e)"_s,
            u"CALL guard_queue_notice(501)"_s,
            u"SELECT guard_hash('x')"_s,
            u"SELECT COUNT(*) FROM mysql.user"_s,
            u"CREATE TABLE `t` (`id` INT PRIMARY KEY)"_s,
            u"GRANT EXECUTE ON PROCEDURE `olimp`.`mailer_done` TO 'olimp'@'%'"_s,
        };
        for (const QString& s : mailerRefused)
            QTest::addRow("mailer: %s", qPrintable(s)) << true << s;
        // The mailer's three procedures come first: with them a workstation could set a password
        // of its choice or take over a waiting request.
        const QStringList workstationRefused{
            u"CALL mailer_next(@i, @k, @e, @f)"_s,
            u"CALL mailer_done(1, 'ABCDEFGH')"_s,
            u"CALL mailer_failed(1, 'x')"_s,
            u"CALL guard_queue_notice(501)"_s,
            u"SELECT guard_hash('x')"_s,
            u"SELECT * FROM `vex_mail_request`"_s,
            u"UPDATE `vex_mail_request` SET `state` = 'pending'"_s,
        };
        for (const QString& s : workstationRefused)
            QTest::addRow("workstation: %s", qPrintable(s)) << false << s;
    }
    void accountsDoOnlyTheirPart() {
        QFETCH(bool, mailer);
        QFETCH(QString, statement);
        // Puts a waiting request in place, so that a statement which got through would have a row
        // to read or change.
        requestReset(kExpertEmail);
        const Outcome out = run(mailer ? mailerAccount() : workstation(), statement);
        QVERIFY2(!out.ok, "allowed");
        // Refused for want of a right (table, column, routine, database, global), not by chance.
        QVERIFY2(QStringList({u"1044"_s, u"1142"_s, u"1143"_s, u"1227"_s, u"1370"_s, u"1045"_s})
                     .contains(out.errorCode),
                 qPrintable(out.errorCode));
        QVERIFY(TBCrypt::CheckPassword(kOldPassword, storedHash()));
        // Still pending with no attempts, so the refused statement left the request alone as well.
        QCOMPARE(request().mid(0, 2), QVariantList({u"pending"_s, 0}));
    }

    void serviceServesUntilStopped() {
        QProcess p;
        // Without --once the program keeps running and looks for work every second, as PollSeconds
        // in writeSettings() tells it. The request is made only after the start, so it has to be
        // found by polling.
        p.start(QStringLiteral(MORVANE_MAILER), {u"--config"_s, writeSettings(u"tls"_s)});
        QVERIFY(p.waitForStarted());
        requestReset(kExpertEmail);
        QElapsedTimer waited;
        // Bounds the loop below to a minute. If the request is still pending by then, the password
        // check after the loop fails.
        waited.start();
        // Served once the server has stored the password the mail server accepted.
        while (request().value(0) == u"pending"_s && waited.elapsed() < 60000) QTest::qWait(500);
        QVERIFY(TBCrypt::CheckPassword(mailedPassword(), pendingHash()));
        // On Linux this sends SIGTERM, which the program has to handle itself. Killed by the
        // signal it would report CrashExit, and "stopped" would not be its last line.
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).endsWith(u"stopped\n"_s));
    }

    void wrongSettingsStopAtOnce_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // The empty value makes writeSettings() leave the key out, so this and the next row test a
        // setting that is missing.
        QTest::newRow("no mail server") << u"mail/Server"_s << u""_s << u"mail/Server is not set"_s;
        QTest::newRow("no mail password")
            << u"mail/Password"_s << u""_s << u"mail/Password is not set"_s;
        QTest::newRow("a port out of range")
            << u"mail/Port"_s << u"70000"_s << u"mail/Port is not a number from 1 to 65535"_s;
    }
    void wrongSettingsStopAtOnce() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // A request is waiting, so the last check can show that the program stopped before it took
        // any work: the row is still pending with 0 attempts.
        requestReset(kExpertEmail);
        QProcess p;
        p.start(QStringLiteral(MORVANE_MAILER),
                {u"--once"_s, u"--config"_s, writeSettings(u"tls"_s, {{key, value}})});
        QVERIFY(p.waitForFinished(60000));
        // Settings the program cannot run with end it with 78, set apart from the 1 of an
        // unreachable database, which may come back.
        QCOMPARE(p.exitCode(), 78);
        QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(message),
                 qPrintable(message));
        QCOMPARE(request().mid(0, 2), QVariantList({u"pending"_s, 0}));
    }

    void missingSettingsFileStopsAtOnce() {
        QProcess p;
        p.start(QStringLiteral(MORVANE_MAILER),
                {u"--once"_s, u"--config"_s, dir_.filePath(u"none.ini"_s)});
        QVERIFY(p.waitForFinished(60000));
        // A missing file counts as wrong settings: the program must not carry on with defaults.
        QCOMPARE(p.exitCode(), 78);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(u"none.ini: no such file"_s));
    }

    void databaseDownFailsTheRun() {
        QProcess p;
        p.start(QStringLiteral(MORVANE_MAILER),
                {u"--once"_s, u"--config"_s,
                 writeSettings(u"tls"_s, {{u"database/Socket"_s, dir_.filePath(u"no.sock"_s)}})});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        // The log of a failed connection may name the socket or the account, but not the password
        // that was read from the settings.
        QVERIFY(!QString::fromUtf8(p.readAllStandardError()).contains(mailerPassword_));
    }
};

QTEST_MAIN(TestMailer)
#include "tst_mailer.moc"
