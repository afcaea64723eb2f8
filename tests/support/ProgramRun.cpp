#include "ProgramRun.h"

#include <QMdiArea>
#include <QSqlError>
#include <QSqlQuery>

#include "app/StartProgram.h"
#include "data/ADataEM.h"
#include "data/QueryCatalogue.h"
#include "data/ServerSession.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

namespace {

// Gives the account of row `userID` a password of the tests' own, and returns it.
QString withTestPassword(int userID) {
    static const QString password = u"Тестовый-пароль-1"_s;
    static const QString hash = QString::fromLatin1(TBCrypt::HashPassword(password));
    TestDb::exec(u"UPDATE vex_users SET password=? WHERE id=?"_s, {hash, userID});
    return password;
}

}  // namespace

ProgramRun::ProgramRun(const QTemporaryDir& dir, const QMap<QString, QString>& overrides) {
    start(dir, overrides);
}

ProgramRun::~ProgramRun() { finish(); }

void ProgramRun::start(const QTemporaryDir& dir, const QMap<QString, QString>& overrides) {
    TestDb::writeSettings(dir, overrides);
    startProgram();
}

void ProgramRun::finish() {
    if (FormMainEM || DataEM) finishProgram();
}

void ProgramRun::signInAs(int userID) {
    // The name as the sign-in's statement builds it: concat() of a NULL part is NULL, read as
    // empty.
    const QVariantList account = TestDb::row(
        u"SELECT areaID, email, concat(surname, ' ', name, ' ', patronymic) FROM vex_users "
        "WHERE id=%1"_s.arg(userID));
    DataEM->userID = userID;
    DataEM->areaID = account.at(0).toInt();
    DataEM->LoginUser = account.at(1).toString();
    DataEM->FIO = account.at(2).toString();
    if (DataEM->guarded()) bindOnServer(userID, account.at(1).toString());
}

// The server binds the program's connection to the expert as a sign-in does: the account gets a
// password of the tests' own first.
void ProgramRun::bindOnServer(int userID, const QString& login) {
    const QString password = withTestPassword(userID);
    ServerSession::Expert expert;
    if (DataEM->serverSession().signIn(login, password, &expert) != ServerSession::SignIn::Ok)
        qFatal("the server did not sign in expert %d (%s)", userID, qPrintable(login));
}

TFormMainEM& ProgramRun::main() const { return *FormMainEM; }

QList<QMdiSubWindow*> ProgramRun::children() const { return main().mdiArea()->subWindowList(); }

OtherExpert::OtherExpert(int userID) : connection_(u"other-expert-%1"_s.arg(userID)) {
    const QString login =
        TestDb::scalar(u"SELECT email FROM vex_users WHERE id=%1"_s.arg(userID)).toString();
    const QString password = withTestPassword(userID);
    // The program's servers and TLS, first as the shared login of the settings file.
    DbLink::Profile profile = DataEM->linkProfile();
    profile.user = u"olimp"_s;
    profile.password = TestDb::password();
    profile.role.clear();
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, connection_);
    QString failure = DbLink::openAny(db, profile);
    if (!failure.isEmpty()) qFatal("the other expert's link: %s", qPrintable(failure));
    session_ = std::make_unique<ServerSession>(nullptr, connection_);
    ServerSession::Expert expert;
    if (session_->signIn(login, password, &expert) != ServerSession::SignIn::Ok)
        qFatal("the server did not sign in expert %d (%s)", userID, qPrintable(login));
    // Then as the session's account, as the program connects after a sign-in.
    db.close();
    profile.user = session_->account();
    profile.password = session_->secret();
    profile.role = ServerSession::roleName();
    failure = DbLink::openAny(db, profile);
    if (!failure.isEmpty()) qFatal("the other expert's session: %s", qPrintable(failure));
}

OtherExpert::~OtherExpert() {
    session_->signOut();
    session_.reset();
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

void OtherExpert::storeScore(qint64 work, double score) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    bool ok = q.prepare(u"UPDATE "_s + worksTable(true) + u" SET `result`=? WHERE `id`=?"_s);
    q.addBindValue(score);
    q.addBindValue(work);
    if (ok) ok = q.exec();
    if (!ok)
        qFatal("the other expert's score for work %lld: %s", work,
               qPrintable(q.lastError().text()));
}
