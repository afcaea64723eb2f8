// The application shell with real widgets and the test MariaDB: the start of the program, the
// main window and its menu, the menu permissions, the network choice, the window commands and the
// routing of hints to the status bar.
#include <QAction>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <functional>
#include <memory>

#include "ProgramRun.h"
#include "app/UnitMainEM.h"
#include "app/UnitNetSelect.h"
#include "data/ADataEM.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

// The updater beside the program, as the update check starts it (Windows programs end in .exe).
#ifdef Q_OS_WIN
static const QString kUpdaterFile = u"/morvane-update.exe"_s;
#else
static const QString kUpdaterFile = u"/morvane-update"_s;
#endif

namespace {

const QString kSignedOut = u"Не авторизованный пользователь"_s;
const QString kServerGone =
    u"DBConnection Error. DBMS is not accessible due to some reason\r\n\r\n"_s;

using Row = TFormMainEM::MenuRow;

QString nameOf(const Row& row) { return QString::fromLatin1(row.name); }

// The items of the program's menu table, in menu order, that pass `keep`.
QStringList itemsWhere(const std::function<bool(const Row&)>& keep) {
    QStringList names;
    for (const Row& row : TFormMainEM::menuTable())
        if (keep(row)) names << nameOf(row);
    return names;
}

QStringList allItems() {
    return itemsWhere([](const Row&) { return true; });
}

// The items usable while nobody is signed in.
QStringList signInFree() {
    return itemsWhere([](const Row& row) { return row.use == TFormMainEM::MenuUse::Anyone; });
}

// A menu of the menu bar and its items.
QStringList menuWithItems(const QString& menu) {
    return QStringList{menu} +
           itemsWhere([&](const Row& row) { return QLatin1StringView(row.parent) == menu; });
}

QStringList allBut(const QStringList& gone) {
    QStringList names = allItems();
    for (const QString& g : gone) names.removeAll(g);
    return names;
}

// The items a user can reach: enabled, and in menus that are enabled themselves.
void collectUsable(QAction* item, bool reachable, QStringList& out) {
    const bool usable = reachable && item->isEnabled();
    if (usable) out << item->objectName();
    if (const QMenu* menu = item->menu())
        for (QAction* sub : menu->actions()) collectUsable(sub, usable && menu->isEnabled(), out);
}

QStringList usableItems(const TFormMainEM& main) {
    QStringList out;
    for (QAction* top : main.MainMenu1->actions()) collectUsable(top, true, out);
    return out;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// An MDI child that notes when it is asked to close.
class Child : public QWidget {
  public:
    Child(const QString& name, QStringList& log) : log_(log) {
        setObjectName(name);
        setAttribute(Qt::WA_DeleteOnClose);
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        log_ << objectName();
        QWidget::closeEvent(event);
    }

  private:
    QStringList& log_;
};

}  // namespace

class TestShell : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;
    QStringList closeLog_;

    // The program as main() starts it, with the test server behind both profiles by default.
    void start(const QMap<QString, QString>& overrides = {}) { run_->start(dir_, overrides); }

    QList<QPointer<QMdiSubWindow>> openChildren(int count, const QSize& size = {300, 200}) {
        QList<QPointer<QMdiSubWindow>> out;
        for (int i = 0; i < count; ++i) {
            auto* child = new Child(QString(QChar(u'a' + i)), closeLog_);
            QMdiSubWindow* sub = FormMainEM->mdiArea()->addSubWindow(child);
            sub->resize(size);
            sub->show();
            out << sub;
        }
        return out;
    }

    static void deleteClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

  private Q_SLOTS:
    void initTestCase() { TestDb::resetSchema(); }

    void init() {
        run_ = std::make_unique<ProgramRun>();
        closeLog_.clear();
        TestDb::exec(u"DELETE FROM vex_permissionuser"_s);
        TestDb::exec(u"DELETE FROM vex_advertisement1"_s);
    }

    void cleanup() {
        run_->finish();
        deleteClosed();
        run_.reset();
    }

    // Start-up with the database reachable: the window, the lamp, the status texts, no box.
    void startsConnected() {
        start();
        QVERIFY2(run_->screen.boxes().isEmpty(), qPrintable(run_->screen.texts().join(u'\n')));
        QVERIFY(FormMainEM->isVisible());
        QVERIFY(FormMainEM->isMaximized());
        QVERIFY(DataEM->connected());
        QCOMPARE(FormMainEM->lampState(), 1);
        QCOMPARE(FormMainEM->Image1->pixmap().toImage(), FormMainEM->ImageList1.at(1).toImage());
        QCOMPARE(FormMainEM->panelText(0), kSignedOut);
        QCOMPARE(FormMainEM->panelText(1), u"Здесь будут размещаться краткие подсказки"_s);
        QCOMPARE(sorted(usableItems(*FormMainEM)), sorted(signInFree()));
    }

    // The lamp's hint names the server in use: the first of a list that answers, the other
    // profile's after a network choice; none after a disconnection.
    void lampHintNamesTheServerInUse() {
        start({{u"InternetDbServer"_s, u"127.0.9.9,"_s + TestDb::host()}});
        const QString connectedTo = u"Соединение с сервером базы данных "_s;
        QCOMPARE(FormMainEM->Image1->toolTip(), connectedTo + TestDb::host() + u":17001"_s);
        QCOMPARE(FormMainEM->Image1->statusTip(), FormMainEM->Image1->toolTip());
        QVERIFY(DataEM->changeNET(1));
        QCOMPARE(FormMainEM->Image1->toolTip(), connectedTo + TestDb::host2() + u":3306"_s);
        DataEM->DataModuleDestroy();
        QCOMPARE(FormMainEM->Image1->toolTip(), u"Нет соединения с сервером базы данных"_s);
    }

    // Start-up with nothing listening: one connection error, then the permission error, then the
    // window with an empty indicator and the sign-in-free items.
    void startsWithoutServer() {
        QStringList seen;
        run_->screen.onBox = [&](const ScreenScript::Box&) {
            seen << QStringLiteral("window %1, data module %2, shown %3")
                        .arg(FormMainEM != nullptr)
                        .arg(DataEM != nullptr)
                        .arg(FormMainEM && FormMainEM->isVisible());
        };
        start({{u"InternetDbServer"_s, u"127.0.0.9"_s}});
        const QList<ScreenScript::Box> boxes = run_->screen.boxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0).kind, Dialogs::Kind::Error);
        QVERIFY2(boxes.at(0).text.startsWith(kServerGone + u"EMySQLNativeError поднята ошибка"_s),
                 qPrintable(boxes.at(0).text));
        QCOMPARE(boxes.at(1).kind, Dialogs::Kind::Error);
        QCOMPARE(boxes.at(1).text, notConnectedText());
        // The connection error comes while the window is not yet shown; the permission error
        // from its first showing.
        QCOMPARE(seen.at(0), u"window 1, data module 1, shown 0"_s);
        QCOMPARE(seen.at(1), u"window 1, data module 1, shown 1"_s);

        QVERIFY(FormMainEM->isMaximized());
        QVERIFY(!DataEM->connected());
        QCOMPARE(FormMainEM->lampState(), -1);
        QVERIFY(FormMainEM->Image1->pixmap().isNull());
        QCOMPARE(DataEM->userID, -1);
        QCOMPARE(FormMainEM->panelText(0), kSignedOut);
        QCOMPARE(sorted(usableItems(*FormMainEM)), sorted(signInFree()));
        QVERIFY(!FormMainEM->menuItem(u"N21"_s)->isEnabled());
        QVERIFY(!FormMainEM->menuItem(u"N4"_s)->isEnabled());
    }

    // The data module goes first: the lamp turns red while the main window still exists.
    void endClosesTheConnectionFirst() {
        start();
        QVERIFY(DataEM->connected());
        bool windowAlive = false;
        int lamp = -2;
        QObject::connect(DataEM, &TDataEM::afterDisconnect, [&] {
            windowAlive = FormMainEM != nullptr;
            lamp = FormMainEM ? FormMainEM->lampState() : -2;
        });
        run_->finish();
        QVERIFY(windowAlive);
        QCOMPARE(lamp, 0);
        QVERIFY(!DataEM);
        QVERIFY(!FormMainEM);
    }

    void n3ClosesTheWindow() {
        start();
        QSignalSpy closed(FormMainEM, &TFormMainEM::closed);
        FormMainEM->menuItem(u"N3"_s)->trigger();
        QVERIFY(!FormMainEM->isVisible());
        QCOMPARE(closed.count(), 1);
    }

    void windowAndFooter() {
        start();
        TFormMainEM& main = *FormMainEM;
        QCOMPARE(main.windowTitle(),
                 u"Образовательный центр \"Талвир\".  Автоматизированное рабочее место эксперта "
                 "муниципального этапа"_s);
        QCOMPARE(main.font().pixelSize(), 16);
        QCOMPARE(main.MdiArea->background().color(), main.palette().color(QPalette::Dark));
        QCOMPARE(main.Image2->size(), QSize(560, 464));
        // The icon comes in the sizes a desktop shows: the window system is sent every one.
        const QList<QSize> iconSizes = main.windowIcon().availableSizes();
        QVERIFY(!iconSizes.isEmpty());
        for (const QSize& size : iconSizes)
            QVERIFY2(size.width() <= 128 && size.height() <= 128,
                     qPrintable(u"%1x%2"_s.arg(size.width()).arg(size.height())));
        QCOMPARE(main.ImageList1.size(), 12);
        for (const QPixmap& p : main.ImageList1) QCOMPARE(p.size(), QSize(16, 16));
        QVERIFY(main.ImageList1.at(0).toImage() != main.ImageList1.at(1).toImage());

        const QString year = QString::number(QDate::currentDate().year());
        QCOMPARE(main.Panel1->text(),
                 u"© Образовательный центр \"Талвир\", "_s + year + u", v.3.0"_s);
        QCOMPARE(main.Panel1->statusTip(), u"Открыть сайт \"Талвир\" в браузере по умолчанию"_s);
        QCOMPARE(main.Panel1->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(main.StatusBar1->statusTip(), u"Строка статуса"_s);

        // A fresh window, not yet shown, holds the texts of its creation.
        TFormMainEM fresh;
        QCOMPARE(fresh.panelText(0), kSignedOut);
        QCOMPARE(fresh.panelText(1), u"Здесь будут размещаться краткие подсказки"_s);
        QCOMPARE(fresh.panelText(2), QString());
        QCOMPARE(fresh.lampState(), -1);

        // Wide enough, the panels have their widths; the status bar sits on the footer, which
        // closes the window at the bottom, both 23 pixels high, the lamp at the footer's right.
        main.showNormal();
        main.resize(1700, 900);
        QTRY_COMPARE(main.width(), 1700);
        QTRY_COMPARE(main.findChild<QLabel*>(u"StatusBar1Panel1"_s)->width(), 1100);
        QCOMPARE(main.findChild<QLabel*>(u"StatusBar1Panel0"_s)->width(), 350);
        QCOMPARE(main.findChild<QLabel*>(u"StatusBar1Panel2"_s)->width(), 50);
        const QRect bar(main.StatusBar1->mapTo(&main, QPoint(0, 0)), main.StatusBar1->size());
        const QRect footer(main.Panel1->mapTo(&main, QPoint(0, 0)), main.Panel1->size());
        QCOMPARE(bar.height(), 23);
        QCOMPARE(footer.height(), 23);
        QCOMPARE(footer.top(), bar.bottom() + 1);
        QCOMPARE(footer.bottom(), main.height() - 1);
        QCOMPARE(footer.width(), main.width());
        QCOMPARE(main.Image1->geometry().right(), main.Panel1->width() - 1);
    }

    void logoAlign_data() {
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("logo");
        QTest::newRow("bigger") << QSize(1600, 1000) << QPoint(520, 268);
        QTest::newRow("odd difference") << QSize(1001, 901) << QPoint(220, 218);
        QTest::newRow("same size") << QSize(560, 464) << QPoint(0, 0);
        QTest::newRow("smaller, toward zero") << QSize(401, 301) << QPoint(-79, -81);
        QTest::newRow("smaller, even") << QSize(500, 400) << QPoint(-30, -32);
    }
    void logoAlign() {
        QFETCH(QSize, outer);
        QFETCH(QPoint, logo);
        start();
        TFormMainEM& main = *FormMainEM;
        main.showNormal();
        const QSize frame = main.frameGeometry().size() - main.size();
        main.resize(outer - frame);
        QTRY_COMPARE(main.frameGeometry().size(), outer);
        QCOMPARE(main.Image2->pos(), logo);
        // The position is the client area's (below the menu bar), as the window's own.
        QCOMPARE(main.Image2->mapTo(main.centralWidget(), QPoint(0, 0)), logo);
    }

    // The menu table as the expert reads it: every item's place, caption, hint, shortcut and
    // whether it is usable signed out, once here; the other tests read the program's table.
    void menuAsTheExpertKnowsIt() {
        struct Expected {
            const char* name;
            const char* parent;
            const char* caption;
            const char* hint;
            const char* shortcut;
            bool signInFree;
        };
        const Expected expected[] = {
            {"N1", "", "Пользователь", "", "", true},
            {"N2", "N1", "Авторизация", "Начать сеанс работы администратора. Нужны логин и пароль",
             "Alt+Z", true},
            {"N146", "N1", "Сайт \"Талвир\"", "Открыть сайт организации в браузере по умолчанию",
             "", true},
            {"N101", "N1", "-", "", "", false},
            {"N102", "N1", "Личные данные", "Просмотр, редактирование личных данных", "", false},
            {"N11", "N1", "Дополнительные личные данные",
             "Просмотр, редактирование дополнительных личных данных", "", false},
            {"N104", "N1", "Изменить пароль", "Изменить в БД пароль для входа в АИС", "", false},
            {"N10", "N1", "Забыли пароль?", "Восстановить пароль", "", true},
            {"N27", "N1", "Предметная область",
             "Выбор предметной области, в которой Вы являетесь экспертом", "", false},
            {"N112", "N1", "-", "", "", false},
            {"N143", "N1", "Методические материалы",
             "Загрузка, просмотр, сохранение методических материалов", "", false},
            {"N156", "N1", "-", "", "", false},
            {"N157", "N1", "Выбор сети",
             "В зависимости от места работы выбор сети (Интернет или ИнтраСеть \"Талвир\")", "",
             true},
            {"N140", "N1", "-", "", "", false},
            {"N3", "N1", "Завершение работы",
             "Завершение сеанса работы администратора. Закрытие приложения", "Alt+X", true},
            {"N5", "", "Экспертная оценка", "Экспертная оценка конкурсных работ", "", false},
            {"N33", "N5", "Выставление баллов, формирование протокола",
             "Экспертное оценивание конкурсных работ, формирование протокола", "", false},
            {"N21", "", "Окна", "Инструменты для упорядочивания размещения окон", "", false},
            {"N132", "N21", "Каскадом", "Разместить все окна каскадом", "", false},
            {"N133", "N21", "Горизонтально", "Разместить все окна горизонтально", "", false},
            {"N134", "N21", "Вертикально", "Разместить все окна вертикально", "", false},
            {"N135", "N21", "Минимизировать все", "Минимизировать все окна, но не закрывать", "",
             false},
            {"N136", "N21", "Закрыть все", "Закрыть все окна", "", false},
            {"N22", "", "Помощь", "Получить справку по АИС", "", true},
            {"onLine1", "N22", "on-Line помощь", "Получение электронной справки АИС", "", true},
            {"N137", "N22", "Инструкция пользователю", "Инструкция пользователю в формате PDF", "",
             true},
            {"N138", "N22", "-", "", "", false},
            {"N139", "N22", "О программе", "Основные сведения о программе", "", true},
            {"N4", "N22", "Обновление АРМа", "Проверка наличия обновлений и их установка", "",
             false},
        };
        // One line per item, so that a difference names the item and the field.
        auto line = [](const QString& name, const QString& parent, const QString& caption,
                       const QString& hint, const QString& shortcut, bool signInFree) {
            return QStringList{name,     u"in "_s + (parent.isEmpty() ? u"the menu bar"_s : parent),
                               caption,  hint,
                               shortcut, signInFree ? u"signed out too"_s : u"signed in"_s}
                .join(u" | "_s);
        };
        QStringList want;
        for (const Expected& e : expected)
            want << line(QString::fromLatin1(e.name), QString::fromLatin1(e.parent),
                         QString::fromUtf8(e.caption), QString::fromUtf8(e.hint),
                         QString::fromLatin1(e.shortcut), e.signInFree);
        QStringList table;
        for (const Row& row : TFormMainEM::menuTable())
            table << line(nameOf(row), QString::fromLatin1(row.parent), row.caption.toString(),
                          row.hint.toString(),
                          QKeySequence(row.shortcut).toString(QKeySequence::PortableText),
                          row.use == TFormMainEM::MenuUse::Anyone);
        for (qsizetype i = 0; i < qMin(table.size(), want.size()); ++i)
            QCOMPARE(table.at(i), want.at(i));
        QCOMPARE(table.size(), want.size());
    }

    // The menu as built holds the table's rows, each in its menu and in order, and nothing else
    // (no list of open windows); every item with a command is wired to it.
    void menuTree() {
        start();
        TFormMainEM& main = *FormMainEM;
        QStringList names;
        for (const QAction* a : main.menuItems()) names << a->objectName();
        QCOMPARE(names, allItems());

        QStringList topLevel;
        for (const QAction* a : main.MainMenu1->actions()) topLevel << a->objectName();
        QCOMPARE(topLevel, itemsWhere([](const Row& row) { return !*row.parent; }));

        for (const Row& row : TFormMainEM::menuTable()) {
            const QString name = nameOf(row);
            QAction* a = main.menuItem(name);
            QVERIFY2(a, row.name);
            QCOMPARE(main.findChild<QAction*>(name), a);
            QCOMPARE(a->isSeparator(), row.isSeparator());
            if (!a->isSeparator()) {
                QCOMPARE(a->text(), row.caption.toString());
                QCOMPARE(a->statusTip(), row.hint.toString());
                if (!row.hint.isEmpty()) QCOMPARE(a->toolTip(), row.hint.toString());
            }
            QCOMPARE(a->shortcut(), QKeySequence(row.shortcut));
            QCOMPARE(a->icon().isNull(), true);
            if (*row.parent) {
                QVERIFY(!a->menu());
                QCOMPARE(row.handler != nullptr, !row.isSeparator());
            } else {
                QVERIFY(a->menu());
                QCOMPARE(a->menu()->objectName(), name);
                QVERIFY(!row.handler);
                QStringList items;
                for (const QAction* sub : a->menu()->actions()) items << sub->objectName();
                QCOMPARE(QStringList{name} + items, menuWithItems(name));
            }
        }
    }

    void findMnuItem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("top-level") << u"N21"_s << true;
        QTest::newRow("first item") << u"N2"_s << true;
        QTest::newRow("item of a later menu") << u"N33"_s << true;
        QTest::newRow("separator") << u"N138"_s << true;
        QTest::newRow("last item") << u"N4"_s << true;
        QTest::newRow("other letter case") << u"n33"_s << false;
        QTest::newRow("online in capitals") << u"ONLINE1"_s << false;
        QTest::newRow("unknown") << u"N999"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void findMnuItem() {
        QFETCH(QString, name);
        QFETCH(bool, found);
        TFormMainEM main;
        QAction* item = main.FindMnuItem(main.MainMenu1, name);
        QCOMPARE(item != nullptr, found);
        if (found) QCOMPARE(item->objectName(), name);
        // A search after a hit starts afresh.
        QVERIFY(!main.FindMnuItem(main.MainMenu1, u"N999"_s));
    }

    void menuState_data() {
        QTest::addColumn<QStringList>("rows");  // roleID, MenuItem, permission
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("usable");
        QTest::newRow("signed out, no rows") << QStringList{} << false << signInFree();
        QTest::newRow("signed in, no rows") << QStringList{} << true << allItems();
        QTest::newRow("signed in, N33 off") << QStringList{"10,'N33',0"} << true << allBut({"N33"});
        QTest::newRow("signed in, N5 off takes its menu")
            << QStringList{"10,'N5',0"} << true << allBut(menuWithItems(u"N5"_s));
        QTest::newRow("signed in, N21 off")
            << QStringList{"10,'N21',0"} << true << allBut(menuWithItems(u"N21"_s));
        QTest::newRow("signed out, N10 off") << QStringList{"10,'N10',0"} << false
                                             << allBut(allBut(signInFree()) + QStringList{"N10"});
        QTest::newRow("signed out, N2 off") << QStringList{"10,'N2',0"} << false
                                            << allBut(allBut(signInFree()) + QStringList{"N2"});
        QTest::newRow("signed in, several off")
            << QStringList{"10,'N102',0", "10,'N4',0", "10,'N140',0"} << true
            << allBut({"N102", "N4", "N140"});
        QTest::newRow("wrong letter case") << QStringList{"10,'n33',0"} << true << allItems();
        QTest::newRow("no such item") << QStringList{"10,'N999',0"} << true << allItems();
        QTest::newRow("padded name") << QStringList{"10,'N33 ',0"} << true << allItems();
        QTest::newRow("permission 1 never enables")
            << QStringList{"10,'N33',1", "10,'N21',1"} << false << signInFree();
        QTest::newRow("permission 2 is no switch-off")
            << QStringList{"10,'N33',2"} << true << allItems();
        QTest::newRow("other roles")
            << QStringList{"4,'N33',0", "1,'N2',0", "11,'N5',0"} << true << allItems();
        QTest::newRow("other roles, signed out")
            << QStringList{"4,'N10',0"} << false << signInFree();
    }
    void menuState() {
        QFETCH(QStringList, rows);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, usable);
        start();
        for (const QString& row : rows)
            TestDb::exec(
                u"INSERT INTO vex_permissionuser (roleID, MenuItem, permission) VALUES ("_s + row +
                u")"_s);
        // The state is recomputed as a whole, whatever came before.
        const qsizetype queries = DataEM->queries().size();
        FormMainEM->enableMenu(!signedIn);
        FormMainEM->enableMenu(signedIn);
        QCOMPARE(sorted(usableItems(*FormMainEM)), sorted(usable));
        // A disabled submenu is disabled as a widget too, so it cannot be opened.
        for (QAction* top : FormMainEM->MainMenu1->actions())
            QCOMPARE(top->menu()->isEnabled(), top->isEnabled());
        QCOMPARE(DataEM->queries().size(), queries);  // nothing left behind
        QVERIFY(run_->screen.boxes().isEmpty());
    }

    // Without a connection the first layer stays and the error reaches the caller.
    void menuStateWithoutConnection() {
        start();
        FormMainEM->enableMenu(true);
        DataEM->DataModuleDestroy();
        QVERIFY(!runGuarded([] { FormMainEM->enableMenu(false); }));
        QCOMPARE(run_->screen.texts(), QStringList{notConnectedText()});
        QCOMPARE(sorted(usableItems(*FormMainEM)), sorted(signInFree()));
    }

    void isViewAnn_data() {
        QTest::addColumn<QStringList>("rows");  // roleID, isActive
        QTest::addColumn<bool>("shown");
        QTest::newRow("no row") << QStringList{} << false;
        QTest::newRow("active") << QStringList{"10,1"} << true;
        QTest::newRow("switched off") << QStringList{"10,0"} << false;
        QTest::newRow("two is not one") << QStringList{"10,2"} << false;
        QTest::newRow("another role") << QStringList{"4,1"} << false;
    }
    void isViewAnn() {
        QFETCH(QStringList, rows);
        QFETCH(bool, shown);
        start();
        for (const QString& row : rows)
            TestDb::exec(u"INSERT INTO vex_advertisement1 (roleID, isActive, BodyAdv) VALUES ("_s +
                         row + u", '')"_s);
        QCOMPARE(FormMainEM->isViewAnn(), shown);
        QVERIFY(!DataEM->isViewAnn->active());
    }

    void netSelectDialog() {
        TFormNetSelect dialog;
        QCOMPARE(dialog.objectName(), u"FormNetSelect"_s);
        QCOMPARE(dialog.windowTitle(), u"Выбор сети"_s);
        QCOMPARE(dialog.RadioGroup1->title(), u"Сеть:"_s);
        QCOMPARE(dialog.RadioGroup1Item0->text(), u"Интернет"_s);
        QCOMPARE(dialog.RadioGroup1Item1->text(), u"Интрасеть \"Талвир\""_s);
        QCOMPARE(dialog.itemIndex(), 0);
        QVERIFY(dialog.BitBtn1->isDefault());
        QCOMPARE(dialog.BitBtn1->statusTip(), u"Назначить сеть для работы"_s);
        QCOMPARE(dialog.BitBtn2->text(), u"Отмена"_s);
        QCOMPARE(dialog.BitBtn2->statusTip(), u"Отмена назначения и закрытие окна"_s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Two columns: the items side by side; the size is fixed.
        QCOMPARE(dialog.RadioGroup1Item0->y(), dialog.RadioGroup1Item1->y());
        QVERIFY(dialog.RadioGroup1Item0->x() < dialog.RadioGroup1Item1->x());
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QTest::mouseClick(dialog.RadioGroup1Item1, Qt::LeftButton);
        QCOMPARE(dialog.itemIndex(), 1);
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void networkChange_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::newRow("Internet again") << 0 << u"Server="_s + TestDb::host() << u"Port=17001"_s;
        QTest::newRow("intranet") << 1 << u"Server="_s + TestDb::host2() << u"Port=3306"_s;
    }
    void networkChange() {
        QFETCH(int, position);
        QFETCH(QString, server);
        QFETCH(QString, port);
        start();
        QList<QPointer<QMdiSubWindow>> children = openChildren(2);
        QList<int> lamps;
        const QObject watching;  // the lamp is read after each change until this test ends
        QObject::connect(DataEM, &TDataEM::afterConnect, &watching,
                         [&] { lamps << FormMainEM->lampState(); });
        QObject::connect(DataEM, &TDataEM::afterDisconnect, &watching,
                         [&] { lamps << FormMainEM->lampState(); });
        QList<int> openedOn;
        auto choose = [&](int index, int result) {
            run_->screen.answer([&openedOn, index, result](QDialog& d) {
                auto& net = dynamic_cast<TFormNetSelect&>(d);
                openedOn << net.itemIndex();
                net.setItemIndex(index);
                return result;
            });
        };

        // OK: the children close first, then the connection closes and opens again.
        choose(position, QDialog::Accepted);
        FormMainEM->menuItem(u"N157"_s)->trigger();
        QCOMPARE(run_->screen.dialogs(), QStringList{u"FormNetSelect"_s});
        QVERIFY(!FormNetSelect);
        QCOMPARE(closeLog_, (QStringList{"b", "a"}));
        deleteClosed();
        QVERIFY(!children.at(0) && !children.at(1));
        QVERIFY(FormMainEM->mdiArea()->subWindowList().isEmpty());
        QCOMPARE(lamps, (QList<int>{0, 1}));
        QVERIFY(DataEM->connected());
        QCOMPARE(DataEM->connectionParams().at(0), server);
        QCOMPARE(DataEM->connectionParams().at(4), port);
        QVERIFY(run_->screen.boxes().isEmpty());

        // Cancel: nothing changes; the dialog opened on the Internet again.
        children = openChildren(1);
        lamps.clear();
        choose(1 - position, QDialog::Rejected);
        FormMainEM->N157Click();
        QVERIFY(children.at(0));
        QVERIFY(children.at(0)->isVisible());
        QCOMPARE(lamps, QList<int>{});
        QVERIFY(DataEM->connected());
        QCOMPARE(DataEM->connectionParams().at(4), port);
        QCOMPARE(openedOn, (QList<int>{0, 0}));
        QVERIFY(run_->screen.boxes().isEmpty());
        // The menu state is left alone.
        QCOMPARE(sorted(usableItems(*FormMainEM)), sorted(signInFree()));
    }

    // A driver error leaves the handler through the default error display, the lamp red.
    void networkChangeFails() {
        start({{u"IntranetDbServer"_s, u"127.0.0.9"_s}});
        QCOMPARE(FormMainEM->lampState(), 1);
        openChildren(1);
        run_->screen.answer([](QDialog& d) {
            dynamic_cast<TFormNetSelect&>(d).setItemIndex(1);
            return int(QDialog::Accepted);
        });
        QVERIFY(!runGuarded([] { FormMainEM->N157Click(); }));
        QCOMPARE(run_->screen.boxes().size(), 1);
        QVERIFY2(run_->screen.texts().at(0).startsWith(kServerGone),
                 qPrintable(run_->screen.texts().at(0)));
        QVERIFY(!DataEM->connected());
        QCOMPARE(FormMainEM->lampState(), 0);
        QCOMPARE(closeLog_, QStringList{"a"});

        // The Internet brings the green lamp back.
        run_->screen.clear();
        run_->screen.answer([](QDialog&) { return int(QDialog::Accepted); });
        FormMainEM->N157Click();
        QVERIFY(DataEM->connected());
        QCOMPARE(FormMainEM->lampState(), 1);
        QVERIFY(run_->screen.boxes().isEmpty());
    }

    // An expert without a mouse reaches every command: Alt alone activates the menu bar, the
    // arrows move, Enter opens a menu and chooses its item.
    void menuFromTheKeyboardAlone() {
        TestDb::insertExpert();
        const auto dropUser = qScopeGuard([] { TestDb::exec(u"DELETE FROM vex_users"_s); });
        start();
        TFormMainEM& main = *FormMainEM;
        run_->signInAs(10);
        main.enableMenu(true);
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));

        QTest::keyClick(&main, Qt::Key_Alt);
        QTRY_COMPARE(main.MainMenu1->activeAction(), main.menuItem(u"N1"_s));
        QTest::keyClick(main.MainMenu1, Qt::Key_Right);
        QCOMPARE(main.MainMenu1->activeAction(), main.menuItem(u"N5"_s));
        QTest::keyClick(main.MainMenu1, Qt::Key_Return);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(main.mdiArea()->subWindowList().at(0)->widget()->objectName(),
                 u"FormCreateRatingFinal"_s);
        run_->finish();
    }

    // The menu items and their shortcuts reach their own handlers.
    void menuWiring() {
        start();
        TFormMainEM& main = *FormMainEM;
        main.menuItem(u"N2"_s)->trigger();
        QCOMPARE(run_->screen.dialogs(), QStringList{u"FormCheckauthorization"_s});
        main.menuItem(u"N157"_s)->trigger();
        QCOMPARE(run_->screen.dialogs().last(), u"FormNetSelect"_s);
        main.enableMenu(true);
        QList<QPointer<QMdiSubWindow>> children = openChildren(2);
        main.menuItem(u"N135"_s)->trigger();
        QVERIFY(children.at(0)->isMinimized() && children.at(1)->isMinimized());
        main.menuItem(u"N136"_s)->trigger();
        QCOMPARE(closeLog_, (QStringList{"b", "a"}));

        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        run_->screen.clear();
        QTest::keyClick(&main, Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(run_->screen.dialogs(), QStringList{u"FormCheckauthorization"_s});
        QSignalSpy closed(&main, &TFormMainEM::closed);
        QTest::keyClick(&main, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(closed.count(), 1);
    }

    // Every command of the menu, triggered as a click would, opens its own window, dialog or
    // page: a handler wired to the wrong item shows. An item of the menu table with a command and
    // no row here fails, so a new item comes with what it opens. (The window arrangement items
    // are checked by `arrangement`, "Завершение работы" by `n3ClosesTheWindow`.)
    void everyItemReachesItsOwnCommand_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("written");          // the item has its row below
        QTest::addColumn<QStringList>("dialogs");   // run modally, by objectName
        QTest::addColumn<QStringList>("children");  // new MDI children, by objectName
        QTest::addColumn<QString>("opened");        // what the desktop was asked to open
        QTest::addColumn<QStringList>("boxes");     // the message boxes shown
        const QString web = u"http://127.0.0.1:17002"_s;
        const QStringList none;
        // The score sheet's own word when no olympiad of the expert is open for marking.
        const QString kClosedForEditing =
            u"По этой олимпиаде редактирование закрыто администратором, но Вы можете "
            "просматривать и экспортировать данные"_s;
        QStringList written{u"N3"_s, u"N132"_s, u"N133"_s, u"N134"_s, u"N135"_s, u"N136"_s};
        auto expect = [&](const QString& item, const QStringList& dialogs,
                          const QStringList& children, const QString& opened,
                          const QStringList& boxes) {
            QTest::newRow(qPrintable(item))
                << item << true << dialogs << children << opened << boxes;
            written << item;
        };
        expect(u"N2"_s, QStringList{u"FormCheckauthorization"_s}, none, QString(), none);
        expect(u"N146"_s, none, none, u"https://talvir.example"_s, none);
        expect(u"N102"_s, QStringList{u"FormGeneralData"_s}, none, QString(), none);
        expect(u"N11"_s, none, QStringList{u"FormGeneralDataAppend"_s}, QString(), none);
        expect(u"N104"_s, QStringList{u"FormChangePassword"_s}, none, QString(), none);
        expect(u"N10"_s, QStringList{u"FormForgotPassword"_s}, none, QString(), none);
        expect(u"N27"_s, none, QStringList{u"FormSubjectExp"_s}, QString(), none);
        expect(u"N143"_s, none, QStringList{u"FormMethod"_s}, QString(), none);
        expect(u"N157"_s, QStringList{u"FormNetSelect"_s}, none, QString(), none);
        expect(u"N33"_s, none, QStringList{u"FormCreateRatingFinal"_s}, QString(),
               QStringList{kClosedForEditing});
        expect(u"onLine1"_s, none, none, web + u"/help10v3/index.htm"_s, none);
        expect(u"N137"_s, none, none, web + u"/help10v3/help10v3.pdf"_s, none);
        expect(u"N139"_s, QStringList{u"AboutBox"_s}, none, QString(), none);
        // This test program carries no version note, so the check always finds an update.
        expect(u"N4"_s, none, none, QCoreApplication::applicationDirPath() + kUpdaterFile, none);
        for (const QString& item :
             itemsWhere([](const Row& row) { return row.handler != nullptr; }))
            if (!written.contains(item))
                QTest::newRow(qPrintable(item))
                    << item << false << none << none << QString() << none;
    }
    void everyItemReachesItsOwnCommand() {
        QFETCH(QString, item);
        QFETCH(bool, written);
        QVERIFY2(written, "a command of the menu table without its row in this test's data");
        QFETCH(QStringList, dialogs);
        QFETCH(QStringList, children);
        QFETCH(QString, opened);
        QFETCH(QStringList, boxes);
        TestDb::insertExpert();
        const auto dropUser = qScopeGuard([] {
            TestDb::exec(QStringList{u"DELETE FROM vex_users4add"_s, u"DELETE FROM vex_users5add"_s,
                                     u"DELETE FROM vex_users"_s});
        });
        start();
        TFormMainEM& main = *FormMainEM;
        run_->signInAs(10);
        main.enableMenu(true);
        run_->screen.clear();

        QAction* action = main.menuItem(item);
        QVERIFY(action->isEnabled());
        QSignalSpy closed(&main, &TFormMainEM::closed);
        action->trigger();

        QCOMPARE(run_->screen.dialogs(), dialogs);
        QStringList shown;
        for (const QMdiSubWindow* child : main.mdiArea()->subWindowList())
            shown << child->widget()->objectName();
        QCOMPARE(shown, children);
        QStringList targets;
        for (const QStringList& call : run_->desktop.calls) targets << call.first();
        QCOMPARE(targets, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(run_->screen.texts(), boxes);
        QCOMPARE(closed.count(), 0);
        run_->finish();
    }

    // An error that leaves a menu handler is shown at the handler's edge, even when the item is
    // triggered outside the event loop, and the program carries on.
    void handlerErrorIsShown() {
        start({{u"InternetDbServer"_s, u"127.0.0.9"_s}});
        run_->screen.clear();
        run_->screen.answer([](QDialog& d) {
            d.findChild<QLineEdit*>(u"Edit1"_s)->setText(u"ivanova.ev@demo-mo.ru"_s);
            return int(QDialog::Accepted);
        });
        FormMainEM->menuItem(u"N2"_s)->trigger();
        QCOMPARE(run_->screen.texts(), QStringList{notConnectedText()});
        QVERIFY(FormMainEM->isVisible());
    }

    // On a 1280-pixel screen the hint panel gives way; the other two keep their widths.
    void narrowStatusBar() {
        start();
        TFormMainEM& main = *FormMainEM;
        main.showNormal();
        main.resize(1280, 800);
        QTRY_COMPARE(main.width(), 1280);
        QTRY_COMPARE(main.findChild<QLabel*>(u"StatusBar1Panel0"_s)->width(), 350);
        QCOMPARE(main.findChild<QLabel*>(u"StatusBar1Panel2"_s)->width(), 50);
        const int hints = main.findChild<QLabel*>(u"StatusBar1Panel1"_s)->width();
        QVERIFY2(hints > 700 && hints < 1100, qPrintable(QString::number(hints)));
    }

    // The logo is the MDI area's background: children cover it, scrolling does not move it.
    void logoStaysWhenScrolled() {
        start();
        TFormMainEM& main = *FormMainEM;
        main.showNormal();
        main.resize(1600, 1000);
        QTRY_COMPARE(main.width(), 1600);
        QWidget* viewport = main.MdiArea->viewport();
        const QRect logo(viewport->mapFrom(main.centralWidget(), main.Image2->pos()),
                         main.Image2->size());
        const QImage before = viewport->grab(logo).toImage();
        // The picture is decoded for the first drawing: it is there, on the area's background.
        QImage drawn(before.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(main.MdiArea->background().color());
        QPainter(&drawn).drawImage(0, 0, QImage(u":/app/logo.png"_s));
        QCOMPARE(before.convertToFormat(drawn.format()), drawn);
        // A child far down and right makes the area scroll; it stays clear of the logo.
        QMdiSubWindow* far = openChildren(1, {200, 200}).at(0);
        far->move(viewport->width() - 100, viewport->height() - 50);
        QTRY_VERIFY(main.MdiArea->verticalScrollBar()->maximum() > 0);
        main.MdiArea->verticalScrollBar()->setValue(main.MdiArea->verticalScrollBar()->maximum());
        main.MdiArea->horizontalScrollBar()->setValue(
            main.MdiArea->horizontalScrollBar()->maximum());
        QCOMPARE(viewport->grab(logo).toImage(), before);
        // A child over the logo covers it.
        QMdiSubWindow* over = openChildren(1, {300, 300}).at(0);
        over->move(logo.topLeft());
        QVERIFY(viewport->grab(logo).toImage() != before);
    }

    // Signed out, a greyed item under the mouse still reports its hint.
    void disabledItemHint() {
        start();
        TFormMainEM& main = *FormMainEM;
        QVERIFY(!main.menuItem(u"N102"_s)->isEnabled());
        QMenu* menu = main.menuItem(u"N1"_s)->menu();
        menu->popup(main.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseMove(menu, menu->actionGeometry(main.menuItem(u"N157"_s)).center());
        QTRY_COMPARE(main.panelText(1), main.menuItem(u"N157"_s)->statusTip());
        QTest::mouseMove(menu, menu->actionGeometry(main.menuItem(u"N102"_s)).center());
        QTRY_COMPARE(main.panelText(1), main.menuItem(u"N102"_s)->statusTip());
        menu->hide();
    }

    void arrangement_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("no children") << 0;
        QTest::newRow("three children") << 3;
    }
    void arrangement() {
        QFETCH(int, count);
        start();
        TFormMainEM& main = *FormMainEM;
        main.showNormal();
        main.resize(1200, 900);
        QTRY_COMPARE(main.width(), 1200);
        const QList<QPointer<QMdiSubWindow>> children = openChildren(count);
        main.enableMenu(true);  // the window commands come with the sign-in
        QMdiArea* mdi = main.mdiArea();
        const QRect area = mdi->viewport()->rect();
        auto windows = [&] { return mdi->subWindowList(QMdiArea::CreationOrder); };

        main.menuItem(u"N132"_s)
            ->trigger();  // cascade: each one further down and right than another
        QList<QPoint> corners;
        for (QMdiSubWindow* w : windows()) corners << w->pos();
        std::sort(corners.begin(), corners.end(),
                  [](const QPoint& a, const QPoint& b) { return a.x() < b.x(); });
        for (int i = 1; i < count; ++i) {
            QVERIFY(corners.at(i).x() > corners.at(i - 1).x());
            QVERIFY(corners.at(i).y() > corners.at(i - 1).y());
        }

        main.menuItem(u"N133"_s)
            ->trigger();  // horizontal: bands one above the other, each the full width
        int next = 0;
        for (QMdiSubWindow* w : windows()) {
            QCOMPARE(w->x(), 0);
            QCOMPARE(w->width(), area.width());
            QCOMPARE(w->y(), next);
            QVERIFY(qAbs(w->height() - area.height() / count) <= 1);
            next = w->geometry().bottom() + 1;
        }
        QCOMPARE(next, count ? area.height() : 0);

        main.menuItem(u"N134"_s)->trigger();  // vertical: side by side, each the full height
        next = 0;
        for (QMdiSubWindow* w : windows()) {
            QCOMPARE(w->y(), 0);
            QCOMPARE(w->height(), area.height());
            QCOMPARE(w->x(), next);
            QVERIFY(qAbs(w->width() - area.width() / count) <= 1);
            next = w->geometry().right() + 1;
        }
        QCOMPARE(next, count ? area.width() : 0);

        main.menuItem(u"N135"_s)->trigger();
        QCOMPARE(windows().size(), count);
        for (QMdiSubWindow* w : windows()) QVERIFY(w->isMinimized());

        main.menuItem(u"N136"_s)->trigger();
        deleteClosed();
        QVERIFY(windows().isEmpty());
        for (const auto& c : children) QVERIFY(!c);
        QStringList lastToFirst;
        for (int i = count - 1; i >= 0; --i) lastToFirst << QString(QChar(u'a' + i));
        QCOMPARE(closeLog_, lastToFirst);
        QVERIFY(run_->screen.boxes().isEmpty());
    }

    // The hint under the mouse goes to status panel 1, from menus and from controls of any
    // window; a control without a hint empties the panel.
    void hintRouting() {
        start();
        TFormMainEM& main = *FormMainEM;
        main.menuItem(u"N33"_s)->hover();
        QCOMPARE(main.panelText(1), main.menuItem(u"N33"_s)->statusTip());

        auto* form = new QWidget;
        form->setAttribute(Qt::WA_DeleteOnClose);
        auto* hinted = new QLineEdit(form);
        hinted->setStatusTip(u"Поле с подсказкой"_s);
        auto* plain = new QLineEdit(form);
        plain->move(0, 40);
        QMdiSubWindow* sub = main.mdiArea()->addSubWindow(form);
        sub->resize(300, 200);
        sub->show();

        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hinted, &enter);
        QCOMPARE(main.panelText(1), u"Поле с подсказкой"_s);
        QApplication::sendEvent(plain, &enter);
        QCOMPARE(main.panelText(1), QString());
        QApplication::sendEvent(hinted, &enter);
        QApplication::sendEvent(hinted, &leave);
        QCOMPARE(main.panelText(1), QString());

        // How menus and other windows report: a status tip event.
        QStatusTipEvent tip(u"Текст подсказки"_s);
        QApplication::sendEvent(main.MainMenu1, &tip);
        QCOMPARE(main.panelText(1), u"Текст подсказки"_s);

        // With the real mouse: over a menu item, then over a control without a hint.
        QMenu* menu = main.menuItem(u"N1"_s)->menu();
        menu->popup(main.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseMove(menu, menu->actionGeometry(main.menuItem(u"N157"_s)).center());
        QTRY_COMPARE(main.panelText(1), main.menuItem(u"N157"_s)->statusTip());
        menu->hide();
        QTest::mouseMove(hinted, QPoint(5, 5));
        QTRY_COMPARE(main.panelText(1), u"Поле с подсказкой"_s);
        QTest::mouseMove(plain, QPoint(5, 5));
        QTRY_COMPARE(main.panelText(1), QString());
        QTest::mouseMove(main.StatusBar1, QPoint(5, 5));
        QTRY_COMPARE(main.panelText(1), u"Строка статуса"_s);
    }
};

int main(int argc, char** argv) {
    // The program's own application object, with its default error display.
    Application app(argc, argv);
    TestShell test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
