#pragma once

#include <QList>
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

    // A task kit's maxima, in task order, before the heading phase: the table gets a column per
    // task before the sum, headed by the task's number, with the maxima in a row under the header;
    // the heading and the blocks below span the wider table. None: the protocol as ever.
    void setTasks(const QList<double>& maxima) { maxima_ = maxima; }
    // The sheet's last column (I without tasks).
    int lastColumn() const { return 9 + int(maxima_.size()); }

    // The title rows, the jury with its 21 lines, the column widths and the table header. The
    // period and area names are read when their rows are written. Leaves `row` at the header row.
    void headingPhase(const std::function<QString()>& periodName, const QString& olympiadName,
                      const std::function<QString()>& areaName, const QString& chairman);
    // The table row `row` of the work with these values as the list gives them; its number is
    // `row` - `row1`.
    // With tasks, `marks` holds the work's marks in task order (NULL: none).
    void dataPhaseRow(const QString& fio, const QVariant& classStudy, const QVariant& result,
                      const QVariantList& marks = {});
    // The whole table's look, the date line and the signature block; `row` is the last table row.
    // Then the page: A4 portrait (landscape where the task columns need the width), one page
    // wide, the table header (and the maxima) on every page and the date with the signature block
    // on one page.
    void formattingPhase(const QString& date, const QString& chairman);

    // Where the pages of a protocol whose table ends at `lastTableRow` break: below each row
    // returned. Every page holds at most `rowsPerPage` rows (the repeated header included), and
    // the date and signature block never straddle a break.
    static std::vector<int> pageBreaks(int lastTableRow, int rowsPerPage, int headerRows = 1);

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

    // "C%1:I%1" with the sheet's last column for I.
    QString span(int firstColumn, int r) const;
    void writeMaximaRow();

    Worksheet& sheet_;
    QList<double> maxima_;
};
