// The limit the program's start is measured against: a bare Qt main window with a menu bar of the
// same four menus and items and a status bar of three panels, shown maximised, nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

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
    window.showMaximized();
    return app.exec();
}
