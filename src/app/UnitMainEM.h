#pragma once

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <functional>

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
class TFormMainEM : public QMainWindow {
    Q_OBJECT
  public:
    explicit TFormMainEM(QWidget* parent = nullptr);
    ~TFormMainEM() override;

    // The connection indicator follows this data module's connect and disconnect.
    void attachDataModule(TDataEM* module);

    void FormCreate();
    void FormShow();
    void FormResize();
    void LogoAlign();
    void ApplicationEvents1Hint();

    // Menu state: the sign-in-free layer, then the permission table (rows only disable).
    void enableMenu(bool EnableItem);
    void Permission();
    QAction* FindMnuItem(QMenuBar* Menu, const QString& MenuName);
    void FindSubItems(QAction* mnuItem);

    // Whether the announcement for the experts is switched on.
    bool isViewAnn();

    // Menu commands.
    void N2Click();
    void N146Click();
    void N102Click();
    void N11Click();
    void N104Click();
    void N10Click();
    void N27Click();
    void N143Click();
    void N157Click();
    void N3Click();
    void N33Click();
    void N132Click();
    void N133Click();
    void N134Click();
    void N135Click();
    void N136Click();
    void onLine1Click();
    void N137Click();
    void N139Click();
    void N4Click();

    // Status bar panels 0 (who is signed in), 1 (hints) and 2.
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    // Status panel 0 while nobody is signed in.
    static QString signedOutText();
    // The data module found the expert's server session ended: signed out, and the expert told.
    void serverSessionEnded();
    // The ImageList1 image the indicator shows, or -1 while it is empty.
    int lampState() const { return lamp_; }

    QMdiArea* mdiArea() const { return MdiArea; }
    // Every menu item in the order of the menu, top-level menus and separators included.
    const QList<QAction*>& menuItems() const { return items_; }
    QAction* menuItem(const QString& name) const;

    QMenuBar* MainMenu1;
    QMdiArea* MdiArea;
    QLabel* Image2;
    QStatusBar* StatusBar1;
    QLabel* Panel1;
    QLabel* Image1;
    QList<QPixmap> ImageList1;
    ApplicationEvents* ApplicationEvents1;

    QAction* N1;
    QAction* N2;
    QAction* N146;
    QAction* N101;
    QAction* N102;
    QAction* N11;
    QAction* N104;
    QAction* N10;
    QAction* N27;
    QAction* N112;
    QAction* N143;
    QAction* N156;
    QAction* N157;
    QAction* N140;
    QAction* N3;
    QAction* N5;
    QAction* N33;
    QAction* N21;
    QAction* N132;
    QAction* N133;
    QAction* N134;
    QAction* N135;
    QAction* N136;
    QAction* N22;
    QAction* onLine1;
    QAction* N137;
    QAction* N138;
    QAction* N139;
    QAction* N4;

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
    QAction* addMenu(const char* name, const QString& caption, const QString& hint);
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, const QString& hint,
                     void (TFormMainEM::*handler)());
    QAction* addSeparator(QMenu* menu, const char* name);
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
