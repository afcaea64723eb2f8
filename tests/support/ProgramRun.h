#pragma once

#include <QList>
#include <QMap>
#include <QMdiSubWindow>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "TestSupport.h"
#include "app/UnitMainEM.h"

class ServerSession;

// The whole program run against the test database for one test, as main() runs it. The screen
// script and the desktop recorder are in place before the program starts and stay until it has
// ended, so they see every box and every open action of the start and of the end. The program
// starts signed out; signInAs() puts an expert into the session. For tests that link the
// application.
class ProgramRun {
  public:
    // The screen script and the desktop recorder only: start() starts the program, so a test can
    // watch the boxes of the start (ScreenScript::onBox) or choose its settings per case.
    ProgramRun() = default;
    // Writes the test settings into `dir`, `overrides` on top (see TestDb::writeSettings), and
    // starts the program.
    explicit ProgramRun(const QTemporaryDir& dir, const QMap<QString, QString>& overrides = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    void start(const QTemporaryDir& dir, const QMap<QString, QString>& overrides = {});
    // Ends the program as main() ends it (the data module first); nothing when it is not running.
    void finish();

    // The account of row `userID` of vex_users as a sign-in leaves it in the data module: id,
    // area, name (surname, name and patronymic, empty without a patronymic) and login. The menu
    // stays as it is. On a guarded server the server binds the program's connection to the
    // expert (the account's password is replaced by one of the tests').
    void signInAs(int userID);

    TFormMainEM& main() const;
    // The windows open in the main window's MDI area, oldest first.
    QList<QMdiSubWindow*> children() const;

    ScreenScript screen;
    DesktopLog desktop;

  private:
    static void bindOnServer(int userID, const QString& login);
};

// Another expert at a workstation of their own, on a guarded server, beside a running program:
// signed in through the shared login and connected as the session's database account with the
// expert's role, by the program's own link and session code and on the servers of its settings.
// A score it stores goes through the works' view as a workstation's does, so the server's
// triggers check it and record it in the history as that expert's.
class OtherExpert {
  public:
    explicit OtherExpert(int userID);
    ~OtherExpert();  // signs out
    OtherExpert(const OtherExpert&) = delete;
    OtherExpert& operator=(const OtherExpert&) = delete;

    // Stores `score` for work `work`; a refusal ends the test program with the server's message.
    void storeScore(qint64 work, double score);

  private:
    QString connection_;
    std::unique_ptr<ServerSession> session_;
};
