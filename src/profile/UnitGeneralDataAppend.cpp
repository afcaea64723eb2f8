/*
 * Shows an expert's stored personal data on four tabs and writes each tab back with an update of
 * its own. One table, storedBoxes, ties each column to its box, tab and parameter: FormCreate
 * walks it to fill the boxes and saveTab walks it to bind them, so loading and saving cannot drift
 * apart. While the "same address" check box is on, edits of the residence address are copied into
 * the registration boxes. The widgets must be built before the signals are connected, and the row
 * must exist before it is read. Windows of this kind share the open lists of areas and degrees,
 * which are closed with the last of them.
 */
#include "profile/UnitGeneralDataAppend.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"
#include "platform/MdiChild.h"

TFormGeneralDataAppend* FormGeneralDataAppend = nullptr;

namespace {

// The windows of this kind that are open: they share the lists of areas and degrees.
QList<const TFormGeneralDataAppend*> openForms;

constexpr int kUnlimited = 32767;  // the edit box's own maximum

// Builds the rows of one tab: a label with its box as buddy, the labels numbered in order.
class TabBuilder {
  public:
    // The label counter is held by reference, so numbering runs on from tab to tab instead of
    // starting again with each builder.
    TabBuilder(QWidget* page, int& labelNumber)
        : page_(page), number_(labelNumber), column_(new QVBoxLayout(page)) {}

    // Ends the current grid first, so that the heading lands below the rows already added and the
    // following rows start a grid under it. The heading also draws a number from the counter: the
    // first one is named Label6 here until its caller renames it Label1, so the first row label on
    // the address tab is Label7.
    QLabel* heading(const QString& text) {
        flushGrid();
        QLabel* l = label(text);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        column_->addWidget(l);
        return l;
    }

    // The limit set here is a starting value: fill raises it when a longer text has to be shown.
    QLineEdit* edit(const char* name, const QString& caption, int maxLength) {
        auto* e = new QLineEdit(page_);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        row(caption, e);
        return e;
    }

    // Works for a widget type that can be constructed from its parent alone. The object name is
    // set, while hints, sources and formats are left to the caller.
    template <typename Box>
    Box* box(const char* name, const QString& caption) {
        auto* b = new Box(page_);
        b->setObjectName(QString::fromLatin1(name));
        row(caption, b);
        return b;
    }

    // Adds a widget across the full width, outside the two-column grid; rows added later begin a
    // new grid beneath it.
    void widget(QWidget* w) {
        flushGrid();
        column_->addWidget(w);
    }

    // Must be the last call for a tab: the stretch added before the button takes up the spare
    // height and holds the button at the bottom, and the stretch inside its line pushes it to the
    // right.
    QPushButton* saveButton(const char* name, const QString& caption) {
        flushGrid();
        auto* b = new QPushButton(page_->style()->standardIcon(QStyle::SP_DialogSaveButton),
                                  caption, page_);
        b->setObjectName(QString::fromLatin1(name));
        setHint(b, QStringLiteral("Сохранить в БД изменения"));
        column_->addStretch();
        auto* line = new QHBoxLayout;
        line->addStretch();
        line->addWidget(b);
        column_->addLayout(line);
        return b;
    }

  private:
    QLabel* label(const QString& text) {
        auto* l = new QLabel(text, page_);
        l->setObjectName(QStringLiteral("Label%1").arg(number_++));
        return l;
    }

    // Adds one label and box pair to the current grid, making the grid when the previous element
    // was not a row. The buddy link lets a mnemonic in the caption move the focus to the box.
    void row(const QString& caption, QWidget* box) {
        QLabel* l = label(caption);
        l->setBuddy(box);
        if (!grid_) {
            // A grid is made only for rows and goes into the column at once, so none is left
            // without an owner.
            grid_ = new QGridLayout;
            // Grids on one page size their columns independently, so this gives the box column of
            // each one the same lower bound.
            grid_->setColumnMinimumWidth(1, 420);
            column_->addLayout(grid_);
        }
        // The row number is taken once, before anything is added: putting in the label makes the
        // grid grow, and a second call to rowCount would place the box one row lower than its
        // label.
        const int r = grid_->rowCount();
        grid_->addWidget(l, r, 0);
        grid_->addWidget(box, r, 1);
    }

    // Whatever comes next goes below the rows so far; the next row starts a new grid.
    void flushGrid() { grid_ = nullptr; }

    // The page is the parent of the labels and boxes, so they are destroyed with it and not with
    // this builder, which lives only while a tab is being built.
    QWidget* page_;
    int& number_;
    QVBoxLayout* column_;
    QGridLayout* grid_ = nullptr;
};

// A hint and a placeholder that show the expected form by an example.
void example(QLineEdit* edit, const QString& hint, const QString& sample) {
    // For the BIK box this gives the hint "БИК банка (9 цифр), например: 040000001" and the
    // placeholder "Например: 040000001". The placeholder is visible only while the box is empty
    // and is never part of its text, so it cannot be saved as a value.
    setHint(edit, hint + QStringLiteral(", например: ") + sample);
    edit->setPlaceholderText(QStringLiteral("Например: ") + sample);
}

// The page is made without a parent because addTab takes ownership of it. Its index is the order
// of the calls, so the first page made has index 0.
QWidget* page(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(name));
    tabs->addTab(p, caption);
    return p;
}

// Shows a value whole. The box's limit holds the keyboard only: a longer value, stored by another
// program or copied from a residence box with a wider limit, would otherwise be cut here and saved
// cut with its tab.
void fill(QLineEdit* box, const QString& value) {
    // The limit has to be raised before the text is set, since setText cuts to the current limit.
    // For example, a street of 50 characters mirrored into EditStreetReg, whose limit is 32, first
    // raises that limit to 50. The limit is not lowered again afterwards.
    if (value.size() > box->maxLength()) box->setMaxLength(int(value.size()));
    box->setText(value);
}

// A stored value shown in its box: a text, the issue date (today when none is stored) or the key
// of a lookup box.
void showStored(QWidget* box, const Field& value) {
    // The widget's real type selects the conversion, and a box of another type is left untouched.
    // A date box cannot be empty, so an absent date appears as today, and saving the document tab
    // then stores that date.
    if (auto* text = qobject_cast<QLineEdit*>(box)) {
        fill(text, value.asString());
    } else if (auto* date = qobject_cast<QDateEdit*>(box)) {
        const QDate stored = value.asDate();
        date->setDate(stored.isValid() ? stored : QDate::currentDate());
    } else if (auto* lookup = qobject_cast<DBLookupComboBox*>(box)) {
        lookup->setKeyValue(int(value.asInteger()));
    }
}

// The value of a box bound to its parameter of the tab's update.
void bindStored(Param& param, const QWidget* box) {
    // The counterpart of showStored: a new kind of box needs a branch in both, otherwise its
    // parameter is left unbound here. A lookup key that does not convert to an integer is bound as
    // 0.
    if (auto* text = qobject_cast<const QLineEdit*>(box))
        param.setAsString(text->text());
    else if (auto* date = qobject_cast<const QDateEdit*>(box))
        param.setAsDate(date->date());
    else if (auto* lookup = qobject_cast<const DBLookupComboBox*>(box))
        param.setAsInteger(lookup->keyValue().toInt());
}

// The update statement of a tab and what is said when it fails.
struct TabUpdate {
    // A pointer to a member of the data module, not to a query: the table can be built before the
    // module exists, and the query is looked up at the moment of saving.
    Query* TDataEM::*update;
    const char* failure;
};
// Indexed by the value of Tab, so the rows must stay in the order Address, Bank, Document, Work.
// Tab::Document has the value 2 and so selects UPDpassport and the passport message.
const TabUpdate kTabUpdates[] = {
    {&TDataEM::UPDadress, "При сохранении адресов возникла ошибка"},
    {&TDataEM::UPDbank, "При сохранении реквизитов банка возникла ошибка"},
    {&TDataEM::UPDpassport, "При сохранении паспортных данных возникла ошибка"},
    {&TDataEM::UPDpost, "При сохранении места работы возникла ошибка"},
};

}  // namespace

// build comes before wire because wire connects widgets that build creates. It also means that
// checking CheckBox1 during building runs no handler. No data is read here; that is the work of
// FormCreate.
TFormGeneralDataAppend::TFormGeneralDataAppend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormGeneralDataAppend"));
    setWindowTitle(QStringLiteral("Дополнительные личные данные эксперта"));
    build();
    wire();
    openForms << this;
    FormGeneralDataAppend = this;
}

// After a normal close FormClose has already taken the window out of openForms, and removing it
// again does nothing. The global pointer is cleared only if it still points to this window, so
// destroying an older window does not lose a newer one.
TFormGeneralDataAppend::~TFormGeneralDataAppend() {
    openForms.removeAll(this);
    if (FormGeneralDataAppend == this) FormGeneralDataAppend = nullptr;
}

// The result of openMdiChild is tested before use, since there may be no window to focus when
// opening fails; the caller then receives null as well.
TFormGeneralDataAppend* TFormGeneralDataAppend::open(QMdiArea* area) {
    auto* form = openMdiChild(area, new TFormGeneralDataAppend, FailedOpening::CloseWindow);
    if (form) form->FormShow();
    return form;
}

// The tabs are built in the order they appear. The address tab has to come first because its tool
// tip is set by index 0, and the shared counter makes the label names depend on this order too.
void TFormGeneralDataAppend::build() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    int labels = 6;  // Label1..Label5 are the headings
    buildAddressTab(labels);
    buildBankTab(labels);
    buildDocumentTab(labels);
    buildWorkTab(labels);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                              QStringLiteral("&Закрыть"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    setHint(BitBtn1, QStringLiteral("Закрыть окно"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    // The stretch factor gives the extra height of the window to the tabs, while the button line
    // keeps its own height.
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);
}

void TFormGeneralDataAppend::buildAddressTab(int& labels) {
    TabSheet1 = page(PageControl1, "TabSheet1", QStringLiteral("Адрес"));
    setHint(TabSheet1, QStringLiteral("Адрес проживания, регистрации эксперта. Просмотр и "
                                      "редактирование"));
    // A tool tip of the page does not appear over the tab's header, so the same text is set there
    // separately.
    PageControl1->setTabToolTip(0, TabSheet1->toolTip());
    TabBuilder t(TabSheet1, labels);
    Label1 = t.heading(QStringLiteral("Адрес проживания:"));
    Label1->setObjectName(QStringLiteral("Label1"));
    DBComboArea =
        t.box<DBLookupComboBox>("DBComboArea", QStringLiteral("Муниципальное образование:"));
    setHint(DBComboArea, QStringLiteral("Выбор муниципального образования"));
    // The box shows the name and keeps the id as its key. The list behind it is opened in
    // FormCreate, not here.
    DBComboArea->setListSource(dataModule().SourceGETarea);
    DBComboArea->setKeyField(QStringLiteral("id"));
    DBComboArea->setListField(QStringLiteral("name"));
    Editcyti = t.edit("Editcyti", QStringLiteral("Город (населенный пункт):"), 32);
    Editstreet = t.edit("Editstreet", QStringLiteral("Улица:"), 64);
    Edithome = t.edit("Edithome", QStringLiteral("Дом:"), 64);
    Editoffice = t.edit("Editoffice", QStringLiteral("Квартира:"), 64);
    CheckBox1 = new QCheckBox(QStringLiteral("Адрес проживания совпадает с адресом регистрации"),
                              TabSheet1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    setHint(CheckBox1, QStringLiteral("Если адреса совападают, установите флажок"));
    // The starting state is "same address"; FormCreate unchecks it when the stored row says
    // otherwise.
    CheckBox1->setChecked(true);
    t.widget(CheckBox1);
    Label2 = t.heading(QStringLiteral("Адрес регистрации:"));
    Label2->setObjectName(QStringLiteral("Label2"));
    // This box receives the area's name by plain setText and not through fill, so its limit must
    // already be wide enough for the name to arrive whole.
    EditareasReg = t.edit("EditareasReg", QStringLiteral("Муниципальное образование:"), kUnlimited);
    EditcityReg = t.edit("EditcityReg", QStringLiteral("Город (населенный пункт):"), kUnlimited);
    EditStreetReg = t.edit("EditStreetReg", QStringLiteral("Улица:"), 32);
    EdithomeReg = t.edit("EdithomeReg", QStringLiteral("Дом:"), 64);
    EditofficeReg = t.edit("EditofficeReg", QStringLiteral("Квартира:"), 64);
    BitBtn2 = t.saveButton("BitBtn2", QStringLiteral("Сохранить адреса"));
}

// The hints state how many digits are expected, and the limit of 64 leaves room for blanks between
// groups: the sample account number has 20 digits but takes 24 characters.
void TFormGeneralDataAppend::buildBankTab(int& labels) {
    TabSheet2 = page(PageControl1, "TabSheet2", QStringLiteral("Реквизиты счета"));
    TabBuilder t(TabSheet2, labels);
    Label3 = t.heading(
        QStringLiteral("Просмотр и редактирование реквизитов банковского счета эксперта"));
    Label3->setObjectName(QStringLiteral("Label3"));
    EditnameOfBank = t.edit("EditnameOfBank", QStringLiteral("Банк получателя:"), 128);
    example(EditnameOfBank, QStringLiteral("Полное наименование банка получателя"),
            QStringLiteral("Публичное акционерное общество \"Сбербанк России\""));
    EditrecipientsAccount = t.edit("EditrecipientsAccount", QStringLiteral("Счет получателя:"), 64);
    example(EditrecipientsAccount, QStringLiteral("Номер счета получателя (20 цифр)"),
            QStringLiteral("40817 810 0 0000 0000001"));
    EditKORscore = t.edit("EditKORscore", QStringLiteral("Корреспондентский счет:"), 64);
    example(EditKORscore, QStringLiteral("Корреспондентский счет банка (20 цифр)"),
            QStringLiteral("30101 810 0 0000 0000001"));
    EditBIK = t.edit("EditBIK", QStringLiteral("БИК:"), 64);
    example(EditBIK, QStringLiteral("БИК банка (9 цифр)"), QStringLiteral("040000001"));
    EditKPP = t.edit("EditKPP", QStringLiteral("КПП:"), 64);
    example(EditKPP, QStringLiteral("КПП банка (9 цифр)"), QStringLiteral("770001001"));
    EditINNbank = t.edit("EditINNbank", QStringLiteral("ИНН:"), 64);
    example(EditINNbank, QStringLiteral("ИНН банка (10 цифр)"), QStringLiteral("7700000001"));
    BitBtn3 = t.saveButton("BitBtn3", QStringLiteral("Сохранить реквизиты"));
}

void TFormGeneralDataAppend::buildDocumentTab(int& labels) {
    TabSheet3 = page(PageControl1, "TabSheet3", QStringLiteral("Паспортные данные"));
    TabBuilder t(TabSheet3, labels);
    Label4 = t.heading(QStringLiteral("СНИЛС, ИНН, паспортные данные эксперта"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Editsnils = t.edit("Editsnils", QStringLiteral("СНИЛС:"), 64);
    Editinn = t.edit("Editinn", QStringLiteral("ИНН:"), 64);
    Editdocument = t.edit("Editdocument", QStringLiteral("Документ:"), 64);
    EditseriesDoc = t.edit("EditseriesDoc", QStringLiteral("Серия документа:"), 64);
    EditnumberDoc = t.edit("EditnumberDoc", QStringLiteral("Номер документа:"), 64);
    EditIssuedByWhomDoc = t.edit("EditIssuedByWhomDoc", QStringLiteral("Кем выдан документ:"), 128);
    // Saved as a date, not as text; the display format affects only what the user sees.
    dateOfIssueDoc = t.box<QDateEdit>("dateOfIssueDoc", QStringLiteral("Дата выдачи документа:"));
    dateOfIssueDoc->setCalendarPopup(true);
    dateOfIssueDoc->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    BitBtn4 = t.saveButton("BitBtn4", QStringLiteral("Сохранить паспортные данные"));
}

void TFormGeneralDataAppend::buildWorkTab(int& labels) {
    TabSheet4 = page(PageControl1, "TabSheet4", QStringLiteral("Место работы"));
    TabBuilder t(TabSheet4, labels);
    Label5 = t.heading(QStringLiteral("Место работы, должность, ученая степень эксперта"));
    Label5->setObjectName(QStringLiteral("Label5"));
    EditplaceOfWork = t.edit("EditplaceOfWork", QStringLiteral("Место работы:"), 255);
    EditpostOfWork = t.edit("EditpostOfWork", QStringLiteral("Должность:"), 64);
    ComboBoxacademicDegree =
        t.box<DBLookupComboBox>("ComboBoxacademicDegree", QStringLiteral("Ученая степень:"));
    setHint(ComboBoxacademicDegree, QStringLiteral("Выбор ученой степени"));
    // As with the areas, the list is shared between windows and is opened in FormCreate. The box
    // shows fullName, and the id is what gets saved, under the parameter degreeID.
    ComboBoxacademicDegree->setListSource(dataModule().Sourceacademicdegree);
    ComboBoxacademicDegree->setKeyField(QStringLiteral("id"));
    ComboBoxacademicDegree->setListField(QStringLiteral("fullName"));
    BitBtn5 = t.saveButton("BitBtn5", QStringLiteral("Сохранить место работы"));
}

// The text boxes are connected through textChanged, which also fires when the program sets a text.
// Loading the residence address in FormCreate therefore runs the mirroring handlers just as typing
// does, and the order of storedBoxes allows for that.
void TFormGeneralDataAppend::wire() {
    using T = TFormGeneralDataAppend;
    connectGuarded(CheckBox1, &QCheckBox::toggled, this, &T::CheckBox1Click);
    connectGuarded(DBComboArea, &DBLookupComboBox::closeUp, this, &T::DBComboAreaCloseUp);
    connectGuarded(Editcyti, &QLineEdit::textChanged, this, &T::EditcytiChange);
    connectGuarded(Editstreet, &QLineEdit::textChanged, this, &T::EditstreetChange);
    connectGuarded(Edithome, &QLineEdit::textChanged, this, &T::EdithomeChange);
    connectGuarded(Editoffice, &QLineEdit::textChanged, this, &T::EditofficeChange);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &T::BitBtn2Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &T::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &T::BitBtn4Click);
    connectGuarded(BitBtn5, &QPushButton::clicked, this, &T::BitBtn5Click);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { closeForm(this); });
}

// The list is built anew on each call from the box pointers, so it can be used only after build.
// The fourth value is given where the parameter differs from the column: areasID is read from the
// row but saved as areaID, while cyti has no fourth value and uses its own name both ways.
QList<TFormGeneralDataAppend::StoredBox> TFormGeneralDataAppend::storedBoxes() const {
    // In the order of loading: the area first, whose name decides whether the two addresses are
    // one; the residence before the registration, whose stored texts then replace the mirrored
    // ones.
    return {
        {"areasID", Tab::Address, DBComboArea, "areaID"},
        {"cyti", Tab::Address, Editcyti},
        {"street", Tab::Address, Editstreet},
        {"home", Tab::Address, Edithome},
        {"office", Tab::Address, Editoffice},
        {"areasReg", Tab::Address, EditareasReg},
        {"cityReg", Tab::Address, EditcityReg},
        {"streetReg", Tab::Address, EditStreetReg},
        {"homeReg", Tab::Address, EdithomeReg},
        {"officeReg", Tab::Address, EditofficeReg},
        {"nameOfBank", Tab::Bank, EditnameOfBank},
        {"recipientsAccount", Tab::Bank, EditrecipientsAccount},
        {"KORscore", Tab::Bank, EditKORscore},
        {"BIK", Tab::Bank, EditBIK},
        {"KPP", Tab::Bank, EditKPP},
        {"INNbank", Tab::Bank, EditINNbank},
        {"snils", Tab::Document, Editsnils},
        {"inn", Tab::Document, Editinn},
        {"document", Tab::Document, Editdocument},
        {"seriesDoc", Tab::Document, EditseriesDoc},
        {"numberDoc", Tab::Document, EditnumberDoc},
        {"IssuedByWhomDoc", Tab::Document, EditIssuedByWhomDoc},
        {"dateOfIssueDoc", Tab::Document, dateOfIssueDoc},
        {"placeOfWork", Tab::Work, EditplaceOfWork},
        {"postOfWork", Tab::Work, EditpostOfWork},
        {"academicDegreeID", Tab::Work, ComboBoxacademicDegree, "degreeID"},
    };
}

bool TFormGeneralDataAppend::getRecord() {
    // The row as the window reads it (guarded, through the server's view of the expert's own row).
    TDataEM& dm = dataModule();
    // A separate query, released on return, so this check leaves the shared GETSubjectsEXPadd
    // alone. Being at the end straight after opening means that there is no row.
    const std::unique_ptr<Query> row = dm.ownQuery(QStringLiteral("GETSubjectsEXPadd"));
    row->paramByName(QStringLiteral("userID")).setAsInteger(dm.userID);
    row->open();
    return !row->eof();
}

// The area is read first because it becomes part of the insert statement. FormCreate calls this
// only when getRecord finds nothing, which keeps a second row from being added on later openings.
void TFormGeneralDataAppend::insertZerroRecord() {
    const int area = getAreaID();
    TDataEM& dm = dataModule();
    dm.ownQuery(additionalRowStatement(dm.guarded(), dm.userID, area))->execSQL();
}

// The query is shared through the data module, so it is closed before the parameter is changed and
// again once the value has been copied out.
int TFormGeneralDataAppend::getAreaID() {
    TDataEM& dm = dataModule();
    Query& q = *dm.GETareaID;
    q.close();
    q.paramByName(QStringLiteral("userID")).setAsInteger(dm.userID);
    q.open();
    const int area = int(q.fieldByName(QStringLiteral("areaID")).asInteger());
    q.close();
    return area;
}

// Makes sure the row exists, then reads it and copies it into the boxes. The lists are opened
// before the loop because the area box must be able to turn its key into a name, and that name is
// compared with the stored town right after the area is shown. If they differ, unchecking clears
// the five registration boxes through CheckBox1Click; their stored texts come later in the loop,
// so they are not lost.
void TFormGeneralDataAppend::FormCreate() {
    TDataEM& dm = dataModule();
    if (!getRecord()) insertZerroRecord();

    Query& row = *dm.GETSubjectsEXPadd;
    row.close();
    row.paramByName(QStringLiteral("userID")).setAsInteger(dm.userID);
    row.open();
    dm.GETarea->open();
    dm.academicdegree->open();
    for (const StoredBox& stored : storedBoxes()) {
        showStored(stored.box, row.fieldByName(QString::fromLatin1(stored.column)));
        // A registration town other than the area's name unchecks "the same address" before the
        // address texts come in: the check box decides whether they are mirrored.
        if (stored.box == DBComboArea &&
            areaName() != row.fieldByName(QStringLiteral("cityReg")).asString())
            CheckBox1->setChecked(false);
    }
    // The boxes now hold their own copies, so the row can be closed. The two lists stay open for
    // the lookup boxes.
    row.close();
}

void TFormGeneralDataAppend::FormShow() { Editcyti->setFocus(); }

// The lists are put away before the base class handles the event. FormClose goes through
// runGuarded, as the button handlers go through connectGuarded.
void TFormGeneralDataAppend::closeEvent(QCloseEvent* event) {
    runGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TFormGeneralDataAppend::FormClose() {
    // The lists are shared: another open window of this kind still needs them.
    openForms.removeAll(this);
    // With two windows open, closing the first leaves one entry and the lists stay open; closing
    // the second empties the list and closes both datasets.
    if (openForms.isEmpty()) {
        TDataEM& dm = dataModule();
        dm.academicdegree->close();
        dm.GETarea->close();
    }
}

// This is the text shown, not the key. The residence area is saved as an id, while the
// registration area is saved as this text.
QString TFormGeneralDataAppend::areaName() const { return DBComboArea->currentText(); }

// Copies through fill, so a residence text longer than the target's limit is not cut.
void TFormGeneralDataAppend::mirror(QLineEdit* from, QLineEdit* to) {
    if (CheckBox1->isChecked()) fill(to, from->text());
}

// Runs on each change of the state, whether by the user or by FormCreate. Checking overwrites
// whatever the registration boxes held, and unchecking empties them without restoring earlier
// texts. The registration boxes have no change handlers, so nothing is copied back.
void TFormGeneralDataAppend::CheckBox1Click() {
    if (CheckBox1->isChecked()) {
        EditareasReg->setText(areaName());
        fill(EditcityReg, Editcyti->text());
        fill(EditStreetReg, Editstreet->text());
        fill(EdithomeReg, Edithome->text());
        fill(EditofficeReg, Editoffice->text());
    } else {
        for (QLineEdit* e : {EditareasReg, EditcityReg, EditStreetReg, EdithomeReg, EditofficeReg})
            e->clear();
    }
}

// The area is not a line edit, so it cannot go through mirror and is copied as a name here.
void TFormGeneralDataAppend::DBComboAreaCloseUp() {
    if (CheckBox1->isChecked()) EditareasReg->setText(areaName());
}

// Copying runs one way, from residence to registration. With the box checked, a text typed
// straight into a registration box stays until the matching residence box changes or the check box
// is toggled.
void TFormGeneralDataAppend::EditcytiChange() { mirror(Editcyti, EditcityReg); }

void TFormGeneralDataAppend::EditstreetChange() { mirror(Editstreet, EditStreetReg); }

void TFormGeneralDataAppend::EdithomeChange() { mirror(Edithome, EdithomeReg); }

void TFormGeneralDataAppend::EditofficeChange() { mirror(Editoffice, EditofficeReg); }

// Binds the user id and the boxes of one tab, then runs that tab's update. Tab::Bank, for
// instance, selects UPDbank and binds the six values from nameOfBank to INNbank. Values are sent
// whether or not they were changed.
void TFormGeneralDataAppend::saveTab(Tab tab) {
    const TabUpdate& what = kTabUpdates[int(tab)];
    // Any failure, a refused value included, is told with the tab's own text; nothing is written.
    try {
        TDataEM& dm = dataModule();
        Query& update = *(dm.*what.update);
        update.paramByName(QStringLiteral("userID")).setAsInteger(dm.userID);
        for (const StoredBox& stored : storedBoxes())
            if (stored.tab == tab)
                bindStored(update.paramByName(QString::fromLatin1(stored.parameter())), stored.box);
        update.execSQL();
    } catch (const std::exception&) {
        // Returns after the message, so that a failed save is not followed by the notice of
        // success. The boxes keep what was typed and the save can be tried again.
        Dialogs::error(QString::fromUtf8(what.failure));
        return;
    }
    Dialogs::information(QStringLiteral("Изменения сохранены"));
}

// Saving one tab does not send edits made on the others; those stay in their boxes until their own
// button is pressed.
void TFormGeneralDataAppend::BitBtn2Click() { saveTab(Tab::Address); }

void TFormGeneralDataAppend::BitBtn3Click() { saveTab(Tab::Bank); }

void TFormGeneralDataAppend::BitBtn4Click() { saveTab(Tab::Document); }

void TFormGeneralDataAppend::BitBtn5Click() { saveTab(Tab::Work); }
