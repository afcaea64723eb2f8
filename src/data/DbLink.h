#pragma once

#include <QList>
#include <QString>

class QSqlDatabase;
class QSqlError;

// The link to the central database as the settings describe it: the servers of a profile, TLS and
// the time-outs, and the checks that the client library cannot be asked for through Qt's driver.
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
// malformed entry raises the setting's error naming `key`.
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

// Qt's connect options for `options`: time-outs, found rows counted as affected, and the roots
// that verify the server's chain.
QString connectOptions(const Options& options);

// What is wrong with the TLS of a connection just opened to `host`: no TLS, a chain that did not
// verify, a certificate that names another host. Empty when the link is sound.
QString tlsProblem(const QSqlDatabase& db, const QString& host);

// Readies the session of a connection just opened: statements may select plain columns beside an
// aggregate without grouping (ONLY_FULL_GROUP_BY off), and on a Galera node every read sees what
// was committed anywhere in the cluster before it (wsrep_sync_wait), so a list read after a
// failover shows the scores written on the node that was lost. `ready` is false on a node
// outside the primary component (wsrep_ready OFF). False with `error` when a statement fails.
bool startSession(const QSqlDatabase& db, bool& ready, QSqlError& error);

}  // namespace DbLink
