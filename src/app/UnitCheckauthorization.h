#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFormMainEM;

// The sign-in dialog: login and password, and the network choice for an expert who cannot
// connect from where they are.
class TFormCheckauthorization : public QDialog {
    Q_OBJECT
  public:
    explicit TFormCheckauthorization(QWidget* parent = nullptr);

    // The whole sign-in of the menu item "Авторизация": the dialog, the account query, the
    // password check, the current-user record, the status text, the menu state and the
    // announcement. It takes the main window rather than any parent: the sign-in writes the
    // status text and sets the menu there.
    static void run(TFormMainEM& main);

    // Shows the dialog modally: FormShow, then the modal run. Returns the dialog's result.
    int showModal();

    void FormShow();
    void SpeedButton1Click();

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QToolButton* SpeedButton1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  private:
    // Guarded mode: the server checks the password and binds the connection to the expert.
    static void checkOnServer(TFormMainEM& main, const QString& login, const QString& password);
    // Legacy mode (DbGuard=off): the account's hash is read and checked here.
    static void checkHere(TFormMainEM& main, const QString& login, const QString& password);
    static void unknownLogin(TFormMainEM& main);
    static void refused(TFormMainEM& main, const QString& text);
};
