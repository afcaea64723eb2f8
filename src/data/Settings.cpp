#include "data/Settings.h"

#include <QFileInfo>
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

QString required(const QString& key, bool mayBeEmpty) {
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("Файл настроек %1 не найден.").arg(path));
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Файл настроек %1 не читается.").arg(path));
    const QString v = settings.value(key).toString();
    if (!settings.contains(key) || (v.trimmed().isEmpty() && !mayBeEmpty))
        throw Error(QStringLiteral("В файле настроек %1 не задана настройка %2.").arg(path, key));
    return v;
}

Error badValue(const QString& key) {
    return Error(
        QStringLiteral("Настройка %1 в файле настроек %2 задана неверно.").arg(key, filePath()));
}

}  // namespace Settings
