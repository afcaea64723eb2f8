// The program's start against its limit: from the start of the process to its first mapped
// top-level window, the program against a bare Qt main window with the same menus and status bar
// (bench_startup_bare). Both read the same settings and, before their window shows, connect to a
// private MariaDB over verified TLS through the same driver and link code, as at a workstation;
// what is left between them is the program's own start. Both run under a private Xvfb with no
// window manager, 21 repetitions interleaved (starts on a shared machine scatter widely, and a
// median of 7 moved by a tenth from run to run); then the medians, their ratio (target at most
// 1.15) and the load average, since the figures move with what else the machine runs. Beside the
// time, the CPU time each start took until its window was mapped (all its threads, from the
// kernel's scheduler statistics): a figure that waits for no one and so moves far less with the
// load.
//   scripts/bench startup
// The server is scripts/mariadb on 127.0.0.41 (MORVANE_BENCH_STARTUP_HOST), in the bench's build
// folder; the display is :93 (MORVANE_BENCH_DISPLAY). Both are stopped at the end.
#include <poll.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>

#include "BenchServer.h"
#include "BenchSupport.h"
#include "data/PasswordCipher.h"

namespace {

QString env(const char* name, const char* fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString dbDir() { return QStringLiteral(MORVANE_BENCH_BUILD_DIR "/startupdb"); }

// The private X server and a connection that hears every top-level window being mapped.
struct Display {
    QString name;
    QProcess xvfb;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    explicit Display(const QString& n) : name(n) {
        xvfb.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x800x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X") + name.mid(1);
        for (int i = 0; i < 100 && !connection; ++i) {
            QThread::msleep(50);
            if (!QFile::exists(socket)) continue;
            xcb_connection_t* c = xcb_connect(qPrintable(name), nullptr);
            if (xcb_connection_has_error(c)) {
                xcb_disconnect(c);
                continue;
            }
            connection = c;
        }
        if (!connection) qFatal("Xvfb did not start on %s", qPrintable(name));
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    ~Display() {
        xcb_disconnect(connection);
        xvfb.terminate();
        xvfb.waitForFinished();
    }

    // Waits for a top-level window to be mapped; false after `ms` milliseconds without one.
    bool waitForMap(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection)) {
                const bool mapped =
                    (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    reinterpret_cast<xcb_map_notify_event_t*>(e)->event == root &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
                free(e);
                if (mapped) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()));
        }
    }

    // Forgets the events of the windows that went away.
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection)) free(e);
    }
};

// The machine's load average over 1, 5 and 15 minutes.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).section(u' ', 0, 2);
}

Display* display = nullptr;
QString settingsFile;

// The CPU time in milliseconds that process `pid` has used so far, all its threads together.
double cpuMs(qint64 pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    qint64 ns = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly)) ns += file.readAll().split(' ').value(0).toLongLong();
    }
    return ns / 1e6;
}

// One start: seconds from the process's start to its first mapped window; `cpu` gets the CPU time
// it used until then, in milliseconds.
double startOnce(const QString& program, double& cpu) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), display->name);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    e.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    e.insert(QStringLiteral("MORVANE_SETTINGS"), settingsFile);
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    display->drain();
    const auto start = std::chrono::steady_clock::now();
    p.start(program, {});
    const bool mapped = display->waitForMap(20000);
    const auto end = std::chrono::steady_clock::now();
    cpu = cpuMs(p.processId());
    p.kill();
    p.waitForFinished();
    QThread::msleep(50);
    display->drain();
    if (!mapped) qFatal("%s mapped no window", qPrintable(program));
    return std::chrono::duration<double>(end - start).count();
}

void timeStarts(benchmark::State& state, const QString& program) {
    double cpu = 0;
    for (auto _ : state) state.SetIterationTime(startOnce(program, cpu));
    state.counters["cpu_ms"] = cpu;
}

void Program(benchmark::State& state) { timeStarts(state, QStringLiteral(MORVANE_PROGRAM)); }

void BareQt(benchmark::State& state) { timeStarts(state, QStringLiteral(MORVANE_BARE_PROGRAM)); }

// The medians of the time and of the CPU time.
class StartReporter : public MedianReporter {
  public:
    StartReporter() : MedianReporter(true) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                cpuMedians[run.run_name.function_name] = run.counters.at("cpu_ms");
        MedianReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpuMedians;
};

void timed(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(21)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(Program)->Name("startup/morvane")->Apply(timed);
BENCHMARK(BareQt)->Name("startup/bare_qt")->Apply(timed);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString host = env("MORVANE_BENCH_STARTUP_HOST", "127.0.0.41");
    mariadb({QStringLiteral("start"), dbDir(), host, QStringLiteral("17001")});
    mariadb({QStringLiteral("load"), dbDir(), QStringLiteral(MORVANE_SOURCE_DIR "/db/schema.sql")});
    QTemporaryDir dir;
    settingsFile = dir.filePath(QStringLiteral("morvane.ini"));
    {
        const qint32 key = 4242;
        QSettings ini(settingsFile, QSettings::IniFormat);
        ini.setValue(QStringLiteral("InternetDbServer"), host);
        ini.setValue(QStringLiteral("IntranetDbServer"), host);
        ini.setValue(QStringLiteral("DbPasswordEnciphered"),
                     PasswordCipher::encipher(serverPassword(dbDir()), key));
        ini.setValue(QStringLiteral("DbPasswordKey"), QString::number(key));
        ini.setValue(QStringLiteral("DbCaFile"), dbDir() + QStringLiteral("/certs/ca.pem"));
    }
    Display x(env("MORVANE_BENCH_DISPLAY", ":93"));
    display = &x;

    StartReporter reporter;
    const bool ran = runInterleaved(argc, argv, reporter);
    const double ours = reporter.medians["startup/morvane"];  // ms
    const double bare = reporter.medians["startup/bare_qt"];
    if (ran && ours > 0 && bare > 0)
        std::printf(
            "Start to the first mapped window, median: morvane %.1f ms, bare Qt with the same "
            "link %.1f ms, ratio %.2f (target at most 1.15); load average %s\n",
            ours, bare, ours / bare, qPrintable(loadAverage()));
    const double oursCpu = reporter.cpuMedians["startup/morvane"];
    const double bareCpu = reporter.cpuMedians["startup/bare_qt"];
    if (ran && oursCpu > 0 && bareCpu > 0)
        std::printf(
            "CPU time to the first mapped window, median: morvane %.1f ms, bare Qt %.1f ms, "
            "ratio %.2f\n",
            oursCpu, bareCpu, oursCpu / bareCpu);
    mariadb({QStringLiteral("stop"), dbDir()});
    return ran ? 0 : 1;
}
