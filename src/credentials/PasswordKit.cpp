/*
 * Supplies what the password dialogs share: hashing for storage, a builder for a one-box dialog
 * and a scoped wait cursor. The builder fills a dialog that the caller owns, and the widgets it
 * returns are children of that dialog, so the pointers are good only while it lives. The buttons
 * just close the dialog with a result; checking the typed text is left to the caller.
 */
#include "credentials/PasswordKit.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "hashing/Bcrypt.h"
#include "platform/FormKit.h"

QString passwordHash(const QString& password) {
    return QString::fromLatin1(TBCrypt::HashPassword(password));
}

OneBoxControls buildOneBoxDialog(QDialog* dialog, const OneBoxTexts& texts) {
    dialog->setObjectName(texts.dialogName);
    dialog->setWindowTitle(texts.caption);
    makeFixedDialog(dialog);

    OneBoxControls c;
    c.label = new QLabel(texts.label, dialog);
    c.label->setObjectName(QStringLiteral("Label1"));
    c.box = new QLineEdit(dialog);
    c.box->setObjectName(texts.boxName);
    c.box->setMaxLength(texts.maxLength);
    c.box->setPlaceholderText(texts.placeholder);
    setHint(c.box, texts.boxHint);
    c.label->setBuddy(c.box);
    c.confirm = new QPushButton(texts.confirm, dialog);
    c.confirm->setObjectName(QStringLiteral("BitBtn1"));
    c.confirm->setDefault(true);
    setHint(c.confirm, texts.confirmHint);
    c.cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    c.cancel->setObjectName(QStringLiteral("BitBtn2"));

    // Handed back too, so that a caller can add or move rows after the build.
    auto* fields = c.fields = new QGridLayout;
    fields->addWidget(c.label, 0, 0);
    fields->addWidget(c.box, 0, 1);
    fields->setColumnMinimumWidth(1, 300);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(c.confirm);
    buttons->addWidget(c.cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The window follows the layout's size hint, so a row added later enlarges it without a resize
    // call.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QWidget::setTabOrder(c.box, c.confirm);
    QWidget::setTabOrder(c.confirm, c.cancel);
    QObject::connect(c.confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(c.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return c;
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Qt stacks override cursors: each object pops the one it pushed, also when an exception leaves
// the scope.
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }
