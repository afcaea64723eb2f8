// morvane-mailer: the mailer on the database host (see its manual page).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "error/Error.h"
#include "mailer/Mailer.h"

namespace {

// Exit statuses: a wrong settings file (EX_CONFIG, which the service does not restart on), and
// a database that could not be reached or refused a call (--once).
constexpr int kBadSettings = 78;
constexpr int kDatabaseFailed = 1;

// One line on standard error, which systemd puts into the journal.
void logLine(const QString& line) {
    std::fprintf(stderr, "morvane-mailer: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// The signals that end the service are held back and waited for, so that a request being served
// is finished first and the wait between looks ends at once.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

bool stopPending(const sigset_t& stop) {
    sigset_t pending;
    sigpending(&pending);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&stop, s) && sigismember(&pending, s)) return true;
    return false;
}

// Waits `seconds` or until a stop signal comes; true when it came.
bool waitForStop(const sigset_t& stop, int seconds) {
    timespec timeout{seconds, 0};
    for (;;) {
        const int s = sigtimedwait(&stop, nullptr, &timeout);
        if (s > 0) return true;
        if (errno != EINTR) return false;
    }
}

// Serves what is due; a database that fails is logged, and tried again at the next look.
bool serveLogged(Mailer& mailer, const sigset_t& stop) {
    try {
        mailer.serveDue([&stop] { return !stopPending(stop); });
        return true;
    } catch (const Error& e) {
        logLine(e.text());
        return false;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const sigset_t stop = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvane-mailer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Mails new passwords and notices of a change that the database server "
                       "asks for, and has the server store a new password once it is mailed."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption config({QStringLiteral("c"), QStringLiteral("config")},
                                    QStringLiteral("The settings file (default %1).")
                                        .arg(QLatin1String(kDefaultMailerSettings)),
                                    QStringLiteral("file"), QLatin1String(kDefaultMailerSettings));
    const QCommandLineOption once(QStringLiteral("once"),
                                  QStringLiteral("Serve what is due, then exit."));
    options.addOption(config);
    options.addOption(once);
    options.process(app);

    MailerSettings settings;
    try {
        settings = readMailerSettings(options.value(config));
    } catch (const Error& e) {
        logLine(e.text());
        return kBadSettings;
    }

    Mailer mailer(settings, logLine);
    if (options.isSet(once)) return serveLogged(mailer, stop) ? 0 : kDatabaseFailed;

    logLine(QStringLiteral("started; looking for requests every %1 s").arg(settings.pollSeconds));
    do {
        serveLogged(mailer, stop);
    } while (!waitForStop(stop, settings.pollSeconds));
    logLine(QStringLiteral("stopped"));
    return 0;
}
