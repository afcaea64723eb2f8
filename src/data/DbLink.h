#pragma once

#include <QList>
#include <QString>

class QSqlDatabase;
class QSqlError;

// The link to the central database as the settings describe it: the servers of a profile, TLS and
// the time-outs. The client library verifies the server during the handshake, before any login
// data leaves: Qt's driver cannot pass it those options, so they travel in the host argument, which
// the library (Connector/C 3.3 or newer) reads as key=value pairs when it holds ';' or '='.
namespace DbLink {

// One server of a profile.
struct Server {
    QString host;
    int port = 0;
    // "host:port", as the lamp's hint names it.
    QString text() const;
};

// The servers of a profile setting: comma-separated, each `host` or `host:port` (an IPv6 address
// in brackets when it has a port); `defaultPort` where none is given. A list with an empty or
// malformed entry, or a host holding a character of the library's option syntax (`; = { }`),
// raises the setting's error naming `key`.
QList<Server> parseServers(const QString& list, int defaultPort, const QString& key);

// The link's options from the settings: DbTls ("off" connects in clear, anything else is refused
// but "on" or nothing), DbCaFile (an extra trusted root beside the system's), DbReadTimeout
// (seconds a read or write may wait for the server; 30 when not set).
struct Options {
    bool tls = true;
    QString caFile;
    int readTimeout = 30;
};
Options readOptions();

// Qt's connect options for `options`: time-outs and found rows counted as affected.
QString connectOptions(const Options& options);

// The host argument for `server`: the host itself, and the options that make the client library
// refuse, before the login is sent, a server that offers no TLS, whose chain does not verify
// against the system's roots and the CA file, or whose certificate does not name the host as the
// settings write it; and that allow only the authentication plugins that never hand the password
// over as it is, with TLS off too. Raises an error when the client library is too old to read it.
QString hostArgument(const Server& server, const Options& options);

// Readies `db` to open on `server`: the host argument, the port and the connect options.
void configure(QSqlDatabase& db, const Server& server, const Options& options);

// Why the client library refused the link, in Russian, for a connection error; empty when the
// error is not such a refusal.
QString refusalReason(const QSqlError& error, const QString& host);

// The last check of a connection just opened with TLS: empty when it talks TLS.
QString tlsProblem(const QSqlDatabase& db);

// Readies the session of a connection just opened: statements may select plain columns beside an
// aggregate without grouping (ONLY_FULL_GROUP_BY off), and on a Galera node every read sees what
// was committed anywhere in the cluster before it (wsrep_sync_wait), so a list read after a
// failover shows the scores written on the node that was lost. `ready` is false on a node
// outside the primary component (wsrep_ready OFF). False with `error` when a statement fails.
bool startSession(const QSqlDatabase& db, bool& ready, QSqlError& error);

// Takes `role` on a connection just opened by a session account (a role is not active at connect
// time), reads committed data without locking it, and makes `database` the default one. False
// with `error` when a statement fails.
bool takeRole(const QSqlDatabase& db, const QString& role, const QString& database,
              QSqlError& error);

// What a second connection of the workstation needs to open as the first one did: the same
// servers, link options and login (a session account with its role, or the shared login).
struct Profile {
    QList<Server> servers;
    Options options;
    int start = 0;  // the server tried first
    QString user;
    QString password;
    QString database;
    QString role;  // empty for the shared login
};

// Opens `db` on the first server of `profile`, from `start` on, that answers, passes the TLS
// check and is ready to serve. Empty when open; otherwise the last failure's text.
QString openAny(QSqlDatabase& db, const Profile& profile);

}  // namespace DbLink
