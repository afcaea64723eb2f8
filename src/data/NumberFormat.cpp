/*
 * Converts between numbers and the texts people or files write them in. text and shown go from
 * value to regional text and parse goes back, accepting only digits and the regional separator;
 * decimals and plainNumber serve files and ignore the region. isInteger and isFloat sort the
 * QVariant types for kindOf here and for the parameter binding in DirectAccess. No state is kept,
 * and the system locale is asked anew on each call.
 */
#include "data/NumberFormat.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace NumberFormat {

bool isInteger(int typeId) {
    switch (typeId) {
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isFloat(int typeId) { return typeId == QMetaType::Double || typeId == QMetaType::Float; }

// Whatever is neither floating-point nor integer counts as Text, including dates, booleans and an
// untyped NULL.
Kind kindOf(const QVariant& value) {
    if (isFloat(value.typeId())) return Kind::Float;
    if (isInteger(value.typeId())) return Kind::Integer;
    return Kind::Text;
}

QString text(double value) {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double magnitude = std::abs(value);
    // Zero is named separately because it lies below 1e-5 and would otherwise get the exponent
    // form. 0.5 is written with 'f', 1e15 already with 'g'.
    const char format = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e15) ? 'f' : 'g';
    return locale.toString(value, format, QLocale::FloatingPointShortest);
}

QString shown(const QVariant& value) {
    if (value.isNull()) return {};
    if (kindOf(value) == Kind::Float) return text(value.toDouble());
    return value.toString();
}

double parse(const QString& text, bool isInteger, QString* error, double maximum) {
    const QString separator = QLocale::system().decimalPoint();
    const QString plain = text.trimmed();
    QString digits;
    bool ok = !plain.isEmpty();
    bool separated = false;
    for (qsizetype i = 0; ok && i < plain.size();) {
        // Compared with '0' to '9' directly, since QChar::isDigit would also let digits of other
        // scripts through.
        if (plain.at(i) >= u'0' && plain.at(i) <= u'9') {
            digits += plain.at(i++);
        } else if (!isInteger && !separated && plain.mid(i).startsWith(separator)) {
            // The separator becomes a dot for the C locale used below; a second one is refused. It
            // may be longer than one character, so i moves on by its size.
            separated = true;
            digits += u'.';
            i += separator.size();
        } else {
            ok = false;
        }
    }
    // A separator alone has no digit, and the padding below would otherwise turn it into 0.0.
    ok = ok && digits != u"."_s;
    if (digits.startsWith(u'.')) digits.prepend(u'0');  // ",5" is 0,5
    if (digits.endsWith(u'.')) digits += u'0';          // "5," is 5
    double value = 0;
    if (ok && isInteger)
        value = double(QLocale::c().toLongLong(digits, &ok));
    else if (ok)
        value = QLocale::c().toDouble(digits, &ok);
    // With a maximum of 100, "101" gives 0 and the message, while "100" passes. An infinite value
    // is left to the general error below.
    if (ok && std::isfinite(value) && maximum > 0 && value > maximum) {
        if (error)
            *error = QStringLiteral("Балл «%1» больше наибольшего допустимого (%2).")
                         .arg(plain, NumberFormat::text(maximum));
        return 0;
    }
    if (ok && std::isfinite(value)) return value;
    if (error)
        *error = (isInteger ? QStringLiteral("'%1' is not a valid integer value")
                            : QStringLiteral("'%1' is not a valid floating point value"))
                     .arg(text);
    return 0;
}

int decimals(double value) {
    // The shortest exact form without an exponent: 309 digits at the most, 5e-324 in 326 places.
    char digits[400];
    const auto [end, failed] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    if (failed != std::errc()) return 0;
    const char* point = std::find(digits, end, '.');
    // 7.25 has two characters after the point. The cap matters for small numbers: 1e-20 has 20
    // decimals and gives 15.
    return point == end ? 0 : int(std::min<std::ptrdiff_t>(end - point - 1, 15));
}

std::optional<double> plainNumber(QStringView text, int* decimals) {
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    const qsizetype intDigits = i - intStart;
    // "0" passes, "007" fails on its leading zero and "-" on having no digits.
    if (intDigits == 0 || intDigits > 15 || (intDigits > 1 && text[intStart] == u'0'))
        return std::nullopt;
    qsizetype fraction = 0;
    if (i < text.size()) {
        if (text[i] != u'.' && text[i] != u',') return std::nullopt;
        const qsizetype fracStart = ++i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
        fraction = i - fracStart;
        if (i != text.size() || fraction == 0 || fraction > 15) return std::nullopt;
    }
    QString plain = text.toString();
    // The C locale wants a dot: in "-3,25" the whole part starts at 1 and has one digit, so
    // position 2 is replaced.
    if (fraction > 0) plain[intStart + intDigits] = u'.';
    if (decimals) *decimals = int(fraction);
    return QLocale::c().toDouble(plain);
}

}  // namespace NumberFormat
