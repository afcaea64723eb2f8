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

    void FormShow();

    QLabel* Label1;
    QLineEdit* EditPassword;
    // Guarded mode: the current password, which the server checks (nullptr otherwise).
    QLabel* LabelCurrent = nullptr;
    QLineEdit* EditCurrentPassword = nullptr;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  private:
    // Guarded mode: the server checks the current password, stores the new one's hash, ends the
    // expert's other sessions and has the mailer send a notice without the password.
    static void changeOnServer(const QString& current, const QString& password);
};
