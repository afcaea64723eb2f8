#pragma once

#include <QString>

// The release that the database names for the experts' workstation, empty when it names none.
QString storedVersion();

// The updater's full path: the file named by the setting UpdaterProgram (by default the updater
// that the build installs), in the folder of the running executable and nowhere else.
QString updaterPath();

// The update check of the menu: the stored release against the version of `executable`. Equal
// texts are reported as up to date; any difference starts the updater with the executable's path
// and the window handle in decimal as its two arguments.
void checkUpdate(const QString& executable, quintptr window);
