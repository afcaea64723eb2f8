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

    // The menu command "Дополнительные личные данные": a new window in `area` each time, filled
    // from the expert's row (made on the first opening) and shown.
    static TFormGeneralDataAppend* open(QMdiArea* area);

    void FormCreate();
    void FormShow();
    void FormClose();

    // Whether the expert has a row of additional data.
    bool getRecord();
    // Makes the expert's row: their municipal area as residence area, now as issue date.
    void insertZerroRecord();
    // The expert's municipal area in their account.
    int getAreaID();

    // Residence-to-registration mirroring while CheckBox1 is checked.
    void CheckBox1Click();
    void DBComboAreaCloseUp();
    void EditcytiChange();
    void EditstreetChange();
    void EdithomeChange();
    void EditofficeChange();

    // The saves of the four tabs.
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();

    QTabWidget* PageControl1;

    QWidget* TabSheet1;
    QLabel* Label1;
    DBLookupComboBox* DBComboArea;
    QLineEdit* Editcyti;
    QLineEdit* Editstreet;
    QLineEdit* Edithome;
    QLineEdit* Editoffice;
    QCheckBox* CheckBox1;
    QLabel* Label2;
    QLineEdit* EditareasReg;
    QLineEdit* EditcityReg;
    QLineEdit* EditStreetReg;
    QLineEdit* EdithomeReg;
    QLineEdit* EditofficeReg;
    QPushButton* BitBtn2;

    QWidget* TabSheet2;
    QLabel* Label3;
    QLineEdit* EditnameOfBank;
    QLineEdit* EditrecipientsAccount;
    QLineEdit* EditKORscore;
    QLineEdit* EditBIK;
    QLineEdit* EditKPP;
    QLineEdit* EditINNbank;
    QPushButton* BitBtn3;

    QWidget* TabSheet3;
    QLabel* Label4;
    QLineEdit* Editsnils;
    QLineEdit* Editinn;
    QLineEdit* Editdocument;
    QLineEdit* EditseriesDoc;
    QLineEdit* EditnumberDoc;
    QLineEdit* EditIssuedByWhomDoc;
    QDateEdit* dateOfIssueDoc;
    QPushButton* BitBtn4;

    QWidget* TabSheet4;
    QLabel* Label5;
    QLineEdit* EditplaceOfWork;
    QLineEdit* EditpostOfWork;
    DBLookupComboBox* ComboBoxacademicDegree;
    QPushButton* BitBtn5;

    QPushButton* BitBtn1;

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
