// Saving the protocol on Windows: a temporary file moved to the lowest free numbered name with the
// system's no-replace move, in folders and under names with Cyrillic letters (the program's
// manifest makes UTF-8 the process's code page, through which libxlsxwriter opens its file).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "evaluation/ProtocolExport.h"
#include "spreadsheet/Workbook.h"

using namespace Qt::StringLiterals;

class TestProtocolSave : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;

    QString folder() const { return dir_.filePath(u"Документы/Протоколы"_s); }

    static Workbook book(const QString& text) {
        Workbook book;
        book.sheet().writeText(1, 1, text);
        return book;
    }

    // The path a save gives, or the failure's text in the test's output.
    QString saved(const QString& text) {
        QString path;
        const QString error = errorOf([&] { path = saveProtocol(book(text), folder()); });
        if (!error.isEmpty()) qWarning("%s", qPrintable(error));
        return path;
    }

    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

  private Q_SLOTS:
    void init() {
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
    }

    void lowestFreeNumber() {
        QCOMPARE(saved(u"первый"_s), protocolPath(folder(), 0));
        QCOMPARE(saved(u"второй"_s), protocolPath(folder(), 1));
        QVERIFY(QFile::remove(protocolPath(folder(), 0)));
        QCOMPARE(saved(u"третий"_s), protocolPath(folder(), 0));
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"(0) Протокол.xlsx"_s, u"(1) Протокол.xlsx"_s}));
        QVERIFY(contentOf(protocolPath(folder(), 0)).startsWith("PK"));  // a zip: the workbook
    }

    // A file that is there keeps its content, whatever its name's number.
    void existingFileIsNeverReplaced() {
        QFile taken(protocolPath(folder(), 0));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("someone's own file");
        taken.close();
        QCOMPARE(saved(u"новый"_s), protocolPath(folder(), 1));
        QCOMPARE(contentOf(protocolPath(folder(), 0)), QByteArray("someone's own file"));
    }

    // A folder that is gone: the cause in Russian, and no file anywhere.
    void failedSaveSaysWhyAndLeavesNothing() {
        const QString gone = dir_.filePath(u"нет такой папки"_s);
        const QString error = errorOf([&] { saveProtocol(book(u"x"_s), gone); });
        QVERIFY2(error.startsWith(u"Не удалось записать книгу в папку "_s), qPrintable(error));
        QVERIFY2(error.endsWith(u": папки нет."_s), qPrintable(error));
        QVERIFY(!QFileInfo::exists(gone));
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestProtocolSave)
#include "tst_protocolsave.moc"
