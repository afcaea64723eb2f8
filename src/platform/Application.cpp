/*
 * Passes each event through runGuarded, so an exception derived from std::exception ends in an
 * error box; the event then counts as unhandled because handled keeps its initial false.
 */
#include "platform/Application.h"

#include <exception>

#include "platform/Dialogs.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool runGuarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        Dialogs::error(QString::fromUtf8(e.what()));
    }
    return false;
}
