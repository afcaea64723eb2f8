#pragma once

#include <QApplication>
#include <functional>

// The application object. Every exception that leaves an event handler is shown in the error box
// (the default error display) and the program carries on.
class Application : public QApplication {
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `work`; an exception it raises goes to the default error display. Returns false then.
// Code outside the event loop (start-up, tests calling handlers) uses this to get the same
// behaviour as a handler run by the toolkit.
bool runGuarded(const std::function<void()>& work);
