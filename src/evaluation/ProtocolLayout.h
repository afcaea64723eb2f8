#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class Worksheet;

// The marking protocol on a worksheet, in the three phases the export announces: the heading (title
// rows, jury block, column widths, table header), one table row per work, and the formatting of the
// table with the date and the signature block. The operations follow one another exactly as a
// spreadsheet application would be driven, so the order of the calls below is part of the layout.
class ProtocolLayout {
  public:
    // The header row of the table; the works follow from the row below it.
    static constexpr int kHeaderRow = 30;

    explicit ProtocolLayout(Worksheet& sheet) : sheet_(sheet) {}

    // The title rows, the jury with its 21 lines, the column widths and the table header. The
    // period and area names are read when their rows are written. Leaves `row` at the header row.
    void headingPhase(const std::function<QString()>& periodName, const QString& olympiadName,
                      const std::function<QString()>& areaName, const QString& chairman);
    // The table row `row` of the work with these values as the list gives them; its number is
    // `row` - `row1`.
    void dataPhaseRow(const QString& fio, const QVariant& classStudy, const QVariant& result);
    // The whole table's look, the date line and the signature block; `row` is the last table row.
    // Then the page: A4 portrait, one page wide, the table header on every page and the date
    // with the signature block on one page.
    void formattingPhase(const QString& date, const QString& chairman);

    // Where the pages of a protocol whose table ends at `lastTableRow` break: below each row
    // returned. Every page holds at most `rowsPerPage` rows (the repeated header included), and
    // the date and signature block never straddle a break.
    static std::vector<int> pageBreaks(int lastTableRow, int rowsPerPage);

    // The sheet's row counter and the first row of the block being written.
    int row = 0;
    int row1 = 0;

  private:
    void write(int r, int column, const QString& text);
    // The class and the score: a number, shown with its decimals, when the value is one or is a
    // text that reads as one; other texts as they are.
    void writeValue(int r, int column, const QVariant& value);
    void select(const QString& range);
    void mergeRange(const QString& range);

    Worksheet& sheet_;
};
