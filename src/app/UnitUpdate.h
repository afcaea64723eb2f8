#pragma once

#include <QString>

// The version text of the executable file at `path`, read from the version note that the build
// embeds: "v3.0.0 build 2" for the file version 3.0.0.2. When the file cannot be read or carries
// no such note, the text "GetFileVersionInfo failed: (N) message" with the system error number:
// the error of opening or reading the file, ENOEXEC for a file that is not an ELF file of this
// machine's byte order, ENODATA for one without the note. A note of the right owner whose
// description is not two 32-bit words gives an empty text.
QString FileVersion(const QString& path);

// The release that the database names for the experts' workstation, empty when it names none.
QString storedVersion();

// The updater's full path: the file named by the setting UpdaterProgram (by default the updater
// that the build installs), in the folder of the running executable and nowhere else.
QString updaterPath();

// The update check of the menu: the stored release against the version of `executable`. Equal
// texts are reported as up to date; any difference starts the updater with the executable's path
// and the window handle in decimal as its two arguments.
void checkUpdate(const QString& executable, quintptr window);
