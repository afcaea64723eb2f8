#pragma once

#include <QString>
#include <QStringList>

// The desktop's "open" action: web addresses and documents go to the desktop's default handler,
// programs are started detached. The outcome is not reported to the caller.
namespace Desktop {

void open(const QString& target, const QStringList& parameters = {});

// What a test puts in place of the desktop: it receives every call instead.
class Recorder {
  public:
    virtual ~Recorder() = default;
    virtual void opened(const QString& target, const QStringList& parameters) = 0;
};

void setRecorder(Recorder* recorder);

}  // namespace Desktop
