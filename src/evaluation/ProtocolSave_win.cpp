// The Windows form of saveProtocol: the workbook is written to a temporary file in the folder and
// then moved to the lowest free numbered name, never over an existing file (MoveFileEx without
// MOVEFILE_REPLACE_EXISTING refuses a taken name).
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "error/Error.h"
#include "evaluation/ProtocolExport.h"
#include "platform/SystemMessage.h"
#include "spreadsheet/Workbook.h"

namespace {

// The cause of a failed file operation, in Russian as fileErrorText words it on Linux.
QString windowsErrorText(DWORD code) {
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return QStringLiteral("на диске нет свободного места");
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return QStringLiteral("нет прав на запись");
        case ERROR_WRITE_PROTECT:
            return QStringLiteral("диск доступен только для чтения");
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
            return QStringLiteral("папки нет");
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return QStringLiteral("не хватает памяти");
        default:
            break;
    }
    const QString message = systemMessage(code);
    return message.isEmpty() ? QStringLiteral("ошибка %1").arg(code) : message;
}

std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

}  // namespace

QString saveProtocol(const Workbook& book, const QString& folder) {
    QString temp;
    {
        // Made here so that its name is taken; closed, so that the workbook can be written to it.
        QTemporaryFile file(folder + QStringLiteral("/.protocol-XXXXXX.xlsx"));
        file.setAutoRemove(false);
        if (!file.open())
            throw Error(
                QStringLiteral("Не удалось записать книгу в папку %1: %2.")
                    .arg(QDir::toNativeSeparators(folder), windowsErrorText(GetLastError())));
        temp = file.fileName();
    }
    struct Remove {
        QString path;
        ~Remove() {
            if (!path.isEmpty()) QFile::remove(path);
        }
    } removeTemp{temp};

    book.saveAs(temp);
    for (int n = 0;; ++n) {
        const QString path = protocolPath(folder, n);
        if (QFileInfo::exists(path)) continue;
        if (MoveFileExW(native(temp).c_str(), native(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
            removeTemp.path.clear();
            return path;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
            throw Error(QStringLiteral("Не удалось дать книге имя %1: %2.")
                            .arg(QDir::toNativeSeparators(path), windowsErrorText(code)));
    }
}
