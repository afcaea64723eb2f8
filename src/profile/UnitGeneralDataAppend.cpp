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
#include <functional>
#include <memory>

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
    TabBuilder(QWidget* page, int& labelNumber)
        : page_(page), number_(labelNumber), column_(new QVBoxLayout(page)) {}

    QLabel* heading(const QString& text) {
        flushGrid();
        QLabel* l = label(text);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        column_->addWidget(l);
        return l;
    }

    QLineEdit* edit(const char* name, const QString& caption, int maxLength) {
        auto* e = new QLineEdit(page_);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        row(caption, e);
        return e;
    }

    template <typename Box>
    Box* box(const char* name, const QString& caption) {
        auto* b = new Box(page_);
        b->setObjectName(QString::fromLatin1(name));
        row(caption, b);
        return b;
    }

    void widget(QWidget* w) {
        flushGrid();
        column_->addWidget(w);
    }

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

    void row(const QString& caption, QWidget* box) {
        QLabel* l = label(caption);
        l->setBuddy(box);
        if (!grid_) {
            // A grid is made only for rows and goes into the column at once, so none is left
            // without an owner.
            grid_ = new QGridLayout;
            grid_->setColumnMinimumWidth(1, 420);
            column_->addLayout(grid_);
        }
        const int r = grid_->rowCount();
        grid_->addWidget(l, r, 0);
        grid_->addWidget(box, r, 1);
    }

    // Whatever comes next goes below the rows so far; the next row starts a new grid.
    void flushGrid() { grid_ = nullptr; }

    QWidget* page_;
    int& number_;
    QVBoxLayout* column_;
    QGridLayout* grid_ = nullptr;
};

// A hint and a placeholder that show the expected form by an example.
void example(QLineEdit* edit, const QString& hint, const QString& sample) {
    setHint(edit, hint + QStringLiteral(", например: ") + sample);
    edit->setPlaceholderText(QStringLiteral("Например: ") + sample);
}

QWidget* page(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(name));
    tabs->addTab(p, caption);
    return p;
}

// Runs one tab's update: the user's id, the tab's values, the statement. Any failure, a refused
// value included, is told with the tab's own text and nothing is written.
void saveTab(Query& update, const std::function<void(Query&)>& setValues, const QString& failure) {
    try {
        update.paramByName(QStringLiteral("userID")).setAsInteger(DataEM->userID);
        setValues(update);
        update.execSQL();
    } catch (const std::exception&) {
        Dialogs::error(failure);
        return;
    }
    Dialogs::information(QStringLiteral("Изменения сохранены"));
}

// Shows a value whole. The box's limit holds the keyboard only: a longer value, stored by another
// program or copied from a residence box with a wider limit, would otherwise be cut here and saved
// cut with its tab.
void fill(QLineEdit* box, const QString& value) {
    if (value.size() > box->maxLength()) box->setMaxLength(int(value.size()));
    box->setText(value);
}

void setText(Query& q, const char* param, const QLineEdit* box) {
    q.paramByName(QString::fromLatin1(param)).setAsString(box->text());
}

}  // namespace

TFormGeneralDataAppend::TFormGeneralDataAppend(QWidget* parent) : QWidget(parent) {
    openForms << this;
    setObjectName(QStringLiteral("FormGeneralDataAppend"));
    setWindowTitle(QStringLiteral("Дополнительные личные данные эксперта"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    int labels = 6;  // Label1..Label5 are the headings

    TabSheet1 = page(PageControl1, "TabSheet1", QStringLiteral("Адрес"));
    setHint(TabSheet1, QStringLiteral("Адрес проживания, регистрации эксперта. Просмотр и "
                                      "редактирование"));
    PageControl1->setTabToolTip(0, TabSheet1->toolTip());
    {
        TabBuilder t(TabSheet1, labels);
        Label1 = t.heading(QStringLiteral("Адрес проживания:"));
        Label1->setObjectName(QStringLiteral("Label1"));
        DBComboArea =
            t.box<DBLookupComboBox>("DBComboArea", QStringLiteral("Муниципальное образование:"));
        setHint(DBComboArea, QStringLiteral("Выбор муниципального образования"));
        Editcyti = t.edit("Editcyti", QStringLiteral("Город (населенный пункт):"), 32);
        Editstreet = t.edit("Editstreet", QStringLiteral("Улица:"), 64);
        Edithome = t.edit("Edithome", QStringLiteral("Дом:"), 64);
        Editoffice = t.edit("Editoffice", QStringLiteral("Квартира:"), 64);
        CheckBox1 = new QCheckBox(
            QStringLiteral("Адрес проживания совпадает с адресом регистрации"), TabSheet1);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        setHint(CheckBox1, QStringLiteral("Если адреса совападают, установите флажок"));
        CheckBox1->setChecked(true);
        t.widget(CheckBox1);
        Label2 = t.heading(QStringLiteral("Адрес регистрации:"));
        Label2->setObjectName(QStringLiteral("Label2"));
        EditareasReg =
            t.edit("EditareasReg", QStringLiteral("Муниципальное образование:"), kUnlimited);
        EditcityReg =
            t.edit("EditcityReg", QStringLiteral("Город (населенный пункт):"), kUnlimited);
        EditStreetReg = t.edit("EditStreetReg", QStringLiteral("Улица:"), 32);
        EdithomeReg = t.edit("EdithomeReg", QStringLiteral("Дом:"), 64);
        EditofficeReg = t.edit("EditofficeReg", QStringLiteral("Квартира:"), 64);
        BitBtn2 = t.saveButton("BitBtn2", QStringLiteral("Сохранить адреса"));
    }

    TabSheet2 = page(PageControl1, "TabSheet2", QStringLiteral("Реквизиты счета"));
    {
        TabBuilder t(TabSheet2, labels);
        Label3 = t.heading(
            QStringLiteral("Просмотр и редактирование реквизитов банковского счета эксперта"));
        Label3->setObjectName(QStringLiteral("Label3"));
        EditnameOfBank = t.edit("EditnameOfBank", QStringLiteral("Банк получателя:"), 128);
        example(EditnameOfBank, QStringLiteral("Полное наименование банка получателя"),
                QStringLiteral("Публичное акционерное общество \"Сбербанк России\""));
        EditrecipientsAccount =
            t.edit("EditrecipientsAccount", QStringLiteral("Счет получателя:"), 64);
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

    TabSheet3 = page(PageControl1, "TabSheet3", QStringLiteral("Паспортные данные"));
    {
        TabBuilder t(TabSheet3, labels);
        Label4 = t.heading(QStringLiteral("СНИЛС, ИНН, паспортные данные эксперта"));
        Label4->setObjectName(QStringLiteral("Label4"));
        Editsnils = t.edit("Editsnils", QStringLiteral("СНИЛС:"), 64);
        Editinn = t.edit("Editinn", QStringLiteral("ИНН:"), 64);
        Editdocument = t.edit("Editdocument", QStringLiteral("Документ:"), 64);
        EditseriesDoc = t.edit("EditseriesDoc", QStringLiteral("Серия документа:"), 64);
        EditnumberDoc = t.edit("EditnumberDoc", QStringLiteral("Номер документа:"), 64);
        EditIssuedByWhomDoc =
            t.edit("EditIssuedByWhomDoc", QStringLiteral("Кем выдан документ:"), 128);
        dateOfIssueDoc =
            t.box<QDateEdit>("dateOfIssueDoc", QStringLiteral("Дата выдачи документа:"));
        dateOfIssueDoc->setCalendarPopup(true);
        dateOfIssueDoc->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        BitBtn4 = t.saveButton("BitBtn4", QStringLiteral("Сохранить паспортные данные"));
    }

    TabSheet4 = page(PageControl1, "TabSheet4", QStringLiteral("Место работы"));
    {
        TabBuilder t(TabSheet4, labels);
        Label5 = t.heading(QStringLiteral("Место работы, должность, ученая степень эксперта"));
        Label5->setObjectName(QStringLiteral("Label5"));
        EditplaceOfWork = t.edit("EditplaceOfWork", QStringLiteral("Место работы:"), 255);
        EditpostOfWork = t.edit("EditpostOfWork", QStringLiteral("Должность:"), 64);
        ComboBoxacademicDegree =
            t.box<DBLookupComboBox>("ComboBoxacademicDegree", QStringLiteral("Ученая степень:"));
        setHint(ComboBoxacademicDegree, QStringLiteral("Выбор ученой степени"));
        BitBtn5 = t.saveButton("BitBtn5", QStringLiteral("Сохранить место работы"));
    }

    DBComboArea->setListSource(DataEM->SourceGETarea);
    DBComboArea->setKeyField(QStringLiteral("id"));
    DBComboArea->setListField(QStringLiteral("name"));
    ComboBoxacademicDegree->setListSource(DataEM->Sourceacademicdegree);
    ComboBoxacademicDegree->setKeyField(QStringLiteral("id"));
    ComboBoxacademicDegree->setListField(QStringLiteral("fullName"));

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                              QStringLiteral("&Закрыть"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    setHint(BitBtn1, QStringLiteral("Закрыть окно"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    connectGuarded(CheckBox1, &QCheckBox::toggled, this, &TFormGeneralDataAppend::CheckBox1Click);
    connectGuarded(DBComboArea, &DBLookupComboBox::closeUp, this,
                   &TFormGeneralDataAppend::DBComboAreaCloseUp);
    connectGuarded(Editcyti, &QLineEdit::textChanged, this,
                   &TFormGeneralDataAppend::EditcytiChange);
    connectGuarded(Editstreet, &QLineEdit::textChanged, this,
                   &TFormGeneralDataAppend::EditstreetChange);
    connectGuarded(Edithome, &QLineEdit::textChanged, this,
                   &TFormGeneralDataAppend::EdithomeChange);
    connectGuarded(Editoffice, &QLineEdit::textChanged, this,
                   &TFormGeneralDataAppend::EditofficeChange);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormGeneralDataAppend::BitBtn2Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TFormGeneralDataAppend::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TFormGeneralDataAppend::BitBtn4Click);
    connectGuarded(BitBtn5, &QPushButton::clicked, this, &TFormGeneralDataAppend::BitBtn5Click);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { closeForm(this); });
}

bool TFormGeneralDataAppend::getRecord() {
    Query& sql = *DataEM->emptySQL;
    sql.close();
    sql.clearSql();
    sql.addLine(QStringLiteral("SELECT count(*) as kol FROM `vex_users5add` WHERE `users_id`=") +
                QString::number(DataEM->userID));
    sql.open();
    const bool found = sql.fieldByName(QStringLiteral("kol")).asInteger() > 0;
    sql.close();
    return found;
}

void TFormGeneralDataAppend::insertZerroRecord() {
    const int area = getAreaID();
    Query& sql = *DataEM->emptySQL;
    sql.close();
    sql.clearSql();
    sql.addLine(
        QStringLiteral("INSERT INTO `vex_users5add`(`users_id`, `areasID`,`dateOfIssueDoc`)"));
    sql.addLine(QStringLiteral("VALUES (%1,%2,NOW())").arg(DataEM->userID).arg(area));
    sql.execSQL();
}

int TFormGeneralDataAppend::getAreaID() {
    Query& q = *DataEM->GETareaID;
    q.close();
    q.paramByName(QStringLiteral("userID")).setAsInteger(DataEM->userID);
    q.open();
    const int area = int(q.fieldByName(QStringLiteral("areaID")).asInteger());
    q.close();
    return area;
}

void TFormGeneralDataAppend::FormCreate() {
    TDataEM& dm = *DataEM;
    if (!getRecord()) insertZerroRecord();

    Query& row = *dm.GETSubjectsEXPadd;
    row.close();
    row.paramByName(QStringLiteral("userID")).setAsInteger(dm.userID);
    row.open();
    dm.GETarea->open();
    auto text = [&row](const char* field) {
        return row.fieldByName(QString::fromLatin1(field)).asString();
    };

    DBComboArea->setKeyValue(int(row.fieldByName(QStringLiteral("areasID")).asInteger()));
    if (areaName() != text("cityReg")) CheckBox1->setChecked(false);

    fill(Editcyti, text("cyti"));
    fill(Editstreet, text("street"));
    fill(Edithome, text("home"));
    fill(Editoffice, text("office"));
    fill(EditareasReg, text("areasReg"));
    fill(EditcityReg, text("cityReg"));
    fill(EditStreetReg, text("streetReg"));
    fill(EdithomeReg, text("homeReg"));
    fill(EditofficeReg, text("officeReg"));
    fill(EditnameOfBank, text("nameOfBank"));
    fill(EditrecipientsAccount, text("recipientsAccount"));
    fill(EditKORscore, text("KORscore"));
    fill(EditBIK, text("BIK"));
    fill(EditKPP, text("KPP"));
    fill(EditINNbank, text("INNbank"));
    fill(Editsnils, text("snils"));
    fill(Editinn, text("inn"));
    fill(Editdocument, text("document"));
    fill(EditseriesDoc, text("seriesDoc"));
    fill(EditnumberDoc, text("numberDoc"));
    fill(EditIssuedByWhomDoc, text("IssuedByWhomDoc"));

    const QDate issued = row.fieldByName(QStringLiteral("dateOfIssueDoc")).asDate();
    dateOfIssueDoc->setDate(issued.isValid() ? issued : QDate::currentDate());

    fill(EditplaceOfWork, text("placeOfWork"));
    fill(EditpostOfWork, text("postOfWork"));
    dm.academicdegree->open();
    ComboBoxacademicDegree->setKeyValue(
        int(row.fieldByName(QStringLiteral("academicDegreeID")).asInteger()));
    row.close();
}

void TFormGeneralDataAppend::FormShow() { Editcyti->setFocus(); }

void TFormGeneralDataAppend::closeEvent(QCloseEvent* event) {
    runGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

TFormGeneralDataAppend::~TFormGeneralDataAppend() { openForms.removeAll(this); }

void TFormGeneralDataAppend::FormClose() {
    // The lists are shared: another open window of this kind still needs them.
    openForms.removeAll(this);
    if (openForms.isEmpty()) {
        DataEM->academicdegree->close();
        DataEM->GETarea->close();
    }
    if (FormGeneralDataAppend == this) FormGeneralDataAppend = nullptr;
}

QString TFormGeneralDataAppend::areaName() const { return DBComboArea->currentText(); }

void TFormGeneralDataAppend::mirror(QLineEdit* from, QLineEdit* to) {
    if (CheckBox1->isChecked()) fill(to, from->text());
}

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

void TFormGeneralDataAppend::DBComboAreaCloseUp() {
    if (CheckBox1->isChecked()) EditareasReg->setText(areaName());
}

void TFormGeneralDataAppend::EditcytiChange() { mirror(Editcyti, EditcityReg); }

void TFormGeneralDataAppend::EditstreetChange() { mirror(Editstreet, EditStreetReg); }

void TFormGeneralDataAppend::EdithomeChange() { mirror(Edithome, EdithomeReg); }

void TFormGeneralDataAppend::EditofficeChange() { mirror(Editoffice, EditofficeReg); }

void TFormGeneralDataAppend::BitBtn2Click() {
    saveTab(
        *DataEM->UPDadress,
        [this](Query& q) {
            q.paramByName(QStringLiteral("areaID")).setAsInteger(DBComboArea->keyValue().toInt());
            setText(q, "cyti", Editcyti);
            setText(q, "street", Editstreet);
            setText(q, "home", Edithome);
            setText(q, "office", Editoffice);
            setText(q, "areasReg", EditareasReg);
            setText(q, "cityReg", EditcityReg);
            setText(q, "streetReg", EditStreetReg);
            setText(q, "homeReg", EdithomeReg);
            setText(q, "officeReg", EditofficeReg);
        },
        QStringLiteral("При сохранении адресов возникла ошибка"));
}

void TFormGeneralDataAppend::BitBtn3Click() {
    saveTab(
        *DataEM->UPDbank,
        [this](Query& q) {
            setText(q, "recipientsAccount", EditrecipientsAccount);
            setText(q, "nameOfBank", EditnameOfBank);
            setText(q, "KORscore", EditKORscore);
            setText(q, "BIK", EditBIK);
            setText(q, "KPP", EditKPP);
            setText(q, "INNbank", EditINNbank);
        },
        QStringLiteral("При сохранении реквизитов банка возникла ошибка"));
}

void TFormGeneralDataAppend::BitBtn4Click() {
    saveTab(
        *DataEM->UPDpassport,
        [this](Query& q) {
            setText(q, "snils", Editsnils);
            setText(q, "inn", Editinn);
            setText(q, "document", Editdocument);
            setText(q, "seriesDoc", EditseriesDoc);
            setText(q, "numberDoc", EditnumberDoc);
            setText(q, "IssuedByWhomDoc", EditIssuedByWhomDoc);
            q.paramByName(QStringLiteral("dateOfIssueDoc")).setAsDate(dateOfIssueDoc->date());
        },
        QStringLiteral("При сохранении паспортных данных возникла ошибка"));
}

void TFormGeneralDataAppend::BitBtn5Click() {
    saveTab(
        *DataEM->UPDpost,
        [this](Query& q) {
            setText(q, "placeOfWork", EditplaceOfWork);
            setText(q, "postOfWork", EditpostOfWork);
            q.paramByName(QStringLiteral("degreeID"))
                .setAsInteger(ComboBoxacademicDegree->keyValue().toInt());
        },
        QStringLiteral("При сохранении места работы возникла ошибка"));
}

void showGeneralDataAppend(QMdiArea* area) {
    auto form = std::make_unique<TFormGeneralDataAppend>();
    form->FormCreate();
    FormGeneralDataAppend = form.get();
    showMdiChild(area, form.release());
    FormGeneralDataAppend->FormShow();
}
