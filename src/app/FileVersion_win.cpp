// The Windows form of FileVersion: the file's version resource, read with the system's own calls.
#include <windows.h>

#include <QDir>
#include <memory>

#include "app/FileVersion.h"
#include "platform/SystemMessage.h"

namespace {

// The code is fetched before anything else, since a later system call may overwrite it.
QString failureText() {
    const DWORD code = GetLastError();
    return QStringLiteral("GetFileVersionInfo failed: (%1) %2").arg(code).arg(systemMessage(code));
}

}  // namespace

QString FileVersion(const QString& path) {
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0) return failureText();
    const auto block = std::make_unique<char[]>(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, block.get())) return failureText();
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // `info` points into `block` and is not freed by itself, so `block` has to live until the text
    // is built.
    if (!VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
        return QString();
    return QStringLiteral("v%1.%2.%3 build %4")
        .arg(HIWORD(info->dwFileVersionMS))
        .arg(LOWORD(info->dwFileVersionMS))
        .arg(HIWORD(info->dwFileVersionLS))
        .arg(LOWORD(info->dwFileVersionLS));
}

QString runningExecutable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return QString();
        // A buffer that is too small gives n equal to its size and a path cut short. A whole path
        // gives less, as the closing zero is not counted. So only n below the size is accepted;
        // otherwise the buffer doubles, from 260 to 520 to 1040 characters, and the call is
        // repeated.
        if (n < path.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(n)));
        path.resize(path.size() * 2);
    }
}
