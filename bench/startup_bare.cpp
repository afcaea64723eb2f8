// The limit the program's start is measured against: a bare Qt main window with a menu bar of the
// same four menus and items and a status bar of three panels that, before it shows maximised,
// opens the program's database link: the same settings file, the same driver and the same verified
// TLS handshake and session start (DbLink). Nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QStatusBar>
#include <cstdio>

#include "data/DbLink.h"
#include "data/PasswordCipher.h"
#include "data/Settings.h"

// The Internet profile as the program reads it from the settings, opened with the shared login.
static bool openLink() {
    const qint32 key = Settings::required(QStringLiteral("DbPasswordKey")).toInt();
    bool ok = false;
    DbLink::Profile profile;
    profile.password = PasswordCipher::decipher(
        Settings::required(QStringLiteral("DbPasswordEnciphered"), true), key, &ok);
    profile.servers = DbLink::parseServers(Settings::required(QStringLiteral("InternetDbServer")),
                                           17001, QStringLiteral("InternetDbServer"));
    profile.options = DbLink::readOptions();
    profile.user = QStringLiteral("olimp");
    profile.database = QStringLiteral("olimp");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    const QString failure = DbLink::openAny(db, profile);
    if (failure.isEmpty()) return true;
    std::fprintf(stderr, "bench_startup_bare: %s\n", qPrintable(failure));
    return false;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Автоматизированное рабочее место эксперта"));
    const QList<QPair<QString, QStringList>> menus{
        {QStringLiteral("Пользователь"),
         {QStringLiteral("Авторизация"), QStringLiteral("Личные данные"),
          QStringLiteral("Дополнительные личные данные"), QStringLiteral("Смена пароля"),
          QStringLiteral("Восстановление пароля"), QStringLiteral("Выбор сети"),
          QStringLiteral("Выход")}},
        {QStringLiteral("Экспертная оценка"),
         {QStringLiteral("Предметные области"),
          QStringLiteral("Выставление баллов, формирование протокола"),
          QStringLiteral("Методические материалы")}},
        {QStringLiteral("Окна"), {QStringLiteral("Каскадом"), QStringLiteral("Мозаикой")}},
        {QStringLiteral("Помощь"),
         {QStringLiteral("Справка"), QStringLiteral("Руководство"), QStringLiteral("Сайт"),
          QStringLiteral("Обновление"), QStringLiteral("О программе")}},
    };
    for (const auto& [title, items] : menus) {
        QMenu* menu = window.menuBar()->addMenu(title);
        for (const QString& item : items) menu->addAction(item);
    }
    for (int i = 0; i < 3; ++i)
        window.statusBar()->addWidget(new QLabel(QStringLiteral("Панель %1").arg(i)), i == 1);
    if (!openLink()) return 1;
    window.showMaximized();
    return app.exec();
}
