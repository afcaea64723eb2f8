#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The expert's main personal data: surname, name, patronymic (Cyrillic only) and mobile phone.
// The e-mail, which is the login, is shown and cannot be changed here.
class TFormGeneralData : public QDialog {
    Q_OBJECT
  public:
    explicit TFormGeneralData(QWidget* parent = nullptr);
    ~TFormGeneralData() override;

    // The menu command "Личные данные": fills the dialog from the expert's row, shows it and, on
    // confirmation, stores the normalised names and the phone.
    static void run(QWidget* parent);

    // Shows the dialog modally: FormShow, then the modal run. Returns the dialog's result.
    int showModal();

    // Opening the dialog: the surname box focused.
    void FormShow();
    // Whether the dialog may close with its current result: cancel always closes, confirm only
    // when the names pass checkParams.
    bool FormCloseQuery();
    // The full check before closing with confirm: the first failure is shown, its box gets the
    // focus, and the answer is false.
    bool checkParams();
    // True when `text` holds a Latin letter (A-Z, a-z).
    static bool checkCyr(const QString& text);
    // Colours `edit` red while its text holds a Latin letter; its text decides "Сохранить".
    void CheckSymbol(QLineEdit* edit);

    void EditsurnameChange();     // typing in "Фамилия:"
    void EditnameChange();        // typing in "Имя:"
    void EditpatronymicChange();  // typing in "Отчество:"

    // The phone as the box holds it: the fixed "(+7)" and the digits typed, blanks trimmed. It is
    // stored only when it differs from what the box showed at first.
    QString phone() const;

    QLabel* Label1;             // "Фамилия:"
    QLineEdit* Editsurname;     // its box
    QLabel* Label2;             // "Имя:"
    QLineEdit* Editname;        // its box
    QLabel* Label3;             // "Отчество:"
    QLineEdit* Editpatronymic;  // its box
    QLabel* Label4;             // "E-Mail (Логин):"
    QLabel* LabelEmail;         // the login, shown only
    QLabel* Label5;             // "№ сотового телефона ..."
    QLineEdit* EditPhone;       // its box, "(+7)" and ten digits
    QLabel* Label6;             // "Примечание: ..." on the fields that must be filled
    QPushButton* BitBtn1;       // "Сохранить"
    QPushButton* BitBtn2;       // "Отмена"

  public Q_SLOTS:
    void done(int result) override;

  private:
    void buildBoxes();
    void buildButtons();
    void layOut();
    void wire();
};

// The dialog made last, while it exists.
extern TFormGeneralData* FormGeneralData;
