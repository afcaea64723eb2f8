#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// What the sign-in changes in the main window, which it knows only by this: the status text, the
// menu, and the window the announcement is shown over.
class SignInShell {
  public:
    virtual void setPanelText(int index, const QString& text) = 0;
    virtual void enableMenu(bool EnableItem) = 0;
    // Whether the announcement for the experts is switched on.
    virtual bool isViewAnn() = 0;
    // The parent of the sign-in's dialogs.
    virtual QWidget* shellWidget() = 0;

    // Status panel 0 while nobody is signed in.
    static QString signedOutText();

  protected:
    ~SignInShell() = default;
};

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
    static void run(SignInShell& main);

    // Shows the dialog modally: FormShow, then the modal run. Returns the dialog's result.
    int showModal();

    // Opening the dialog: the password box emptied, the login box focused.
    void FormShow();
    // The button "Выбор сети" beside the boxes: the network dialog.
    void SpeedButton1Click();

    QLabel* Label1;             // "Логин (E-Mail):"
    QLineEdit* Edit1;           // the login box
    QLabel* Label2;             // "Пароль:"
    QLineEdit* Edit2;           // the password box
    QToolButton* SpeedButton1;  // the network button, "Выбор сети"
    QPushButton* BitBtn1;       // "OK"
    QPushButton* BitBtn2;       // "Отмена"

  private:
    // Guarded mode: the server checks the password and binds the connection to the expert.
    static void checkOnServer(SignInShell& main, const QString& login, const QString& password);
    // Legacy mode (DbGuard=off): the account's hash is read and checked here.
    static void checkHere(SignInShell& main, const QString& login, const QString& password);
    static void unknownLogin(SignInShell& main);
    static void refused(SignInShell& main, const QString& text);
};
