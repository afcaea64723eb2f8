#pragma once

#include <QString>

class QDialog;
class QWidget;

// Small settings that every window of the program applies the same way.

// The hint of a control: shown in the status bar (status tip) and as its tooltip.
void setHint(QWidget* widget, const QString& hint);
// A dialog with a fixed border whose title bar carries only the close box.
void makeFixedDialog(QDialog* dialog);
// A window put in the middle of the screen, at the size its layout gives it.
void centreOnScreen(QWidget& window);
