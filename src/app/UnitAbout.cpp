/*
 * Builds the about box at fixed pixel positions and fills it from literals and from the settings
 * RegionName, OwnerLine and ReleasePlace. A click on the owner line passes from the label's Clicks
 * filter to Label3Click and on to openMakerSite. The constructor enters the box in the global
 * AboutBox, and the destructor takes it out again.
 */
#include "app/UnitAbout.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/Clicks.h"
#include "app/HelpPages.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"

TAboutBox* AboutBox = nullptr;

namespace {

// The geometry is relative to `parent`. Only the text colour is changed, in a copy of the label's
// own palette, so its other colours stay as they were.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                 Qt::GlobalColor colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    makeFixedDialog(this);
    setFixedSize(587, 304);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // 8 + 571 = 579 leaves the same margin of 8 at the right of the 587 pixels.
    Panel1->setGeometry(8, 8, 571, 241);
    // Qt's sunken box is the pair of bevels wanted: the outer one lowered, the inner one raised
    // (an etched groove around the texts).
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 89, 89);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/app/logo.png")));

    // The macro has to be a string literal, since it is joined to the prefix at compile time.
    Version = addLabel(Panel1, "Version", QStringLiteral("Версия " MORVANE_SHOWN_VERSION),
                       {8, 102, 89, 20}, Qt::black);

    QString subtitle = QStringLiteral("Экспертная оценка результатов образовательных мероприятий");
    const QString region = Settings::value(QStringLiteral("RegionName"));
    // The region follows the subtitle in the same wrapped text.
    if (!region.isEmpty()) subtitle += QLatin1Char(' ') + region;
    Label2 = addLabel(Panel1, "Label2", subtitle, {108, 8, 455, 56}, Qt::blue);

    Label1 = addLabel(Panel1, "Label1",
                      QStringLiteral("Рабочее место эксперта муниципального этапа ВСОШ"),
                      {108, 72, 455, 64}, Qt::blue);
    QFont title = Label1->font();
    // Relative to the font the label already has: 10 points become 16.
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    Label1->setFont(title);

    Label3 = addLabel(Panel1, "Label3", Settings::value(QStringLiteral("OwnerLine")),
                      {108, 144, 455, 56}, Qt::black);
    Label3->setCursor(Qt::PointingHandCursor);
    setHint(Label3, QStringLiteral("Открыть сайт \"Талвир\" в браузере по умолчанию"));
    connectGuarded(Clicks::of(Label3), &Clicks::clicked, this, &TAboutBox::Label3Click);

    Comments = new QLabel(Settings::value(QStringLiteral("ReleasePlace")), Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setGeometry(8, 212, 555, 20);

    OKButton = new QPushButton(QStringLiteral("Закрыть"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // (587 - 100) / 2 = 243.5, so a left edge of 244 centres the button.
    OKButton->setGeometry(244, 260, 100, 33);
    OKButton->setDefault(true);
    // The O of "O программе" in this hint is a Latin letter, as it has always been written.
    setHint(OKButton, QStringLiteral("Закрыть окно \"O программе\""));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    centreOnScreen(*this);
    // A newer box takes the pointer over from an older one, which may still exist.
    AboutBox = this;
}

TAboutBox::~TAboutBox() {
    // The test matters when several boxes exist: the end of an older one must not clear the
    // pointer to a newer one.
    if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::Label3Click() { openMakerSite(); }

// Made on the heap because the box outlives this call; as a child it is deleted by its owner.
void TAboutBox::run(QWidget* owner) { Dialogs::exec(*new TAboutBox(owner)); }
