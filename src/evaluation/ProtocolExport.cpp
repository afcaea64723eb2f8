#include "evaluation/ProtocolExport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <cerrno>
#include <cstdio>
#include <new>

#include "data/ADataEM.h"
#include "error/Error.h"
#include "evaluation/ProtocolLayout.h"
#include "evaluation/ScoreListStatement.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "spreadsheet/Workbook.h"

namespace {

const QString kNoData = QStringLiteral("Нет данных для импорта");
const QString kSaved = QStringLiteral("Таблица сохранена в файле:\n");
const QString kFailed = QStringLiteral(
    "Ошибка записи в MS Excel.\n"
    "Скорее всего у Вас не лицензионная версия MS Excel.\n"
    "РЕКОМЕНДАЦИЯ:\n"
    "Перед экспортом данных откройте MS Excel и создайте пустой лист.");

void setStatus(const ProtocolWindow& w, const QString& text) {
    // The run holds the event loop, so the label is painted at once.
    w.Lb->setText(text);
    w.Lb->repaint();
}

// The progress bar paints itself whenever the shown value changes.
void setProgress(const ProtocolWindow& w, int position) { w.ProgressBar1->setValue(position); }

void endStatus(const ProtocolWindow& w) {
    setProgress(w, 0);
    w.Lb->hide();
    w.Lb->setText(QString());
}

// While the list is walked nothing bound to it follows the cursor, and the grid does not repaint.
class DetachedList {
  public:
    explicit DetachedList(const ProtocolWindow& w)
        : w_(w), rn_(w.list->recNo()), wasOpen_(w.list->active()) {
        w_.grid->setUpdatesEnabled(false);
        w_.list->blockSignals(true);
    }
    ~DetachedList() { attach(); }

    // Back to the record of the start, and the grid follows the list again.
    void attach() {
        if (attached_) return;
        attached_ = true;
        w_.list->setRecNo(rn_);
        w_.list->blockSignals(false);
        // A lost connection closes every list; the grid must hear of it even if it came meanwhile.
        if (wasOpen_ && !w_.list->active()) Q_EMIT w_.list->closed();
        w_.grid->setUpdatesEnabled(true);
    }

  private:
    const ProtocolWindow& w_;
    int rn_;
    bool wasOpen_;
    bool attached_ = false;
};

QString readPeriodName() {
    Query* q = dataModule().GETnameActivePeriod;
    q->open();
    const QString name = q->fieldByName(QStringLiteral("name")).asString();
    q->close();
    return name;
}

QString readAreaName() {
    TDataEM& dm = dataModule();
    Query* q = dm.GETnameArea;
    q->close();
    q->paramByName(QStringLiteral("areaID")).setAsInteger(dm.areaID);
    q->open();
    return q->fieldByName(QStringLiteral("name")).asString();
}

QString causeOf(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("Не хватает памяти.");
    return QString::fromUtf8(e.what());
}

// Beside the executable, or in the documents folder for an installed program (DirectoryCreate).
QString protocolFolder() { return TDataEM::DirectoryPath(protocolFolderName()); }

}  // namespace

QString protocolFolderName() { return QStringLiteral("Протоколы"); }

QString protocolTitle() {
    return QStringLiteral("Протокол экспертного оценивания муниципального этапа ВСОШ");
}

QString protocolPath(const QString& folder, int n) {
    return folder + QStringLiteral("/(%1) Протокол.xlsx").arg(n);
}

#ifndef _WIN32
// Windows: ProtocolSave_win.cpp.
QString saveProtocol(const Workbook& book, const QString& folder) {
    QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.Протокол-XXXXXX.xlsx"));
    const int fd = ::mkstemps(temp.data(), 5);
    if (fd < 0)
        throw Error(QStringLiteral("Не удалось записать книгу в папку %1: %2.")
                        .arg(QDir::toNativeSeparators(folder), fileErrorText(errno)));
    // The temporary file is private; the protocol gets the mode any new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    struct Remove {
        const char* path;
        ~Remove() {
            if (path) ::unlink(path);
        }
    } removeTemp{temp.constData()};

    book.saveAs(QFile::decodeName(temp));
    for (int n = 0;; ++n) {
        const QString path = protocolPath(folder, n);
        if (QFileInfo::exists(path)) continue;
        const QByteArray target = QFile::encodeName(path);
        int done =
            ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // File systems without the no-replace rename: a hard link refuses a taken name too.
            done = ::link(temp.constData(), target.constData());
            if (done == 0) ::unlink(temp.constData());
        }
        if (done == 0) {
            removeTemp.path = nullptr;
            return path;
        }
        if (errno != EEXIST)
            throw Error(QStringLiteral("Не удалось дать книге имя %1: %2.")
                            .arg(QDir::toNativeSeparators(path), fileErrorText(errno)));
    }
}
#endif

QString exportProtocol(const ProtocolWindow& w) {
    Query* const list = w.list;
    if (list->recordCount() <= 0) {
        Dialogs::information(kNoData);
        return {};
    }
    try {
        dataModule().DirectoryCreate(protocolFolderName());
    } catch (const Error& e) {
        Dialogs::error(e.text());
        return {};
    }
    w.Lb->show();

    DetachedList detached(w);
    list->first();
    setStatus(w, QStringLiteral("Создание экземпляра MS Excel"));

    QString path;
    try {
        Workbook book;
        book.setTitle(protocolTitle());

        setStatus(w, QStringLiteral("Создание заголовков таблицы"));
        ProtocolLayout layout(book.sheet());
        layout.setTasks(w.maxima);
        layout.headingPhase(readPeriodName, w.olympiadName(), readAreaName, dataModule().FIO);

        setStatus(w, QStringLiteral("Импорт данных"));
        layout.row1 = layout.row;
        w.ProgressBar1->setMaximum(list->recordCount());
        w.ProgressBar1->setMinimum(0);
        while (!list->eof()) {
            ++layout.row;
            setProgress(w, layout.row - layout.row1);
            // The class and the score go on as the numbers the list holds.
            QVariantList marks;
            for (int task = 1; task <= int(w.maxima.size()); ++task)
                marks << list->fieldByName(taskField(task)).value();
            layout.dataPhaseRow(list->fieldByName(QStringLiteral("fio")).asString(),
                                list->fieldByName(QStringLiteral("classStudy")).value(),
                                list->fieldByName(QStringLiteral("result")).value(), marks);
            list->next();
        }

        detached.attach();
        setProgress(w, 0);

        setStatus(w, QStringLiteral("Форматирование таблицы..."));
        layout.formattingPhase(
            QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat),
            dataModule().FIO);

        setStatus(w, QStringLiteral("Сохранение таблицы MS Excel в файл"));
        path = saveProtocol(book, protocolFolder());
    } catch (const std::exception& e) {
        // Nothing was saved: the window is as before the run, and the export can be tried again.
        Dialogs::error(kFailed + QLatin1Char('\n') + causeOf(e));
        endStatus(w);
        detached.attach();
        return {};
    }

    Dialogs::information(kSaved + QDir::toNativeSeparators(path));
    endStatus(w);
    Desktop::open(path);
    return path;
}
