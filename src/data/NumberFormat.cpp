#include "data/NumberFormat.h"

#include <QLocale>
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

Kind kindOf(const QVariant& value) {
    if (isFloat(value.typeId())) return Kind::Float;
    if (isInteger(value.typeId())) return Kind::Integer;
    return Kind::Text;
}

QString text(double value) {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double magnitude = std::abs(value);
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
        if (plain.at(i) >= u'0' && plain.at(i) <= u'9') {
            digits += plain.at(i++);
        } else if (!isInteger && !separated && plain.mid(i).startsWith(separator)) {
            separated = true;
            digits += u'.';
            i += separator.size();
        } else {
            ok = false;
        }
    }
    ok = ok && digits != u"."_s;
    if (digits.startsWith(u'.')) digits.prepend(u'0');  // ",5" is 0,5
    if (digits.endsWith(u'.')) digits += u'0';          // "5," is 5
    double value = 0;
    if (ok && isInteger)
        value = double(QLocale::c().toLongLong(digits, &ok));
    else if (ok)
        value = QLocale::c().toDouble(digits, &ok);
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

}  // namespace NumberFormat
