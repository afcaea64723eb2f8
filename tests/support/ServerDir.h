#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A private server of the tests other than the shared test database (scripts/mariadb) or a cluster
// (scripts/cluster), known by its folder: the login olimp's password, the CA that signed its
// certificate, and statements run as its root through the mariadb client.
class ServerDir {
  public:
    explicit ServerDir(const QString& dir) : dir_(dir) {}
    const QString& dir() const { return dir_; }
    QString password() const;
    QString caFile() const;
    // The process id of the server (node `node` of a cluster; 0 for a single server).
    qint64 pid(int node = 0) const;
    // Runs statements on database olimp as root (on node `node` of a cluster); the output, tab
    // separated, without column names.
    QString exec(const QString& statements, int node = 0) const;
    // Settings for the test program against this server's addresses: password and CA file of this
    // server, `overrides` on top (see TestDb::writeSettings).
    QString writeSettings(const QTemporaryDir& dir, const QString& internetServers,
                          const QMap<QString, QString>& overrides = {}) const;

  private:
    QString socket(int node) const;
    QString dir_;
};
