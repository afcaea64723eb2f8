// The link to the central database against real servers: TLS verified (and refused when it cannot
// be), the time-out of a silent server, server lists with their failover, and the workstation's
// login with only the rights of db/grants.sql.
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

#include "ServerDir.h"
#include "TestSupport.h"
#include "data/ADataEM.h"
#include "error/Error.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNotAccessible = u"DBConnection Error. DBMS is not accessible due to some reason"_s;

QString env(const char* name) { return qEnvironmentVariable(name); }

ServerDir linkServer() { return ServerDir(env("MORVANE_LINK_DB_DIR")); }
ServerDir plainServer() { return ServerDir(env("MORVANE_PLAIN_DB_DIR")); }

// A value of the session's status, read through the module's own connection.
QString sessionStatus(TDataEM& dm, const QString& name) {
    const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
    spare->close();
    spare->setText(u"SHOW SESSION STATUS LIKE '%1'"_s.arg(name));
    spare->open();
    const QString value = spare->fieldByName(u"Value"_s).asString();
    spare->close();
    return value;
}

// Starts the module; a failure fails the test with the text the user would read.
bool started(TDataEM& dm) {
    const QString text = errorOf([&] { dm.DataModuleCreate(); });
    if (!text.isEmpty()) qWarning("%s", qPrintable(text));
    return text.isEmpty() && dm.connected();
}

// Whether every thread of the process has stopped. kill() only queues SIGSTOP: the threads stop
// one by one as they are scheduled, and on a busy machine a thread woken by a statement may answer
// it before its turn comes.
bool allThreadsStopped(qint64 pid) {
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile stat(tasks.filePath(thread + u"/stat"_s));
        if (!stat.open(QIODevice::ReadOnly)) continue;  // a thread that has just ended
        // "pid (name) S ...": the state follows the name, which may itself hold brackets.
        const QByteArray line = stat.readAll();
        const QByteArray state = line.mid(line.lastIndexOf(')') + 2, 1);
        if (state != "T" && state != "t") return false;
    }
    return !threads.isEmpty();
}

// Stops a server with SIGSTOP until the end of the scope, whatever way the test leaves it.
struct Pause {
    qint64 pid;
    explicit Pause(qint64 p) : pid(p) {
        if (::kill(pid_t(pid), SIGSTOP) != 0) qFatal("cannot stop process %lld", pid);
        QElapsedTimer clock;
        clock.start();
        while (!allThreadsStopped(pid) && clock.elapsed() < 10000) QThread::msleep(10);
    }
    ~Pause() { ::kill(pid_t(pid), SIGCONT); }
};

// A man in the middle (scripts/mitmproxy.py) on `listen`, recording every byte the program sends
// it into `record`; stopped at the end of the scope.
struct ManInTheMiddle {
    QProcess process;
    ManInTheMiddle(const QString& mode, const QString& listen, const QString& upstream,
                   const QString& record, const QString& certDir) {
        QStringList args{env("MORVANE_MITM_PROXY"), mode,     u"--listen"_s, listen,
                         u"--upstream"_s,           upstream, u"--record"_s, record};
        if (!certDir.isEmpty())
            args << u"--cert"_s << certDir + u"/server.pem"_s << u"--key"_s
                 << certDir + u"/server.key"_s;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(u"/usr/bin/python3"_s, args);
        if (!process.waitForReadyRead(10000) || !process.readLine().startsWith("ready"))
            qFatal("the man in the middle did not start on %s", qPrintable(listen));
    }
    ~ManInTheMiddle() {
        process.kill();
        process.waitForFinished();
    }
};

}  // namespace

class TestLink : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TDataEM> dm_;

    TDataEM& module() {
        dm_ = std::make_unique<TDataEM>();
        return *dm_;
    }

  private Q_SLOTS:
    void cleanup() { dm_.reset(); }

    // Both profiles talk TLS to the test server, whose certificate the settings' CA verifies.
    void bothProfilesUseTls() {
        TestDb::writeSettings(dir_);
        TDataEM& dm = module();
        QVERIFY(started(dm));
        QVERIFY2(!sessionStatus(dm, u"Ssl_cipher"_s).isEmpty(), "Internet profile in clear");
        QVERIFY(dm.changeNET(1));
        QCOMPARE(dm.serverInUse(), TestDb::host2() + u":3306"_s);
        QVERIFY2(!sessionStatus(dm, u"Ssl_cipher"_s).isEmpty(), "intranet profile in clear");
    }

    // A link that cannot be verified is refused under the heading of a server not accessible,
    // with a line that says why; nothing stays connected.
    void unverifiedLinksAreRefused_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("why");
        const QString link = env("MORVANE_LINK_DB_HOST");
        QTest::newRow("system roots only")
            << TestDb::host() << QString() << u"self-signed certificate in certificate chain"_s;
        QTest::newRow("another CA")
            << TestDb::host() << linkServer().caFile() << u"self-signed certificate"_s;
        QTest::newRow("another host name")
            << env("MORVANE_LINK_DB_ALIAS") << linkServer().caFile()
            << u"сертификат сервера выдан не для имени «%1»"_s.arg(env("MORVANE_LINK_DB_ALIAS"));
        QTest::newRow("server without TLS") << env("MORVANE_PLAIN_DB_HOST") << TestDb::caFile()
                                            << u"сервер не предложил защищённое соединение (TLS)"_s;
        Q_UNUSED(link);
    }
    void unverifiedLinksAreRefused() {
        QFETCH(QString, server);
        QFETCH(QString, caFile);
        QFETCH(QString, why);
        // Each server with its own login's password, so only the link can be at fault.
        const ServerDir owner = server == TestDb::host()
                                    ? ServerDir(qEnvironmentVariable("MORVANE_TEST_DB_DIR"))
                                : server == env("MORVANE_PLAIN_DB_HOST") ? plainServer()
                                                                         : linkServer();
        owner.writeSettings(dir_, server, {{u"DbCaFile"_s, caFile}});
        if (caFile.isEmpty())
            TestDb::writeSettings(dir_,
                                  {{u"InternetDbServer"_s, server}, {u"DbCaFile"_s, QString()}});
        TDataEM& dm = module();
        const QString text = errorOf([&] { dm.DataModuleCreate(); });
        QVERIFY2(text.startsWith(kNotAccessible), qPrintable(text));
        QVERIFY2(text.contains(server + u":17001"_s), qPrintable(text));
        QVERIFY2(text.contains(why), qPrintable(text));
        QVERIFY(!dm.connected());
        QVERIFY(dm.serverInUse().isEmpty());
    }

    // A man in the middle who strips TLS from the greeting, shows a certificate of a trusted CA
    // made out for another name or one of another CA, or (TLS off) asks for the clear-text
    // plugin, receives no login and no password: the client library refuses during the
    // handshake, and the expert reads why.
    void manInTheMiddleGetsNoLogin_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("upstream");
        QTest::addColumn<QString>("serverDir");  // the real server behind, whose login is used
        QTest::addColumn<QString>("certDir");    // the certificate the man in the middle shows
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<bool>("userNameMayPass");
        QTest::addColumn<QString>("why");
        const QString mitm = env("MORVANE_MITM_HOST");
        const QString test = qEnvironmentVariable("MORVANE_TEST_DB_DIR");
        const QString link = env("MORVANE_LINK_DB_DIR");
        const QString linkHost = env("MORVANE_LINK_DB_HOST");
        QTest::newRow("TLS stripped from the greeting")
            << u"strip-tls"_s << mitm + u":17101"_s << TestDb::host() + u":17001"_s << test
            << QString() << TestDb::caFile() << u"on"_s << false
            << u"сервер не предложил защищённое соединение (TLS)"_s;
        QTest::newRow("trusted CA, another name")
            << u"tls"_s << mitm + u":17102"_s << linkHost + u":17001"_s << link
            << link + u"/certs"_s << linkServer().caFile() << u"on"_s << false
            << u"сертификат сервера выдан не для имени «%1»"_s.arg(mitm);
        QTest::newRow("another CA") << u"tls"_s << linkHost + u":17103"_s << linkHost + u":17001"_s
                                    << link << link + u"/certs"_s << TestDb::caFile() << u"on"_s
                                    << false << u"сертификат сервера не подтверждён"_s;
        QTest::newRow("clear-text plugin asked, TLS off")
            << u"clear-auth"_s << mitm + u":17104"_s << env("MORVANE_PLAIN_DB_HOST") + u":17001"_s
            << env("MORVANE_PLAIN_DB_DIR") << QString() << QString() << u"off"_s << true
            << u"сервер потребовал недопустимый способ входа, пароль не отправлен"_s;
    }
    void manInTheMiddleGetsNoLogin() {
        QFETCH(QString, mode);
        QFETCH(QString, listen);
        QFETCH(QString, upstream);
        QFETCH(QString, serverDir);
        QFETCH(QString, certDir);
        QFETCH(QString, caFile);
        QFETCH(QString, tls);
        QFETCH(bool, userNameMayPass);
        QFETCH(QString, why);
        const QString record = dir_.filePath(u"mitm-%1.bin"_s.arg(QTest::currentDataTag()));
        const ManInTheMiddle mitm(mode, listen, upstream, record, certDir);
        const ServerDir owner(serverDir);
        owner.writeSettings(dir_, listen, {{u"DbCaFile"_s, caFile}, {u"DbTls"_s, tls}});
        TDataEM& dm = module();
        const QString text = errorOf([&] { dm.DataModuleCreate(); });
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sent = file.readAll();
        QVERIFY2(!sent.contains(owner.password().toUtf8()), "the password reached the man");
        if (!userNameMayPass)
            QVERIFY2(!sent.contains("olimp"), sent.toHex(' ').left(400).constData());
        QVERIFY2(text.startsWith(kNotAccessible), qPrintable(text));
        QVERIFY2(text.contains(listen), qPrintable(text));
        QVERIFY2(text.contains(why), qPrintable(text));
        QVERIFY(!dm.connected());
    }

    // Only DbTls=off connects in clear, for a legacy server inside a trusted network.
    void tlsOffConnectsInClear() {
        plainServer().writeSettings(dir_, env("MORVANE_PLAIN_DB_HOST"), {{u"DbTls"_s, u"off"_s}});
        TDataEM& dm = module();
        QVERIFY(started(dm));
        QVERIFY(dm.connected());
        QCOMPARE(sessionStatus(dm, u"Ssl_cipher"_s), QString());
    }

    // The test server, as a central server should, refuses the login in clear.
    void serverRefusesTheLoginInClear() {
        TestDb::writeSettings(dir_, {{u"DbTls"_s, u"off"_s}});
        TDataEM& dm = module();
        const QString text = errorOf([&] { dm.DataModuleCreate(); });
        QVERIFY2(text.startsWith(u"DBConnection Error."_s), qPrintable(text));
        QVERIFY(!dm.connected());
    }

    void unusableLinkSettingsAreNamed_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("DbTls neither on nor off") << u"DbTls"_s << u"maybe"_s;
        QTest::newRow("DbCaFile missing") << u"DbCaFile"_s << u"/nonexistent/ca.pem"_s;
        QTest::newRow("time-out not a number") << u"DbReadTimeout"_s << u"30s"_s;
        QTest::newRow("empty server in a list") << u"InternetDbServer"_s << u"a.example,,b"_s;
        QTest::newRow("port out of range") << u"InternetDbServer"_s << u"a.example:99999"_s;
        QTest::newRow("intranet port not a number") << u"IntranetDbServer"_s << u"b.example:x"_s;
        // The host travels inside the client library's option string.
        QTest::newRow("option syntax in a host")
            << u"InternetDbServer"_s << u"a.example;ssl-verify-server-cert=0"_s;
        QTest::newRow("brace in a host") << u"IntranetDbServer"_s << u"{b.example}"_s;
    }
    void unusableLinkSettingsAreNamed() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = TestDb::writeSettings(dir_, {{key, value}});
        TDataEM& dm = module();
        const QString text = errorOf([&] { dm.DataModuleCreate(); });
        QVERIFY2(text.contains(path) && text.contains(key), qPrintable(text));
        QVERIFY(!dm.connected());
    }

    // Servers are tried in order; one that does not answer is skipped, and a port of its own
    // overrides the profile's.
    void serversAreTriedInOrder_data() {
        QTest::addColumn<QString>("servers");
        QTest::addColumn<QString>("inUse");
        QTest::newRow("one server") << TestDb::host() << TestDb::host() + u":17001"_s;
        QTest::newRow("first does not answer")
            << u"127.0.9.%1, %2"_s.arg(TestDb::host().section(u'.', 3), TestDb::host())
            << TestDb::host() + u":17001"_s;
        QTest::newRow("a port of its own")
            << TestDb::host() + u":3306,"_s + TestDb::host2() << TestDb::host() + u":3306"_s;
    }
    void serversAreTriedInOrder() {
        QFETCH(QString, servers);
        QFETCH(QString, inUse);
        TestDb::writeSettings(dir_, {{u"InternetDbServer"_s, servers}});
        TDataEM& dm = module();
        QSignalSpy connected(&dm, &TDataEM::afterConnect);
        QVERIFY(started(dm));
        QCOMPARE(dm.serverInUse(), inUse);
        QCOMPARE(connected.count(), 1);
    }

    // After a lost session the next statement connects to the server after the one that was
    // lost, with the session settings, and round the list again.
    void reconnectStartsAfterTheLostServer() {
        TestDb::writeSettings(dir_,
                              {{u"InternetDbServer"_s, TestDb::host() + u","_s + TestDb::host2()}});
        TDataEM& dm = module();
        QVERIFY(started(dm));
        const QStringList order{TestDb::host() + u":17001"_s, TestDb::host2() + u":17001"_s,
                                TestDb::host() + u":17001"_s};
        QCOMPARE(dm.serverInUse(), order.at(0));
        const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
        for (int i = 1; i < order.size(); ++i) {
            TestDb::killSession(TDataEM::connectionName());
            spare->setText(u"SELECT @@SESSION.sql_mode AS mode"_s);
            // The statement that meets the loss says so and closes the link (over TLS the client
            // library reports it as 2026, a broken TLS session, rather than 2013).
            const QString lost = errorOf([&] { spare->open(); });
            QVERIFY2(lost.startsWith(u"Связь с сервером базы данных потеряна"_s), qPrintable(lost));
            QVERIFY(!dm.connected());
            spare->open();
            QCOMPARE(dm.serverInUse(), order.at(i));
            QVERIFY(!spare->fieldByName(u"mode"_s).asString().contains(u"ONLY_FULL_GROUP_BY"_s));
            spare->close();
        }
    }

    // A server that stops answering in the middle of a session holds a statement no longer than
    // the read time-out: the statement fails, the link counts as lost (the lamp goes red), and the
    // next statement connects again once the server is back.
    void silentServerTimesOut() {
        const ServerDir server = linkServer();
        server.writeSettings(dir_, env("MORVANE_LINK_DB_HOST"), {{u"DbReadTimeout"_s, u"2"_s}});
        TDataEM& dm = module();
        QVERIFY(started(dm));
        QSignalSpy connected(&dm, &TDataEM::afterConnect);
        QSignalSpy disconnected(&dm, &TDataEM::afterDisconnect);
        dm.UPDstatusResult->paramByName(u"result"_s).setAsFloat(7.5);
        dm.UPDstatusResult->paramByName(u"id"_s).setAsInteger(1);
        QString text;
        QElapsedTimer clock;
        {
            const Pause pause(server.pid());
            QVERIFY(allThreadsStopped(pause.pid));
            clock.start();
            text = errorOf([&] { dm.UPDstatusResult->execSQL(); });
        }
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(text.startsWith(u"Связь с сервером базы данных потеряна"_s), qPrintable(text));
        // The lamp turns red at once; the next statement connects again.
        QVERIFY(!dm.connected());
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(sessionStatus(dm, u"Ssl_version"_s).isEmpty(), false);
        QCOMPARE(connected.count(), 1);
    }

    // The workstation's login has the rights of db/grants.sql and no more.
    void loginHasOnlyItsGrants() {
        TestDb::writeSettings(dir_);
        TDataEM& dm = module();
        QVERIFY(started(dm));
        const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
        spare->setText(u"SHOW GRANTS"_s);
        spare->open();
        QStringList grants;
        for (spare->first(); !spare->eof(); spare->next())
            grants << spare->fieldByName(spare->fieldNames().at(0)).asString();
        spare->close();
        // Rights on the tables and procedures of olimp, and the use of the server over TLS only
        // (a guarded server limits the login's connections too).
        for (const QString& grant : grants)
            QVERIFY2(grant.contains(u" ON `olimp`.`"_s) ||
                         grant.contains(u" ON PROCEDURE `olimp`.`"_s) ||
                         (grant.startsWith(u"GRANT USAGE ON *.*"_s) &&
                          grant.contains(u" REQUIRE SSL"_s)),
                     qPrintable(grant));
        // Nothing of the installer's test databases, which every account could fill.
        spare->setText(u"CREATE DATABASE test_morvane_probe"_s);
        const QString created = errorOf([&] { spare->execSQL(); });
        QVERIFY2(created.startsWith(u"[MySQL 1044]"_s), qPrintable(created));
        // Participants' works are marked, never made or removed, by the workstation.
        spare->setText(u"DELETE FROM vex_application WHERE id=-1"_s);
        const QString refused = errorOf([&] { spare->execSQL(); });
        QVERIFY2(refused.startsWith(u"[MySQL 1142]"_s), qPrintable(refused));
        spare->setText(u"UPDATE vex_application SET classStudy=5 WHERE id=-1"_s);
        const QString column = errorOf([&] { spare->execSQL(); });
        // A guarded server's shared login may not write a score either.
        QVERIFY2(column.startsWith(TestDb::guarded() ? u"[MySQL 1142]"_s : u"[MySQL 1143]"_s),
                 qPrintable(column));
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
