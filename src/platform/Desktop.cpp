/*
 * Hands a target to the recorder while one is set, and otherwise starts it as a detached program
 * or opens it as a URL.
 */
#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace Desktop {
namespace {
Recorder* current = nullptr;

bool isProgram(const QString& target) {
    const QFileInfo info(target);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}
}  // namespace

void open(const QString& target, const QStringList& parameters) {
    if (current) {
        current->opened(target, parameters);
        return;
    }
    if (isProgram(target)) {
        QProcess::startDetached(target, parameters);
        return;
    }
    // Only an absolute path becomes a file URL; fromUserInput completes other text, for instance
    // by adding a missing scheme.
    const QUrl url =
        QFileInfo(target).isAbsolute() ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    QDesktopServices::openUrl(url);
}

void setRecorder(Recorder* recorder) { current = recorder; }

}  // namespace Desktop
