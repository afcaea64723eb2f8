#pragma once

#include <QString>
#include <QVariantList>

class ConnectionKeeper;

// The expert's session on a server with db/guard.sql (guarded mode): the server checks the
// password, binds the connection to the expert and hands out a token with which a new connection
// resumes the session without the password. Every call goes through the procedures of that file;
// secrets travel only as bound values of prepared statements, and the answers come back through
// session variables (a CALL that returns rows breaks Qt's driver).
class ServerSession {
  public:
    // The session of connection `connection` (a QSqlDatabase name), whose losses `keeper` hears of.
    ServerSession(ConnectionKeeper* keeper, const QString& connection)
        : keeper_(keeper), connection_(connection) {}

    enum class SignIn { Ok, UnknownLogin, WrongPassword, Locked };
    struct Expert {
        int userID = -1;
        int areaID = 0;
        QString fio;
    };
    // Signs in on the open connection; on Ok fills `expert` and keeps the session's token.
    SignIn signIn(const QString& login, const QString& password, Expert* expert);
    // Binds a new connection to the session, if there is one; false when the server no longer
    // knows it (it ran out, or the password was changed elsewhere): the session is then dropped.
    bool resume();
    // Ends the session on the server; nothing is raised (the program is leaving).
    void signOut() noexcept;
    bool active() const { return !token_.isEmpty(); }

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
    // CALL procedure(in..., @out...) with the inputs bound, then the OUT values.
    QVariantList call(const QString& procedure, const QVariantList& in, int outs);

    ConnectionKeeper* keeper_;
    QString connection_;
    QString token_;
};
