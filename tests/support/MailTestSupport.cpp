/*
 * Gives mail tests the connection values of the test servers and a view of what reached them. A
 * server's short name picks both its host and its folder. settings() gathers the values into a
 * map, which writeSettings() stores as an INI file and announces through the environment.
 * received() and clear() go through the server script, while logins() reads a log in the server's
 * folder directly.
 */
#include "MailTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

#include "TestSupport.h"

namespace TestMail {
namespace {

// The folders are the build's Linux paths (under Wine the script is run through the bridge).
QByteArray runServerScript(const QStringList& arguments) {
    return Linux::run(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(MORVANE_MAILSERVER)} + arguments);
}

}  // namespace

QString dir(const QString& server) { return QStringLiteral(MORVANE_TEST_MAIL_DIR "/") + server; }

QString host(const QString& server) {
    if (server == QStringLiteral("tls")) return QStringLiteral(MORVANE_TEST_MAIL_HOST);
    if (server == QStringLiteral("plain")) return QStringLiteral(MORVANE_TEST_MAIL_PLAIN_HOST);
    if (server == QStringLiteral("silent")) return QStringLiteral(MORVANE_TEST_MAIL_SILENT_HOST);
    if (server == QStringLiteral("othername"))
        return QStringLiteral(MORVANE_TEST_MAIL_OTHERNAME_HOST);
    // Any name not matched above ends up here, a misspelt one included.
    return QStringLiteral(MORVANE_TEST_MAIL_CLOSED_HOST);
}

QString account() { return QStringLiteral(MORVANE_TEST_MAIL_ACCOUNT); }

QString password() {
    // Read from the "tls" folder whichever server is being tested, so settings() needs that file
    // even for "plain".
    QFile f(dir(QStringLiteral("tls")) + QStringLiteral("/mail.password"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no mail password in %s (is the mail_tls fixture running?)",
               qPrintable(dir(QStringLiteral("tls"))));
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString caFile() { return QStringLiteral(MORVANE_TEST_MAIL_DIR "/certs/ca.crt"); }

QMap<QString, QString> settings(const QString& server) {
    return {{QStringLiteral("MailServer"), host(server)},
            {QStringLiteral("MailAccount"), account()},
            {QStringLiteral("MailPassword"), password()},
            {QStringLiteral("MailCaFile"), caFile()}};
}

void writeSettings(const QString& folder, const QMap<QString, QString>& values) {
    const QString path = folder + QStringLiteral("/morvane.ini");
    // QSettings merges into an existing file, so keys from an earlier call would survive without
    // this.
    QFile::remove(path);
    {
        // The block ends the QSettings object, whose destructor writes the file out before the
        // path is published.
        QSettings file(path, QSettings::IniFormat);
        // An empty value leaves its key out of the file altogether.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!it.value().isEmpty()) file.setValue(it.key(), it.value());
    }
    qputenv("MORVANE_SETTINGS", path.toUtf8());
}

QList<QJsonObject> received(const QString& server) {
    const QByteArray json =
        runServerScript({QStringLiteral("show"), dir(server), QStringLiteral("--json")});
    // Output that isn't a JSON array gives an empty list, just as no messages would.
    QList<QJsonObject> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) out << v.toObject();
    return out;
}

QStringList logins(const QString& server) {
    QFile f(dir(server) + QStringLiteral("/auth.log"));
    // A log that can't be opened counts as no logins.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void clear(const QString& server) { runServerScript({QStringLiteral("clear"), dir(server)}); }

}  // namespace TestMail
