#pragma once

#include <QString>

class QDialog;
class QWidget;

// Small settings that every window of the program applies the same way.

// The hint of a control: shown in the status bar (status tip) and as its tooltip.
void setHint(QWidget* widget, const QString& hint);
// A dialog with a fixed border: the window manager gets a title and the close box, and neither
// minimise, maximise nor resize. The dialog is at least as wide as its whole caption needs in the
// title bar, whatever its controls need.
void makeFixedDialog(QDialog* dialog);
// A window put in the middle of the screen, at the size its layout gives it.
void centreOnScreen(QWidget& window);
