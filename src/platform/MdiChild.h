#pragma once

#include "platform/Application.h"

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Puts `form` into the MDI frame `area` as a new child window that is freed, form and all, when it
// closes, and shows it: at the size the form asks for (the size it was given, or else its sizeHint;
// at least its minimum), or as
// large as the area has room for, and inside the area.
QMdiSubWindow* showMdiChild(QMdiArea* area, QWidget* form);

// Closes `child` and frees it with its form now, not at the next turn of the event loop.
void dropMdiChild(QMdiSubWindow* child);

// Closes the window that `form` stands in: its MDI child window, or the form itself.
void closeForm(QWidget* form);

// What becomes of a window whose opening steps failed; the error is shown over it either way.
enum class FailedOpening {
    // It stays, for the expert to close: a list to look at, empty.
    KeepWindow,
    // It closes at once: boxes that show nothing of what is stored must not be saved over it.
    CloseWindow,
};

// The one way a window inside the main window opens (its `open()`): `form`, made anew on every
// menu choice, is shown first, so that a message of the opening steps appears over the window it
// speaks of; then its `FormCreate` runs guarded. Returns the form, which is freed when its window
// closes, or nullptr when the opening failed and the window closed.
template <typename Form>
Form* openMdiChild(QMdiArea* area, Form* form, FailedOpening failed) {
    QMdiSubWindow* child = showMdiChild(area, form);
    if (runGuarded([form] { form->FormCreate(); }) || failed == FailedOpening::KeepWindow)
        return form;
    dropMdiChild(child);
    return nullptr;
}
