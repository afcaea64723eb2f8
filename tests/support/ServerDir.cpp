/*
 * Reaches a server through fixed file names under its folder, which are read again at each call. A
 * node above 0 moves the pid file and the socket into its own nodeN subfolder, while the password,
 * the CA and client.cnf stay at the top for all nodes. A password or pid file that cannot be
 * opened, or a failed statement, ends the test program through qFatal.
 */
#include "ServerDir.h"

#include <QFile>
#include <QProcess>

#include "TestSupport.h"
#include "data/PasswordCipher.h"

QString ServerDir::password() const {
    QFile f(dir_ + QStringLiteral("/olimp.password"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("no olimp.password in %s", qPrintable(dir_));
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString ServerDir::caFile() const { return dir_ + QStringLiteral("/certs/ca.pem"); }

QString ServerDir::socket(int node) const {
    return node > 0 ? dir_ + QStringLiteral("/node%1/sock").arg(node)
                    : dir_ + QStringLiteral("/sock");
}

qint64 ServerDir::pid(int node) const {
    const QString folder = node > 0 ? dir_ + QStringLiteral("/node%1").arg(node) : dir_;
    QFile f(folder + QStringLiteral("/mariadbd.pid"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("no mariadbd.pid in %s", qPrintable(folder));
    return f.readAll().trimmed().toLongLong();
}

QString ServerDir::exec(const QString& statements, int node) const {
    QProcess p;
    p.start(QStringLiteral("mariadb"),
            {QStringLiteral("--defaults-file=") + dir_ + QStringLiteral("/client.cnf"),
             QStringLiteral("--socket=") + socket(node), QStringLiteral("-N"),
             QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("olimp"),
             QStringLiteral("-e"), statements});
    // waitForFinished is also false when the client cannot be started, so a missing program, a run
    // over 60 seconds and an SQL error all end here.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s\n%s", qPrintable(statements), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString ServerDir::writeSettings(const QTemporaryDir& dir, const QString& internetServers,
                                 const QMap<QString, QString>& overrides) const {
    const qint32 key = 91017;
    // Without certs/ca.pem the CA value is empty, and TestDb::writeSettings removes a key with an
    // empty value, so the shared test server's CA does not slip in instead.
    QMap<QString, QString> values{
        {QStringLiteral("InternetDbServer"), internetServers},
        {QStringLiteral("DbPasswordEnciphered"), PasswordCipher::encipher(password(), key)},
        {QStringLiteral("DbPasswordKey"), QString::number(key)},
        {QStringLiteral("DbCaFile"), QFile::exists(caFile()) ? caFile() : QString()},
    };
    for (auto it = overrides.begin(); it != overrides.end(); ++it) values[it.key()] = it.value();
    return TestDb::writeSettings(dir, values);
}
