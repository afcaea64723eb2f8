#include "data/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace Settings {
namespace {

// The files in the order they are asked, the user's first.
QStringList files() { return QStringList{filePath()} + systemFilePaths(); }

// The file that gives `key`: the first that has it, otherwise the first that exists (the user's
// file when it is there), otherwise the user's file. A file that cannot be read is not passed
// over: the value it may hold must not silently come from another file.
QString sourceOf(const QString& key) {
    QString existing;
    for (const QString& path : files()) {
        if (!QFileInfo::exists(path)) continue;
        const QSettings settings(path, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError || settings.contains(key)) return path;
        if (existing.isEmpty()) existing = path;
    }
    return existing.isEmpty() ? filePath() : existing;
}

// In an INI file an unquoted value with commas reads as a list: its text is what was written.
QString textOf(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

}  // namespace

#ifdef Q_OS_WIN
// Windows: the user's file in their roaming application data (%APPDATA%\Morvane), the
// administrator's in the machine's (%ProgramData%\Morvane), where the installer writes it.
namespace {

// Windows sets both variables for every process; the fallbacks are their usual values.
QString knownFolder(const char* variable, const QString& fallback) {
    const QString folder = qEnvironmentVariable(variable);
    return folder.isEmpty() ? fallback : QDir::fromNativeSeparators(folder);
}

}  // namespace

QString filePath() {
    const QString named = qEnvironmentVariable("MORVANE_SETTINGS");
    if (!named.isEmpty()) return named;
    return knownFolder("APPDATA", QDir::homePath() + QStringLiteral("/AppData/Roaming")) +
           QStringLiteral("/Morvane/morvane.ini");
}

QStringList systemFilePaths() {
    return {knownFolder("ProgramData", QStringLiteral("C:/ProgramData")) +
            QStringLiteral("/Morvane/morvane.ini")};
}
#else
QString filePath() {
    const QString named = qEnvironmentVariable("MORVANE_SETTINGS");
    if (!named.isEmpty()) return named;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/morvane.ini");
}

QStringList systemFilePaths() {
    // The configuration folders after the user's own are the system's (XDG_CONFIG_DIRS).
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QStringList paths;
    for (const QString& folder : folders) paths << folder + QStringLiteral("/morvane.ini");
    return paths;
}
#endif

QString value(const QString& key, const QString& fallback) {
    const QSettings settings(sourceOf(key), QSettings::IniFormat);
    return textOf(settings.value(key, fallback));
}

QString required(const QString& key, bool mayBeEmpty) {
    const QString path = sourceOf(key);
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("Файл настроек %1 не найден.").arg(path));
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Файл настроек %1 не читается.").arg(path));
    const QString v = textOf(settings.value(key));
    if (!settings.contains(key) || (v.trimmed().isEmpty() && !mayBeEmpty))
        throw Error(QStringLiteral("В файле настроек %1 не задана настройка %2.").arg(path, key));
    return v;
}

Error badValue(const QString& key) {
    return Error(
        QStringLiteral("Настройка %1 в файле настроек %2 задана неверно.").arg(key, sourceOf(key)));
}

}  // namespace Settings
