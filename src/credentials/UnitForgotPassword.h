#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The dialog of "Забыли пароль?": anyone types a login (e-mail).
class TFormForgotPassword : public QDialog {
    Q_OBJECT
  public:
    explicit TFormForgotPassword(QWidget* parent = nullptr);

    // The whole command: the dialog, the checks of the login, a generated password stored for the
    // active expert account of that login and mailed to it, and the message that says how it
    // went.
    static void run(QWidget* parent);

    // Shows the dialog modally: FormShow, then the modal run. Returns the dialog's result.
    int showModal();

    // Opening the dialog: the login box focused.
    void FormShow();

    // The message when a request for the account was filed less than 10 minutes ago.
    static QString waitText(const QString& email);

    QLabel* Label1;        // "Логин (E-Mail):"
    QLineEdit* Edit1;      // the login box
    QPushButton* BitBtn1;  // "Восстановить"
    QPushButton* BitBtn2;  // "Отмена"

  private:
    // Guarded mode: the workstation only files the request; the mailer on the database host makes
    // the password, mails it to the stored address and then has the server store it.
    static void requestOnServer(const QString& login);
};

// The active expert account that `login` finds: its id (0 when there is none) and the e-mail
// address stored in its row.
struct ExpertAccount {
    int id = 0;
    QString email;
};
ExpertAccount activeExpertOf(const QString& login);
