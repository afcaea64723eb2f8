#pragma once

#include <QKeyCombination>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QStringView>
#include <functional>
#include <span>

#include "app/UnitCheckauthorization.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QStyle;
class TDataEM;

// The application-wide hint: the hint of the menu item or control under the mouse. It watches
// every event of the program, so the controls of every window, MDI children included, report here.
class ApplicationEvents : public QObject {
  public:
    explicit ApplicationEvents(QObject* parent);
    ~ApplicationEvents() override;

    const QString& hint() const { return hint_; }
    void setHint(const QString& hint);
    // Called when the hint changes.
    std::function<void()> OnHint;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString hint_;
};

// The MDI frame: main menu, logo, status bar, connection indicator and footer line. It keeps to
// the menu, the status bar and the arrangement of the child windows; each command's work lives in
// the unit of the window it opens.
class TFormMainEM : public QMainWindow, public SignInShell {
    Q_OBJECT
  public:
    explicit TFormMainEM(QWidget* parent = nullptr);
    ~TFormMainEM() override;

    // Who may use a menu item: anyone, or only an expert who has signed in.
    enum class MenuUse { Anyone, SignedIn };
    // One item of the main menu. The name is data: the administrators' rows of the permission
    // table switch items off by it, so an item keeps its name for good and a new item takes a
    // name no item has had.
    struct MenuRow {
        const char* name;                // the item's name (its objectName)
        const char* parent;              // the menu it is in; "" for a menu of the menu bar
        QStringView caption;             // "-" draws a separator
        QStringView hint;                // shown in the status bar and as the tooltip
        QKeyCombination shortcut;        // none: fromCombined(0)
        void (TFormMainEM::*handler)();  // none for a menu or a separator
        MenuUse use;

        bool isSeparator() const { return caption == u"-"; }
    };
    // The main menu in display order: the menu is built from it, and the signed-out state reads
    // it. Adding an item is one row here and its handler.
    static std::span<const MenuRow> menuTable();

    // The connection indicator follows this data module's connect and disconnect.
    void attachDataModule(TDataEM* module);

    void FormCreate();              // the footer line and the signed-out status text
    void FormShow();                // the menu as for nobody signed in
    void FormResize();              // the logo kept in the centre
    void LogoAlign();               // centres the logo
    void ApplicationEvents1Hint();  // the hint under the mouse into the status bar

    // Menu state: the sign-in-free layer, then the permission table (rows only disable).
    void enableMenu(bool EnableItem) override;
    void Permission();
    QAction* FindMnuItem(QMenuBar* Menu, const QString& MenuName);
    void FindSubItems(QAction* mnuItem);

    // Whether the announcement for the experts is switched on.
    bool isViewAnn() override;

    // Menu commands.
    void N2Click();    // "Авторизация"
    void N146Click();  // "Сайт "Талвир""
    void N102Click();  // "Личные данные"
    void N11Click();   // "Дополнительные личные данные"
    void N104Click();  // "Изменить пароль"
    void N10Click();   // "Забыли пароль?"
    void N27Click();   // "Предметная область"
    void N143Click();  // "Методические материалы"
    void N157Click();  // "Выбор сети"
    void N3Click();    // "Завершение работы"
    void N33Click();  // "Выставление баллов, формирование протокола"
    void N132Click();     // "Каскадом"
    void N133Click();     // "Горизонтально"
    void N134Click();     // "Вертикально"
    void N135Click();     // "Минимизировать все"
    void N136Click();     // "Закрыть все"
    void onLine1Click();  // "on-Line помощь"
    void N137Click();     // "Инструкция пользователю"
    void N139Click();     // "О программе"
    void N4Click();       // "Обновление АРМа"

    // Status bar panels 0 (who is signed in), 1 (hints) and 2.
    void setPanelText(int index, const QString& text) override;
    QString panelText(int index) const;
    QWidget* shellWidget() override { return this; }
    // The data module found the expert's server session ended: signed out, and the expert told.
    void serverSessionEnded();
    // The ImageList1 image the indicator shows, or -1 while it is empty.
    int lampState() const { return lamp_; }

    QMdiArea* mdiArea() const { return MdiArea; }
    // Every menu item in the order of the menu, top-level menus and separators included.
    const QList<QAction*>& menuItems() const { return items_; }
    QAction* menuItem(const QString& name) const;

    QMenuBar* MainMenu1;                    // the main menu
    QMdiArea* MdiArea;                      // the area of the child windows
    QLabel* Image2;                         // the logo behind the child windows
    QStatusBar* StatusBar1;                 // the status bar: who is signed in, the hint
    QLabel* Panel1;                         // the footer line: owner, year, version
    QLabel* Image1;                         // the connection indicator
    QList<QPixmap> ImageList1;              // the indicator's pictures
    ApplicationEvents* ApplicationEvents1;  // the hints of the controls under the mouse

  Q_SIGNALS:
    // The window has closed: the program ends.
    void closed();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class TileMode { Horizontal, Vertical };

    void build();
    void buildMenu();
    void buildMdiArea(QWidget* client);
    void buildStatusBar(QWidget* client);
    void buildFooter(QWidget* client);
    void wire();
    QAction* addMenu(const MenuRow& row);
    QAction* addItem(QMenu* menu, const MenuRow& row);
    QAction* enterItem(QAction* item, const MenuRow& row);
    void setItemEnabled(QAction* item, bool enabled);
    void showLamp(int index);
    QList<QMdiSubWindow*> childWindows() const;
    void Tile();

    QList<QAction*> items_;
    QList<QLabel*> panels_;
    QStyle* menuStyle_ = nullptr;
    TileMode tileMode_ = TileMode::Horizontal;
    int lamp_ = -1;
    bool shown_ = false;
    // State of the search by name: FindSubItems records the item it finds here.
    QString mnuName_;
    QAction* mnuFound_ = nullptr;
};

extern TFormMainEM* FormMainEM;
