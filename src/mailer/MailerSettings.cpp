/*
 * Turns an INI file into a MailerSettings, or throws an Error at the first thing wrong.
 * readMailerSettings() checks the file itself, then reads key by key through three helpers: text()
 * for optional values, required() for those that must not be empty and number() for integers
 * within a range. The two passwords bypass the helpers, because these would trim them.
 */
#include "mailer/MailerSettings.h"

#include <QFileInfo>
#include <QSettings>

#include "error/Error.h"

namespace {

// The fallback stands in only for a key that is absent; a key present with an empty value gives an
// empty string.
QString text(const QSettings& file, const QString& key, const QString& fallback = {}) {
    return file.value(key, fallback).toString().trimmed();
}

QString required(const QSettings& file, const QString& key) {
    const QString value = text(file, key);
    if (value.isEmpty()) throw Error(QStringLiteral("%1: %2 is not set").arg(file.fileName(), key));
    return value;
}

// Both bounds are allowed. A value that is present but empty or not an integer is an error and
// does not fall back.
int number(const QSettings& file, const QString& key, int fallback, int low, int high) {
    bool ok = false;
    const int value = file.value(key, fallback).toInt(&ok);
    if (!ok || value < low || value > high)
        throw Error(QStringLiteral("%1: %2 is not a number from %3 to %4")
                        .arg(file.fileName(), key)
                        .arg(low)
                        .arg(high));
    return value;
}

}  // namespace

MailerSettings readMailerSettings(const QString& path) {
    // QSettings reads a missing or unreadable file as an empty one: say which it is.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        throw Error(QStringLiteral("%1: no such file, or not readable").arg(path));
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        throw Error(QStringLiteral("%1: not a settings file").arg(path));

    MailerSettings s;
    s.socket =
        text(file, QStringLiteral("database/Socket"), QStringLiteral("/run/mysqld/mysqld.sock"));
    s.user = text(file, QStringLiteral("database/User"), QStringLiteral("morvane_mailer"));
    // Read untrimmed, since a blank may belong to a password. An empty one is accepted here,
    // unlike the mailbox password below.
    s.password = file.value(QStringLiteral("database/Password")).toString();
    s.database = text(file, QStringLiteral("database/Database"), QStringLiteral("olimp"));
    s.mail.server = required(file, QStringLiteral("mail/Server"));
    // With a range of 1 to 65535, "0" and "70000" are refused, and an absent key gives 587.
    s.mail.port = number(file, QStringLiteral("mail/Port"), 587, 1, 65535);
    s.mail.login = required(file, QStringLiteral("mail/Account"));
    s.mail.password = file.value(QStringLiteral("mail/Password")).toString();
    if (s.mail.password.isEmpty())
        throw Error(QStringLiteral("%1: mail/Password is not set").arg(path));
    s.mail.caFile = text(file, QStringLiteral("mail/CaFile"));
    s.pollSeconds = number(file, QStringLiteral("mailer/PollSeconds"), 10, 1, 3600);
    return s;
}
