/*
 * Turns mouse releases on a widget into a signal, through an event filter that is a child of the
 * widget and is found again by its object name.
 */
#include "app/Clicks.h"

#include <QMouseEvent>
#include <QWidget>

Clicks::Clicks(QWidget* widget) : QObject(widget) {
    setObjectName(QStringLiteral("Clicks"));
    widget->installEventFilter(this);
}

Clicks* Clicks::of(QWidget* widget) {
    if (auto* clicks =
            widget->findChild<Clicks*>(QStringLiteral("Clicks"), Qt::FindDirectChildrenOnly))
        return clicks;
    return new Clicks(widget);
}

bool Clicks::eventFilter(QObject* watched, QEvent* event) {
    // A click is a left-button release over the widget, as for a button.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            widget->rect().contains(mouse->position().toPoint()))
            Q_EMIT clicked();
    }
    // The event is never swallowed: the widget still gets the release and handles it as usual.
    return false;
}
