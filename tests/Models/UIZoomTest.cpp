/*
 * Covers UIZoom's factor rules: clamping into 0.8 to 2.0 with rounding to one decimal, stepping by
 * 0.1, and loading from and saving to UserDefaults under "uiZoomLevel". It also checks how the
 * terminal font scales with the factor. The load and save tests use a JSON file in a fresh
 * temporary directory, so each starts from empty defaults.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

#include "Models/UIZoom.h"
#include "Platform/FixedPitchFont.h"
#include "Platform/UserDefaults.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class UIZoomTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clamp_data();
    void clamp();
    void steps_data();
    void steps();
    void tenStepsUpReachExactlyTwo();
    void load_data();
    void load();
    void saveWritesADouble();
    void terminalFontScales();
};

void UIZoomTest::clamp_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("expected");
    QTest::newRow("in range") << 1.0 << 1.0;
    // 1.25 is exactly representable, so rounding to one decimal gives 1.3, while 1.24 gives 1.2. A
    // value carrying binary drift such as 1.2000000000000002 becomes exactly 1.2.
    QTest::newRow("rounds half away from zero") << 1.25 << 1.3;
    QTest::newRow("rounds down") << 1.24 << 1.2;
    QTest::newRow("removes drift") << 1.2000000000000002 << 1.2;
    QTest::newRow("below") << 0.5 << 0.8;
    QTest::newRow("rounds to the limit") << 0.75 << 0.8;
    QTest::newRow("above") << 3.0 << 2.0;
    QTest::newRow("negative") << -1.0 << 0.8;
    // Infinity clamps to the top limit, but NaN goes to the default 1.0 rather than to either end.
    QTest::newRow("infinite") << qInf() << 2.0;
    QTest::newRow("not a number") << qQNaN() << 1.0;
}

void UIZoomTest::clamp()
{
    QFETCH(double, factor);
    QFETCH(double, expected);
    QCOMPARE(UIZoom::clamp(factor), expected);
}

void UIZoomTest::steps_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("up");
    QTest::addColumn<double>("down");
    QTest::newRow("default") << 1.0 << 1.1 << 0.9;
    // At a limit, the step in that direction stays put: 0.8 down is 0.8 and 2.0 up is 2.0.
    QTest::newRow("lowest") << 0.8 << 0.9 << 0.8;
    QTest::newRow("highest") << 2.0 << 2.0 << 1.9;
    // The drifted 1.2 steps to exactly 1.3 and 1.1, so stepping starts from the rounded value.
    QTest::newRow("drifted value") << 1.2000000000000002 << 1.3 << 1.1;
}

void UIZoomTest::steps()
{
    QFETCH(double, factor);
    QTEST(UIZoom::stepUp(factor), "up");
    QTEST(UIZoom::stepDown(factor), "down");
}

// Uses == on purpose: ten 0.1 steps from 1.0 must land exactly on 2.0, so each step must round
// instead of letting error build up. Twelve steps down then land exactly on the 0.8 floor.
void UIZoomTest::tenStepsUpReachExactlyTwo()
{
    double f = 1.0;
    for (int i = 0; i < 10; ++i)
        f = UIZoom::stepUp(f);
    QVERIFY(f == 2.0);
    for (int i = 0; i < 12; ++i)
        f = UIZoom::stepDown(f);
    QVERIFY(f == 0.8);
}

void UIZoomTest::load_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("expected");
    QTest::newRow("nothing") << QVariant() << 1.0;
    QTest::newRow("1.25") << QVariant(1.25) << 1.3;
    QTest::newRow("0.5") << QVariant(0.5) << 0.8;
    // An integer 3 is read as a number and clamped to 2.0. Text, even numeric text, and lists are
    // ignored and give the default 1.0.
    QTest::newRow("3") << QVariant(3) << 2.0;
    QTest::newRow("text") << QVariant(QStringLiteral("1.5")) << 1.0;
    QTest::newRow("list") << QVariant(QVariantList{1.5}) << 1.0;
}

void UIZoomTest::load()
{
    QFETCH(QVariant, stored);
    QFETCH(double, expected);
    QTemporaryDir dir;
    // Each row gets its own temporary file, so the "nothing" row sees no stored key at all.
    UserDefaults defaults(dir.filePath(QStringLiteral("d.json")));
    if (stored.isValid())
        QVERIFY(defaults.setValue(QStringLiteral("uiZoomLevel"), stored));
    QCOMPARE(UIZoom::load(defaults), expected);
}

void UIZoomTest::saveWritesADouble()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.json"));
    {
        UserDefaults defaults(file);
        UIZoom::save(1.15, defaults);
    }
    UserDefaults reloaded(file);
    // The stored value must read back as the number 1.15, not rounded to another step and not as
    // text.
    QCOMPARE(reloaded.number(QStringLiteral("uiZoomLevel")), std::optional<double>(1.15));
}

void UIZoomTest::terminalFontScales()
{
    const QFont f = UIZoom::terminalFont(1.5);
    // The point size is 13 times the factor: 1.5 gives 19.5 and 1.0 gives 13.
    QCOMPARE(f.pointSizeF(), 19.5);
    QCOMPARE(f.weight(), QFont::Normal);
    QCOMPARE(f.family(), FixedPitchFont::family());
    QCOMPARE(UIZoom::terminalFont(1.0).pointSizeF(), 13.0);
}

CORVANE_TEST_MAIN(UIZoomTest)
#include "UIZoomTest.moc"
