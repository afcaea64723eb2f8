#pragma once

#include <QList>
#include <QWidget>

class DBLookupComboBox;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QTabWidget;
class Query;

// The expert's additional personal data for contracts and payments, on four tabs that are saved
// one by one: addresses, bank details, identity document, workplace. One row per expert of
// vex_users5add, made on the first opening.
class TFormGeneralDataAppend : public QWidget {
    Q_OBJECT
  public:
    explicit TFormGeneralDataAppend(QWidget* parent = nullptr);
    ~TFormGeneralDataAppend() override;

    // The menu command "Дополнительные личные данные": a new window in `area` each time
    // (openMdiChild), shown, then filled from the expert's row (made on the first opening).
    static TFormGeneralDataAppend* open(QMdiArea* area);

    // Opening: the expert's row read (made first when there is none) into the boxes.
    void FormCreate();
    // After showing: the town box focused.
    void FormShow();
    // Closing: the shared lists put away with the last window of this kind.
    void FormClose();

    // Whether the expert has a row of additional data.
    bool getRecord();
    // Makes the expert's row: their municipal area as residence area, now as issue date.
    void insertZerroRecord();
    // The expert's municipal area in their account.
    int getAreaID();

    // Residence-to-registration mirroring while CheckBox1 is checked.
    void CheckBox1Click();  // "Адрес проживания совпадает с адресом регистрации"
    void DBComboAreaCloseUp();  // an area chosen in "Муниципальное образование:"
    void EditcytiChange();    // typing in "Город (населенный пункт):"
    void EditstreetChange();  // typing in "Улица:"
    void EdithomeChange();    // typing in "Дом:"
    void EditofficeChange();  // typing in "Квартира:"

    // The saves of the four tabs.
    void BitBtn2Click();  // "Сохранить адреса"
    void BitBtn3Click();  // "Сохранить реквизиты"
    void BitBtn4Click();  // "Сохранить паспортные данные"
    void BitBtn5Click();  // "Сохранить место работы"

    QTabWidget* PageControl1;  // the four tabs

    QWidget* TabSheet1;             // tab "Адрес"
    QLabel* Label1;                 // "Адрес проживания:"
    DBLookupComboBox* DBComboArea;  // "Муниципальное образование:"
    QLineEdit* Editcyti;            // "Город (населенный пункт):"
    QLineEdit* Editstreet;          // "Улица:"
    QLineEdit* Edithome;            // "Дом:"
    QLineEdit* Editoffice;          // "Квартира:"
    QCheckBox* CheckBox1;  // "Адрес проживания совпадает с адресом регистрации"
    QLabel* Label2;            // "Адрес регистрации:"
    QLineEdit* EditareasReg;   // "Муниципальное образование:"
    QLineEdit* EditcityReg;    // "Город (населенный пункт):"
    QLineEdit* EditStreetReg;  // "Улица:"
    QLineEdit* EdithomeReg;    // "Дом:"
    QLineEdit* EditofficeReg;  // "Квартира:"
    QPushButton* BitBtn2;      // "Сохранить адреса"

    QWidget* TabSheet2;  // tab "Реквизиты счета"
    QLabel* Label3;  // "Просмотр и редактирование реквизитов ..."
    QLineEdit* EditnameOfBank;         // "Банк получателя:"
    QLineEdit* EditrecipientsAccount;  // "Счет получателя:"
    QLineEdit* EditKORscore;           // "Корреспондентский счет:"
    QLineEdit* EditBIK;                // "БИК:"
    QLineEdit* EditKPP;                // "КПП:"
    QLineEdit* EditINNbank;            // "ИНН:"
    QPushButton* BitBtn3;              // "Сохранить реквизиты"

    QWidget* TabSheet3;  // tab "Паспортные данные"
    QLabel* Label4;      // "СНИЛС, ИНН, паспортные данные эксперта"
    QLineEdit* Editsnils;            // "СНИЛС:"
    QLineEdit* Editinn;              // "ИНН:"
    QLineEdit* Editdocument;         // "Документ:"
    QLineEdit* EditseriesDoc;        // "Серия документа:"
    QLineEdit* EditnumberDoc;        // "Номер документа:"
    QLineEdit* EditIssuedByWhomDoc;  // "Кем выдан документ:"
    QDateEdit* dateOfIssueDoc;       // "Дата выдачи документа:"
    QPushButton* BitBtn4;            // "Сохранить паспортные данные"

    QWidget* TabSheet4;  // tab "Место работы"
    QLabel* Label5;  // "Место работы, должность, ученая степень эксперта"
    QLineEdit* EditplaceOfWork;                // "Место работы:"
    QLineEdit* EditpostOfWork;                 // "Должность:"
    DBLookupComboBox* ComboBoxacademicDegree;  // "Ученая степень:"
    QPushButton* BitBtn5;                      // "Сохранить место работы"

    QPushButton* BitBtn1;  // "Закрыть"

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The four tabs, each saved on its own by its update statement.
    enum class Tab { Address, Bank, Document, Work };
    // A box of a stored value: the column of vex_users5add it shows, its tab, and the parameter
    // of the tab's update that saves it (the column's name unless given).
    struct StoredBox {
        const char* column;
        Tab tab;
        QWidget* box;
        const char* param = nullptr;
        const char* parameter() const { return param ? param : column; }
    };
    // Every box of a stored value, written once for loading and saving.
    QList<StoredBox> storedBoxes() const;
    void saveTab(Tab tab);

    void build();
    void buildAddressTab(int& labels);
    void buildBankTab(int& labels);
    void buildDocumentTab(int& labels);
    void buildWorkTab(int& labels);
    void wire();

    // The name of the area chosen in DBComboArea.
    QString areaName() const;
    // Copies `from` into `to` while the addresses are the same.
    void mirror(QLineEdit* from, QLineEdit* to);
};

// The window made last, while it exists.
extern TFormGeneralDataAppend* FormGeneralDataAppend;
