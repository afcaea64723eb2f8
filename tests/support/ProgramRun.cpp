#include "ProgramRun.h"

#include <QMdiArea>

#include "app/StartProgram.h"
#include "data/ADataEM.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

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
    static const QString password = u"Тестовый-пароль-1"_s;
    static const QString hash = QString::fromLatin1(TBCrypt::HashPassword(password));
    TestDb::exec(u"UPDATE vex_users SET password=? WHERE id=?"_s, {hash, userID});
    ServerSession::Expert expert;
    if (DataEM->serverSession().signIn(login, password, &expert) != ServerSession::SignIn::Ok)
        qFatal("the server did not sign in expert %d (%s)", userID, qPrintable(login));
}

TFormMainEM& ProgramRun::main() const { return *FormMainEM; }

QList<QMdiSubWindow*> ProgramRun::children() const { return main().mdiArea()->subWindowList(); }
