#pragma once

#include <QString>

#include "platform/Error.h"

// Settings of an installation: one INI file, named by the environment variable MORVANE_SETTINGS,
// otherwise morvane.ini in the user's configuration folder.
namespace Settings {

QString filePath();
// The value of `key`, or `fallback` when the file does not have it.
QString value(const QString& key, const QString& fallback = {});
// The value of a setting the program cannot run without. A missing or unreadable file, or a
// missing (or, unless `mayBeEmpty`, empty) key, raises an error that names the file and the key.
QString required(const QString& key, bool mayBeEmpty = false);
// The error for a setting whose value cannot be used.
Error badValue(const QString& key);

}  // namespace Settings
