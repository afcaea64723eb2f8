#pragma once

#include <QString>
#include <stdexcept>

// The program's error: its text is what the user reads in the error box, so it carries the exact
// wording. what() holds the UTF-8 form.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
