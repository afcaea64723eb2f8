#pragma once

#include <QString>

class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// What the password change and the recovery have in common.

// The stored form of a password: its bcrypt hash string.
QString passwordHash(const QString& password);

// Both dialogs are one labelled box above a confirm and a cancel button.
struct OneBoxTexts {
    QString dialogName;
    QString caption;
    QString label;
    QString boxName;
    int maxLength;
    QString placeholder;
    QString boxHint;
    QString confirm;
    QString confirmHint;
};
struct OneBoxControls {
    QGridLayout* fields;  // the label in column 0, the box in column 1
    QLabel* label;
    QLineEdit* box;
    QPushButton* confirm;  // the default button; accepts the dialog
    QPushButton* cancel;   // "Отмена"; rejects it
};
// Builds the controls into `dialog` (a fixed dialog) with their names, texts and hints.
OneBoxControls buildOneBoxDialog(QDialog* dialog, const OneBoxTexts& texts);

// The wait cursor, while hashing and mail keep the window busy; restored when it goes.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
