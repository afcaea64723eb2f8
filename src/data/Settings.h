#pragma once

#include <QString>

// Settings of an installation: one INI file, named by the environment variable MORVANE_SETTINGS,
// otherwise morvane.ini in the user's configuration folder.
namespace Settings {

QString filePath();
// The value of `key`, or `fallback` when the file does not have it.
QString value(const QString& key, const QString& fallback = {});

}  // namespace Settings
