/*
 * Checks the shared design tokens: the pixel size, weight and pitch of each named CVFont, that
 * fonts and lengths scale with the shared zoom factor, and the exact components of the waiting
 * colour. Every test acts on the one CVDesignTokens::shared() instance. That is why cleanup resets
 * its zoom to 1.0 after each test function; without it, a zoom left by one test would change the
 * expected sizes in the next.
 */
#include <QApplication>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include "Views/Components/CVDesignTokens.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class CVDesignTokensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { CVDesignTokens::shared().setZoom(1.0); }
    void fontScale_data();
    void fontScale();
    void fontsFollowTheZoom();
    void lengthsFollowTheZoom();
    void waitingColour();
};

void CVDesignTokensTest::fontScale_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("fixed");
    // Each font is built when its row is built, so the sizes captured here depend on the zoom at
    // that moment. Cleanup keeps that zoom at 1.0.
    QTest::newRow("heading") << CVFont::heading() << 14 << int(QFont::DemiBold) << false;
    QTest::newRow("body") << CVFont::body() << 13 << int(QFont::Normal) << false;
    QTest::newRow("bodyMedium") << CVFont::bodyMedium() << 13 << int(QFont::Medium) << false;
    QTest::newRow("small") << CVFont::small() << 12 << int(QFont::Normal) << false;
    QTest::newRow("smallMedium") << CVFont::smallMedium() << 12 << int(QFont::Medium) << false;
    QTest::newRow("smallSemibold") << CVFont::smallSemibold() << 12 << int(QFont::DemiBold) << false;
    QTest::newRow("caption") << CVFont::caption() << 11 << int(QFont::Normal) << false;
    QTest::newRow("captionMedium") << CVFont::captionMedium() << 11 << int(QFont::Medium) << false;
    QTest::newRow("tiny") << CVFont::tiny() << 10 << int(QFont::Normal) << false;
    QTest::newRow("tinyMedium") << CVFont::tinyMedium() << 10 << int(QFont::Medium) << false;
    QTest::newRow("monoSmall") << CVFont::monoSmall() << 11 << int(QFont::Normal) << true;
    QTest::newRow("monoTiny") << CVFont::monoTiny() << 10 << int(QFont::Normal) << true;
    QTest::newRow("sidebarCategory") << CVFont::sidebarCategory() << 10 << int(QFont::DemiBold) << false;
    QTest::newRow("sidebarItem") << CVFont::sidebarItem() << 12 << int(QFont::Normal) << false;
    QTest::newRow("sidebarItemActive") << CVFont::sidebarItemActive() << 12 << int(QFont::DemiBold) << false;
}

void CVDesignTokensTest::fontScale()
{
    QFETCH(QFont, font);
    QFETCH(int, size);
    QFETCH(int, weight);
    QFETCH(bool, fixed);
    QCOMPARE(font.pixelSize(), size);
    QCOMPARE(int(font.weight()), weight);
    // QFontInfo reports the font actually resolved, so the mono rows must get a fixed-pitch face,
    // not merely request one.
    QCOMPARE(QFontInfo(font).fixedPitch(), fixed);
}

void CVDesignTokensTest::fontsFollowTheZoom()
{
    CVDesignTokens &tokens = CVDesignTokens::shared();
    QSignalSpy zoomed(&tokens, &CVDesignTokens::zoomChanged);
    tokens.setZoom(1.5);
    // Setting the same zoom a second time must not emit zoomChanged again, hence a count of 1.
    tokens.setZoom(1.5);
    QCOMPARE(zoomed.count(), 1);
    QCOMPARE(CVFont::body().pixelSize(), 20); // 13 × 1.5 = 19.5, rounded
    // 14 × 1.5 = 21 exactly, so no rounding is involved.
    QCOMPARE(CVFont::heading().pixelSize(), 21);
    tokens.setZoom(0.8);
    // 10 × 0.8 = 8.
    QCOMPARE(CVFont::tiny().pixelSize(), 8);
    tokens.setZoom(0); // nonsense is ignored
    QCOMPARE(tokens.zoom(), 0.8);
}

void CVDesignTokensTest::lengthsFollowTheZoom()
{
    CVDesignTokens &tokens = CVDesignTokens::shared();
    QCOMPARE(tokens.px(16), 16);
    tokens.setZoom(1.3);
    // scaled returns the unrounded product, 10 × 1.3 = 13.0. px rounds it, so 16 × 1.3 = 20.8
    // becomes 21.
    QCOMPARE(tokens.scaled(10), 13.0);
    QCOMPARE(tokens.px(16), 21);
}

void CVDesignTokensTest::waitingColour()
{
    const QColor c = CVDesignTokens::cvWaiting();
    QCOMPARE(c.toRgb(), c); // plain sRGB, not another colour model
    // Components are compared in rounded thousandths, so float storage of the channels cannot
    // break equality.
    QCOMPARE(qRound(c.redF() * 1000), 900);
    QCOMPARE(qRound(c.greenF() * 1000), 240);
    QCOMPARE(qRound(c.blueF() * 1000), 220);
    QCOMPARE(c.alphaF(), 1.0f);
}

CORVANE_TEST_MAIN(CVDesignTokensTest)
#include "CVDesignTokensTest.moc"
