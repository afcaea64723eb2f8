#pragma once

#include <QObject>
#include <type_traits>
#include <utility>

#include "platform/Application.h"

// Handlers are connected through these, never directly: an exception that leaves a handler is
// caught at the handler's edge and shown by the default error display, so it never unwinds
// through the toolkit's own code (which is not built for it).
//
//   connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormX::BitBtn1Click);
//   connectGuarded(grid, &DBGrid::titleClick, this, &TFormX::DBGrid1TitleClick);  // with args
//   connectGuarded(edit, &QLineEdit::textChanged, this, [this] { CheckSymbol(Edit1); });
//
// A member handler takes the signal's leading arguments it names (none, some or all); a functor
// takes none.

template <typename Sender, typename Signal, typename Receiver, typename Owner, typename... Args>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, Receiver* receiver,
                                       void (Owner::*handler)(Args...)) {
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        runGuarded([&] { (receiver->*handler)(std::forward<Args>(args)...); });
    });
}

template <typename Sender, typename Signal, typename Functor>
requires std::is_invocable_v<Functor> QMetaObject::Connection connectGuarded(const Sender* sender,
                                                                             Signal signal,
                                                                             const QObject* context,
                                                                             Functor functor) {
    return QObject::connect(sender, signal, context, [functor = std::move(functor)]() mutable {
        runGuarded([&] { functor(); });
    });
}
