#include "data/Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace Settings {

QString filePath() {
    const QString named = qEnvironmentVariable("MORVANE_SETTINGS");
    if (!named.isEmpty()) return named;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/morvane.ini");
}

QString value(const QString& key, const QString& fallback) {
    const QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key, fallback).toString();
}

}  // namespace Settings
