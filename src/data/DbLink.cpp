#include "data/DbLink.h"

#include <mysql.h>
#ifndef _WIN32
#include <openssl/x509.h>
#endif

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "data/DirectAccess.h"
#include "data/Query.h"
#include "data/Settings.h"
#include "error/Error.h"

namespace DbLink {

QString Server::text() const {
    const QString shown = host.contains(QLatin1Char(':')) ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}

namespace {

// One entry of a server list; false when it cannot be read.
bool parseServer(QString entry, int defaultPort, Server& out) {
    entry = entry.trimmed();
    QString portText;
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0) return false;
        out.host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':')) return false;
        portText = rest.mid(1);
        if (rest.startsWith(u':') && portText.isEmpty()) return false;
    } else if (entry.count(u':') == 1) {
        out.host = entry.section(u':', 0, 0);
        portText = entry.section(u':', 1);
        if (portText.isEmpty()) return false;
    } else {
        out.host = entry;  // a name, an IPv4 address or a bare IPv6 address
    }
    out.host = out.host.trimmed();
    out.port = defaultPort;
    if (!portText.isEmpty()) {
        bool ok = false;
        out.port = portText.trimmed().toInt(&ok);
        if (!ok || out.port < 1 || out.port > 65535) return false;
    }
    // The host travels inside the library's option string: its syntax may not appear in it.
    static const QString syntax = QStringLiteral(" ;={}");
    for (const QChar c : syntax)
        if (out.host.contains(c)) return false;
    return !out.host.isEmpty();
}

}  // namespace

QList<Server> parseServers(const QString& list, int defaultPort, const QString& key) {
    QList<Server> servers;
    for (const QString& entry : list.split(u',')) {
        Server server;
        if (!parseServer(entry, defaultPort, server)) throw Settings::badValue(key);
        servers << server;
    }
    return servers;
}

Options readOptions() {
    Options options;
    const QString tls = Settings::value(QStringLiteral("DbTls")).trimmed().toLower();
    if (tls == QStringLiteral("off"))
        options.tls = false;
    else if (!tls.isEmpty() && tls != QStringLiteral("on"))
        throw Settings::badValue(QStringLiteral("DbTls"));
    options.caFile = Settings::value(QStringLiteral("DbCaFile")).trimmed();
    // The path travels in braces in the library's option string.
    if (options.tls && !options.caFile.isEmpty() &&
        (!QFileInfo(options.caFile).isFile() || options.caFile.contains(u'{') ||
         options.caFile.contains(u'}')))
        throw Settings::badValue(QStringLiteral("DbCaFile"));
    const QString timeout = Settings::value(QStringLiteral("DbReadTimeout")).trimmed();
    if (!timeout.isEmpty()) {
        bool ok = false;
        options.readTimeout = timeout.toInt(&ok);
        if (!ok || options.readTimeout < 1 || options.readTimeout > 3600)
            throw Settings::badValue(QStringLiteral("DbReadTimeout"));
    }
    return options;
}

QString connectOptions(const Options& options) {
    // A checked score write counts the rows it found (CLIENT_FOUND_ROWS): writing the value
    // already stored counts as done.
    return QStringList{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"),
                       QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(options.readTimeout),
                       QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(options.readTimeout),
                       QStringLiteral("CLIENT_FOUND_ROWS")}
        .join(u';');
}

QString hostArgument(const Server& server, const Options& options) {
    // Older libraries take the whole string for a host name: they would fail closed, but with a
    // message that says nothing of the cause.
    if (mysql_get_client_version() < 30300)
        throw Error(QStringLiteral("Библиотека клиента MariaDB %1 устарела: для защищённого "
                                   "соединения нужна версия 3.3 или новее.")
                        .arg(QString::fromLatin1(mysql_get_client_info())));
    QStringList pairs{QStringLiteral("host={%1}").arg(server.host)};
    if (options.tls) {
        // "=1" exactly: a bare key or "true" reads as off.
        pairs << QStringLiteral("ssl-verify-server-cert=1");
#ifndef Q_OS_WIN
        pairs << QStringLiteral("ssl-capath={%1}")
                     .arg(QString::fromUtf8(X509_get_default_cert_dir()));
#endif
        // On Windows (SChannel) without a CA file the system's store decides; a CA file is the
        // only root then trusted: the library makes it an exclusive root.
        if (!options.caFile.isEmpty()) pairs << QStringLiteral("ssl-ca={%1}").arg(options.caFile);
    }
    // Without it a server in the middle could ask for the clear-text plugin and be handed the
    // password.
    pairs << QStringLiteral("restricted-auth={mysql_native_password,client_ed25519}");
    return pairs.join(u';');
}

void configure(QSqlDatabase& db, const Server& server, const Options& options) {
    db.setHostName(hostArgument(server, options));
    db.setPort(server.port);
    db.setConnectOptions(connectOptions(options));
}

namespace {

QString notSecured(const QString& why) {
    return QStringLiteral("защищённое соединение не установлено, ") + why;
}

}  // namespace

QString refusalReason(const QSqlError& error, const QString& host) {
    const QString text = driverMessage(error);
    auto says = [&text](const char* words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (says("not allowed") || says("restricted"))
        return QStringLiteral("сервер потребовал недопустимый способ входа, пароль не отправлен");
    if (error.nativeErrorCode() != QStringLiteral("2026")) return {};
    if (says("doesn't support") || says("does not support"))
        return notSecured(QStringLiteral("сервер не предложил защищённое соединение (TLS)"));
    // The chain verified (OpenSSL names its faults), then the library's check of the name
    // failed. Windows' SChannel checks both at once and names the fault by its symbol.
    if (says("Validation of SSL server certificate failed") || says("CERT_E_CN_NO_MATCH"))
        return notSecured(QStringLiteral("сертификат сервера выдан не для имени «%1»").arg(host));
    return notSecured(QStringLiteral("сертификат сервера не подтверждён: ") + text);
}

QString tlsProblem(const QSqlDatabase& db) {
    if (!mysql_get_ssl_cipher(DirectAccess::handleOf(db)))
        return notSecured(QStringLiteral("сервер не предложил защищённое соединение (TLS)"));
    return {};
}

bool startSession(const QSqlDatabase& db, bool& ready, QSqlError& error) {
    QSqlQuery session(db);
    ready = true;
    bool ok = session.exec(
        QStringLiteral("SET SESSION sql_mode=REPLACE(@@SESSION.sql_mode,'ONLY_FULL_GROUP_BY','')"));
    // A server that is no cluster node has wsrep_on OFF, or no such variable.
    bool clusterNode = false;
    if (ok) ok = session.exec(QStringLiteral("SHOW GLOBAL VARIABLES LIKE 'wsrep_on'"));
    if (ok) clusterNode = session.next() && session.value(1).toString() == QStringLiteral("ON");
    if (ok && clusterNode) {
        ok = session.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'wsrep_ready'"));
        ready = ok && session.next() && session.value(1).toString() == QStringLiteral("ON");
    }
    if (ok && clusterNode && ready)
        ok = session.exec(QStringLiteral("SET SESSION wsrep_sync_wait=1"));
    error = session.lastError();
    return ok;
}

bool takeRole(const QSqlDatabase& db, const QString& role, const QString& database,
              QSqlError& error) {
    QSqlQuery session(db);
    // Both names are the program's own, never typed: quoted as names all the same.
    bool ok = session.exec(QStringLiteral("SET ROLE `%1`").arg(role));
    // The guard's triggers check every score write against the session, the period and the
    // olympiad's permission: under REPEATABLE READ each check is a locking read, and 200 experts
    // queue on the same few rows. The checks need only what is committed.
    if (ok)
        ok = session.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    if (ok) ok = session.exec(QStringLiteral("USE `%1`").arg(database));
    error = session.lastError();
    return ok;
}

QString openAny(QSqlDatabase& db, const Profile& profile) {
    db.setUserName(profile.user);
    db.setPassword(profile.password);
    db.setDatabaseName(profile.role.isEmpty() ? profile.database : QString());
    QString failure = notConnectedText();
    for (qsizetype i = 0; i < profile.servers.size(); ++i) {
        const Server& server = profile.servers.at((profile.start + i) % profile.servers.size());
        configure(db, server, profile.options);
        bool ready = false;
        QSqlError error;
        if (!db.open()) {
            failure = driverMessage(db.lastError());
            continue;
        }
        const QString problem = profile.options.tls ? tlsProblem(db) : QString();
        if (problem.isEmpty() && startSession(db, ready, error) && ready &&
            (profile.role.isEmpty() || takeRole(db, profile.role, profile.database, error)))
            return {};
        failure = !problem.isEmpty() ? problem : driverMessage(error);
        db.close();
    }
    return failure;
}

}  // namespace DbLink
