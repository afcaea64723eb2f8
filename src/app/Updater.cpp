// The updater that the update check starts when the release stored in the database differs from
// the running program:
//   morvane-update EXECUTABLE WINDOW
// EXECUTABLE is the full path of the program to update, WINDOW its window handle in decimal. On
// Linux this updater tells the user that another release is published and opens the release
// folder of the web file server (setting WebFileServer) in the browser, where the new release's
// package is. On Windows it downloads the release's installer from there over the verified link,
// showing the progress, checks it against the SHA-256 published beside it and starts it; anything
// wrong is told and nothing is started.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>

#include "app/InstallerDownload.h"
#include "data/Settings.h"
#include "error/Error.h"

namespace {

const QString kTitle = QStringLiteral("Обновление АРМа");

#ifdef Q_OS_WIN

// The installer, downloaded and checked with a progress window, then started. 0 when it runs.
int installRelease(const QString& program) {
    QProgressDialog progress(QStringLiteral("Загрузка новой версии АРМ эксперта…"),
                             QStringLiteral("Отмена"), 0, 0);
    progress.setWindowTitle(kTitle);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    try {
        const auto release =
            InstallerDownload::releaseAt(Settings::value(QStringLiteral("WebFileServer")));
        const QString installer = InstallerDownload::fetch(
            release, Settings::value(QStringLiteral("WebCaFile")).trimmed(),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation),
            [&progress](qint64 received, qint64 total) {
                progress.setMaximum(total > 0 ? int(total >> 10) : 0);
                progress.setValue(int(received >> 10));
                QCoreApplication::processEvents();
                return !progress.wasCanceled();
            });
        progress.close();
        if (!QProcess::startDetached(installer, {}))
            throw Error(QStringLiteral("Не удалось запустить установщик %1.").arg(installer));
        return 0;
    } catch (const Error& e) {
        progress.close();
        QMessageBox::critical(
            nullptr, kTitle,
            e.text() + QStringLiteral("\nУстановленная программа: %1").arg(program));
        return 1;
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: morvane-update EXECUTABLE WINDOW\n", stderr);
        return 2;
    }
#ifdef Q_OS_WIN
    return installRelease(args.at(1));
#endif
    const QString title = kTitle;
    const QString server = Settings::value(QStringLiteral("WebFileServer"));
    if (server.isEmpty()) {
        QMessageBox::critical(nullptr, title,
                              QStringLiteral("Не задан адрес файлового сервера (WebFileServer) в "
                                             "настройках программы %1.")
                                  .arg(Settings::filePath()));
        return 1;
    }
    const QUrl releases(server + QStringLiteral("/releases/"));
    QMessageBox::information(
        nullptr, title,
        QStringLiteral("Опубликована новая версия АРМ эксперта муниципального этапа.\n"
                       "Установленная программа: %1\n\n"
                       "Страница выпусков откроется в браузере: %2\n"
                       "Закройте программу перед установкой новой версии.")
            .arg(args.at(1), releases.toString()));
    return QDesktopServices::openUrl(releases) ? 0 : 1;
}
