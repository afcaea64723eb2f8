/*
 * Works through a queue of mail requests kept in a MySQL database. serveDue() makes sure the
 * connection is open, then alternates takeNext(), which fetches one request, and serve(), which
 * mails it and reports the outcome through call(). The connection is looked up by the name in
 * connection_ wherever it is needed, so no handle is stored. A database error ends in
 * databaseFailed() and leaves the whole loop as an exception, while a mail that fails is only
 * logged and reported, and the loop goes on.
 */
#include "mailer/Mailer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "error/Error.h"
#include "mail/PasswordMail.h"

Mailer::Mailer(const MailerSettings& settings, Log log)
    : settings_(settings), log_(std::move(log)), connection_(QStringLiteral("morvane-mailer")) {}

Mailer::~Mailer() {
    if (QSqlDatabase::contains(connection_)) {
        // This temporary handle is gone at the end of its statement; removeDatabase() must not run
        // while a handle to the connection is still in use.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

int Mailer::serveDue(const std::function<bool()>& goOn) {
    connectOnce();
    int served = 0;
    Request request;
    // goOn() is asked first, so that a stop leaves the next request in the queue instead of taking
    // it and not serving it.
    while (goOn() && takeNext(request)) {
        serve(request);
        ++served;
    }
    return served;
}

void Mailer::connectOnce() {
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection_);
    // Still open from an earlier look. The settings below take effect only when a connection is
    // opened, so they are applied on first use and after databaseFailed() has closed it.
    if (db.isOpen()) return;
    db.setHostName(QStringLiteral("localhost"));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1;MYSQL_OPT_CONNECT_TIMEOUT=10;"
                                        "MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30")
                             .arg(settings_.socket));
    db.setUserName(settings_.user);
    db.setPassword(settings_.password);
    db.setDatabaseName(settings_.database);
    if (!db.open())
        databaseFailed(
            QStringLiteral("connecting to %1 as %2").arg(settings_.socket, settings_.user),
            db.lastError().text());
}

// The server hands out the oldest due request and holds it back from others for a while.
bool Mailer::takeNext(Request& request) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("CALL mailer_next(@mailer_id, @mailer_kind, @mailer_email, @f)")))
        databaseFailed(QStringLiteral("mailer_next"), q.lastError().text());
    // The CALL leaves its results in user variables, which belong to the database session, so they
    // must be read over the same connection.
    if (!q.exec(QStringLiteral("SELECT @mailer_id, @mailer_kind, @mailer_email")) || !q.next())
        databaseFailed(QStringLiteral("mailer_next"), q.lastError().text());
    // A null id means that no request was handed out, which ends the loop in serveDue().
    if (q.value(0).isNull()) return false;
    request.id = q.value(0).toULongLong();
    request.kind = q.value(1).toString();
    request.email = q.value(2).toString();
    return true;
}

// The password goes by mail first; the server stores its hash only once the mail server has
// accepted the message, so a mail that does not go leaves the old password working.
void Mailer::serve(const Request& request) {
    // Any other kind is mailed as a notice of a change, without a password.
    const bool reset = request.kind == QStringLiteral("reset");
    const QString password = reset ? PasswordMail::generate(7) : QString();
    QString why;
    const bool sent =
        reset ? Mail::send(settings_.mail, QStringLiteral("Восстановление пароля"),
                           PasswordMail::sender, request.email,
                           PasswordMail::body(QStringLiteral("Ваш пароль:"), password), &why)
              : Mail::send(settings_.mail, QStringLiteral("Изменение пароля"), PasswordMail::sender,
                           request.email, PasswordMail::changeNoticeBody(), &why);
    const QString name = QStringLiteral("request %1 (%2)").arg(request.id).arg(request.kind);
    if (!sent) {
        // Logged before the report, because call() may throw and the reason would then be lost.
        // `why` can be empty: send() gives no text when it catches an exception.
        log_(name + QStringLiteral(": not sent: ") + why);
        call(QStringLiteral("CALL mailer_failed(?, ?)"), {request.id, why.left(255)});
        return;
    }
    // Sent only in a prepared statement: a statement's text is visible to others on the server.
    call(QStringLiteral("CALL mailer_done(?, ?)"),
         {request.id, reset ? QVariant(password) : QVariant(QMetaType::fromType<QString>())});
    // Reached only when mailer_done succeeded, since call() throws otherwise.
    log_(name + QStringLiteral(": sent"));
}

void Mailer::call(const QString& statement, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    bool ok = q.prepare(statement);
    for (const QVariant& v : values) q.addBindValue(v);
    // A failed prepare skips exec(), so lastError() still holds the reason of the prepare. The
    // error names the statement up to its parenthesis, as in "CALL mailer_done", and leaves out
    // the bound values.
    if (!ok || !q.exec())
        databaseFailed(statement.section(QLatin1Char('('), 0, 0), q.lastError().text());
}

void Mailer::databaseFailed(const QString& what, const QString& why) {
    // Closing makes isOpen() false, so the next connectOnce() opens a new session.
    QSqlDatabase::database(connection_, false).close();
    throw Error(QStringLiteral("database: %1: %2").arg(what, why));
}
