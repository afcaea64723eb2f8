/*
 * Lets an expert tick the subject areas they work in and stores the choice as a whole. FormCreate
 * makes one check box per subject from the database and then ticks those already stored; saving
 * replaces the old rows with the ticked ones in one transaction. The subject id lives only in each
 * box's object name, and the methods that load, select and save all find the boxes through that
 * name. The boxes therefore have to exist before the stored choice is applied, and they are
 * deleted when the window closes.
 */
#include "profile/UnitSubjectExp.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"
#include "platform/MdiChild.h"
#include "profile/SubjectCheckBox.h"

TFormSubjectExp* FormSubjectExp = nullptr;

namespace {

// Marks the boxes that stand for subjects. It must contain a single "_", at its end, because
// subjectId takes what follows the first one as the number.
const QString kBoxPrefix = QStringLiteral("checkOlymp_");

// The subject id of a box: the text after the first "_" of its name.
int subjectId(const QCheckBox* box) {
    // "checkOlymp_17" gives 17. A remainder that is not a number would give 0.
    return box->objectName().section(QLatin1Char('_'), 1).toInt();
}

// The button shows only an icon, so the hint also serves as its accessible name for screen
// readers.
QToolButton* speedButton(const char* name, QStyle::StandardPixmap icon, const QString& hint,
                         QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setAccessibleName(hint);
    setHint(b, hint);
    return b;
}

}  // namespace

// Builds the fixed parts of the window and leaves the scroll area empty; the subject boxes are
// added by FormCreate.
TFormSubjectExp::TFormSubjectExp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormSubjectExp"));
    setWindowTitle(QStringLiteral("Выбор предметной области, в которой Вы являетесь экспертом"));
    resize(520, 560);

    Panel10 = new QFrame(this);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    Panel10->setFrameShape(QFrame::StyledPanel);
    Label6 = new QLabel(QStringLiteral("Предметные области:"), Panel10);
    Label6->setObjectName(QStringLiteral("Label6"));
    SpeedButton7 = speedButton("SpeedButton7", QStyle::SP_DialogApplyButton,
                               QStringLiteral("Выделить все"), Panel10);
    SpeedButton8 = speedButton("SpeedButton8", QStyle::SP_DialogResetButton,
                               QStringLiteral("Снять выделение"), Panel10);
    auto* top = new QHBoxLayout(Panel10);
    top->addWidget(Label6);
    top->addStretch();
    top->addWidget(SpeedButton7);
    top->addWidget(SpeedButton8);

    ScrollBox3 = new QScrollArea(this);
    ScrollBox3->setObjectName(QStringLiteral("ScrollBox3"));
    // The contents take the width of the visible area, which is needed because the horizontal
    // scroll bar is turned off below.
    ScrollBox3->setWidgetResizable(true);
    ScrollBox3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("ScrollBox3Contents"));
    auto* column = new QVBoxLayout(contents);
    // Keeps a short list together at the top instead of spreading the boxes over the whole height.
    column->setAlignment(Qt::AlignTop);
    // The layout is set on the contents before they are handed over, so the scroll area can size
    // them as boxes are added. The scroll area owns them from here on.
    ScrollBox3->setWidget(contents);
    Label6->setBuddy(ScrollBox3);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                              QStringLiteral("&Закрыть"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    setHint(BitBtn1, QStringLiteral("Закрыть окно"));
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                              QStringLiteral("Сохранить"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    setHint(BitBtn2, QStringLiteral("Сохранить внесенные изменения"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel10);
    layout->addWidget(ScrollBox3, 1);
    layout->addLayout(bottom);

    connectGuarded(SpeedButton7, &QToolButton::clicked, this, &TFormSubjectExp::SpeedButton7Click);
    connectGuarded(SpeedButton8, &QToolButton::clicked, this, &TFormSubjectExp::SpeedButton8Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormSubjectExp::BitBtn2Click);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { closeForm(this); });
    FormSubjectExp = this;
}

// The pointer is cleared only if no newer window has replaced it.
TFormSubjectExp::~TFormSubjectExp() {
    if (FormSubjectExp == this) FormSubjectExp = nullptr;
}

TFormSubjectExp* TFormSubjectExp::open(QMdiArea* area) {
    return openMdiChild(area, new TFormSubjectExp, FailedOpening::CloseWindow);
}

// The order matters: CheckSubjExp ticks boxes that CreateCheckSubj has just made and would find
// none if it ran first.
void TFormSubjectExp::FormCreate() {
    CreateCheckSubj();
    CheckSubjExp();
}

void TFormSubjectExp::closeEvent(QCloseEvent* event) {
    runGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TFormSubjectExp::FormClose() { removeCheck(ScrollBox3); }

// Returns the boxes in the order they were created, which is the order of the query. Other check
// boxes are skipped by name, and a scroll area without contents gives an empty list.
QList<QCheckBox*> TFormSubjectExp::subjectBoxes(QScrollArea* box) const {
    QList<QCheckBox*> boxes;
    if (!box->widget()) return boxes;
    for (QCheckBox* c : box->widget()->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
        if (c->objectName().startsWith(kBoxPrefix)) boxes << c;
    return boxes;
}

// Deletes the boxes at once, and each one leaves its parent and layout as it goes. The loop runs
// over a separate list, so this does not disturb it, but lists taken earlier by a caller must not
// be used afterwards.
void TFormSubjectExp::removeCheck(QScrollArea* box) { qDeleteAll(subjectBoxes(box)); }

void TFormSubjectExp::selectCheck(QScrollArea* box, bool checked) {
    for (QCheckBox* c : subjectBoxes(box)) c->setChecked(checked);
}

bool TFormSubjectExp::choiceCheck(QScrollArea* box) const {
    for (const QCheckBox* c : subjectBoxes(box))
        if (c->isChecked()) return true;
    return false;
}

// Walks the boxes from last to first: with boxes 3, 5 and 9 in that order and 3 and 9 ticked, the
// result is 9, 3.
QList<int> TFormSubjectExp::checkedSubjects(QScrollArea* box) const {
    QList<int> ids;
    const QList<QCheckBox*> boxes = subjectBoxes(box);
    for (auto it = boxes.crbegin(); it != boxes.crend(); ++it)
        if ((*it)->isChecked()) ids << subjectId(*it);
    return ids;
}

// Returns the insert as text, its lines joined by line breaks, and runs nothing.
QString TFormSubjectExp::createSQL(QScrollArea* box) const {
    return subjectsInsertStatement(dataModule().userID, checkedSubjects(box)).lines.join(u'\n');
}

bool TFormSubjectExp::activePeriodExists() {
    const std::unique_ptr<Query> period =
        dataModule().ownQuery(QStringLiteral("GETnameActivePeriod"));
    period->open();
    return !period->eof();
}

// Removes earlier boxes first, so a repeated call does not leave two with the same name. Closing
// and reopening the query reads the subjects afresh.
void TFormSubjectExp::CreateCheckSubj() {
    removeCheck(ScrollBox3);
    QWidget* contents = ScrollBox3->widget();
    Query& subjects = *dataModule().GETallSubjectsEXP;
    subjects.close();
    subjects.open();
    for (subjects.first(); !subjects.eof(); subjects.next()) {
        const qint64 id = subjects.fieldByName(QStringLiteral("id")).asInteger();
        const QString name = subjects.fieldByName(QStringLiteral("name")).asString();
        // The contents widget must be the direct parent, because subjectBoxes looks only at its
        // direct children.
        auto* box = new SubjectCheckBox(name, contents);
        box->setObjectName(kBoxPrefix + QString::number(id));
        setHint(box, QStringLiteral("Выбрать предметную область: ") + name);
        box->setCursor(Qt::PointingHandCursor);
        contents->layout()->addWidget(box);
    }
    subjects.close();
}

// Only ticks and never unticks, so it relies on freshly made boxes. Names are compared whole: a
// stored id of 1 matches "checkOlymp_1" but not "checkOlymp_17".
void TFormSubjectExp::CheckSubjExp() {
    TDataEM& dm = dataModule();
    Query& stored = *dm.GETSubjectsEXP;
    stored.close();
    stored.paramByName(QStringLiteral("userID")).setAsInteger(dm.userID);
    stored.open();
    const QList<QCheckBox*> boxes = subjectBoxes(ScrollBox3);
    for (stored.first(); !stored.eof(); stored.next()) {
        // A subject that no longer exists has no box and is left out.
        const QString name =
            kBoxPrefix + stored.fieldByName(QStringLiteral("educationListID")).asString();
        for (QCheckBox* c : boxes)
            if (c->objectName() == name) c->setChecked(true);
    }
    stored.close();
}

void TFormSubjectExp::SpeedButton7Click() { selectCheck(ScrollBox3, true); }

void TFormSubjectExp::SpeedButton8Click() { selectCheck(ScrollBox3, false); }

// Both checks come before the transaction, so an empty choice or a missing period leaves the
// stored rows untouched. An empty choice is refused, which means that the last subject cannot be
// removed from here.
void TFormSubjectExp::BitBtn2Click() {
    if (!choiceCheck(ScrollBox3)) {
        Dialogs::information(QStringLiteral("Не выбрана предметная область"));
        return;
    }
    // Without an active period the rows would be tied to no period at all.
    if (!activePeriodExists()) {
        Dialogs::error(QStringLiteral(
            "Нет активного периода олимпиад: предметные области не сохранены. Обратитесь к "
            "администратору."));
        return;
    }
    TDataEM& dm = dataModule();
    // The old rows go only together with the new ones: a failed insert keeps the earlier choice.
    try {
        // Starting the transaction is inside the try block, so a failure here also ends in the
        // rollback and the error message.
        dm.StartTransaction();
        // The ticked ids are collected once, when the list of statements is built, and the
        // statements then run in the order given.
        for (const Statement& statement :
             subjectsSaveStatements(dm.guarded(), dm.userID, checkedSubjects(ScrollBox3)))
            dm.ownQuery(statement)->execSQL();
        dm.Commit();
    } catch (const std::exception&) {
        // The rollback comes before the message, so the transaction is not left open while the
        // user reads it.
        dm.Rollback();
        Dialogs::error(QStringLiteral("При сохранении возникла ошибка"));
        return;
    }
    // Reached only after the commit. The window stays open with its ticks, so the choice can be
    // changed and saved again.
    Dialogs::information(QStringLiteral("Данные сохранены"));
}
