// The updater that the update check starts when the release stored in the database differs from
// the running program:
//   morvane-update EXECUTABLE WINDOW
// EXECUTABLE is the full path of the program to update, WINDOW its window handle in decimal. This
// updater tells the user that another release is published and opens the release folder of the
// web file server (setting WebFileServer) in the browser, where the new release is downloaded.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>

#include "data/Settings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: morvane-update EXECUTABLE WINDOW\n", stderr);
        return 2;
    }
    const QString title = QStringLiteral("Обновление АРМа");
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
