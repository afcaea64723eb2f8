#pragma once

#include <QString>
#include <functional>

class QDialog;

// Message boxes and modal runs. Handlers call these rather than the toolkit directly, so that a
// test can run a whole handler and see what a person would have seen (and answer the dialogs).
namespace Dialogs {

enum class Kind { Error, Information };

// A modal box with one OK button and the icon of its kind.
void error(const QString& text);
void information(const QString& text);

// Runs `dialog` modally and returns its result (QDialog::Accepted or Rejected).
int exec(QDialog& dialog);

// What a test puts in place of the screen: every box is recorded, every dialog is answered.
class Script {
  public:
    virtual ~Script() = default;
    virtual void box(Kind kind, const QString& text) = 0;
    virtual int dialog(QDialog& dialog) = 0;
};

// Installs `script` (nullptr restores the real boxes). The caller keeps ownership.
void setScript(Script* script);

}  // namespace Dialogs
