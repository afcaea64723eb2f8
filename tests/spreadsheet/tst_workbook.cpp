// The worksheet's cells in memory and in the saved file: values written over one another, rows of
// any width written in any order, looks on merged areas and empty cells, and the sheet's widths and
// page, each read back with openpyxl.
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "XlsxReadBack.h"
#include "spreadsheet/Workbook.h"

using namespace Qt::StringLiterals;

namespace {

// Writes `value` as the layout does: a text as text, a number with `decimals`.
void put(Worksheet& sheet, int row, int column, const QVariant& value, int decimals = -1) {
    if (value.typeId() == QMetaType::QString)
        sheet.writeText(row, column, value.toString());
    else
        sheet.writeNumber(row, column, value.toDouble(), decimals);
}

// The value of a cell as written: its text, its number, or nothing.
QVariant valueOf(const Worksheet& sheet, int row, int column) {
    const Cell* cell = sheet.cell(row, column);
    if (!cell || cell->kind == Cell::Kind::Empty) return {};
    if (cell->kind == Cell::Kind::Text) return sheet.text(*cell);
    return cell->number;
}

// A cell of the read-back sheet ("B2").
QJsonObject cellOf(const QJsonObject& sheet, const QString& name) {
    return sheet[u"cells"_s].toObject()[name].toObject();
}

// What a value reads back as from the file: a whole number comes back as an integer.
QJsonValue fileValue(const QVariant& value) {
    if (!value.isValid()) return QJsonValue::Null;
    if (value.typeId() == QMetaType::QString) return value.toString();
    return value.toDouble();
}

QString cellName(int row, int column) { return columnName(column) + QString::number(row); }

}  // namespace

class TestWorkbook : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int saved_ = 0;

    QJsonObject saveAndRead(const Workbook& book) {
        const QString path = dir_.filePath(u"book-%1.xlsx"_s.arg(++saved_));
        book.saveAs(path);
        return readBack(path);
    }

  private Q_SLOTS:
    // A cell written once or twice holds the last value, and its neighbours keep theirs, in
    // memory and in the file. Numbers reach the file with a decimal point in a Russian locale.
    void values_data() {
        QTest::addColumn<QVariantList>("writes");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("format");
        QTest::newRow("cyrillic") << QVariantList{u"Иванова Ёлка Петровна"_s} << -1 << u"General"_s;
        QTest::newRow("beyond the BMP") << QVariantList{u"баллы 😀 𝔸"_s} << -1 << u"General"_s;
        QTest::newRow("two lines") << QVariantList{u"строка 1\nстрока 2"_s} << -1 << u"General"_s;
        QTest::newRow("text over a longer text")
            << QVariantList{u"длинный первый текст ячейки"_s, u"кратко"_s} << -1 << u"General"_s;
        QTest::newRow("number over a text") << QVariantList{u"текст"_s, 12.5} << 1 << u"0.0"_s;
        QTest::newRow("text over a number") << QVariantList{7.0, u"семь"_s} << -1 << u"General"_s;
        QTest::newRow("negative") << QVariantList{-1.25} << 2 << u"0.00"_s;
        QTest::newRow("whole, general") << QVariantList{7.0} << -1 << u"General"_s;
        QTest::newRow("whole, no decimals") << QVariantList{7.0} << 0 << u"0"_s;
        QTest::newRow("small") << QVariantList{0.0001} << 4 << u"0.0000"_s;
        QTest::newRow("large") << QVariantList{123456789.25} << 2 << u"0.00"_s;
    }
    void values() {
        QFETCH(QVariantList, writes);
        QFETCH(int, decimals);
        QFETCH(QString, format);
        Workbook book;
        Worksheet& sheet = book.sheet();
        const QList<std::pair<int, int>> neighbours{{1, 2}, {2, 1}, {2, 3}, {3, 2}};
        for (const auto& [r, c] : neighbours) sheet.writeText(r, c, u"сосед "_s + cellName(r, c));
        for (const QVariant& value : writes) put(sheet, 2, 2, value, decimals);
        sheet.writeText(4, 4, u"после"_s);

        const QVariant last = writes.last();
        QCOMPARE(valueOf(sheet, 2, 2), last);
        const QJsonObject file = saveAndRead(book);
        QCOMPARE(cellOf(file, u"B2"_s)[u"value"_s], fileValue(last));
        QCOMPARE(cellOf(file, u"B2"_s)[u"type"_s].toString(),
                 last.typeId() == QMetaType::QString ? u"s"_s : u"n"_s);
        QCOMPARE(cellOf(file, u"B2"_s)[u"format"_s].toString(), format);
        for (const auto& [r, c] : neighbours) {
            QCOMPARE(valueOf(sheet, r, c).toString(), u"сосед "_s + cellName(r, c));
            QCOMPARE(cellOf(file, cellName(r, c))[u"value"_s].toString(),
                     u"сосед "_s + cellName(r, c));
        }
        QCOMPARE(cellOf(file, u"D4"_s)[u"value"_s].toString(), u"после"_s);
    }

    // Rows of different widths written from the bottom up, a wide one among them: every cell
    // holds its own value in memory and in the file, and no cell appears that was never written.
    void rowsInAnyOrder() {
        constexpr int kRows = 600;
        const auto width = [](int r) { return r == kRows / 2 ? 12 : 1 + r % 5; };
        const auto value = [](int r, int c) {
            return c % 3 == 0 ? QVariant(r * 100.0 + c) : QVariant(u"р%1к%2"_s.arg(r).arg(c));
        };
        Workbook book;
        Worksheet& sheet = book.sheet();
        for (int r = kRows; r >= 1; --r)
            for (int c = width(r); c >= 1; --c) put(sheet, r, c, value(r, c));

        QCOMPARE(sheet.rowCount(), kRows);
        const QJsonObject file = saveAndRead(book);
        QCOMPARE(file[u"max_column"_s].toInt(), 12);
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= width(r); ++c) {
                QCOMPARE(valueOf(sheet, r, c), value(r, c));
                QCOMPARE(cellOf(file, cellName(r, c))[u"value"_s], fileValue(value(r, c)));
            }
            QCOMPARE(sheet.cell(r, width(r) + 1), nullptr);
            QCOMPARE(cellOf(file, cellName(r, width(r) + 1))[u"value"_s], QJsonValue::Null);
        }
    }

    // A merged area keeps its upper-left value whether its cells look alike or not; a number in
    // a merged area keeps its decimals; an empty cell with a look is saved with it.
    void looksOnMergedAreas() {
        Workbook book;
        Worksheet& sheet = book.sheet();
        sheet.writeText(2, 2, u"одинаковые"_s);
        sheet.select(u"B2:D2"_s);
        sheet.merge();
        sheet.bold();
        sheet.writeText(3, 2, u"разные"_s);
        sheet.select(u"B3:D3"_s);
        sheet.merge();
        sheet.select(u"C3"_s);
        sheet.bold();
        sheet.writeNumber(4, 2, 3.5, 1);
        sheet.select(u"B4:C4"_s);
        sheet.merge();
        sheet.alignHorizontally(HAlign::Center);
        sheet.bottomLine(u"F6:G6"_s);

        const QJsonObject file = saveAndRead(book);
        QCOMPARE(file[u"merges"_s].toArray(), (QJsonArray{u"B2:D2"_s, u"B3:D3"_s, u"B4:C4"_s}));
        const QJsonObject uniform = cellOf(file, u"B2"_s);
        QCOMPARE(uniform[u"value"_s].toString(), u"одинаковые"_s);
        QVERIFY(uniform[u"bold"_s].toBool());
        const QJsonObject mixed = cellOf(file, u"B3"_s);
        QCOMPARE(mixed[u"value"_s].toString(), u"разные"_s);
        QVERIFY(!mixed[u"bold"_s].toBool());
        const QJsonObject number = cellOf(file, u"B4"_s);
        QCOMPARE(number[u"value"_s].toDouble(), 3.5);
        QCOMPARE(number[u"format"_s].toString(), u"0.0"_s);
        QCOMPARE(number[u"horizontal"_s].toString(), u"center"_s);
        for (const QString& name : {u"F6"_s, u"G6"_s}) {
            QCOMPARE(cellOf(file, name)[u"bottom"_s].toString(), u"thin"_s);
            QCOMPARE(cellOf(file, name)[u"value"_s], QJsonValue::Null);
        }
        QCOMPARE(cellOf(file, u"E6"_s)[u"bottom"_s], QJsonValue::Null);
    }

    // Column widths, the title and the page reach the file; a fractional width too, in a
    // Russian locale.
    void sheetSettings() {
        Workbook book;
        book.setTitle(u"Название книги"_s);
        Worksheet& sheet = book.sheet();
        sheet.writeText(30, 1, u"низ"_s);
        sheet.setColumnWidth(1, 12.5);
        sheet.setColumnWidth(3, 30);
        PageSetup page;
        page.a4Portrait = true;
        page.scalePercent = 80;
        page.repeatRow = 2;
        page.breaks = {10, 20};
        sheet.setPageSetup(page);
        QVERIFY(!errorOf([&] { sheet.setColumnWidth(2, 256); }).isEmpty());

        const QJsonObject file = saveAndRead(book);
        QCOMPARE(file[u"title"_s].toString(), u"Название книги"_s);
        QCOMPARE(file[u"sheets"_s].toArray(), QJsonArray{u"Лист1"_s});
        const QJsonObject widths = file[u"widths"_s].toObject();
        QCOMPARE(widths.keys(), (QStringList{u"A"_s, u"C"_s}));
        // Stored with the cell padding, as spreadsheets store widths.
        QVERIFY2(qAbs(widths[u"A"_s].toDouble() - 13.21) < 0.1,
                 qPrintable(QString::number(widths[u"A"_s].toDouble())));
        QCOMPARE(widths[u"C"_s].toDouble(), 30.7109375);
        const QJsonObject paper = file[u"page"_s].toObject();
        QCOMPARE(paper[u"paper"_s].toInt(), 9);
        QCOMPARE(paper[u"orientation"_s].toString(), u"portrait"_s);
        QCOMPARE(paper[u"scale"_s].toInt(), 80);
        QCOMPARE(paper[u"title_rows"_s].toString(), u"$2:$2"_s);
        QCOMPARE(paper[u"breaks"_s].toArray(), (QJsonArray{10, 20}));
    }
};

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
