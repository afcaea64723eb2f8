#include "data/ServerSession.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "data/Query.h"
#include "error/Error.h"

namespace {

// A procedure the server does not have (1305) or the login may not run (1370): the server was
// not prepared with db/guard.sql.
bool isMissingGuard(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return code == QStringLiteral("1305") || code == QStringLiteral("1370");
}

// Qt's prepared-statement path reads the server's UTF-8 message as Latin-1.
QSqlError readable(const QSqlError& error) {
    return QSqlError(error.driverText(), QString::fromUtf8(error.databaseText().toLatin1()),
                     error.type(), error.nativeErrorCode());
}

}  // namespace

QString ServerSession::missingGuardText() {
    return QStringLiteral(
        "На сервере базы данных не установлен файл db/guard.sql, без которого программа не "
        "работает в защищённом режиме. Обратитесь к администратору сервера.");
}

QString ServerSession::lockedText() {
    return QStringLiteral(
        "Учетная запись временно заблокирована после пяти неверных паролей. Повторите вход через "
        "15 минут");
}

QString ServerSession::endedText() {
    return QStringLiteral(
        "Сеанс эксперта на сервере завершён (истёк срок сеанса или сменён пароль). Выполните "
        "вход заново.");
}

QVariantList ServerSession::call(const QString& procedure, const QVariantList& in, int outs,
                                 bool repeatable) {
    QStringList args(in.size(), QStringLiteral("?"));
    QStringList vars;
    for (int i = 0; i < outs; ++i) vars << QStringLiteral("@morvane_out%1").arg(i);
    int deadlocks = 0;
    for (int attempt = 0;; ++attempt) {
        if (keeper_) keeper_->beforeStatement();
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (!db.isOpen()) throw Error(notConnectedText());
        QSqlQuery q(db);
        bool ok = q.prepare(QStringLiteral("CALL %1(%2)").arg(procedure, (args + vars).join(u',')));
        for (const QVariant& v : in) q.addBindValue(v);
        if (ok) ok = q.exec();
        if (!ok) {
            const QSqlError error = q.lastError();
            if (isMissingGuard(error)) throw Error(missingGuardText());
            // A session's connection that was lost (a restarted server, a node gone) opens again
            // as the same account and the call goes again, once; a session that the server ended
            // meanwhile does not come back.
            if (attempt == 0 && active() && keeper_ && isConnectionLoss(error)) {
                if (keeper_->resumeSession()) continue;
                if (!active()) throw Ended{};
            }
            // The server rolled back the statement that met the deadlock (at the start of a night
            // a cluster's nodes create many sessions' accounts at once) and the steps before it
            // stand; a call that may run again from its start does so, twice at most.
            if (repeatable && isDeadlock(error) && ++deadlocks <= 2) continue;
            raiseStatementError(readable(error), keeper_);
        }
        if (outs == 0) return {};
        QSqlQuery answer(db);
        if (!answer.exec(QStringLiteral("SELECT ") + vars.join(u',')) || !answer.next())
            raiseStatementError(answer.lastError(), keeper_);
        QVariantList values;
        for (int i = 0; i < outs; ++i) values << answer.value(i);
        // No secret is left in the session.
        answer.exec(QStringLiteral("SET ") + vars.join(QStringLiteral("=NULL,")) +
                    QStringLiteral("=NULL"));
        return values;
    }
}

QString ServerSession::roleName() { return QStringLiteral("morvane_expert"); }

ServerSession::SignIn ServerSession::signIn(const QString& login, const QString& password,
                                            Expert* expert) {
    signOut();
    // A sign-in broken off half way leaves at most a session that never went live, which the
    // server's sweep ends: it may go again.
    const QVariantList out = call(QStringLiteral("guard_sign_in"), {login, password}, 6, true);
    const QString status = out.value(0).toString();
    if (status == u"login") return SignIn::UnknownLogin;
    if (status == u"password") return SignIn::WrongPassword;
    if (status == u"locked") return SignIn::Locked;
    if (status != u"ok") throw Error(missingGuardText());
    expert->userID = out.value(1).toInt();
    expert->fio = out.value(2).toString();
    expert->areaID = out.value(3).toInt();
    account_ = out.value(4).toString();
    secret_ = out.value(5).toString();
    if (keeper_) keeper_->accountChanged(true);
    return SignIn::Ok;
}

void ServerSession::forget() {
    account_.clear();
    secret_.clear();
}

void ServerSession::signOut() noexcept {
    if (!active()) return;
    // Called on the session's own connection: the server kills its other connections (a score
    // sheet's reader) and drops the account. A session whose server cannot be reached now runs out
    // on the server by itself.
    try {
        call(QStringLiteral("guard_sign_out"), {}, 0);
    } catch (...) {
    }
    forget();
    if (keeper_) keeper_->accountChanged(false);
}

ServerSession::PasswordChange ServerSession::changePassword(const QString& current,
                                                            const QString& password) {
    QString status;
    try {
        status = call(QStringLiteral("guard_change_password"), {current, password}, 1)
                     .value(0)
                     .toString();
    } catch (const Ended&) {
        return PasswordChange::SignedOut;
    }
    if (status == u"ok") return PasswordChange::Ok;
    if (status == u"password") return PasswordChange::WrongPassword;
    if (status == u"locked") return PasswordChange::Locked;
    return PasswordChange::SignedOut;
}

ServerSession::Reset ServerSession::requestReset(const QString& login, QString* email) {
    QVariantList out;
    try {
        out = call(QStringLiteral("guard_request_reset"), {login}, 2);
    } catch (const Ended&) {
        // Signed out meanwhile: the shared login files the request.
        out = call(QStringLiteral("guard_request_reset"), {login}, 2);
    }
    *email = out.value(1).toString();
    const QString status = out.value(0).toString();
    if (status == u"queued") return Reset::Queued;
    if (status == u"wait") return Reset::Wait;
    return Reset::Unknown;
}
