#pragma once

#include <QString>

// The version text of the executable file at `path`: "v3.0.0 build 2" for the file version
// 3.0.0.2. On Linux it is read from the version note that the build embeds. When the file cannot
// be read or carries no such note, the text "GetFileVersionInfo failed: (N) message" with the
// system error number: the error of opening or reading the file, ENOEXEC for a file that is not an
// ELF file of this machine's byte order, ENODATA for one without the note. A note of the right
// owner whose description is not two 32-bit words gives an empty text. On Windows it is read from
// the file's version resource; the failure text carries the system's error code and message, and
// a resource without the fixed file information gives an empty text.
QString FileVersion(const QString& path);

// The full path of the running executable, readable before the application object exists.
QString runningExecutable();
