#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <memory>

#include "TestSupport.h"
#include "app/StartProgram.h"
#include "app/UnitMainEM.h"
#include "data/ADataEM.h"

// The program started against the test database with expert 10 (area 2) signed in, the screen
// replaced by a script. Tests of the profile windows start one per case.
class SignedInProgram {
  public:
    SignedInProgram() {
        TestDb::writeSettings(dir_);
        screen = std::make_unique<ScreenScript>();
        startProgram();
        DataEM->userID = 10;
        DataEM->areaID = 2;
        DataEM->FIO = QStringLiteral("Иванова Елена Викторовна");
    }
    ~SignedInProgram() {
        finishProgram();
        screen.reset();
    }
    TFormMainEM& main() { return *FormMainEM; }
    QList<QMdiSubWindow*> children() { return main().mdiArea()->subWindowList(); }

    std::unique_ptr<ScreenScript> screen;

  private:
    QTemporaryDir dir_;
};

// The expert of the profile tests and two more accounts that must never change.
inline void insertExperts() {
    TestDb::exec(QStringLiteral(
        "INSERT INTO vex_users (id, email, password, surname, name, patronymic, phone, areaID, "
        "roleID, isActive) VALUES "
        "(10, 'expert@test.ru', 'x', 'Иванова', 'Елена', 'Викторовна', '(+7)9001234567', 2, 10, 1),"
        "(11, 'other@test.ru', 'x', 'Петров', 'Пётр', 'Петрович', '(+7)9007654321', 3, 10, 1),"
        "(12, 'pupil@test.ru', 'x', 'Сидоров', 'Иван', 'Иванович', NULL, 2, 4, 1)"));
}
