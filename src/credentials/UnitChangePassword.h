#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The dialog of "Изменить пароль": the signed-in expert types a new password.
class TFormChangePassword : public QDialog {
    Q_OBJECT
  public:
    explicit TFormChangePassword(QWidget* parent = nullptr);

    // The whole command: the dialog, the new hash stored for the signed-in expert, the password
    // mailed to their login, and the message that says how it went.
    static void run(QWidget* parent);

    // Shows the dialog modally: FormShow, then the modal run. Returns the dialog's result.
    int showModal();

    // Opening the dialog: the first box focused.
    void FormShow();

    QLabel* Label1;           // "Новый пароль:"
    QLineEdit* EditPassword;  // the new password's box
    // Guarded mode: the current password, which the server checks (nullptr otherwise).
    QLabel* LabelCurrent = nullptr;            // "Текущий пароль:"
    QLineEdit* EditCurrentPassword = nullptr;  // its box
    QPushButton* BitBtn1;                      // "Изменить пароль"
    QPushButton* BitBtn2;                      // "Отмена"

  private:
    // Guarded mode: the server checks the current password, stores the new one's hash, ends the
    // expert's other sessions and has the mailer send a notice without the password.
    static void changeOnServer(const QString& current, const QString& password);
};
