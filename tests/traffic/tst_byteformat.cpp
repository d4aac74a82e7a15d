#include "ByteFormat.h"

#include <QLocale>
#include <QTest>

using namespace ft;

class TestByteFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatBytes_data();
    void formatBytes();
};

// Each amount is checked in a locale with a decimal point and one with a
// decimal comma and a thousands separator that must not appear.
void TestByteFormat::formatBytes_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");

    const auto add = [](const char* name, double bytes, const char* number, const char* unit) {
        QTest::newRow(name) << bytes << QString::fromLatin1(number) << QString::fromLatin1(unit);
    };
    add("zero", 0, "0", "Bytes");
    add("largest plain amount", 1023, "1023", "Bytes");
    add("a fraction below 1 KB keeps its decimals", 512.5, "512.5", "Bytes");
    add("1 KB", 1024, "1", "KB");
    add("1.5 KB rounds half away from zero", 1536, "2", "KB");
    add("2.5 KB rounds half away from zero", 2560, "3", "KB");
    add("last KB value shows 1024 KB", 1048575, "1024", "KB");
    add("1 MB", 1048576, "1.0", "MB");
    add("117.7 MB", 123456789, "117.7", "MB");
    add("1.25 MB rounds half away from zero", 1310720, "1.3", "MB");
    add("last MB value shows 1024.0 MB", 1073741823, "1024.0", "MB");
    add("1 GB", 1073741824, "1.0", "GB");
    add("no unit above GB", 1099511627776.0, "1024.0", "GB");
    add("thousands of GB are not grouped", 5e15, "4656612.9", "GB");
    add("negative amount by its absolute value", -2048, "-2", "KB");
    add("negative half away from zero", -2560, "-3", "KB");
    add("negative MB", -1572864, "-1.5", "MB");
    add("negative zero", -0.0, "0", "Bytes");
}

void TestByteFormat::formatBytes()
{
    QFETCH(double, bytes);
    QFETCH(QString, number);
    QFETCH(QString, unit);

    QCOMPARE(FormatBytes(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), number);
    QCOMPARE(FormatBytes(bytes, QLocale(QLocale::German, QLocale::Germany)),
             QString(number).replace(u'.', u','));
    QCOMPARE(BytesUnit(bytes), unit);
}

QTEST_GUILESS_MAIN(TestByteFormat)
#include "tst_byteformat.moc"
