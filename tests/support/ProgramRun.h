#pragma once

#include <QTemporaryDir>

#include "TestSupport.h"
#include "app/StartProgram.h"

// The whole program run against the test database for one test: the settings, the screen script
// and the desktop recorder first, then the main window and the data module; the program ends
// before the script and the recorder go. For tests that link the application.
struct ProgramRun {
    explicit ProgramRun(const QTemporaryDir& dir, const QMap<QString, QString>& overrides = {}) {
        TestDb::writeSettings(dir, overrides);
        startProgram();
    }
    ~ProgramRun() { finishProgram(); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    ScreenScript screen;
    DesktopLog desktop;
};
