#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Numbers as the expert reads and types them: the system's regional format, no digit grouping.
// Shared by the grid's cell editor, the result dialog and their tests; nothing here shows anything.
namespace NumberFormat {

// Every integer type a value of a list or a parameter can come in: the Qt driver's, the client
// library reader's (which gives narrower types for a NULL of a small integer column) and the
// program's own.
bool isInteger(int typeId);
bool isFloat(int typeId);

// How a typed text becomes a field's value: as text, as a whole number or as a number.
enum class Kind { Text, Integer, Float };
Kind kindOf(const QVariant& value);

// A number as it is written: the regional decimal separator, an exponent only for extreme
// magnitudes.
QString text(double value);
// A value as a list shows it: numbers as `text` gives them, nothing for NULL, other values as text.
QString shown(const QVariant& value);
// The number a typed text stands for: digits with at most one regional decimal separator (none
// for `isInteger`), blanks around allowed. A sign, a digit-group separator or an exponent is a
// typo, never a score: then 0, with the conversion error in `error`. A number above `maximum`
// (when above 0) is refused the same way, in Russian: 309 digits are a finger on a key, not a
// score.
double parse(const QString& text, bool isInteger, QString* error, double maximum = 0);

// For files written for spreadsheet applications, which show a number with a count of decimals.
// The decimals of a number in its shortest exact form: 7.5 has 1, 12 and 1e20 none; at most 15.
int decimals(double value);
// A number written plainly in a text from elsewhere, whatever the region: an optional minus, up to
// 15 digits without a leading zero, and after a '.' or a ',' up to 15 decimals, whose count goes to
// `decimals`. Any other text ("007", "1e3", "-", "7,") is no number: nullopt.
std::optional<double> plainNumber(QStringView text, int* decimals);

}  // namespace NumberFormat
