#include "evaluation/UnitCreateRatingFinal.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "data/NumberFormat.h"
#include "data/QueryCatalogue.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "error/Error.h"
#include "evaluation/LiveRefresh.h"
#include "evaluation/ProtocolExport.h"
#include "evaluation/RadioGroup.h"
#include "evaluation/ScoreListStatement.h"
#include "evaluation/UnitCreateRatingFinalEdit.h"
#include "evaluation/UnitScoreHistory.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"
#include "platform/MdiChild.h"

TFormCreateRatingFinal* FormCreateRatingFinal = nullptr;

namespace {

const QColor kMarked(192, 192, 192);  // silver: a work that has a result

QLabel* label(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TFormCreateRatingFinal::TFormCreateRatingFinal(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormCreateRatingFinal"));
    setWindowTitle(QStringLiteral("Выставление баллов экпертом школьного этапа"));
    setAttribute(Qt::WA_DeleteOnClose);
    history_ = dataModule().guarded();
    makeLists();
    buildChoices();
    buildFilters();
    buildGrid();
    buildPanel();
    layOut();
    wire();
    countChecked();
    FormCreateRatingFinal = this;
}

void TFormCreateRatingFinal::makeLists() {
    TDataEM& dm = dataModule();
    GETeduExp = dm.newQuery(QStringLiteral("GETeduExp"), this);
    GETgroup = dm.newQuery(QStringLiteral("GETgroup"), this);
    GETgroupInit = dm.newQuery(QStringLiteral("GETgroupInit"), this);
    GETpermissionR = dm.newQuery(QStringLiteral("GETpermissionR"), this);
    GETcreateRaitngFinal = dm.newQuery(QStringLiteral("GETcreateRaitngFinal"), this);
    // The score and nothing else, over the value shown, while marking is open.
    setScoreWrite(*GETcreateRaitngFinal, history_);
    // With the history a 0 confirmed over the unmarked 0 is recorded: the work counts as checked.
    GETcreateRaitngFinal->setWritesEqualValues(history_);
    SourceGETeduExp = new DataSource(GETeduExp, this);
    SourceGETgroup = new DataSource(GETgroup, this);
    kitSource_ = new KitSource(GETcreateRaitngFinal, this);
    SourceGETcreateRaitngFinal = kitSource_;
}

// The olympiad and the regulated group.
void TFormCreateRatingFinal::buildChoices() {
    label1 = label(QStringLiteral("Доступные общеобразовательные мероприятия (олимпиады):"),
                   "label1", this);
    DBLookupComboBox1 = named(new DBLookupComboBox(this), "DBLookupComboBox1");
    setHint(DBLookupComboBox1,
            QStringLiteral("Выбор общеобразовательного мероприятия (олимпиады)"));
    DBLookupComboBox1->setListSource(SourceGETeduExp);
    DBLookupComboBox1->setKeyField(QStringLiteral("id"));
    DBLookupComboBox1->setListField(QStringLiteral("nameEdu"));
    label1->setBuddy(DBLookupComboBox1);

    Label2 = label(QStringLiteral("Регламентированные группы:"), "Label2", this);
    DBLookupListGroup = named(new DBLookupComboBox(this), "DBLookupListGroup");
    setHint(DBLookupListGroup,
            QStringLiteral("Выбор регламентированной группы для формирования рейтинга"));
    DBLookupListGroup->setListSource(SourceGETgroup);
    DBLookupListGroup->setKeyField(QStringLiteral("id"));
    DBLookupListGroup->setListField(QStringLiteral("groupList"));
    Label2->setBuddy(DBLookupListGroup);
}

// Classes, gender, health limitations and the unmarked works.
void TFormCreateRatingFinal::buildFilters() {
    GroupBoxClass = named(new QGroupBox(QStringLiteral("Класс обучения:"), this), "GroupBoxClass");
    setHint(GroupBoxClass, QStringLiteral("Назначение классов обучения"));
    auto* classes = new QHBoxLayout(GroupBoxClass);
    for (int n = 1; n <= 11; ++n) {
        auto* box = new QCheckBox(QString::number(n), GroupBoxClass);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        classBoxes_[n - 1] = box;
        classes->addWidget(box);
    }
    classes->addStretch();
    CheckBox1 = classBox(1), CheckBox2 = classBox(2), CheckBox3 = classBox(3);
    CheckBox4 = classBox(4), CheckBox5 = classBox(5), CheckBox6 = classBox(6);
    CheckBox7 = classBox(7), CheckBox8 = classBox(8), CheckBox9 = classBox(9);
    CheckBox10 = classBox(10), CheckBox11 = classBox(11);
    CheckBox11->setChecked(true);

    RadioGroupGender = named(
        new RadioGroup(QStringLiteral("Гендерный признак:"),
                       {QStringLiteral("ВСЕ"), QStringLiteral("Ж"), QStringLiteral("М")}, 3, this),
        "RadioGroupGender");
    setHint(RadioGroupGender, QStringLiteral("Назначение гендерного признака"));
    RadioGroupGender->setItemIndex(0);
    RadioGroupOVZ =
        named(new RadioGroup(
                  QStringLiteral("Наличие ограниченных возможностей здоровья:"),
                  {QStringLiteral("ВСЕ"), QStringLiteral("Нет ОВЗ"), QStringLiteral("Есть ОВЗ")}, 3,
                  this),
              "RadioGroupOVZ");
    RadioGroupOVZ->setItemIndex(0);

    CheckWork = named(
        new QCheckBox(
            QStringLiteral("Отображать только не проверенные работы (с нулевыми результатами)"),
            this),
        "CheckWork");
    setHint(CheckWork,
            QStringLiteral("Если флажок установлен, отображаются только не оцененные работы"));
}

void TFormCreateRatingFinal::buildGrid() {
    DBGrid1 = named(new DBGrid(this), "DBGrid1");
    DBGrid1->setDataSource(SourceGETcreateRaitngFinal);
    setGridColumns();
    DBGrid1->setEnterMovesDown(true);
}

void TFormCreateRatingFinal::setGridColumns() {
    const bool tasks = !kit_.isEmpty();
    QList<DBGridColumn> columns{
        {QStringLiteral("id"), QStringLiteral("id"), -1, Qt::AlignLeft | Qt::AlignVCenter, false,
         true},
        {QStringLiteral("fio"), QStringLiteral("Код работы участника"), tasks ? 220 : 400,
         Qt::AlignLeft | Qt::AlignVCenter, true, true},
        {QStringLiteral("classStudy"), QStringLiteral("Класс"), -1, Qt::AlignCenter, true, true},
    };
    // With a kit the marks are typed and the total follows them. The list's source knows each
    // field's maximum (KitSource::maximum): the grid and the result dialog parse alike.
    for (const KitTask& task : kit_)
        columns << DBGridColumn{taskField(task.number),
                                QString::number(task.number),
                                56,
                                Qt::AlignRight | Qt::AlignVCenter,
                                true,
                                false,
                                0,
                                taskTip(task)};
    columns << DBGridColumn{QStringLiteral("result"),
                            QStringLiteral("Результат"),
                            -1,
                            Qt::AlignRight | Qt::AlignVCenter,
                            true,
                            tasks};
    DBGrid1->setColumns(columns);
    DBGrid1->setEnterMovesAcross(tasks);
}

// The edit mode, the buttons, the counter of marked works and the export's progress.
void TFormCreateRatingFinal::buildPanel() {
    Panel1 = named(new QWidget(this), "Panel1");
    RadioGroup1 =
        named(new RadioGroup(QStringLiteral("Редактировать баллы"),
                             {QStringLiteral("В отдельном окне"), QStringLiteral("В таблице")}, 2,
                             Panel1),
              "RadioGroup1");
    setHint(RadioGroup1,
            QStringLiteral("Выбор способа редактирования результатов. Изменить статус отдельного "
                           "участника или в отдельном окне, или по клику правой клавиши мыши"));
    RadioGroup1->setItemIndex(1);
    // Both items stay readable, in whatever font the window ends up with: the box never gets less
    // than its size hint, asked for at layout time.
    RadioGroup1->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    BitBtn1 = named(new QPushButton(QStringLiteral("&Закрыть"), Panel1), "BitBtn1");
    setHint(BitBtn1, QStringLiteral("Закрыть окно детализированного рейтинга"));
    BitBtn3 = named(new QPushButton(QStringLiteral("Редактировать"), Panel1), "BitBtn3");
    setHint(BitBtn3, QStringLiteral("Изменить результат и статус в отдельном диалоговом окне"));
    BitBtn3->setEnabled(false);
    BitBtn4 = named(new QPushButton(QStringLiteral("Экспорт"), Panel1), "BitBtn4");
    setHint(BitBtn4, QStringLiteral("Экспорт протокола проверки в MS Excel"));
    // The history exists where the server keeps it.
    BitBtnHistory = named(new QPushButton(QStringLiteral("История"), Panel1), "BitBtnHistory");
    setHint(BitBtnHistory, QStringLiteral("Кто и когда менял результат выбранной работы"));
    BitBtnHistory->setVisible(history_);
    NHistory = named(new QAction(QStringLiteral("История оценки…"), DBGrid1), "NHistory");
    DBGrid1->addAction(NHistory);
    DBGrid1->setContextMenuPolicy(history_ ? Qt::ActionsContextMenu : Qt::NoContextMenu);
    LabelChecked = label(checkedText(0, 0), "LabelChecked", Panel1);
    // Room for any count from the start, so the window never needs to grow for it.
    LabelChecked->setMinimumWidth(
        LabelChecked->fontMetrics().horizontalAdvance(checkedText(99999, 99999)));
    LabelJury = label(QString(), "LabelJury", Panel1);
    LabelJury->setMinimumWidth(
        LabelJury->fontMetrics().horizontalAdvance(juryText({99999, 99999})));
    ProgressBar1 = named(new QProgressBar(Panel1), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    ProgressBar1->setMinimumWidth(180);
    ProgressBar1->setMinimumHeight(34);
    Lb = label(QString(), "Lb", Panel1);
    // The desktop's font: the status texts fit the bar's height on one or two lines.
    QFont bold = QApplication::font();
    bold.setBold(true);
    Lb->setFont(bold);
    QPalette blue = Lb->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Lb->setPalette(blue);
    Lb->setWordWrap(true);
    Lb->setAlignment(Qt::AlignCenter);
}

void TFormCreateRatingFinal::layOut() {
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(RadioGroup1);
    panel->addWidget(BitBtn1);
    panel->addWidget(BitBtn3);
    panel->addWidget(BitBtn4);
    panel->addWidget(BitBtnHistory);
    panel->addSpacing(12);
    // The two counters one above the other: side by side the panel outgrew a 1280-pixel screen.
    auto* counters = new QVBoxLayout;
    counters->setSpacing(2);
    counters->addWidget(LabelChecked);
    counters->addWidget(LabelJury);
    panel->addLayout(counters);
    panel->addStretch();
    panel->addWidget(ProgressBar1);

    auto* layout = new QVBoxLayout(this);
    // The window (in its MDI frame too) is never made narrower than its controls need, so no
    // caption or choice is cut.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(label1);
    layout->addWidget(DBLookupComboBox1);
    layout->addWidget(Label2);
    layout->addWidget(DBLookupListGroup);
    layout->addWidget(GroupBoxClass);
    layout->addWidget(RadioGroupGender);
    layout->addWidget(RadioGroupOVZ);
    layout->addWidget(CheckWork);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(Panel1);
    resize(900, 700);
}

void TFormCreateRatingFinal::wire() {
    using T = TFormCreateRatingFinal;
    connectGuarded(DBLookupComboBox1, &DBLookupComboBox::closeUp, this,
                   &T::DBLookupComboBox1CloseUp);
    connectGuarded(DBLookupComboBox1, &DBLookupComboBox::keyUp, this, &T::DBLookupComboBox1KeyUp);
    connectGuarded(DBLookupListGroup, &DBLookupComboBox::closeUp, this,
                   &T::DBLookupListGroupCloseUp);
    connectGuarded(DBLookupListGroup, &DBLookupComboBox::keyUp, this, &T::DBLookupListGroupKeyUp);
    for (QCheckBox* box : classBoxes_)
        connectGuarded(box, &QCheckBox::clicked, this, &T::CheckBox1Click);
    connectGuarded(RadioGroupGender, &RadioGroup::clicked, this, &T::RadioGroupGenderClick);
    connectGuarded(RadioGroupOVZ, &RadioGroup::clicked, this, &T::RadioGroupOVZClick);
    connectGuarded(CheckWork, &QCheckBox::clicked, this, &T::CheckWorkClick);
    connectGuarded(RadioGroup1, &RadioGroup::clicked, this, &T::RadioGroup1Click);
    connectGuarded(DBGrid1, &DBGrid::titleClick, this, &T::DBGrid1TitleClick);
    connectGuarded(DBGrid1, &DBGrid::dblClick, this, &T::DBGrid1DblClick);
    DBGrid1->rowBackground = [this](int row) { return DBGrid1DrawColumnCell(row); };
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &T::BitBtn1Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &T::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &T::BitBtn4Click);
    connectGuarded(BitBtnHistory, &QPushButton::clicked, this, &T::BitBtnHistoryClick);
    connectGuarded(NHistory, &QAction::triggered, this, &T::BitBtnHistoryClick);

    // The counter follows every opening of the list and every written score.
    Query* list = GETcreateRaitngFinal;
    connect(list, &Query::opened, this, &T::countChecked);
    connect(list, &Query::closed, this, &T::countChecked);
    connect(list, &Query::valueChanged, this, &T::scoreWritten);
    connectGuarded(list, &Query::writeRejected, this, &T::scoreRejected);
    connectGuarded(kitSource_, &KitSource::markRejected, this, &T::markRejected);

    // Others' changes: in place, in italics with who and when, and the jury's count.
    live_ = new LiveRefresh(list, DBGrid1, this);
    DBGrid1->rowItalic = [this](int row) { return live_->changedByOthers(row); };
    DBGrid1->rowTip = [this](int row) { return live_->tip(row); };
    DBGrid1->rowDescription = [this](int row) { return rowDescription(row); };
    connect(live_, &LiveRefresh::juryCounted, this,
            [this](const JuryCount& count) { LabelJury->setText(juryText(count)); });
}

TFormCreateRatingFinal::~TFormCreateRatingFinal() {
    if (FormCreateRatingFinal == this) FormCreateRatingFinal = nullptr;
}

TFormCreateRatingFinal* TFormCreateRatingFinal::open(QMdiArea* area) {
    // Lists that cannot be read: the error over the open window.
    auto* form = openMdiChild(area, new TFormCreateRatingFinal, FailedOpening::KeepWindow);
    // Coming back to the sheet brings others' changes in at once.
    QObject::connect(qobject_cast<QMdiSubWindow*>(form->parentWidget()),
                     &QMdiSubWindow::aboutToActivate, form->live(), &LiveRefresh::refreshNow);
    // A score can be typed at once.
    if (form->DBGrid1->canEdit()) form->DBGrid1->setFocus();
    return form;
}

// ---- opening and closing -----------------------------------------------------------------------

void TFormCreateRatingFinal::FormCreate() {
    // The export's status text lies over the progress bar until an export shows it.
    Lb->setParent(ProgressBar1);
    auto* over = new QHBoxLayout(ProgressBar1);
    over->setContentsMargins(2, 0, 2, 0);
    over->addWidget(Lb);
    Lb->hide();

    Query& olympiads = *GETeduExp;
    olympiads.close();
    olympiads.paramByName(QStringLiteral("userID")).setAsInteger(dataModule().userID);
    olympiads.open();
    olympiads.first();
    DBLookupComboBox1->setKeyValue(olympiads.fieldByName(QStringLiteral("id")).asInteger());
    olympiadChosen();
}

void TFormCreateRatingFinal::FormClose() {
    GETgroupInit->close();
    GETgroup->close();
    GETeduExp->close();
}

void TFormCreateRatingFinal::closeEvent(QCloseEvent* event) {
    runGuarded([&] {
        // A score in the middle of its edit is written first; a text that is no number keeps
        // the window open with the cell in edit.
        if (!DBGrid1->commitEdit()) {
            event->ignore();
            return;
        }
        FormClose();
        event->accept();
    });
}

void TFormCreateRatingFinal::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Coming back to the window shows what the others did meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) live_->refreshNow();
}

void TFormCreateRatingFinal::BitBtn1Click() { closeForm(this); }

// ---- olympiad and group ------------------------------------------------------------------------

int TFormCreateRatingFinal::selectedOlympiad() const {
    return DBLookupComboBox1->keyValue().toInt();
}

int TFormCreateRatingFinal::selectedGroup() const { return DBLookupListGroup->keyValue().toInt(); }

void TFormCreateRatingFinal::olympiadChosen() {
    readGroup();
    initGroup();
    EditNoEdit();
}

void TFormCreateRatingFinal::DBLookupComboBox1CloseUp() { olympiadChosen(); }
void TFormCreateRatingFinal::DBLookupComboBox1KeyUp() { olympiadChosen(); }
void TFormCreateRatingFinal::DBLookupListGroupCloseUp() { initGroup(); }
void TFormCreateRatingFinal::DBLookupListGroupKeyUp() { initGroup(); }

void TFormCreateRatingFinal::readGroup() {
    Query& groups = *GETgroup;
    groups.close();
    groups.paramByName(QStringLiteral("eduID")).setAsInteger(selectedOlympiad());
    groups.open();
    groups.setRecNo(groups.recordCount());  // the last row
    DBLookupListGroup->setKeyValue(groups.fieldByName(QStringLiteral("id")).asInteger());
}

bool TFormCreateRatingFinal::initGroup() {
    Query& group = *GETgroupInit;
    group.close();
    group.paramByName(QStringLiteral("id")).setAsInteger(selectedGroup());
    group.open();
    const bool found = group.recordCount() > 0;
    if (found) {
        // Setting the boxes rebuilds nothing: the list is built once, for the final state.
        group.first();
        RadioGroupGender->setItemIndex(
            int(group.fieldByName(QStringLiteral("gender")).asInteger()) + 1);
        RadioGroupOVZ->setItemIndex(int(group.fieldByName(QStringLiteral("ovz")).asInteger()) + 1);
        for (int n = 1; n <= 11; ++n)
            classBox(n)->setChecked(
                group.fieldByName(QStringLiteral("class%1").arg(n)).asInteger() == 1);
    }
    group.close();
    // The group's kit decides the columns of the list that follows.
    kit_ = readKit(selectedGroup());
    setGridColumns();
    readData();
    return found;
}

// ---- the list ----------------------------------------------------------------------------------

bool TFormCreateRatingFinal::checkClass() {
    for (int n = 1; n <= 11; ++n)
        if (classBox(n)->isChecked()) return true;
    return false;
}

QString TFormCreateRatingFinal::classGroup() { return classListText(listFilter().classes); }

ScoreListFilter TFormCreateRatingFinal::listFilter() const {
    ScoreListFilter filter;
    filter.olympiad = selectedOlympiad();
    filter.area = dataModule().areaID;
    for (int n = 1; n <= 11; ++n)
        if (classBox(n)->isChecked()) filter.classes << n;
    // The first item of either group is "ВСЕ"; the next ones are the stored values 0 and 1.
    if (RadioGroupGender->itemIndex() > 0) filter.gender = RadioGroupGender->itemIndex() - 1;
    if (RadioGroupOVZ->itemIndex() > 0) filter.ovz = RadioGroupOVZ->itemIndex() - 1;
    filter.unmarkedOnly = CheckWork->isChecked();
    filter.history = history_;
    if (!kit_.isEmpty()) {
        filter.kitGroup = selectedGroup();
        filter.tasks = int(kit_.size());
    }
    return filter;
}

void TFormCreateRatingFinal::readData() {
    // A score still in its edit is written before the list is rebuilt under it.
    DBGrid1->endEdit();
    if (!checkClass()) {
        Dialogs::information(QStringLiteral("Не выбран класс обучения"));
        return;
    }
    const QStringList sql = scoreListStatement(listFilter());
    Query& list = *GETcreateRaitngFinal;
    list.close();
    list.clearSql();
    list.setSql(sql);
    kitSource_->setKit(kit_);
    list.open();
    BitBtn4->setEnabled(list.recordCount() > 0);
    live_->listRebuilt(listFilter());
}

void TFormCreateRatingFinal::CheckBox1Click() { readData(); }
void TFormCreateRatingFinal::RadioGroupGenderClick() { readData(); }
void TFormCreateRatingFinal::RadioGroupOVZClick() { readData(); }
void TFormCreateRatingFinal::CheckWorkClick() { readData(); }

QString TFormCreateRatingFinal::checkedText(int marked, int total) {
    return QStringLiteral("Проверено: %1 из %2").arg(marked).arg(total);
}

bool TFormCreateRatingFinal::isMarked(int row) const {
    const Query& list = *GETcreateRaitngFinal;
    const int tasks = kitSource_->tasks();
    const int recorded = list.fieldIndex(QStringLiteral("recorded"));
    return isChecked(list.value(row, list.fieldIndex(QStringLiteral("result"))),
                     history_ && recorded >= 0 && list.value(row, recorded).toInt() != 0, tasks,
                     marksGiven(list, row, tasks));
}

void TFormCreateRatingFinal::countChecked() {
    const Query& list = *GETcreateRaitngFinal;
    const bool listed = list.active() && list.fieldNames().contains(QStringLiteral("result"));
    marked_.fill(false, listed ? list.recordCount() : 0);
    markedCount_ = 0;
    for (int row = 0; row < marked_.size(); ++row) markedCount_ += marked_[row] = isMarked(row);
    showChecked();
}

// A score or a mark written, here or by someone else (the live refresh), or the record of a work
// (the list's `recorded`, which a write of ours with the history sets too).
void TFormCreateRatingFinal::scoreWritten(int row, int) {
    if (row < 0 || row >= marked_.size()) return;
    remark(row);
}

void TFormCreateRatingFinal::remark(int row) {
    const bool marked = isMarked(row);
    if (marked == marked_[row]) return;  // the counter reads the same: nothing to lay out again
    markedCount_ += int(marked) - int(marked_[row]);
    marked_[row] = marked;
    showChecked();
}

void TFormCreateRatingFinal::showChecked() {
    LabelChecked->setText(checkedText(markedCount_, int(marked_.size())));
}

QColor TFormCreateRatingFinal::DBGrid1DrawColumnCell(int row) const {
    const Query& list = *GETcreateRaitngFinal;
    const int column = SourceGETcreateRaitngFinal->column(QStringLiteral("result"));
    if (column < 0 || row >= list.recordCount()) return {};
    return isMarked(row) ? kMarked : QColor();
}

QString TFormCreateRatingFinal::rowDescription(int row) const {
    if (row < 0 || row >= GETcreateRaitngFinal->recordCount()) return {};
    QStringList said;
    if (isMarked(row)) said << QStringLiteral("Работа проверена");
    if (live_->changedByOthers(row)) said << live_->tip(row);
    return said.join(QStringLiteral(". "));
}

void TFormCreateRatingFinal::DBGrid1TitleClick(const QString& fieldName) {
    Query* list = GETcreateRaitngFinal;
    if (!list->active()) return;
    dataModule().SortSQL(list, fieldName);
}

// ---- edit permission and mode ------------------------------------------------------------------

bool TFormCreateRatingFinal::permissionEdit() {
    Query& permission = *GETpermissionR;
    permission.close();
    permission.paramByName(QStringLiteral("eduID")).setAsInteger(selectedOlympiad());
    permission.open();
    permission.first();
    const qint64 level = permission.fieldByName(QStringLiteral("levelMunicipal")).asInteger();
    permission.close();
    return level == 1;
}

void TFormCreateRatingFinal::EditNoEdit() {
    const bool open = permissionEdit();
    setEditAllowed(open);
    if (!open) Dialogs::information(closedText());
}

void TFormCreateRatingFinal::setEditAllowed(bool allowed) {
    editAllowed_ = allowed;
    // Viewing keeps the grid enabled: its rows stay readable and it scrolls; it takes no score.
    RadioGroup1->setEnabled(allowed);
    RadioGroup1->setItemIndex(1);
    RadioGroup1Click();
    BitBtn3->setEnabled(false);
}

void TFormCreateRatingFinal::RadioGroup1Click() {
    const bool inDialog = RadioGroup1->itemIndex() == 0;
    BitBtn3->setEnabled(inDialog && editAllowed_);
    DBGrid1->setEditing(!inDialog);
    DBGrid1->setRowSelect(inDialog);
    DBGrid1->setReadOnly(inDialog || !editAllowed_);
    // In the grid the score is what gets typed: the cursor stands in its column.
    if (!inDialog)
        DBGrid1->setCurrentField(kit_.isEmpty() ? QStringLiteral("result") : taskField(1));
}

// ---- result editing ----------------------------------------------------------------------------

void TFormCreateRatingFinal::DBGrid1DblClick() {
    if (RadioGroup1->itemIndex() == 0) BitBtn3Click();
}

void TFormCreateRatingFinal::BitBtn3Click() {
    Query& list = *GETcreateRaitngFinal;
    if (list.active() && list.eof()) return;  // an empty list has no work to edit
    if (!kit_.isEmpty()) return editMarks();
    const int row = list.recNo() - 1;
    TFormCreateRatingFinalEdit dialog(this);
    const QString code = list.fieldByName(QStringLiteral("fio")).asString();
    dialog.LabelFIO->setText(code);
    const Field result = list.fieldByName(QStringLiteral("result"));
    dialog.EditResult->setText(result.isNull() ? QString() : NumberFormat::text(result.asFloat()));
    // Others' scores keep arriving while the dialog is open; this row keeps the score shown.
    live_->hold(row);
    const auto release = qScopeGuard([this] { live_->hold(-1); });
    if (dialog.showModal() != QDialog::Accepted) return;

    // The grid's own write: one parse, the equal-value rule, only over the value shown, while
    // marking is open.
    const QString field = QStringLiteral("result");
    kitSource_->writeTyped(row, list.fieldIndex(field),
                           kitSource_->typedValue(row, field, dialog.EditResult->text()));
    showEdited(code);
}

void TFormCreateRatingFinal::editMarks() {
    Query& list = *GETcreateRaitngFinal;
    const int row = list.recNo() - 1;
    TFormCreateRatingFinalEdit dialog(this);
    const QString code = list.fieldByName(QStringLiteral("fio")).asString();
    dialog.LabelFIO->setText(code);
    QVariantList marks;
    for (const KitTask& task : kit_)
        marks << list.value(row, list.fieldIndex(taskField(task.number)));
    dialog.setTasks(kit_, marks);
    live_->hold(row);
    const auto release = qScopeGuard([this] { live_->hold(-1); });
    if (dialog.showModal() != QDialog::Accepted) return;

    // Every box is parsed before anything is written: a text that is no mark writes nothing.
    const QList<std::optional<double>> typed =
        dialog.typedMarks([&](int task, const QString& text) {
            return kitSource_->typedValue(row, taskField(task), text);
        });
    for (qsizetype i = 0; i < kit_.size(); ++i) {
        if (!typed.at(i)) continue;
        // The grid's own write; one not written stops the others.
        if (!kitSource_->writeTyped(row, list.fieldIndex(taskField(kit_.at(i).number)),
                                    *typed.at(i)))
            break;
    }
    showEdited(code);
}

void TFormCreateRatingFinal::showEdited(const QString& code) {
    readData();
    locateCode(code);
}

void TFormCreateRatingFinal::locateCode(const QString& code) {
    Query& list = *GETcreateRaitngFinal;
    const int column = int(list.fieldNames().indexOf(QStringLiteral("fio")));
    for (int row = 0; column >= 0 && row < list.recordCount(); ++row)
        if (list.value(row, column).toString() == code) {
            list.setRecNo(row + 1);
            return;
        }
    list.first();
}

// ---- protocol ----------------------------------------------------------------------------------

void TFormCreateRatingFinal::BitBtn4Click() {
    // The protocol shows what is stored: a score still in its edit is written first, and a text
    // that is no score stops the export.
    if (!DBGrid1->commitEdit()) return;
    QList<double> maxima;
    for (const KitTask& task : kit_) maxima << task.maximum;
    exportProtocol({GETcreateRaitngFinal, DBGrid1, Lb, ProgressBar1,
                    [this] { return GETeduExp->fieldByName(QStringLiteral("nameEdu")).asString(); },
                    maxima});
}

// ---- history -----------------------------------------------------------------------------------

void TFormCreateRatingFinal::BitBtnHistoryClick() {
    const Query& list = *GETcreateRaitngFinal;
    if (!list.active() || list.recordCount() == 0) return;
    const int row = list.recNo() - 1;
    const QStringList& fields = list.fieldNames();
    TFormScoreHistory::run(this, list.value(row, int(fields.indexOf(QStringLiteral("id")))).toInt(),
                           list.value(row, int(fields.indexOf(QStringLiteral("fio")))).toString(),
                           !kit_.isEmpty());
}

// ---- scores not written ------------------------------------------------------------------------

QString TFormCreateRatingFinal::changedText(const QString& code, double stored) {
    return QStringLiteral(
               "Результат работы %1 изменён другим пользователем: сейчас в базе %2. "
               "Ваше значение не записано.")
        .arg(code, NumberFormat::text(stored));
}

QString TFormCreateRatingFinal::deletedText(const QString& code) {
    return QStringLiteral("Работа %1 удалена из базы данных. Результат не записан.").arg(code);
}

QString TFormCreateRatingFinal::closedText() { return markingClosedText(); }

void TFormCreateRatingFinal::markingClosed() {
    setEditAllowed(false);
    Dialogs::information(closedText());
}

void TFormCreateRatingFinal::scoreRejected(int row, int, WriteOutcome outcome,
                                           const QVariant& stored) {
    const Query& list = *GETcreateRaitngFinal;
    const QString code =
        list.value(row, int(list.fieldNames().indexOf(QStringLiteral("fio")))).toString();
    switch (outcome) {
        case WriteOutcome::Changed:
            Dialogs::error(changedText(code, stored.toDouble()));
            break;
        case WriteOutcome::Deleted:
            Dialogs::error(deletedText(code));
            break;
        case WriteOutcome::Refused:
            remark(row);
            // Not from inside the grid's commit of this very score: once it has returned.
            DBGrid1->afterCommit([this] { markingClosed(); });
            break;
        case WriteOutcome::Written:
            break;
    }
}

QString TFormCreateRatingFinal::markChangedText(const QString& code, int task,
                                                const QVariant& stored) {
    return QStringLiteral(
               "Балл за задание %1 работы %2 изменён другим пользователем: сейчас в базе %3. "
               "Ваше значение не записано.")
        .arg(QString::number(task), code,
             stored.isNull() ? QStringLiteral("нет балла") : NumberFormat::text(stored.toDouble()));
}

void TFormCreateRatingFinal::markRejected(int row, int task, const MarkWrite::Result& result) {
    const Query& list = *GETcreateRaitngFinal;
    const QString code = list.value(row, list.fieldIndex(QStringLiteral("fio"))).toString();
    switch (result.outcome) {
        case WriteOutcome::Changed:
            Dialogs::error(markChangedText(code, task, result.stored));
            break;
        case WriteOutcome::Deleted:
            Dialogs::error(deletedText(code));
            break;
        case WriteOutcome::Refused:
            if (result.refusal == closedText())
                DBGrid1->afterCommit([this] { markingClosed(); });
            else
                Dialogs::error(result.refusal);
            break;
        case WriteOutcome::Written:
            break;
    }
}
