#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The test mail servers that CTest's fixtures start (scripts/mailserver.py), and what they got.
namespace TestMail {

// A server by its fixture name: "tls", "plain", "silent", "othername".
QString dir(const QString& server);
QString host(const QString& server);  // "closed" names the address where nothing listens
QString account();
// The account password the servers accept.
QString password();
QString caFile();

// The Mail* settings for `server`, as overrides of a settings file.
QMap<QString, QString> settings(const QString& server);
// Writes a settings file of the Mail* keys only into `folder` and points MORVANE_SETTINGS at it.
void writeSettings(const QString& folder, const QMap<QString, QString>& values);

// The messages `server` received, oldest first, decoded by Python's email package: subject,
// fromName, fromAddress, envelopeFrom, envelopeTo, contentType, charset, body, date, messageId,
// rawSubject, rawFrom, longestLine.
QList<QJsonObject> received(const QString& server);
// One line per login attempt: mechanism, login, "ok" or "refused".
QStringList logins(const QString& server);
// Forgets both.
void clear(const QString& server);

}  // namespace TestMail
