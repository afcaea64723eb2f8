#pragma once

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "data/DbLink.h"
#include "data/ServerSession.h"
#include "error/Error.h"
#include "platform/Dialogs.h"

// The private MariaDB of a benchmark: scripts/mariadb with `arguments`, and the password of the
// login olimp that it keeps in the server's folder `dir`. MORVANE_SOURCE_DIR names the sources.
inline void mariadb(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(MORVANE_SOURCE_DIR "/scripts/mariadb"), arguments);
    if (!p.waitForFinished(180000) || p.exitCode() != 0)
        qFatal("scripts/mariadb %s failed", qPrintable(arguments.join(QLatin1Char(' '))));
}

inline QString serverPassword(const QString& dir) {
    QFile f(dir + QStringLiteral("/olimp.password"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("no password in %s", qPrintable(dir));
    return QString::fromUtf8(f.readAll()).trimmed();
}

// A message box means something went wrong: the benchmark stops instead of waiting for a click.
class NoBoxes : public Dialogs::Script {
  public:
    void box(Dialogs::Kind, const QString& text) override { qFatal("%s", qPrintable(text)); }
    int dialog(QDialog&) override { qFatal("a dialog was opened"); }
};

// The owner of a benchmark's connection `connection`: a loss is counted, and a sign-in of
// `session` opens it again as the session's account, on the servers of `profile`.
class BenchKeeper : public SessionKeeper {
  public:
    void beforeStatement() override {}
    void connectionLost() override { ++lost; }
    bool resumeSession() override { return false; }
    void accountChanged(bool now) override {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
        if (!now || !session || !session->active()) return;
        DbLink::Profile asSession = profile;
        asSession.user = session->account();
        asSession.password = session->secret();
        asSession.role = ServerSession::roleName();
        const QString failure = DbLink::openAny(db, asSession);
        if (!failure.isEmpty()) throw Error(failure);
    }
    int lost = 0;
    QString connection;
    DbLink::Profile profile;
    ServerSession* session = nullptr;
};
