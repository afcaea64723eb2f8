// Numbers for files that spreadsheet applications read: the decimals a number shows, and the
// numbers written plainly in texts, the same in any region (the test runs in a Russian one).
#include <QTest>
#include <cmath>
#include <limits>

#include "data/NumberFormat.h"

using namespace Qt::StringLiterals;

// Checks two functions of NumberFormat against tables of rows. Qt Test runs each slot once per row
// of the slot with the same name plus _data, so the column names and types there must match the
// QFETCH lines that read them. One pair goes from a double to its count of decimals, the other
// from a text to an optional double and the count of decimals written in it.
class TestNumberFormat : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void decimals_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::newRow("whole") << 12.0 << 0;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("half") << 7.5 << 1;
        QTest::newRow("negative") << -1.25 << 2;
        // The nearest double is slightly below 33.3, so counting its exact binary expansion would
        // give far more than 1.
        QTest::newRow("not exact in binary") << 33.3 << 1;
        QTest::newRow("three decimals") << 1000.125 << 3;
        QTest::newRow("small") << 0.0001 << 4;
        QTest::newRow("large") << 1e20 << 0;
        // The sum prints as 0.30000000000000004, which has 17 decimals; the expected count stops
        // at 15.
        QTest::newRow("sum with a binary tail") << 0.1 + 0.2 << 15;
        QTest::newRow("smallest") << std::numeric_limits<double>::denorm_min() << 15;
        QTest::newRow("largest") << std::numeric_limits<double>::max() << 0;
    }
    void decimals() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QCOMPARE(NumberFormat::decimals(value), decimals);
    }

    void plainNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::newRow("whole") << u"12"_s << true << 12.0 << 0;
        QTest::newRow("zero") << u"0"_s << true << 0.0 << 0;
        QTest::newRow("point") << u"7.5"_s << true << 7.5 << 1;
        // The written zero counts: 12,50 gives 2, though the value 12.5 needs only 1.
        QTest::newRow("comma") << u"12,50"_s << true << 12.5 << 2;
        QTest::newRow("negative") << u"-7,25"_s << true << -7.25 << 2;
        QTest::newRow("zero point") << u"0.25"_s << true << 0.25 << 2;
        QTest::newRow("15 digits") << u"123456789012345"_s << true << 123456789012345.0 << 0;
        QTest::newRow("16 digits") << u"1234567890123456"_s << false << 0.0 << 0;
        // With the zero before the point this text has 16 digits, yet it is accepted, unlike the
        // 16-digit whole number above.
        QTest::newRow("15 decimals") << u"0.123456789012345"_s << true << 0.123456789012345 << 15;
        QTest::newRow("16 decimals") << u"0.1234567890123456"_s << false << 0.0 << 0;
        QTest::newRow("leading zero") << u"007"_s << false << 0.0 << 0;
        QTest::newRow("exponent") << u"1e3"_s << false << 0.0 << 0;
        QTest::newRow("sign alone") << u"-"_s << false << 0.0 << 0;
        QTest::newRow("plus sign") << u"+5"_s << false << 0.0 << 0;
        QTest::newRow("separator last") << u"7,"_s << false << 0.0 << 0;
        QTest::newRow("separator first") << u",5"_s << false << 0.0 << 0;
        QTest::newRow("two separators") << u"1.2.3"_s << false << 0.0 << 0;
        QTest::newRow("blank around") << u" 5"_s << false << 0.0 << 0;
        QTest::newRow("word") << u"не явился"_s << false << 0.0 << 0;
        QTest::newRow("empty") << QString() << false << 0.0 << 0;
    }
    void plainNumber() {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        QFETCH(int, decimals);
        // No row expects -1, so an accepted text whose count was never stored fails the last
        // comparison.
        int read = -1;
        const std::optional<double> number = NumberFormat::plainNumber(text, &read);
        QCOMPARE(number.has_value(), isNumber);
        // A refused text leaves the optional empty, so it must not be dereferenced; the zeros in
        // those rows are only fillers.
        if (!isNumber) return;
        QCOMPARE(*number, value);
        QCOMPARE(read, decimals);
    }
};

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
