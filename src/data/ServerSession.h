#pragma once

#include <QString>
#include <QVariantList>

#include "data/Query.h"

// The owner of the connection: it connects again when the session's account changes.
class SessionKeeper : public ConnectionKeeper {
  public:
    // The session's account changed (`now`: connect again at once, raising a connection error;
    // otherwise the next statement connects).
    virtual void accountChanged(bool now) = 0;
};

// The expert's session on a server with db/guard.sql (guarded mode). The shared login of the
// settings file may only sign in: the server checks the password and creates a database account
// for the session (its name and password come back), which holds the expert's role. The
// workstation then connects as that account, on every reconnect too, until the session ends:
// signing out or in again, leaving the program, or the server ending it. Every call goes through
// the procedures of that file; secrets travel only as bound values of prepared statements, and the
// answers come back through session variables (a CALL that returns rows breaks Qt's driver).
class ServerSession {
  public:
    // The session of connection `connection` (a QSqlDatabase name), whose losses and change of
    // account `keeper` hears of.
    ServerSession(SessionKeeper* keeper, const QString& connection)
        : keeper_(keeper), connection_(connection) {}

    enum class SignIn { Ok, UnknownLogin, WrongPassword, Locked };
    struct Expert {
        int userID = -1;
        int areaID = 0;
        QString fio;
    };
    // Signs in; a session this workstation held ends first, whatever the outcome. On Ok fills
    // `expert` and the connection is opened again as the session's account.
    SignIn signIn(const QString& login, const QString& password, Expert* expert);
    // Ends the session on the server (its account's other connections are killed, the account
    // dropped); the next statement connects as the shared login. Nothing is raised.
    void signOut() noexcept;
    // The server no longer knows the session (its account was dropped): it is forgotten here.
    void forget();
    bool active() const { return !account_.isEmpty(); }
    // The session's database account and its password, while active.
    const QString& account() const { return account_; }
    const QString& secret() const { return secret_; }
    // The role that holds an expert's rights; a session account takes it after connecting.
    static QString roleName();

    enum class PasswordChange { Ok, WrongPassword, Locked, SignedOut };
    PasswordChange changePassword(const QString& current, const QString& password);

    enum class Reset { Queued, Unknown, Wait };
    // Files a password reset request for `login`; `email` is the account's stored address.
    Reset requestReset(const QString& login, QString* email);

    // The error of a server without db/guard.sql (or of an older one).
    static QString missingGuardText();
    // The message of an account the server locked after five wrong passwords.
    static QString lockedText();
    // The message of a session the server no longer knows when the program connects again (its
    // time ran out, or a new password ended it).
    static QString endedText();

  private:
    // The session ended on the server while its connection was lost.
    struct Ended {};
    // CALL procedure(in..., @out...) with the inputs bound, then the OUT values. With
    // `repeatable`, a call that a deadlock or a cluster's conflict broke off goes again.
    QVariantList call(const QString& procedure, const QVariantList& in, int outs,
                      bool repeatable = false);

    SessionKeeper* keeper_;
    QString connection_;
    QString account_;
    QString secret_;
};
