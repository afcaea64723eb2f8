#pragma once

class QMdiArea;
class QMdiSubWindow;
class QSize;
class QWidget;

// Puts `form` into the MDI frame `area` as a new child window that is freed when it closes.
QMdiSubWindow* addMdiChild(QMdiArea* area, QWidget* form);
// The same, and shows it.
QMdiSubWindow* showMdiChild(QMdiArea* area, QWidget* form);
// Closes the window that `form` stands in: its MDI child window, or the form itself.
void closeForm(QWidget* form);
// Sizes the shown MDI child so that its form gets `formSize`, or the largest size the MDI area
// has room for, and keeps it inside the area.
void fitMdiChild(QMdiSubWindow* child, const QSize& formSize);
