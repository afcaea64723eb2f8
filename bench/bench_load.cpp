// The load of a region's marking night: 200 experts at once, each with a connection of its own
// through the program's data layer (a Query on its own connection, TLS verified as the program
// does it), each writing the scores of its 300 works through Query::updateValue with the score
// sheet's checked write (setScoreWrite), as the grid writes.
// Against one server with db/guard.sql (each expert signed in on the server, every write through
// the score guard and its history), the same server legacy (without the file, DbGuard=off), then
// the three-node Galera cluster, guarded (each expert on one node, the experts spread over the
// three as a region's workstations would be). Printed per run: writes per second, median and
// 99th-percentile latency of one write, errors, and the writes lost (read back as root afterwards;
// must be 0); then guarded against legacy side by side, and cluster against single server. Before
// the guarded runs, the sign-in storm: every expert signs in at the same moment.
// The servers check passwords with morvane-server's bcrypt function (MORVANE_DB_BCRYPT).
// Servers: scripts/mariadb and scripts/cluster on 127.0.0.60 and 127.0.0.61-63 (MORVANE_LOAD_HOSTS
// names four addresses otherwise), in the build folder; stopped at the end.
//   scripts/bench load [EXPERTS [WORKS [RUNS]]]
// RUNS: `single` (guarded and legacy on one server), `cluster`, or both (the default).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

#include "BenchServer.h"
#include "data/DbLink.h"
#include "data/Query.h"
#include "data/QueryCatalogue.h"
#include "data/ServerSession.h"
#include "error/Error.h"

namespace {

QStringList hosts() {
    const QString named = qEnvironmentVariable("MORVANE_LOAD_HOSTS");
    return (named.isEmpty() ? QStringLiteral("127.0.0.60,127.0.0.61,127.0.0.62,127.0.0.63") : named)
        .split(QLatin1Char(','));
}

void script(const QString& name, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(MORVANE_SOURCE_DIR "/scripts/") + name, arguments);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qFatal("scripts/%s %s failed", qPrintable(name), qPrintable(arguments.join(u' ')));
}

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(f.readAll()).trimmed();
}

// A server or cluster of the bench, by its folder.
struct Target {
    QString name;
    QString dir;
    QString script;       // mariadb or cluster
    QStringList servers;  // the addresses experts connect to
    bool guarded = true;  // db/guard.sql installed: the experts sign in on the server
};

const QString kPassword = QStringLiteral("bench-password");

QString loginOf(int expert) { return QStringLiteral("expert%1@bench.test").arg(expert); }

// Runs statements as root on the target; the output, tab separated.
QString asRoot(const Target& t, const QString& statements) {
    const QString socket = t.script == QStringLiteral("cluster")
                               ? t.dir + QStringLiteral("/node1/sock")
                               : t.dir + QStringLiteral("/sock");
    QProcess p;
    p.start(QStringLiteral("mariadb"),
            {QStringLiteral("--defaults-file=") + t.dir + QStringLiteral("/client.cnf"),
             QStringLiteral("--socket=") + socket, QStringLiteral("-N"), QStringLiteral("olimp"),
             QStringLiteral("-e"), statements});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qFatal("%s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

double scoreOf(int expert, int work) { return 1 + (expert + work) % 19 * 0.5; }

// The works of every expert, unmarked: expert e marks the works of participant 100000 + e.
void fill(const Target& t, int experts, int works) {
    QTemporaryFile sql;
    if (!sql.open()) qFatal("no temporary file");
    // Marking is open for the olympiad: the writes go through the score sheet's checked write.
    sql.write(
        "DELETE FROM vex_permission;\n"
        "INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1);\n"
        "DELETE FROM vex_application;\n"
        // The works of the active period, as a session account of a guarded server reads them.
        "DELETE FROM vex_periods;\n"
        "INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1);\n");
    // Expert e (account 200000 + e) and participant 100000 + e share district 1.
    sql.write("DELETE FROM vex_users WHERE id >= 100000;\n");
    for (int e = 0; e < experts; ++e)
        sql.write("INSERT INTO vex_users (id, email, areaID, roleID, isActive) VALUES (" +
                  QByteArray::number(200000 + e) + ",'" + loginOf(e).toUtf8() + "',1,10,1),(" +
                  QByteArray::number(100000 + e) + ",NULL,1,4,1);\n");
    if (t.guarded)
        sql.write("DELETE FROM vex_score_history;\nSET @h = guard_hash('" + kPassword.toUtf8() +
                  "');\nUPDATE vex_users SET password=@h WHERE id >= 200000;\n");
    for (int e = 0; e < experts; ++e) {
        QByteArray rows =
            "INSERT INTO vex_application (userID, educationlListID, periodID, "
            "levelolimpID, classStudy, result) VALUES ";
        for (int w = 0; w < works; ++w)
            rows += QByteArray(w ? "," : "") + "(" + QByteArray::number(100000 + e) + ",1,1,2,5,0)";
        sql.write(rows + ";\n");
    }
    sql.flush();
    script(t.script, {QStringLiteral("load"), t.dir, sql.fileName()});
}

struct ExpertResult {
    std::vector<qint64> latencies;  // ns per write
    std::vector<int> failedRows;    // writes reported as not saved
    int errors = 0;
};

// The experts connect and sign in first (a sign-in's bcrypt is the server's, once a night); the
// clock runs from when all of them are ready to write.
struct Start {
    explicit Start(int experts) : ready(experts) {}
    std::latch ready;
    std::latch go{1};
    void arrive() {
        ready.count_down();
        go.wait();
    }
};

// One expert: connects (and signs in on a guarded server), lists the works, writes every score.
void expert(int e, const QString& host, const QString& password, const QString& caFile,
            bool guarded, Start& start, ExpertResult& out) {
    const QString name = QStringLiteral("expert%1").arg(e);
    bool arrived = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setUserName(QStringLiteral("olimp"));
        db.setPassword(password);
        db.setDatabaseName(QStringLiteral("olimp"));
        DbLink::Options options;
        options.caFile = caFile;
        DbLink::configure(db, {host, 17001}, options);
        bool ready = false;
        QSqlError error;
        if (!db.open() || !DbLink::tlsProblem(db).isEmpty() ||
            !DbLink::startSession(db, ready, error) || !ready) {
            std::fprintf(stderr, "expert %d: %s\n", e, qPrintable(db.lastError().text()));
            out.errors = -1;
        } else {
            BenchKeeper keeper;
            ServerSession session(&keeper, name);
            keeper.connection = name;
            keeper.profile.servers = {{host, 17001}};
            keeper.profile.options = options;
            keeper.profile.database = QStringLiteral("olimp");
            keeper.session = &session;
            ServerSession::Expert signedIn;
            try {
                if (guarded &&
                    session.signIn(loginOf(e), kPassword, &signedIn) != ServerSession::SignIn::Ok)
                    std::fprintf(stderr, "expert %d: not signed in\n", e);
            } catch (const Error& error) {
                std::fprintf(stderr, "expert %d: %s\n", e, error.what());
            }
            start.arrive();
            arrived = true;
            Query list(name);
            list.setConnectionName(name);
            list.setKeeper(&keeper);
            list.setSql({QStringLiteral("SELECT `id`, `result` FROM ") + worksTable(guarded),
                         QStringLiteral("WHERE `userID`=:user ORDER BY `id`")});
            list.declareParam(QStringLiteral("user"), FieldType::Integer);
            list.paramByName(QStringLiteral("user")).setAsInteger(100000 + e);
            setScoreWrite(list, guarded);
            try {
                list.open();
                out.latencies.reserve(size_t(list.recordCount()));
                for (int row = 0; row < list.recordCount(); ++row) {
                    QElapsedTimer clock;
                    clock.start();
                    try {
                        if (list.updateValue(row, 1, scoreOf(e, row)) != WriteOutcome::Written)
                            throw Error(QStringLiteral("not written"));
                        out.latencies.push_back(clock.nsecsElapsed());
                    } catch (const Error&) {
                        ++out.errors;
                        out.failedRows.push_back(row);
                    }
                }
                list.releaseStatements();
            } catch (const Error& error) {
                std::fprintf(stderr, "expert %d: %s\n", e, error.what());
                ++out.errors;
            }
        }
        db.close();
    }
    if (!arrived) start.arrive();
    QSqlDatabase::removeDatabase(name);
}

// One workstation of the sign-in storm: its shared-login connection open, it waits for the
// moment, then signs in (the server checks the password and creates the session's account) and
// connects as the session's account; the time that took in `out` (ns), or -1.
void signInAtOnce(int e, const DbLink::Profile& profile, std::latch& ready, std::latch& go,
                  qint64& out) {
    const QString name = QStringLiteral("storm%1").arg(e);
    out = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        const QString failure = DbLink::openAny(db, profile);
        ready.count_down();
        go.wait();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "storm %d: %s\n", e, qPrintable(failure));
        } else {
            BenchKeeper keeper;
            ServerSession session(&keeper, name);
            keeper.connection = name;
            keeper.profile = profile;
            keeper.session = &session;
            QElapsedTimer clock;
            clock.start();
            try {
                ServerSession::Expert signedIn;
                if (session.signIn(loginOf(e), kPassword, &signedIn) == ServerSession::SignIn::Ok)
                    out = clock.nsecsElapsed();
                session.signOut();
            } catch (const Error& error) {
                std::fprintf(stderr, "storm %d: %s\n", e, error.what());
            }
        }
        QSqlDatabase::database(name, false).close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The start of a night: every expert signs in at the same moment.
void storm(const Target& t, int experts) {
    DbLink::Profile profile;
    for (const QString& host : t.servers) profile.servers << DbLink::Server{host, 17001};
    profile.options.caFile = t.dir + QStringLiteral("/certs/ca.pem");
    profile.user = QStringLiteral("olimp");
    profile.password = readFile(t.dir + QStringLiteral("/olimp.password"));
    profile.database = QStringLiteral("olimp");
    std::vector<qint64> took(size_t(experts), -1);
    std::latch ready(experts);
    std::latch go(1);
    std::vector<std::thread> threads;
    for (int e = 0; e < experts; ++e) {
        DbLink::Profile own = profile;
        own.start = e % int(profile.servers.size());
        threads.emplace_back(signInAtOnce, e, own, std::ref(ready), std::ref(go),
                             std::ref(took[size_t(e)]));
    }
    ready.wait();
    QElapsedTimer wall;
    wall.start();
    go.count_down();
    for (std::thread& thread : threads) thread.join();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::vector<qint64> done;
    for (qint64 ns : took)
        if (ns >= 0) done.push_back(ns);
    std::sort(done.begin(), done.end());
    auto percentile = [&](double p) {
        return done.empty() ? 0.0 : double(done[size_t(p * double(done.size() - 1))]) / 1e6;
    };
    std::printf("%-8s sign-in storm, %d at once: p50 %7.0f ms  p99 %7.0f ms  failed %d  (%.1f s)\n",
                qPrintable(t.name), experts, percentile(0.5), percentile(0.99),
                experts - int(done.size()), seconds);
    std::fflush(stdout);
}

struct Figures {
    double writesPerSecond = 0;
    double p99 = 0;
};

Figures run(const Target& t, int experts, int works) {
    fill(t, experts, works);
    if (t.guarded) storm(t, experts);
    const QString password = readFile(t.dir + QStringLiteral("/olimp.password"));
    const QString caFile = t.dir + QStringLiteral("/certs/ca.pem");
    auto results = std::vector<ExpertResult>(size_t(experts));
    std::vector<std::thread> threads;
    Start start(experts);
    for (int e = 0; e < experts; ++e)
        threads.emplace_back(expert, e, t.servers.at(e % t.servers.size()), password, caFile,
                             t.guarded, std::ref(start), std::ref(results[size_t(e)]));
    start.ready.wait();
    QElapsedTimer wall;
    wall.start();
    start.go.count_down();
    for (std::thread& thread : threads) thread.join();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    std::vector<qint64> all;
    int errors = 0;
    for (const ExpertResult& r : results) {
        all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        errors += r.errors < 0 ? works : r.errors;
    }
    std::sort(all.begin(), all.end());
    auto percentile = [&](double p) {
        return all.empty() ? 0.0 : double(all[size_t(p * double(all.size() - 1))]) / 1e6;
    };
    // A write is lost when the server does not hold the score the expert was told was stored.
    const QStringList stored =
        asRoot(t, QStringLiteral("SELECT result FROM vex_application ORDER BY userID, id"))
            .split(QLatin1Char('\n'));
    int lost = 0;
    for (int e = 0; e < experts; ++e) {
        const ExpertResult& r = results[size_t(e)];
        if (r.errors < 0) continue;
        for (int w = 0; w < works; ++w) {
            const qsizetype i = qsizetype(e) * works + w;
            const bool reported =
                std::find(r.failedRows.begin(), r.failedRows.end(), w) == r.failedRows.end();
            if (reported && (i >= stored.size() || stored.at(i).toDouble() != scoreOf(e, w)))
                ++lost;
        }
    }

    Figures f;
    f.writesPerSecond = double(all.size()) / seconds;
    f.p99 = percentile(0.99);
    std::printf(
        "%-8s %3d experts x %3d works: %8.0f writes/s  p50 %7.2f ms  p99 %7.2f ms  "
        "errors %d  lost writes %d  (%.1f s)\n",
        qPrintable(t.name), experts, works, f.writesPerSecond, percentile(0.5), percentile(0.99),
        errors, std::max(lost, 0), seconds);
    std::fflush(stdout);
    return f;
}

}  // namespace

// Starts the target's servers, runs the load on them and stops them.
Figures runOn(const Target& t, int experts, int works, const QString& address) {
    script(t.script, {QStringLiteral("start"), t.dir, address, QStringLiteral("17001")});
    const Figures f = run(t, experts, works);
    script(t.script, {QStringLiteral("stop"), t.dir});
    return f;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("MORVANE_DB_BCRYPT", MORVANE_BCRYPT_FUNCTION);
    const int experts = argc > 1 ? std::atoi(argv[1]) : 200;
    const int works = argc > 2 ? std::atoi(argv[2]) : 300;
    const QString runs = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QStringList h = hosts();
    const QString build = QStringLiteral(MORVANE_BENCH_BUILD_DIR);
    const Target single{QStringLiteral("guarded"),
                        build + QStringLiteral("/loaddb"),
                        QStringLiteral("mariadb"),
                        {h.at(0)}};
    const Target legacy{QStringLiteral("legacy"),
                        build + QStringLiteral("/loaddb-legacy"),
                        QStringLiteral("mariadb"),
                        {h.at(0)},
                        false};
    const Target cluster{QStringLiteral("cluster"), build + QStringLiteral("/loadcluster"),
                         QStringLiteral("cluster"), h.mid(1, 3)};
    const QString nodes = h.mid(1, 3).join(QLatin1Char(','));
    if (runs == QStringLiteral("cluster")) {
        runOn(cluster, experts, works, nodes);
        return 0;
    }
    const Figures one = runOn(single, experts, works, h.at(0));
    // The same server without db/guard.sql: the program's legacy mode.
    qputenv("MORVANE_DB_GUARD", "off");
    script(QStringLiteral("mariadb"),
           {QStringLiteral("start"), legacy.dir, h.at(0), QStringLiteral("17001")});
    qunsetenv("MORVANE_DB_GUARD");
    const Figures old = run(legacy, experts, works);
    script(QStringLiteral("mariadb"), {QStringLiteral("stop"), legacy.dir});
    std::printf("guarded / legacy: %.0f / %.0f writes/s = %.2f   p99 %.2f / %.2f ms\n",
                one.writesPerSecond, old.writesPerSecond, one.writesPerSecond / old.writesPerSecond,
                one.p99, old.p99);
    std::fflush(stdout);
    if (runs == QStringLiteral("single")) return 0;
    const Figures three = runOn(cluster, experts, works, nodes);
    std::printf("cluster / single throughput: %.2f\n", three.writesPerSecond / one.writesPerSecond);
    return 0;
}
