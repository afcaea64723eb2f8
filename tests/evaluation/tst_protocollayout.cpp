// The in-memory worksheet and the protocol's layout, saved with libxlsxwriter and read back with
// openpyxl: every cell, merge, look and width of the protocol for one work and for several.
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ProtocolCheck.h"
#include "TestSupport.h"
#include "evaluation/ProtocolExport.h"
#include "evaluation/ProtocolLayout.h"
#include "spreadsheet/Workbook.h"

using namespace Qt::StringLiterals;

namespace {

// A work as the list gives it to the layout; the class and the score may come as texts too.
struct Work {
    QString fio;
    QVariant classStudy, result;
};

const ProtocolValues kValues{u"2026-2027"_s, u"Математика 7-11 классы"_s,
                             u"Городской округ Заречный"_s, u"Иванова Елена Викторовна"_s,
                             u"15.12.2026"_s};

// Lays out the protocol of `works` as the export does, without the window and the database.
Workbook protocolOf(const QList<Work>& works) {
    Workbook book;
    book.setTitle(protocolTitle());
    ProtocolLayout layout(book.sheet());
    layout.headingPhase([] { return kValues.period; }, kValues.olympiad,
                        [] { return kValues.area; }, kValues.chairman);
    layout.row1 = layout.row;
    for (const Work& w : works) {
        ++layout.row;
        layout.dataPhaseRow(w.fio, w.classStudy, w.result);
    }
    layout.formattingPhase(kValues.date, kValues.chairman);
    return book;
}

// The protocol of works marked by a task kit with these maxima: each work's marks, then its sum.
Workbook kitProtocolOf(const QList<double>& maxima, const QList<QVariantList>& marks) {
    Workbook book;
    book.setTitle(protocolTitle());
    ProtocolLayout layout(book.sheet());
    layout.setTasks(maxima);
    layout.headingPhase([] { return kValues.period; }, kValues.olympiad,
                        [] { return kValues.area; }, kValues.chairman);
    layout.row1 = layout.row;
    for (qsizetype k = 0; k < marks.size(); ++k) {
        ++layout.row;
        double sum = 0;
        for (const QVariant& mark : marks.at(k)) sum += mark.toDouble();
        layout.dataPhaseRow(u"MAT_%1"_s.arg(1001 + k), 9, sum, marks.at(k));
    }
    layout.formattingPhase(kValues.date, kValues.chairman);
    return book;
}

QStringList liveMerges(const Worksheet& sheet) {
    QStringList texts;
    for (const CellRange& r : sheet.merges()) texts << r.text();
    return texts;
}

}  // namespace

class TestProtocolLayout : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

  private Q_SLOTS:
    void ranges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");  // empty: refused
        QTest::newRow("range") << u"C2:I2"_s << u"C2:I2"_s;
        QTest::newRow("cell") << u"B33"_s << u"B33"_s;
        QTest::newRow("reversed") << u"I9:A1"_s << u"A1:I9"_s;
        QTest::newRow("two letters") << u"AA10:AB12"_s << u"AA10:AB12"_s;
        QTest::newRow("row 0") << u"A0"_s << QString();
        QTest::newRow("lower case") << u"a1"_s << QString();
        QTest::newRow("past the last column") << u"XFE1"_s << QString();
        QTest::newRow("past the last row") << u"A1048577"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void ranges() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        if (read.isEmpty()) {
            QVERIFY(!errorOf([&] { CellRange::parse(text); }).isEmpty());
            return;
        }
        QCOMPARE(CellRange::parse(text).text(), read);
        QCOMPARE(columnName(28), u"AB"_s);
    }

    // Merging keeps the upper-left value, swallows the merged areas it overlaps and leaves a
    // single cell alone; a value cannot go into a hidden cell of a merged area.
    void merging() {
        Worksheet sheet;
        sheet.writeText(2, 2, u"upper left"_s);
        sheet.writeText(3, 3, u"lost"_s);
        sheet.select(u"B2:C3"_s);
        sheet.merge();
        QCOMPARE(sheet.text(*sheet.cell(2, 2)), u"upper left"_s);
        QCOMPARE(sheet.cell(3, 3)->kind, Cell::Kind::Empty);
        QVERIFY(!errorOf([&] { sheet.writeText(3, 3, u"x"_s); }).isEmpty());

        sheet.select(u"C3:D4"_s);
        sheet.merge();
        QCOMPARE(liveMerges(sheet), QStringList{u"B2:D4"_s});
        QCOMPARE(sheet.text(*sheet.cell(2, 2)), u"upper left"_s);

        sheet.select(u"F6"_s);
        sheet.merge();
        QCOMPARE(liveMerges(sheet), QStringList{u"B2:D4"_s});
    }

    // A format reaches every cell of the selected range and nothing else; lines go on the
    // ranges they name, and formats pile up on a cell in the order given.
    void formatsReachTheRange() {
        Worksheet sheet;
        sheet.select(u"B2:C3"_s);
        sheet.bold();
        sheet.alignHorizontally(HAlign::Right);
        sheet.select(u"C3:D3"_s);
        sheet.alignHorizontally(HAlign::Center);
        sheet.bottomLine(u"B2:B3"_s);
        for (int r = 2; r <= 3; ++r)
            for (int c = 2; c <= 3; ++c) QVERIFY(sheet.look(*sheet.cell(r, c)).bold);
        QCOMPARE(sheet.look(*sheet.cell(2, 3)).horizontal, HAlign::Right);
        QCOMPARE(sheet.look(*sheet.cell(3, 3)).horizontal, HAlign::Center);
        QCOMPARE(sheet.look(*sheet.cell(3, 4)).horizontal, HAlign::Center);
        QVERIFY(!sheet.look(*sheet.cell(3, 4)).bold);
        QVERIFY(sheet.look(*sheet.cell(2, 2)).bottomEdge &&
                sheet.look(*sheet.cell(3, 2)).bottomEdge);
        QVERIFY(!sheet.look(*sheet.cell(2, 3)).bottomEdge);
        QCOMPARE(sheet.cell(1, 1), nullptr);
    }

    void protocol_data() {
        QTest::addColumn<QList<Work>>("works");
        QTest::addColumn<QList<ExpectedWork>>("expected");
        QTest::newRow("one work") << QList<Work>{{u"MAT_57"_s, u"9"_s, u"0"_s}}
                                  << QList<ExpectedWork>{{u"MAT_57"_s, 9, 0}};
        QTest::newRow("several works")
            << QList<Work>{{u"MAT_10"_s, u"9"_s, u"7.5"_s},
                           {u"MAT_9"_s, u"10"_s, u"12,50"_s},
                           {u"_3"_s, u"11"_s, u"-1"_s},
                           {QString(), u"007"_s, u"не явился"_s},
                           {u"MAT_КОД_ОЧЕНЬ_ДЛИННЫЙ_1234567890"_s, QString(), u"1e3"_s}}
            << QList<ExpectedWork>{{u"MAT_10"_s, 9, 7.5, u"0.0"_s},
                                   {u"MAT_9"_s, 10, 12.5, u"0.00"_s},
                                   {u"_3"_s, 11, -1},
                                   {QString(), u"007"_s, u"не явился"_s},
                                   {u"MAT_КОД_ОЧЕНЬ_ДЛИННЫЙ_1234567890"_s, QVariant(), u"1e3"_s}};
        // Numbers as the list holds them, with as many decimals as they have.
        QTest::newRow("numbers") << QList<Work>{{u"MAT_1"_s, 9, 12.5},
                                                {u"MAT_2"_s, 10, 0.0001},
                                                {u"MAT_3"_s, 11, 1000000.0},
                                                {u"MAT_4"_s, QVariant(), 0.0}}
                                 << QList<ExpectedWork>{{u"MAT_1"_s, 9, 12.5, u"0.0"_s},
                                                        {u"MAT_2"_s, 10, 0.0001, u"0.0000"_s},
                                                        {u"MAT_3"_s, 11, 1000000},
                                                        {u"MAT_4"_s, QVariant(), 0}};
    }
    void protocol() {
        QFETCH(QList<Work>, works);
        QFETCH(QList<ExpectedWork>, expected);
        const QString path = dir_.filePath(u"(0) Протокол.xlsx"_s);
        protocolOf(works).saveAs(path);
        const QJsonObject sheet = readBack(path);
        QCOMPARE(sheet[u"title"_s].toString(),
                 u"Протокол экспертного оценивания муниципального этапа ВСОШ"_s);
        QCOMPARE(sheet[u"sheets"_s].toArray().size(), 1);
        compareProtocol(sheet, kValues, expected);
    }

    // Where the pages break: every page within its rows, and the date with the signature block
    // (24 rows below the table's last) never split.
    void pageBreaks_data() {
        QTest::addColumn<int>("lastTableRow");
        QTest::addColumn<int>("rowsPerPage");
        QTest::addColumn<QList<int>>("breaks");
        QTest::newRow("one work, block on page 2") << 31 << 50 << QList<int>{32};
        QTest::newRow("block just fits page 1") << 36 << 60 << QList<int>{};
        QTest::newRow("block one row too long") << 37 << 60 << QList<int>{38};
        QTest::newRow("table over two pages") << 100 << 50 << QList<int>{50, 99};
        QTest::newRow("table fills page 2") << 98 << 50 << QList<int>{50, 99};
        QTest::newRow("block ends page 2") << 75 << 50 << QList<int>{50};
    }
    void pageBreaks() {
        QFETCH(int, lastTableRow);
        QFETCH(int, rowsPerPage);
        QFETCH(QList<int>, breaks);
        const std::vector<int> got = ProtocolLayout::pageBreaks(lastTableRow, rowsPerPage);
        QCOMPARE(QList<int>(got.begin(), got.end()), breaks);
    }

    // The protocol on paper, printed to PDF by LibreOffice: A4 portrait at a scale that puts all
    // nine columns on one page, the table header on every page of the table, every work once,
    // and the date with the whole signature block on one page.
    void printedPages_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("one work") << 1;
        QTest::newRow("a page of works") << 30;
        QTest::newRow("several pages") << 130;
    }
    void printedPages() {
        QFETCH(int, count);
        QList<Work> works;
        for (int k = 1; k <= count; ++k)
            works << Work{u"MAT_%1"_s.arg(1000 + k), u"9"_s, QString::number(k % 7)};
        const QString path = dir_.filePath(u"print-%1.xlsx"_s.arg(count));
        protocolOf(works).saveAs(path);
        const QJsonObject page = readBack(path)[u"page"_s].toObject();
        QCOMPARE(page[u"paper"_s].toInt(), 9);  // A4
        QCOMPARE(page[u"orientation"_s].toString(), u"portrait"_s);
        QCOMPARE(page[u"title_rows"_s].toString(), u"$30:$30"_s);

        const QStringList pages = ::printedPages(path);
        QVERIFY(pages.size() >= 2);
        QVERIFY(pages.first().contains(u"Муниципальный этап Всероссийской олимпиады школьников"_s));
        QVERIFY(pages.first().contains(u"Примечание"_s));
        QVERIFY(pages.first().contains(u"Председатель жюри:"_s));
        int printed = 0, withDate = -1;
        for (int p = 0; p < pages.size(); ++p) {
            const int here = int(pages[p].count(QRegularExpression(u"MAT_1\\d{3}"_s)));
            if (here > 0) QVERIFY2(pages[p].contains(u"Сумма баллов"_s), qPrintable(pages[p]));
            printed += here;
            if (pages[p].contains(u"Дата:"_s)) withDate = p;
        }
        QCOMPARE(printed, count);
        QVERIFY(withDate >= 0);
        const QString& last = pages[withDate];
        QVERIFY(last.contains(u"Подпись:"_s));
        QVERIFY(last.contains(u"Члены жюри:"_s));
        // The 21 signature lines end in their "/".
        const QRegularExpression signature(u"/\\s*$"_s, QRegularExpression::MultilineOption);
        QVERIFY2(last.count(signature) == 21, qPrintable(last));
        QCOMPARE(withDate, pages.size() - 1);
    }

    // With a task kit: a column per task before the sum, headed by its number, the maxima in a
    // row under the header, the heading and the blocks below spanning the wider table, and the
    // page turned so that every column still prints on one page width, header rows repeated.
    void kitProtocol_data() {
        QTest::addColumn<QList<double>>("maxima");
        QTest::addColumn<int>("count");
        QTest::newRow("mathematics, 5 tasks of 7") << QList<double>{7, 7, 7, 7, 7} << 3;
        QTest::newRow("informatics, 4 tasks of 100, two pages")
            << QList<double>{100, 100, 100, 100} << 60;
    }
    void kitProtocol() {
        QFETCH(QList<double>, maxima);
        QFETCH(int, count);
        const int tasks = int(maxima.size());
        QList<QVariantList> marks;
        for (int k = 0; k < count; ++k) {
            QVariantList work;
            for (int t = 0; t < tasks; ++t) work << (k + t) % int(maxima.at(t));
            marks << work;
        }
        marks[0][1] = 2.5;
        marks[0][tasks - 1] = QVariant();  // a task not marked yet
        const QString path = dir_.filePath(u"kit-%1.xlsx"_s.arg(tasks));
        kitProtocolOf(maxima, marks).saveAs(path);
        const QJsonObject sheet = readBack(path);
        const QJsonObject cells = sheet[u"cells"_s].toObject();
        auto value = [&](const QString& cell) {
            return cells.value(cell).toObject().value(u"value"_s);
        };
        const QString sum = columnName(4 + tasks), note = columnName(7 + tasks);
        const QString last = columnName(9 + tasks);

        QCOMPARE(sheet[u"max_column"_s].toInt(), 9 + tasks);
        QCOMPARE(value(u"D30"_s).toDouble(), 1.0);
        QCOMPARE(value(columnName(3 + tasks) + u"30"_s).toDouble(), double(tasks));
        QCOMPARE(value(sum + u"30"_s).toString(), u"Сумма баллов"_s);
        QCOMPARE(value(note + u"30"_s).toString(), u"Примечание"_s);
        QCOMPARE(value(u"A31"_s).toString(), u"Максимальный балл"_s);
        double most = 0;
        for (int t = 0; t < tasks; ++t) {
            QCOMPARE(value(columnName(4 + t) + u"31"_s).toDouble(), maxima.at(t));
            most += maxima.at(t);
        }
        QCOMPARE(value(sum + u"31"_s).toDouble(), most);
        // The works under it, numbered from 1, with their marks and their sum.
        QCOMPARE(value(u"A32"_s).toString(), u"1."_s);
        QCOMPARE(value(u"B32"_s).toString(), u"MAT_1001"_s);
        QCOMPARE(value(u"E32"_s).toDouble(), 2.5);
        QVERIFY(value(columnName(3 + tasks) + u"32"_s).isNull());
        double first = 0;
        for (const QVariant& mark : marks.first()) first += mark.toDouble();
        QCOMPARE(value(sum + u"32"_s).toDouble(), first);
        QCOMPARE(value(u"B%1"_s.arg(31 + count)).toString(), u"MAT_%1"_s.arg(1000 + count));
        const QJsonArray merges = sheet[u"merges"_s].toArray();
        const int date = 31 + count + 2;
        for (const QString& merged :
             {u"A1:%1"_s.arg(last + u"1"_s), u"C2:%1"_s.arg(last + u"2"_s),
              u"A6:%1"_s.arg(last + u"6"_s), u"C8:%1"_s.arg(last + u"8"_s), u"A31:C31"_s,
              u"%1%3:%2%3"_s.arg(sum, columnName(6 + tasks)).arg(30),
              u"%1%3:%2%3"_s.arg(note, last).arg(32),
              u"C%2:%1%2"_s.arg(columnName(6 + tasks)).arg(date + 2),
              u"%1%3:%2%3"_s.arg(note, last).arg(date + 22)})
            QVERIFY2(merges.contains(merged), qPrintable(merged));
        QCOMPARE(value(note + QString::number(date + 2)).toString(), u"/"_s);
        QCOMPARE(value(u"C%1"_s.arg(date + 2)).toString(), kValues.chairman);
        // The table's grid covers the task columns too.
        for (const QString& cell : {u"D31"_s, u"%1%2"_s.arg(columnName(3 + tasks)).arg(31 + count)})
            QCOMPARE(cells.value(cell).toObject().value(u"right"_s).toString(), u"thin"_s);

        const QJsonObject page = sheet[u"page"_s].toObject();
        QCOMPARE(page[u"paper"_s].toInt(), 9);
        QCOMPARE(page[u"orientation"_s].toString(), u"landscape"_s);
        QCOMPARE(page[u"title_rows"_s].toString(), u"$30:$31"_s);
        // Printed: every page of the table shows all its columns, every work once.
        const QStringList pages = ::printedPages(path);
        int printed = 0;
        for (const QString& text : pages) {
            const int here = int(text.count(QRegularExpression(u"MAT_1\\d{3}"_s)));
            if (here > 0) {
                QVERIFY2(text.contains(u"Примечание"_s) && text.contains(u"Максимальный балл"_s),
                         qPrintable(text));
            }
            printed += here;
        }
        QCOMPARE(printed, count);
        QVERIFY(pages.last().contains(u"Дата:"_s));
        QVERIFY(pages.last().contains(u"Подпись:"_s));
    }

    // A save that cannot be made says where (as the system writes folders) and why.
    void saveFailures() {
        const QString missing = dir_.filePath(u"нет такой папки"_s);
        QCOMPARE(errorOf([&] { protocolOf({}).saveAs(missing + u"/x.xlsx"_s); }),
                 u"Не удалось записать книгу в папку %1: папки нет."_s.arg(
                     QDir::toNativeSeparators(missing)));
        Workbook book;
        book.sheet().writeText(1, 1, QString(40000, u'я'));
        QVERIFY(errorOf([&] { book.saveAs(dir_.filePath(u"long.xlsx"_s)); })
                    .startsWith(u"Не удалось записать книгу в папку %1: ошибка библиотеки"_s.arg(
                        QDir::toNativeSeparators(dir_.path()))));
    }

    // A protocol whose save fails after its temporary file was made leaves the folder as it was:
    // no protocol under a number and no temporary file.
    void failedSaveLeavesNothing() {
        QTemporaryDir folder;
        Workbook book = protocolOf({{u"MAT_1"_s, u"9"_s, u"1"_s}});
        book.sheet().writeText(60, 1, QString(40000, u'я'));
        QVERIFY(!errorOf([&] { saveProtocol(book, folder.path()); }).isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList());
        book.sheet().writeText(60, 1, u"короткий"_s);
        QCOMPARE(saveProtocol(book, folder.path()), protocolPath(folder.path(), 0));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{u"(0) Протокол.xlsx"_s});
    }
};

QTEST_GUILESS_MAIN(TestProtocolLayout)
#include "tst_protocollayout.moc"
