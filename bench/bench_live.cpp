// The live score sheet on a list of 10,000 works: what one refresh costs the window's thread (the
// question built, the answer compared with the rows and the changed ones taken), and the refresh
// as the reader's thread sees it (its statements, wall time), when nothing changed and when 100
// works changed since the last look. Printed: median and 99th percentile of each, in ms; target
// for the window's thread with nothing changed: at most 2 ms.
// It starts a private MariaDB of its own (scripts/mariadb, 127.0.0.42 unless MORVANE_BENCH_DB_HOST
// says otherwise), fills it, and stops it at the end.
// Then a marking night on the same server: 200 experts write a score each second while 200
// workstations refresh their sheets at the default interval (20 s, their starts spread over it),
// against the same writers alone; once on the legacy server (fingerprints) and once with
// db/guard.sql (writers and the workstations' experts signed in, sheets following the history
// through their sessions). Printed: the server's CPU share with and without the refreshers, the
// refresh's median and p99 (and the refreshes that found no server), and the writers' p99 against
// theirs alone (target at most 1.2x).
//   scripts/bench live [REFRESHES [SECONDS]]
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <latch>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "BenchServer.h"
#include "data/ADataEM.h"
#include "data/PasswordCipher.h"
#include "data/QueryCatalogue.h"
#include "data/ServerSession.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "evaluation/LiveRefresh.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "platform/Dialogs.h"

namespace {

constexpr int kWorks = 10000;
constexpr int kChanged = 100;

QString dbHost() {
    const QString h = qEnvironmentVariable("MORVANE_BENCH_DB_HOST");
    return h.isEmpty() ? QStringLiteral("127.0.0.42") : h;
}
QString dbDir() { return QStringLiteral(MORVANE_BENCH_BUILD_DIR "/benchlive"); }

QString password() { return serverPassword(dbDir()); }

// Statements as the server's root, through a file.
void asRoot(const std::string& statements) {
    QTemporaryFile file;
    if (!file.open()) qFatal("no file for the statements");
    file.write(statements.data(), qint64(statements.size()));
    file.flush();
    mariadb({QStringLiteral("load"), dbDir(), file.fileName()});
}

// 10,000 works of one olympiad in area 1, classes 5 to 11, about half of them marked.
void fill() {
    std::string sql =
        "INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1);\n"
        "INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID, "
        "PrefixEncrypt) VALUES (1, 'Математика', 0, 1, 'MAT');\n"
        "INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1);\n";
    for (int start = 0; start < kWorks; start += 1000) {
        std::string users =
            "INSERT INTO vex_users (id, email, surname, name, areaID, roleID, "
            "isActive) VALUES ";
        std::string more = "INSERT INTO vex_users4add (usersID, gender, ovz) VALUES ";
        std::string works =
            "INSERT INTO vex_application (id, userID, educationlListID, periodID, "
            "levelolimpID, classStudy, result) VALUES ";
        for (int i = start; i < start + 1000; ++i) {
            const std::string id = std::to_string(100 + i), sep = i > start ? "," : "";
            users += sep + "(" + id + ",'p" + id + "@bench','S','N',1,4,1)";
            more += sep + "(" + id + "," + std::to_string(i % 2) + ",0)";
            works += sep + "(" + std::to_string(i + 1) + "," + id + ",1,1,2," +
                     std::to_string(5 + i % 7) + "," +
                     (i % 2 ? std::to_string(i % 40) + ".5" : "0") + ")";
        }
        sql += users + ";\n" + more + ";\n" + works + ";\n";
    }
    asRoot(sql);
}

struct Figures {
    std::vector<double> gui;     // ms of the window's thread
    std::vector<double> reader;  // ms of the reader's thread
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void print(const char* what, const Figures& f) {
    std::printf(
        "%-44s window's thread median %.3f ms, p99 %.3f ms; reader median %.2f ms, "
        "p99 %.2f ms\n",
        what, percentile(f.gui, 0.5), percentile(f.gui, 0.99), percentile(f.reader, 0.5),
        percentile(f.reader, 0.99));
}

// One refresh of `live` with its reader's work done by `reader` on this thread, each side timed.
void refresh(LiveRefresh& live, LiveReader& reader, Figures& f) {
    QElapsedTimer clock;
    clock.start();
    const LiveRequest request = live.question();
    qint64 gui = clock.nsecsElapsed();
    clock.restart();
    const LiveAnswer answer = reader.read(request);
    f.reader.push_back(double(clock.nsecsElapsed()) / 1e6);
    if (!answer.lost.isEmpty()) qFatal("%s", qPrintable(answer.lost));
    clock.restart();
    live.take(answer);
    gui += clock.nsecsElapsed();
    f.gui.push_back(double(gui) / 1e6);
}

// ---- the marking night ----------------------------------------------------------------------

constexpr int kExperts = 200;
constexpr int kWorkstations = 200;
constexpr int kIntervalMs = 20000;

DbLink::Profile benchProfile() {
    DbLink::Profile profile;
    profile.servers = {{dbHost(), 17001}};
    profile.options.caFile = dbDir() + QStringLiteral("/certs/ca.pem");
    profile.user = QStringLiteral("olimp");
    profile.password = password();
    profile.database = QStringLiteral("olimp");
    return profile;
}

// The server's CPU time so far, in seconds (user and system, from /proc).
double serverCpuSeconds() {
    QFile pidFile(dbDir() + QStringLiteral("/mariadbd.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) qFatal("no mariadbd.pid");
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromUtf8(pidFile.readAll()).trimmed()));
    if (!stat.open(QIODevice::ReadOnly)) qFatal("no /proc stat of the server");
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// Everybody connects (and signs in, and opens the sheet) first; the night starts when all are
// ready.
struct Gate {
    explicit Gate(int parties) : ready(parties) {}
    // A few connect at a time: a crowd of handshakes at once would run into the server's
    // connect time-out on this small machine.
    std::counting_semaphore<8> connecting{8};
    std::latch ready;
    std::latch go{1};
    std::chrono::steady_clock::time_point start;
    int night = 0;  // which night of the run: the scores written differ from earlier ones
    // Waits for the start; its time.
    std::chrono::steady_clock::time_point arrive() {
        ready.count_down();
        go.wait();
        return start;
    }
};

QString writerLogin(int e) { return QStringLiteral("writer%1@bench.test").arg(e); }
// The expert at workstation w.
QString watcherLogin(int w) { return QStringLiteral("watcher%1@bench.test").arg(w); }
const QString kWriterPassword = QStringLiteral("bench-password");

// An expert's account of area 1.
std::string expertAccount(int id, const QString& login, const std::string& surname) {
    return "INSERT INTO vex_users (id, email, surname, name, patronymic, areaID, roleID, "
           "isActive) VALUES (" +
           std::to_string(id) + ",'" + login.toStdString() + "','" + surname +
           "','W','W',1,10,1);\n";
}

// The experts' accounts for a guarded server: writer e is account 50000 + e, the expert at
// workstation w account 60000 + w, all with one password hashed by the server.
void addWriters() {
    std::string sql;
    for (int e = 0; e < kExperts; ++e) sql += expertAccount(50000 + e, writerLogin(e), "Writer");
    for (int w = 0; w < kWorkstations; ++w)
        sql += expertAccount(60000 + w, watcherLogin(w), "Watcher");
    sql += "SET @h = guard_hash('" + kWriterPassword.toStdString() +
           "');\nUPDATE vex_users SET password=@h WHERE id >= 50000;\n";
    asRoot(sql);
}

// The connection `name` opened with the shared login, then with `login` signed in on it when
// given (the keeper opens it again as the session's account).
void openSignedIn(const QString& name, const QString& login, Gate& gate, BenchKeeper& keeper,
                  ServerSession& session) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    gate.connecting.acquire();
    const QString failure = DbLink::openAny(db, benchProfile());
    if (!failure.isEmpty()) qFatal("%s: %s", qPrintable(name), qPrintable(failure));
    keeper.connection = name;
    keeper.profile = benchProfile();
    keeper.session = &session;
    ServerSession::Expert signedIn;
    if (!login.isEmpty() &&
        session.signIn(login, kWriterPassword, &signedIn) != ServerSession::SignIn::Ok)
        qFatal("%s: not signed in", qPrintable(name));
    gate.connecting.release();
}

// One expert writing a score of one of their works each second, through the score sheet's
// checked write, from `start` until `stop`; signed in on the server first when `guarded`. The
// latency of each write in `out` (ms).
void writer(int e, bool guarded, Gate& gate, const std::atomic<bool>& stop,
            std::vector<double>& out) {
    const QString name = QStringLiteral("writer%1").arg(e);
    {
        BenchKeeper keeper;
        ServerSession session(&keeper, name);
        openSignedIn(name, guarded ? writerLogin(e) : QString(), gate, keeper, session);
        Query list(name);
        list.setConnectionName(name);
        list.setKeeper(&keeper);
        setScoreWrite(list, guarded);
        list.setSql(
            {QStringLiteral("SELECT `id`, `result` FROM ") + worksTable(guarded),
             QStringLiteral("WHERE MOD(`id`, %1) = %2 ORDER BY `id`").arg(kExperts).arg(e)});
        list.open();
        // The experts' writes spread over each second, as typing is.
        const auto start = gate.arrive() + std::chrono::milliseconds(qint64(e) * 1000 / kExperts);
        std::this_thread::sleep_until(start);
        for (int turn = 0; !stop; ++turn) {
            const int row = turn % list.recordCount();
            QElapsedTimer clock;
            clock.start();
            // Every write changes the score: each night adds its own hundredths.
            const double score = 1 + (turn + e) % 40 + gate.night / 100.0;
            if (list.updateValue(row, 1, score) != WriteOutcome::Written)
                qFatal("writer %d: a score was not written", e);
            out.push_back(double(clock.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_until(start + std::chrono::seconds(turn + 1));
        }
        list.close();
        list.releaseStatements();
    }
    QSqlDatabase::removeDatabase(name);
}

// The end of a night, which the workstations wait for between their refreshes.
struct Bell {
    std::mutex mutex;
    std::condition_variable rung;
    bool stop = false;
    void ring() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        rung.notify_all();
    }
    // False once the night has ended; otherwise waits until `due`.
    bool waitUntil(std::chrono::steady_clock::time_point due) {
        std::unique_lock lock(mutex);
        return !rung.wait_until(lock, due, [this] { return stop; });
    }
};

// One workstation's open sheet. Its window's own work runs on another machine in a region, so
// its thread here runs only when the server's and the writers' threads leave the cores idle.
// It opens its sheet (connection and first look) before the night, then refreshes at the
// default interval, its first refresh spread over the interval by `w`; the duration of each
// refresh in `out` (ms). On a guarded server its expert signs in first, as the program does, and
// the sheet reads through the session's account.
void workstation(int w, bool guarded, Gate& gate, Bell& bell, std::vector<double>& out,
                 std::atomic<int>& lost) {
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    const QString name = QStringLiteral("workstation%1").arg(w);
    {
        LiveReader reader(name);
        LiveRequest request;
        request.profile = benchProfile();
        request.filter.olympiad = 1;
        request.filter.area = 1;
        request.filter.classes = {5, 6, 7, 8, 9, 10, 11};
        request.filter.history = guarded;
        const QString signIn = name + QStringLiteral("-session");
        BenchKeeper keeper;
        ServerSession session(&keeper, signIn);
        if (guarded) {
            openSignedIn(signIn, watcherLogin(w), gate, keeper, session);
            request.profile.user = session.account();
            request.profile.password = session.secret();
            request.profile.role = ServerSession::roleName();
            // The program's own connection stays idle meanwhile: the sheet's is all it uses.
            QSqlDatabase::database(signIn, false).close();
        }
        // As the sheet: each answer taken whole, the next look built from it (a night is
        // shorter than the time between two full recounts).
        auto follow = [&request](const LiveAnswer& answer) {
            if (answer.compared) request.seen = answer.fingerprint;
            request.history = answer.history;
            request.lastHistory = answer.lastHistory;
            if (answer.counted) request.jury = answer.juryWorks;
        };
        // The first look waits out the crowd of sign-ins before the night, as a sheet that
        // found the server busy asks again.
        gate.connecting.acquire();
        LiveAnswer first = reader.read(request);
        for (int tries = 1; !first.lost.isEmpty() && tries < 5; ++tries) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            first = reader.read(request);
        }
        if (!first.lost.isEmpty()) qFatal("%s: %s", qPrintable(name), qPrintable(first.lost));
        follow(first);
        gate.connecting.release();
        const auto start =
            gate.arrive() + std::chrono::milliseconds(qint64(w) * kIntervalMs / kWorkstations);
        for (int turn = 0;
             bell.waitUntil(start + std::chrono::milliseconds(qint64(turn) * kIntervalMs));
             ++turn) {
            QElapsedTimer clock;
            clock.start();
            const LiveAnswer answer = reader.read(request);
            // A look that found no server is asked again at the next turn, as the sheet does.
            if (!answer.lost.isEmpty()) {
                ++lost;
                continue;
            }
            out.push_back(double(clock.nsecsElapsed()) / 1e6);
            follow(answer);
        }
    }
    if (guarded) QSqlDatabase::removeDatabase(name + QStringLiteral("-session"));
}

struct Night {
    std::vector<double> writes;     // ms
    std::vector<double> refreshes;  // ms
    double cpuShare = 0;            // of one core
    int lost = 0;                   // refreshes that found no server
};

// A night of `seconds` from the moment the workstations have opened their sheets; the writers
// connect (and sign in) before it starts too.
Night night(int seconds, bool refreshing, bool guarded) {
    std::atomic<bool> stop{false};
    Bell bell;
    std::vector<std::vector<double>> writes(kExperts), refreshes(kWorkstations);
    std::vector<std::thread> threads;
    std::atomic<int> lost{0};
    static int nights = 0;
    Gate gate(kExperts + (refreshing ? kWorkstations : 0));
    gate.night = ++nights;
    if (refreshing)
        for (int w = 0; w < kWorkstations; ++w)
            threads.emplace_back(workstation, w, guarded, std::ref(gate), std::ref(bell),
                                 std::ref(refreshes[size_t(w)]), std::ref(lost));
    for (int e = 0; e < kExperts; ++e)
        threads.emplace_back(writer, e, guarded, std::ref(gate), std::cref(stop),
                             std::ref(writes[size_t(e)]));
    gate.ready.wait();
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    gate.start = start;
    gate.go.count_down();
    std::this_thread::sleep_until(start);
    const double cpu = serverCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Night n;
    n.cpuShare = (serverCpuSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
    stop = true;
    bell.ring();
    for (std::thread& t : threads) t.join();
    for (const auto& v : writes) n.writes.insert(n.writes.end(), v.begin(), v.end());
    for (const auto& v : refreshes) n.refreshes.insert(n.refreshes.end(), v.begin(), v.end());
    n.lost = lost;
    return n;
}

void markingNight(int seconds, bool guarded) {
    night(5, false, guarded);  // the server's caches warm up first
    const Night alone = night(seconds, false, guarded);
    const Night live = night(seconds, true, guarded);
    std::printf(
        "A marking night, %s, %d s each: %d experts writing a score a second, %d workstations "
        "refreshing every %d s\n",
        guarded ? "guarded server (history)" : "legacy server (fingerprint)", seconds, kExperts,
        kWorkstations, kIntervalMs / 1000);
    std::printf(
        "  writers alone:           %zu writes, p50 %.2f ms, p99 %.2f ms; server CPU %.0f %%\n",
        alone.writes.size(), percentile(alone.writes, 0.5), percentile(alone.writes, 0.99),
        alone.cpuShare * 100);
    std::printf(
        "  writers and refreshers:  %zu writes, p50 %.2f ms, p99 %.2f ms; server CPU %.0f %%\n",
        live.writes.size(), percentile(live.writes, 0.5), percentile(live.writes, 0.99),
        live.cpuShare * 100);
    std::printf(
        "  refreshes: %zu (%d found no server), median %.1f ms, p99 %.1f ms; the server's extra "
        "CPU: %.0f %% of one core\n",
        live.refreshes.size(), live.lost, percentile(live.refreshes, 0.5),
        percentile(live.refreshes, 0.99), (live.cpuShare - alone.cpuShare) * 100);
    std::printf(
        "ratio %.2f (%s: writers' p99 with refreshers against alone; target at most 1.20)\n",
        percentile(live.writes, 0.99) / std::max(1e-9, percentile(alone.writes, 0.99)),
        guarded ? "history" : "fingerprint");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures seen as they come, even into a file
    const int refreshes = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    NoBoxes noBoxes;
    Dialogs::setScript(&noBoxes);

    // Each workstation holds two connections with its sheet open: the night needs room for both.
    qputenv("MORVANE_DB_MAX_CONNECTIONS", QByteArray::number(kExperts + 2 * kWorkstations + 50));
    // First a legacy server, without the history: the sheet compares fingerprints. A folder left
    // by an earlier run may hold the history's tables, so it starts afresh.
    mariadb({QStringLiteral("stop"), dbDir()});
    QDir(dbDir()).removeRecursively();
    qputenv("MORVANE_DB_GUARD", "off");
    mariadb({QStringLiteral("start"), dbDir(), dbHost(), QStringLiteral("17001")});
    qunsetenv("MORVANE_DB_GUARD");
    mariadb({QStringLiteral("load"), dbDir(), QStringLiteral(MORVANE_SOURCE_DIR "/db/schema.sql")});
    fill();

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("morvane.ini"));
    {
        const qint32 key = 4242;
        QSettings ini(settings, QSettings::IniFormat);
        ini.setValue(QStringLiteral("InternetDbServer"), dbHost());
        ini.setValue(QStringLiteral("IntranetDbServer"), dbHost());
        ini.setValue(QStringLiteral("DbPasswordEnciphered"),
                     PasswordCipher::encipher(password(), key));
        ini.setValue(QStringLiteral("DbPasswordKey"), QString::number(key));
        ini.setValue(QStringLiteral("DbCaFile"), dbDir() + QStringLiteral("/certs/ca.pem"));
        ini.setValue(QStringLiteral("DbGuard"), QStringLiteral("off"));
        // The benchmark drives the refreshes itself.
        ini.setValue(QStringLiteral("LiveRefreshSeconds"), QStringLiteral("0"));
    }
    qputenv("MORVANE_SETTINGS", settings.toUtf8());
    DataEM = new TDataEM;
    DataEM->DataModuleCreate();
    DataEM->userID = 10;
    DataEM->areaID = 1;
    auto* form = new TFormCreateRatingFinal;
    form->DBLookupComboBox1->setKeyValue(1);
    for (int n = 1; n <= 11; ++n) form->classBox(n)->setChecked(true);
    form->show();
    form->readData();
    if (form->GETcreateRaitngFinal->recordCount() != kWorks) qFatal("the list is not whole");
    LiveRefresh& live = *form->live();
    LiveReader reader(QStringLiteral("bench-live"));
    refresh(live, reader, *new Figures);  // the first look: the jury's count, the baseline

    Figures still;
    for (int i = 0; i < refreshes; ++i) refresh(live, reader, still);
    Figures changed;
    for (int i = 0; i < std::max(10, refreshes / 10); ++i) {
        // Another expert changes 100 works of the list meanwhile.
        asRoot("UPDATE vex_application SET result=result+1 WHERE id % 100 = 7;\n");
        refresh(live, reader, changed);
    }
    std::printf("Live refresh of a 10,000-work list (fingerprint: no history on this server)\n");
    print("nothing changed:", still);
    print("100 works changed:", changed);
    std::printf("ratio %.2f (window's thread, nothing changed, median, against the 2 ms target)\n",
                percentile(still.gui, 0.5) / 2.0);

    delete form;
    delete DataEM;
    const int seconds = argc > 2 ? std::max(20, atoi(argv[2])) : 60;
    markingNight(seconds, false);
    // The same server guarded, as a region's runs: the writers sign in, the sheets follow the
    // history.
    mariadb({QStringLiteral("load"), dbDir(), QStringLiteral(MORVANE_SOURCE_DIR "/db/guard.sql")});
    addWriters();
    markingNight(seconds, true);
    mariadb({QStringLiteral("stop"), dbDir()});
    return 0;
}
