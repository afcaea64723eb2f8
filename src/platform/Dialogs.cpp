/*
 * Routes error boxes, information boxes and modal runs to the installed script, or to real Qt
 * windows while current is null.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include "platform/FormKit.h"

namespace Dialogs {
namespace {

Script* current = nullptr;

void showBox(Kind kind, const QString& text) {
    if (current) {
        current->box(kind, text);
        return;
    }
    const bool isError = kind == Kind::Error;
    QMessageBox box(isError ? QMessageBox::Critical : QMessageBox::Information,
                    isError ? QStringLiteral("Ошибка") : QStringLiteral("Информация"), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // makeFixedDialog replaces the window flags, so it has to run before exec shows the box.
    makeFixedDialog(&box);
    box.exec();
}

}  // namespace

void error(const QString& text) { showBox(Kind::Error, text); }

void information(const QString& text) { showBox(Kind::Information, text); }

// The script's return value stands in for the dialog's result, and callers act on it as on a
// person's answer.
int exec(QDialog& dialog) { return current ? current->dialog(dialog) : dialog.exec(); }

void setScript(Script* script) { current = script; }

}  // namespace Dialogs
