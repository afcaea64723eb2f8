#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "data/Query.h"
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

// The owner of a benchmark's connection: nothing to reconnect, a loss is counted.
class BenchKeeper : public ConnectionKeeper {
  public:
    void beforeStatement() override {}
    void connectionLost() override { ++lost; }
    bool resumeSession() override { return false; }
    int lost = 0;
};
