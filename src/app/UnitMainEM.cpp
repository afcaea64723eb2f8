#include "app/UnitMainEM.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include "app/HelpPages.h"
#include "app/UnitAbout.h"
#include "app/UnitCheckauthorization.h"
#include "app/UnitNetSelect.h"
#include "app/UnitUpdate.h"
#include "credentials/UnitChangePassword.h"
#include "credentials/UnitForgotPassword.h"
#include "data/ADataEM.h"
#include "data/ServerSession.h"
#include "data/Settings.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "materials/UnitMethod.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"
#include "profile/UnitGeneralData.h"
#include "profile/UnitGeneralDataAppend.h"
#include "profile/UnitSubjectExp.h"

// Resources of a static library have to be registered by hand (outside any namespace).
static void initAppResources() { Q_INIT_RESOURCE(app); }

TFormMainEM* FormMainEM = nullptr;

namespace {

const QString kCaption = QStringLiteral(
    "Образовательный центр \"Талвир\".  Автоматизированное рабочее место эксперта "
    "муниципального этапа");
const QString kHintsHere = QStringLiteral("Здесь будут размещаться краткие подсказки");
constexpr int kBarHeight = 23;
constexpr int kPanelWidths[] = {350, 1100, 50};

QString hintOf(const QWidget* w) {
    return w->statusTip().isEmpty() ? w->toolTip() : w->statusTip();
}

// A status bar panel. Panels 0 and 2 keep their widths; the hint panel gives way when the window
// is narrower than the three together.
class StatusPanel : public QLabel {
  public:
    StatusPanel(int width, bool givesWay, QWidget* parent) : QLabel(parent), width_(width) {
        if (givesWay)
            setMaximumWidth(width);
        else
            setFixedWidth(width);
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setIndent(2);
        // Panels are parts of the status bar: the mouse over them is over the bar and its hint.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override {
        return {minimumWidth(), QLabel::minimumSizeHint().height()};
    }

  private:
    int width_;
};

// Menus report the hint of every item under the mouse, disabled ones included: the style lets a
// disabled item be highlighted, and a highlighted item reports its hint.
class MenuStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The program's icon in the sizes a desktop shows it (title bar, task bar, window switcher): the
// window system is sent every size the icon has, and the logo at full size would be a megabyte
// for each window. Made from decoded pictures: an icon made from a file name first looks for
// icon engine plugins, which costs the start several milliseconds.
QIcon programIcon() {
    QIcon icon;
    for (int size : {32, 48, 64})
        icon.addPixmap(QPixmap(QStringLiteral(":/app/icon-%1.png").arg(size)));
    return icon;
}

const QString kLogo = QStringLiteral(":/app/logo.png");

// The MDI area draws the logo on its background, under every child window and unmoved by
// scrolling: `logo` holds the picture and its place (a hidden label, positioned by LogoAlign).
// The picture is decoded when it is first drawn: decoding it is a good part of the window's
// construction, and nothing is drawn before the window is on the screen.
class LogoMdiArea : public QMdiArea {
  public:
    using QMdiArea::QMdiArea;
    QLabel* logo = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QMdiArea::paintEvent(event);
        if (!logo) return;
        if (logo->pixmap().isNull()) logo->setPixmap(QPixmap(kLogo));
        QPainter painter(viewport());
        painter.drawPixmap(viewport()->mapFrom(logo->parentWidget(), logo->pos()), logo->pixmap());
    }
};

}  // namespace

ApplicationEvents::ApplicationEvents(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ApplicationEvents1"));
    if (qApp) qApp->installEventFilter(this);
}

ApplicationEvents::~ApplicationEvents() {
    if (qApp) qApp->removeEventFilter(this);
}

void ApplicationEvents::setHint(const QString& hint) {
    // Only a change is reported, so the start text of the status bar stays until the mouse meets
    // the first hint.
    if (hint == hint_) return;
    hint_ = hint;
    if (OnHint) OnHint();
}

bool ApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::StatusTip:
            // Menus report their items' hints this way; a control reports its own on entering
            // and an empty one on leaving.
            setHint(static_cast<QStatusTipEvent*>(event)->tip());
            break;
        case QEvent::Enter:
            // The innermost control entered comes last; one without a hint empties the text.
            if (watched->isWidgetType()) setHint(hintOf(static_cast<QWidget*>(watched)));
            break;
        default:
            break;
    }
    return false;
}

TFormMainEM::TFormMainEM(QWidget* parent) : QMainWindow(parent) {
    initAppResources();
    setObjectName(QStringLiteral("FormMainEM"));
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    setFont(font);
    build();
    wire();
    FormCreate();
}

void TFormMainEM::build() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(QApplication::font(MainMenu1));  // menus keep the desktop's menu font
    setMenuBar(MainMenu1);
    buildMenu();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    buildMdiArea(client);
    buildStatusBar(client);
    buildFooter(client);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MdiArea, 1);
    layout->addWidget(StatusBar1);
    layout->addWidget(Panel1);
    setCentralWidget(client);

    const QPixmap strip(QStringLiteral(":/app/imagelist1.png"));
    for (int i = 0; i < 12; ++i) ImageList1 << strip.copy(i * 16, 0, 16, 16);
}

void TFormMainEM::buildMdiArea(QWidget* client) {
    auto* area = new LogoMdiArea(client);
    MdiArea = area;
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setFrameShape(QFrame::NoFrame);
    MdiArea->setBackground(palette().color(QPalette::Dark));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The logo: its picture and place, in the client area's coordinates; the MDI area draws it.
    Image2 = new QLabel(client);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setFixedSize(QImageReader(kLogo).size());  // the picture's header only
    Image2->hide();
    area->logo = Image2;
}

void TFormMainEM::buildStatusBar(QWidget* client) {
    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(kBarHeight);
    // A window narrower than the panels cuts them off at the right instead of refusing to shrink.
    StatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    StatusBar1->setAutoFillBackground(true);
    QPalette shadow = StatusBar1->palette();
    shadow.setColor(QPalette::Window, palette().color(QPalette::Dark));
    StatusBar1->setPalette(shadow);
    setHint(StatusBar1, QStringLiteral("Строка статуса"));
    for (int width : kPanelWidths) {
        auto* panel = new StatusPanel(width, panels_.size() == 1, StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(panels_.size()));
        StatusBar1->addWidget(panel, panels_.size() == 1 ? 1 : 0);
        panels_ << panel;
    }
}

// The footer line with the connection indicator at its right.
void TFormMainEM::buildFooter(QWidget* client) {
    Panel1 = new QLabel(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kBarHeight);
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    QPalette menuColours = Panel1->palette();
    menuColours.setColor(QPalette::Window, palette().color(QPalette::Window));
    menuColours.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(menuColours);
    QFont footer(QStringLiteral("MS Sans Serif"));
    footer.setPixelSize(16);
    Panel1->setFont(footer);
    Panel1->setCursor(Qt::PointingHandCursor);
    setHint(Panel1, QStringLiteral("Открыть сайт \"Талвир\" в браузере по умолчанию"));

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The lamp has a hint of its own: the server in use.
    auto* footerLayout = new QHBoxLayout(Panel1);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addStretch();
    footerLayout->addWidget(Image1, 0, Qt::AlignVCenter);
}

// The menu items are connected as the menu is built (addItem); here the status bar's hints.
void TFormMainEM::wire() {
    ApplicationEvents1 = new ApplicationEvents(this);
    ApplicationEvents1->OnHint = [this] { ApplicationEvents1Hint(); };
}

TFormMainEM::~TFormMainEM() {
    if (FormMainEM == this) FormMainEM = nullptr;
}

// The main menu. Menus first, each followed by its items; a row's parent comes before it.
namespace {
constexpr auto Anyone = TFormMainEM::MenuUse::Anyone;
constexpr auto SignedIn = TFormMainEM::MenuUse::SignedIn;
constexpr auto None = QKeyCombination::fromCombined(0);  // no shortcut

constexpr TFormMainEM::MenuRow kMenu[] = {
    // name, parent, caption, hint, shortcut, handler, who may use it
    {"N1", "", u"Пользователь", u"", None, nullptr, Anyone},
    {"N2", "N1", u"Авторизация", u"Начать сеанс работы администратора. Нужны логин и пароль",
     Qt::ALT | Qt::Key_Z, &TFormMainEM::N2Click, Anyone},
    {"N146", "N1", u"Сайт \"Талвир\"", u"Открыть сайт организации в браузере по умолчанию", None,
     &TFormMainEM::N146Click, Anyone},
    {"N101", "N1", u"-", u"", None, nullptr, SignedIn},
    {"N102", "N1", u"Личные данные", u"Просмотр, редактирование личных данных", None,
     &TFormMainEM::N102Click, SignedIn},
    {"N11", "N1", u"Дополнительные личные данные",
     u"Просмотр, редактирование дополнительных личных данных", None, &TFormMainEM::N11Click,
     SignedIn},
    {"N104", "N1", u"Изменить пароль", u"Изменить в БД пароль для входа в АИС", None,
     &TFormMainEM::N104Click, SignedIn},
    {"N10", "N1", u"Забыли пароль?", u"Восстановить пароль", None, &TFormMainEM::N10Click, Anyone},
    {"N27", "N1", u"Предметная область",
     u"Выбор предметной области, в которой Вы являетесь экспертом", None, &TFormMainEM::N27Click,
     SignedIn},
    {"N112", "N1", u"-", u"", None, nullptr, SignedIn},
    {"N143", "N1", u"Методические материалы",
     u"Загрузка, просмотр, сохранение методических материалов", None, &TFormMainEM::N143Click,
     SignedIn},
    {"N156", "N1", u"-", u"", None, nullptr, SignedIn},
    {"N157", "N1", u"Выбор сети",
     u"В зависимости от места работы выбор сети (Интернет или ИнтраСеть \"Талвир\")", None,
     &TFormMainEM::N157Click, Anyone},
    {"N140", "N1", u"-", u"", None, nullptr, SignedIn},
    {"N3", "N1", u"Завершение работы",
     u"Завершение сеанса работы администратора. Закрытие приложения", Qt::ALT | Qt::Key_X,
     &TFormMainEM::N3Click, Anyone},

    {"N5", "", u"Экспертная оценка", u"Экспертная оценка конкурсных работ", None, nullptr,
     SignedIn},
    {"N33", "N5", u"Выставление баллов, формирование протокола",
     u"Экспертное оценивание конкурсных работ, формирование протокола", None,
     &TFormMainEM::N33Click, SignedIn},

    {"N21", "", u"Окна", u"Инструменты для упорядочивания размещения окон", None, nullptr,
     SignedIn},
    {"N132", "N21", u"Каскадом", u"Разместить все окна каскадом", None, &TFormMainEM::N132Click,
     SignedIn},
    {"N133", "N21", u"Горизонтально", u"Разместить все окна горизонтально", None,
     &TFormMainEM::N133Click, SignedIn},
    {"N134", "N21", u"Вертикально", u"Разместить все окна вертикально", None,
     &TFormMainEM::N134Click, SignedIn},
    {"N135", "N21", u"Минимизировать все", u"Минимизировать все окна, но не закрывать", None,
     &TFormMainEM::N135Click, SignedIn},
    {"N136", "N21", u"Закрыть все", u"Закрыть все окна", None, &TFormMainEM::N136Click, SignedIn},

    {"N22", "", u"Помощь", u"Получить справку по АИС", None, nullptr, Anyone},
    {"onLine1", "N22", u"on-Line помощь", u"Получение электронной справки АИС", None,
     &TFormMainEM::onLine1Click, Anyone},
    {"N137", "N22", u"Инструкция пользователю", u"Инструкция пользователю в формате PDF", None,
     &TFormMainEM::N137Click, Anyone},
    {"N138", "N22", u"-", u"", None, nullptr, SignedIn},
    {"N139", "N22", u"О программе", u"Основные сведения о программе", None, &TFormMainEM::N139Click,
     Anyone},
    {"N4", "N22", u"Обновление АРМа", u"Проверка наличия обновлений и их установка", None,
     &TFormMainEM::N4Click, SignedIn},
};
}  // namespace

std::span<const TFormMainEM::MenuRow> TFormMainEM::menuTable() { return kMenu; }

void TFormMainEM::buildMenu() {
    for (const MenuRow& row : menuTable()) {
        if (!*row.parent) {
            addMenu(row);
            continue;
        }
        QMenu* menu = menuItem(QString::fromLatin1(row.parent))->menu();
        if (row.isSeparator())
            enterItem(menu->addSeparator(), row);
        else
            addItem(menu, row);
    }
}

QAction* TFormMainEM::addMenu(const MenuRow& row) {
    QMenu* menu = MainMenu1->addMenu(row.caption.toString());
    menu->setObjectName(QString::fromLatin1(row.name));
    if (!menuStyle_) {
        menuStyle_ = new MenuStyle;
        menuStyle_->setParent(this);
    }
    menu->setStyle(menuStyle_);
    return enterItem(menu->menuAction(), row);
}

QAction* TFormMainEM::addItem(QMenu* menu, const MenuRow& row) {
    QAction* item = enterItem(menu->addAction(row.caption.toString()), row);
    item->setShortcut(QKeySequence(row.shortcut));
    connectGuarded(item, &QAction::triggered, this, row.handler);
    connect(item, &QAction::hovered, this,
            [this, item] { ApplicationEvents1->setHint(item->statusTip()); });
    return item;
}

// The item's name and hint, and its place in the list of items.
QAction* TFormMainEM::enterItem(QAction* item, const MenuRow& row) {
    item->setObjectName(QString::fromLatin1(row.name));
    if (!row.isSeparator()) {
        item->setStatusTip(row.hint.toString());
        item->setToolTip(row.hint.toString());
    }
    items_ << item;
    return item;
}

QAction* TFormMainEM::menuItem(const QString& name) const {
    for (QAction* item : items_)
        if (item->objectName() == name) return item;
    return nullptr;
}

void TFormMainEM::attachDataModule(TDataEM* module) {
    connect(module, &TDataEM::afterConnect, this, [this, module] {
        showLamp(1);
        setHint(Image1,
                QStringLiteral("Соединение с сервером базы данных ") + module->serverInUse());
    });
    connect(module, &TDataEM::afterDisconnect, this, [this] {
        showLamp(0);
        setHint(Image1, QStringLiteral("Нет соединения с сервером базы данных"));
    });
    // Queued: the statement that reconnected finishes before the message.
    connect(
        module, &TDataEM::serverSessionEnded, this,
        [this] { runGuarded([this] { serverSessionEnded(); }); }, Qt::QueuedConnection);
}

void TFormMainEM::serverSessionEnded() {
    setPanelText(0, signedOutText());
    enableMenu(false);
    Dialogs::error(ServerSession::endedText());
}

void TFormMainEM::showLamp(int index) {
    lamp_ = index;
    Image1->setPixmap(ImageList1.at(index));
    Image1->setFixedSize(ImageList1.at(index).size());
    Image1->update();
}

void TFormMainEM::setPanelText(int index, const QString& text) { panels_.at(index)->setText(text); }

QString TFormMainEM::panelText(int index) const { return panels_.at(index)->text(); }

// --- Window events -----------------------------------------------------------------------------

void TFormMainEM::FormCreate() {
    const int year = QDate::currentDate().year();
    Panel1->setText(Settings::value(QStringLiteral("OwnerNotice")) + QString::number(year) +
                    QStringLiteral(", v." MORVANE_SHOWN_VERSION));
    setPanelText(0, signedOutText());
    setPanelText(1, kHintsHere);
}

void TFormMainEM::FormShow() { enableMenu(false); }

void TFormMainEM::FormResize() { LogoAlign(); }

void TFormMainEM::LogoAlign() {
    // Centred on the outer size of the window; integer division truncates toward zero, so a
    // window smaller than the logo gives a negative position.
    const QSize outer = frameGeometry().size();
    Image2->move((outer.width() - Image2->width()) / 2, (outer.height() - Image2->height()) / 2);
    MdiArea->viewport()->update();
}

void TFormMainEM::ApplicationEvents1Hint() { setPanelText(1, ApplicationEvents1->hint()); }

void TFormMainEM::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    // The permission step may fail (no connection); the window comes up all the same.
    runGuarded([this] { FormShow(); });
}

void TFormMainEM::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFormMainEM::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) Q_EMIT closed();
}

// --- Menu permissions --------------------------------------------------------------------------

void TFormMainEM::setItemEnabled(QAction* item, bool enabled) {
    item->setEnabled(enabled);
    // A submenu goes with its item, so that it cannot be opened by any road.
    if (QMenu* menu = item->menu()) menu->setEnabled(enabled);
}

void TFormMainEM::enableMenu(bool EnableItem) {
    for (auto it = items_.crbegin(); it != items_.crend(); ++it) setItemEnabled(*it, EnableItem);
    for (const MenuRow& row : menuTable())
        if (row.use == MenuUse::Anyone)
            setItemEnabled(menuItem(QString::fromLatin1(row.name)), true);
    Permission();
}

void TFormMainEM::Permission() {
    const std::unique_ptr<Query> q = dataModule().ownQuery(menuPermissionStatement());
    q->open();
    for (q->first(); !q->eof(); q->next()) {
        if (q->fieldByName(QStringLiteral("permission")).asInteger() == 0) {
            const QString name = q->fieldByName(QStringLiteral("MenuItem")).asString();
            if (QAction* item = FindMnuItem(MainMenu1, name)) setItemEnabled(item, false);
        }
    }
}

QAction* TFormMainEM::FindMnuItem(QMenuBar* Menu, const QString& MenuName) {
    mnuName_ = MenuName;
    mnuFound_ = nullptr;
    for (QAction* item : Menu->actions()) {
        if (item->objectName() == MenuName) {
            mnuFound_ = item;
            break;
        }
        if (mnuFound_) break;
        FindSubItems(item);
    }
    return mnuFound_;
}

void TFormMainEM::FindSubItems(QAction* mnuItem) {
    const QMenu* menu = mnuItem->menu();
    if (!menu) return;
    for (QAction* item : menu->actions()) {
        if (item->objectName() == mnuName_) {
            mnuFound_ = item;
            return;
        }
        FindSubItems(item);
    }
}

bool TFormMainEM::isViewAnn() {
    Query& q = *dataModule().isViewAnn;
    q.open();
    q.first();
    const qint64 active = q.fieldByName(QStringLiteral("isActive")).asInteger();
    q.close();
    return active == 1;
}

// --- Window arrangement ------------------------------------------------------------------------

QList<QMdiSubWindow*> TFormMainEM::childWindows() const {
    return MdiArea->subWindowList(QMdiArea::CreationOrder);
}

void TFormMainEM::N132Click() { MdiArea->cascadeSubWindows(); }

void TFormMainEM::N133Click() {
    tileMode_ = TileMode::Horizontal;
    Tile();
}

void TFormMainEM::N134Click() {
    tileMode_ = TileMode::Vertical;
    Tile();
}

// Horizontal tiling lays the children out as horizontal bands, one above the other, each as wide
// as the area; vertical tiling puts them side by side, each as high as the area. Minimised
// children keep their place among the icons.
void TFormMainEM::Tile() {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : childWindows())
        if (!w->isMinimized()) windows << w;
    const int n = int(windows.size());
    const QRect area = MdiArea->viewport()->rect();
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows.at(i);
        if (w->isMaximized()) w->showNormal();
        if (tileMode_ == TileMode::Horizontal) {
            const int top = area.height() * i / n;
            const int bottom = area.height() * (i + 1) / n;
            w->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n;
            const int right = area.width() * (i + 1) / n;
            w->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void TFormMainEM::N135Click() {
    const QList<QMdiSubWindow*> windows = childWindows();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) windows.at(i)->showMinimized();
}

void TFormMainEM::N136Click() {
    // Each child runs its own close handling and may take others with it.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow* w : childWindows()) windows << w;
    for (qsizetype i = windows.size() - 1; i >= 0; --i)
        if (windows.at(i)) windows.at(i)->close();
}

// --- Commands ----------------------------------------------------------------------------------

void TFormMainEM::N2Click() { TFormCheckauthorization::run(*this); }

void TFormMainEM::N157Click() {
    TFormNetSelect::run(this, [this] { N136Click(); });
}

void TFormMainEM::N3Click() { close(); }

// The windows of these commands come with their own units.
void TFormMainEM::N146Click() { openMakerSite(); }
void TFormMainEM::N102Click() { TFormGeneralData::run(this); }
void TFormMainEM::N11Click() { TFormGeneralDataAppend::open(MdiArea); }
void TFormMainEM::N104Click() { TFormChangePassword::run(this); }
void TFormMainEM::N10Click() { TFormForgotPassword::run(this); }
void TFormMainEM::N27Click() { TFormSubjectExp::open(MdiArea); }
void TFormMainEM::N143Click() { TFormMethod::open(MdiArea); }
void TFormMainEM::N33Click() { TFormCreateRatingFinal::open(MdiArea); }
void TFormMainEM::onLine1Click() { openOnlineHelp(); }
void TFormMainEM::N137Click() { openUserGuide(); }
void TFormMainEM::N139Click() { TAboutBox::run(this); }
void TFormMainEM::N4Click() { checkUpdate(QCoreApplication::applicationFilePath(), winId()); }
