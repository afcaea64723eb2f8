#pragma once

#include <QString>
#include <QStringList>

#include "error/Error.h"

// Settings of an installation: the user's INI file, named by the environment variable
// MORVANE_SETTINGS, otherwise morvane.ini in the user's configuration folder, over the
// administrator's system-wide morvane.ini in the system's configuration folders (/etc/xdg, or those
// of XDG_CONFIG_DIRS). A key the user's file has wins; the others come from the system-wide file.
namespace Settings {

QString filePath();
// The system-wide files, the most important first.
QStringList systemFilePaths();
// The value of `key`, or `fallback` when no file has it.
QString value(const QString& key, const QString& fallback = {});
// The value of a setting the program cannot run without. A missing or unreadable file, or a
// missing (or, unless `mayBeEmpty`, empty) key, raises an error that names the file and the key.
QString required(const QString& key, bool mayBeEmpty = false);
// The error for a setting whose value cannot be used; it names the file the value comes from.
Error badValue(const QString& key);

}  // namespace Settings
