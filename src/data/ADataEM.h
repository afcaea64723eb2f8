#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "data/DataSource.h"
#include "data/DbLink.h"
#include "data/Query.h"
#include "data/QueryCatalogue.h"
#include "data/ServerSession.h"

// One connection profile: each field is a whole line of the connection's parameter list.
struct TparamConnect {
    QString UserName;
    QString Password;
    QString Server;
    QString DataBase;
    QString Port;
};

// The data module: the one database connection with its two profiles, every named query and data
// source, the current-user record and the shared helpers.
class TDataEM : public QObject, public SessionKeeper {
    Q_OBJECT
  public:
    explicit TDataEM(QObject* parent = nullptr);
    ~TDataEM() override;

    // Creation and destruction handlers. DataModuleCreate connects and may raise the connection
    // error; the module exists and holds its signed-out values all the same.
    void DataModuleCreate();
    void DataModuleDestroy();

    // Reconnects with profile `idNET` (0 Internet, 1 intranet); true when connected.
    bool changeNET(int idNET);
    // Opens the connection; true when open. The profile's servers are tried in order, from the
    // first (or, after a lost connection, from the one after the server that was lost); a server
    // that does not answer, fails TLS or is a cluster node not ready to serve is skipped. When none
    // will do, the last failure is raised with a readable heading.
    bool connectDB();
    static QString DEcryptText(const QString& TextToEncrypt, qint32 Key);

    bool connected() const;
    // Guarded mode (the setting DbGuard, on unless "off"): the server, prepared with
    // db/guard.sql, checks the password and serves the expert's own rows; otherwise the program
    // runs its own statements against a legacy server.
    bool guarded() const { return guarded_; }
    // The expert's session on the server in guarded mode: while it is active every connection,
    // a reconnect included, signs in as the session's account.
    ServerSession& serverSession() { return session_; }
    // The server no longer knows the expert's session (it ran out, or the password was set
    // elsewhere): the session is forgotten (the next statement connects as the shared login), the
    // current-user record is signed out and serverSessionEnded tells the windows.
    void endServerSession();
    // The parameter list of the last connection attempt (the password line included).
    const QStringList& connectionParams() const { return params_; }
    // The name of the QSqlDatabase connection that every query runs on.
    static QString connectionName();
    // The server of the open connection ("host:port"); empty while there is none.
    QString serverInUse() const;

    // The link as the open connection uses it, for a second connection of this workstation (a
    // list kept up to date in the background); its servers start with the one in use.
    DbLink::Profile linkProfile() const;
    // A second connection found the server gone: the lamp turns red and the next statement
    // connects again first. The fetched lists stay as they are. False when the link was already
    // down (the loss has been told already).
    bool linkDown();
    // A second connection reached the server again: the connection is opened again if a loss
    // closed it (the lamp follows); true when it is open.
    bool linkBack();

    // A transaction on the connection, for saves of several statements that must all happen or
    // none. A failure raises the driver's message.
    void StartTransaction();
    void Commit();
    void Rollback();

    // Re-sorts a grid's query by one of its result columns: its last line becomes the ordering.
    void SortSQL(Query* SortQuery, const QString& NameFieldSQL);

    // The query of a catalogue name, or nullptr.
    Query* query(const QString& name) const;
    // A query of a window's own, made from the catalogue's statement `name` (the same text and
    // parameters), on the module's connection and owned by `owner`, so that what one window lists
    // no other window changes. The connection's closing closes it as it does the named queries.
    Query* newQuery(const QString& name, QObject* owner);
    // A query of the caller's own for one command: the catalogue's statement `name`, or a statement
    // built at run time with its parameters bound (QueryCatalogue.h). It lives on the module's
    // connection as newQuery's do and is gone with the command, so nothing it declared or fetched
    // stays behind for the next one.
    std::unique_ptr<Query> ownQuery(const QString& name);
    std::unique_ptr<Query> ownQuery(const Statement& statement);
    const QList<Query*>& queries() const { return queries_; }

    // Current-user record.
    int userID = -1;
    int areaID = 0;
    QString FIO;
    QString LoginUser;

    // Named queries.
    Query* Qauthorization;
    Query* LastEnter;
    Query* ForgotPassword;
    Query* newPassword;
    Query* GeneralData;
    Query* GeneralDataUPD;
    Query* GETareaID;
    Query* GETSubjectsEXPadd;
    Query* GETarea;
    Query* academicdegree;
    Query* UPDadress;
    Query* UPDbank;
    Query* UPDpassport;
    Query* UPDpost;
    Query* GETallSubjectsEXP;
    Query* GETSubjectsEXP;
    Query* GETeduExp;
    Query* GETgroup;
    Query* GETgroupInit;
    Query* GETpermissionR;
    Query* GETcreateRaitngFinal;
    Query* UPDstatusResult;
    Query* GETnameActivePeriod;
    Query* GETnameArea;
    Query* GETmethod;
    Query* isViewAnn;
    Query* GETadv;

    // Helper operations of the windows.
    // A name as it is stored: blanks trimmed, all lower case, then the first letter and the letter
    // after the first hyphen upper case, by the locale's rules (иВАНОВА-пЕТРОВА ->
    // Иванова-Петрова).
    static QString my_ucfirst(const QString& text);

    // Sends one HTML message to `AdressTo` through the settings' mail server (MailServer,
    // MailAccount, MailPassword, MailCaFile); true when the server accepted it. Raises nothing.
    bool MailSend(const QString& subject, const QString& subjectName, const QString& AdressTo,
                  const QString& body);
    // A new password of `lengthPSWD` + 1 capital letters from "A" to "Y".
    static QString generatePassword(int lengthPSWD);

    // Makes sure that the folder `DirectoryName` exists (a link to a folder counts), creating it
    // when it is missing; true then. It is the folder beside the executable, or, when that one
    // cannot be created or written (an installed program), the one in the user's documents folder:
    // DirectoryPath says which. A folder that cannot be created raises "Невозможно создать папку "
    // with its full path, for the window to show.
    bool DirectoryCreate(const QString& DirectoryName);
    static QString DirectoryPath(const QString& DirectoryName);

    // Data sources for grids and lookup boxes.
    DataSource* SourceGETarea;
    DataSource* Sourceacademicdegree;
    DataSource* SourceGETeduExp;
    DataSource* SourceGETgroup;
    DataSource* SourceGETcreateRaitngFinal;
    DataSource* SourceGETmethod;

  Q_SIGNALS:
    // The connection indicator follows these.
    void afterConnect();
    void afterDisconnect();
    // The server no longer knew the expert's session on a new connection: the current-user
    // record is signed out; the windows say so and sign out too.
    void serverSessionEnded();

  private:
    // A statement about to run on a connection that was lost connects again first (once per
    // statement); a statement that met the loss closes the connection.
    void beforeStatement() override;
    void connectionLost() override;
    bool resumeSession() override;
    void accountChanged(bool now) override;
    // Closes the connection without telling the windows: the next statement connects again.
    void closeQuietly();
    // After a lost session: the next connection tries the server in use last.
    void passLostServer();
    // Fills the two profiles from the settings; raises an error naming the file or key that
    // cannot be used.
    void readProfiles();
    void FDConnection1AfterConnect();
    void FDConnection1AfterDisconnect();
    void closeConnection();
    void applyParams();
    Query* makeQuery(const QString& name, QObject* owner);
    // A query that is not the module's own: the module's list lets go of it when it is deleted.
    Query* forgetWhenGone(Query* q);
    // Opens the connection on one server, as the session's account while there is a session,
    // and readies its session; raises a LinkFailure, or SessionRefused when the server refuses
    // the session's account.
    void openOn(const DbLink::Server& server);
    // Tries the servers in order; raises the last failure.
    void connectAny();

    TparamConnect ConnectSRV[2];
    // Reads DbGuard and gives the named statements the texts of that mode.
    void readGuard();

    bool profilesRead_ = false;
    bool guarded_ = true;
    ServerSession session_{this, connectionName()};
    bool lost_ = false;
    QList<DbLink::Server> servers_;
    DbLink::Options link_;
    // The server tried first by the next connection, and the one in use (-1: none).
    int start_ = 0;
    int current_ = -1;
    QStringList params_;
    QList<Query*> queries_;
};

extern TDataEM* DataEM;

// The data module, as the windows reach it: raises the not-connected error while there is none.
TDataEM& dataModule();
