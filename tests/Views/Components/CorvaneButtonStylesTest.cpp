/*
 * Checks the primary button look set by cvPrimaryButton by rendering the button into an image and
 * reading the fill at one pixel. The fill is the accent when enabled, a translucent fixed gray
 * when flagged disabled, and the accent at 80% alpha when pressed. The tests also check that the
 * style sheet's padding and font size follow the shared zoom. Applying the style again to the same
 * button must return the same style object, and clicks must keep working.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "Models/AppTheme.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// The button drawn on a transparent canvas, so translucent fills can be read back.
QImage render(QPushButton &button)
{
    // The image is cleared to transparent first, so any alpha read back comes from the button
    // alone, which lets translucent fills be measured.
    QImage img(button.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    button.render(&img, {}, {}, QWidget::DrawChildren);
    return img;
}

QColor fillAt(const QImage &img)
{
    return img.pixelColor(4, img.height() / 2); // inside the margin, left of the text
}

// Translucent pixels lose a little precision through premultiplication.
bool near(const QColor &a, const QColor &b)
{
    // Alpha is not compared here; callers check it separately with exact values.
    return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 && qAbs(a.blue() - b.blue()) <= 1;
}

} // namespace

class CorvaneButtonStylesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enabledUsesAccent_data();
    void enabledUsesAccent();
    void disabledIsGrayWhateverTheAccent();
    void pressedDimsToEightyPercent();
    void marginsAndFontFollowZoom();
    void onlyChangesTheLook();
};

void CorvaneButtonStylesTest::enabledUsesAccent_data()
{
    QTest::addColumn<QString>("themeId");
    QTest::newRow("nord") << QStringLiteral("nord");
    QTest::newRow("defaultLight") << QStringLiteral("defaultLight");
    QTest::newRow("matrix") << QStringLiteral("matrix");
}

void CorvaneButtonStylesTest::enabledUsesAccent()
{
    QFETCH(QString, themeId);
    const AppTheme &theme = AppTheme::find(themeId);
    QPushButton button(QStringLiteral("Create"));
    cvPrimaryButton(&button, theme, false);
    button.resize(button.sizeHint());
    const QColor fill = fillAt(render(button));
    // Only the RGB part is compared here; the next line requires the fill to be fully opaque.
    QCOMPARE(fill.rgb(), theme.accentColor.color().rgb());
    QCOMPARE(fill.alpha(), 255);
    // Text colour is opaque white whatever the theme's accent.
    QVERIFY(button.styleSheet().contains(QStringLiteral("color: rgba(255,255,255,255)")));
}

void CorvaneButtonStylesTest::disabledIsGrayWhateverTheAccent()
{
    for (const AppTheme &theme : AppTheme::allThemes()) {
        QPushButton button(QStringLiteral("Create"));
        cvPrimaryButton(&button, theme, true);
        button.resize(button.sizeHint());
        const QColor fill = fillAt(render(button));
        // 255 × 0.3 = 76.5, which qRound makes 77.
        QCOMPARE(fill.alpha(), qRound(255 * 0.3));
        // The same gray is expected for every theme, so no accent colour may show through when
        // disabled.
        QVERIFY2(near(fill, QColor(0x8E, 0x8E, 0x93)), qPrintable(fill.name()));
        // The style does not disable the button: the caller does.
        QVERIFY(button.isEnabled());
    }
}

void CorvaneButtonStylesTest::pressedDimsToEightyPercent()
{
    QPushButton button(QStringLiteral("Create"));
    cvPrimaryButton(&button, AppTheme::defaultDark(), false);
    button.resize(button.sizeHint());
    button.setDown(true);
    const QColor fill = fillAt(render(button));
    // 255 × 0.8 = 204.
    QCOMPARE(fill.alpha(), qRound(255 * 0.8));
    QVERIFY2(near(fill, AppTheme::defaultDark().accentColor.color()), qPrintable(fill.name()));
}

void CorvaneButtonStylesTest::marginsAndFontFollowZoom()
{
    QPushButton button(QStringLiteral("Create"));
    cvPrimaryButton(&button, AppTheme::nord(), false);
    const QSize atOne = button.sizeHint();
    CVDesignTokens::shared().setZoom(1.5);
    // Padding 8px 16px at zoom 1.0 becomes 8 × 1.5 = 12 and 16 × 1.5 = 24. The font size is 13 ×
    // 1.5 = 19.5, rounded to 20. The style sheet is rewritten without calling cvPrimaryButton
    // again.
    QVERIFY(button.styleSheet().contains(QStringLiteral("padding: 12px 24px")));
    QVERIFY(button.styleSheet().contains(QStringLiteral("font-size: 20px")));
    QVERIFY(button.sizeHint().width() > atOne.width());
    // This reset also restores the shared zoom for later tests, since this class has no cleanup
    // slot.
    CVDesignTokens::shared().setZoom(1.0);
    QVERIFY(button.styleSheet().contains(QStringLiteral("padding: 8px 16px")));
}

void CorvaneButtonStylesTest::onlyChangesTheLook()
{
    QPushButton button(QStringLiteral("Go"));
    CVPrimaryButtonStyle *style = cvPrimaryButton(&button, AppTheme::nord(), false);
    // A second call on the same button updates the existing style object to the new theme and
    // disabled flag, rather than installing another one.
    QCOMPARE(cvPrimaryButton(&button, AppTheme::dracula(), true), style);
    QVERIFY(style->isDisabled());
    QCOMPARE(style->theme().id, QStringLiteral("dracula"));
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&] { ++clicks; });
    // The style leaves the button enabled, so clicked still fires even though the style reports it
    // disabled.
    button.click();
    QCOMPARE(clicks, 1);
}

CORVANE_TEST_MAIN(CorvaneButtonStylesTest)
#include "CorvaneButtonStylesTest.moc"
