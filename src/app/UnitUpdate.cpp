#include "app/UnitUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/FileVersion.h"
#include "data/ADataEM.h"
#include "data/Settings.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"

namespace {

// The name of the updater that the build installs beside the executable.
const QString kDefaultUpdater = QStringLiteral("morvane-update");

}  // namespace

QString storedVersion() {
    Query& q = *dataModule().emptySQL;
    q.close();
    q.setText(QStringLiteral("SELECT `Version` FROM `vex_updatearm` where`roleID`=10"));
    q.open();
    q.first();
    const QString version =
        q.eof() ? QString() : q.fieldByName(QStringLiteral("Version")).asString();
    q.close();
    return version;
}

QString updaterPath() {
    // Only a file name counts: the updater is never looked for outside the executable's folder.
    QString name = QFileInfo(Settings::value(QStringLiteral("UpdaterProgram"))).fileName();
    if (name.isEmpty()) name = kDefaultUpdater;
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

void checkUpdate(const QString& executable, quintptr window) {
    const QString stored = storedVersion();
    if (stored == FileVersion(executable)) {
        Dialogs::information(
            QStringLiteral("У Вас установлена последняя версии программы.\n"
                           "Обновление не требуется"));
        return;
    }
    Desktop::open(updaterPath(), {executable, QString::number(window)});
}
