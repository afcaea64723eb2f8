#include <cstdio>

#include "app/StartProgram.h"
#include "app/UnitMainEM.h"
#include "platform/Application.h"

namespace {

// Without a display the toolkit would abort; a plain message serves the user better.
bool displayFound() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    if (!displayFound()) {
        std::fputs(
            "morvane: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set "
            "(set QT_QPA_PLATFORM to choose a platform)\n",
            stderr);
        return 1;
    }
    Application app(argc, argv);
    startProgram();
    // The program ends with its main window, whatever other windows are still around.
    QObject::connect(FormMainEM, &TFormMainEM::closed, &app, &QCoreApplication::quit);
    const int code = app.exec();
    finishProgram();
    return code;
}
