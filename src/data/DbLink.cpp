#include "data/DbLink.h"

#include <arpa/inet.h>
#include <mysql.h>
// The client library's I/O layer with its TLS session (the library is built with TLS), after
// mysql.h which it builds on.
#define HAVE_TLS
#include <ma_pvio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "data/DirectAccess.h"
#include "data/Settings.h"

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
    return !out.host.isEmpty() && !out.host.contains(u' ');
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
    // Qt's driver splits its options at ';' and folds blanks: such a path cannot reach it whole.
    if (options.tls && !options.caFile.isEmpty() &&
        (!QFileInfo(options.caFile).isFile() || options.caFile.contains(u';') ||
         options.caFile != options.caFile.simplified()))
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
    QStringList list{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"),
                     QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(options.readTimeout),
                     QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(options.readTimeout),
                     QStringLiteral("CLIENT_FOUND_ROWS")};
    if (options.tls) {
        // Naming roots makes the client library ask for TLS and verify the server's chain during
        // the handshake; the host name is checked by tlsProblem.
        list << QStringLiteral("SSL_CAPATH=%1").arg(QString::fromUtf8(X509_get_default_cert_dir()));
        if (!options.caFile.isEmpty()) list << QStringLiteral("SSL_CA=") + options.caFile;
    }
    return list.join(u';');
}

namespace {

SSL* sslOf(st_mysql* handle) {
    if (!handle || !handle->net.pvio || !handle->net.pvio->ctls) return nullptr;
    return static_cast<SSL*>(handle->net.pvio->ctls->ssl);
}

bool certificateNames(X509* certificate, const QString& host) {
    const QByteArray name = host.toUtf8();
    unsigned char address[16];
    if (inet_pton(AF_INET, name.constData(), address) == 1 ||
        inet_pton(AF_INET6, name.constData(), address) == 1)
        return X509_check_ip_asc(certificate, name.constData(), 0) == 1;
    return X509_check_host(certificate, name.constData(), size_t(name.size()),
                           X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

}  // namespace

QString tlsProblem(const QSqlDatabase& db, const QString& host) {
    SSL* ssl = sslOf(DirectAccess::handleOf(db));
    if (!ssl || !mysql_get_ssl_cipher(DirectAccess::handleOf(db)))
        return QStringLiteral("сервер не предложил защищённое соединение (TLS)");
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK)
        return QStringLiteral("сертификат сервера не подтверждён: %1")
            .arg(QString::fromUtf8(X509_verify_cert_error_string(verified)));
    X509* certificate = SSL_get1_peer_certificate(ssl);
    if (!certificate) return QStringLiteral("сервер не предъявил сертификат");
    const bool named = certificateNames(certificate, host);
    X509_free(certificate);
    if (!named) return QStringLiteral("сертификат сервера выдан не для имени «%1»").arg(host);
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

}  // namespace DbLink
