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
    const std::unique_ptr<Query> q = dataModule().ownQuery(storedVersionStatement());
    q->open();
    return q->eof() ? QString() : q->fieldByName(QStringLiteral("Version")).asString();
}

QString updaterPath() {
    // Only a file name counts: the updater is never looked for outside the executable's folder.
    QString name = QFileInfo(Settings::value(QStringLiteral("UpdaterProgram"))).fileName();
    if (name.isEmpty()) name = kDefaultUpdater;
#ifdef Q_OS_WIN
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".exe");
#endif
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
