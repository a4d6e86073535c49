/*
 * Checks ThemeStyle: the palette built from each AppTheme, applying a theme to the whole
 * application and its tool tips, the bar background chosen from theme and scheme, dividers drawn
 * in the Mid colour, bars repainting on a theme change, and the tool tip delay read from
 * UserDefaults. Tests build small widget trees, set palettes on the root, and grab widgets to read
 * the painted centre pixel.
 */
#include <memory>

#include <QApplication>
#include <QFrame>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include "Platform/UserDefaults.h"
#include "Views/Components/ThemeStyle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
QColor centrePixel(QWidget &w)
{
    const QImage image = w.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

class ThemeStyleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paletteFollowsTheTheme_data();
    void paletteFollowsTheTheme();
    void applyingSetsTheApplicationPalette();
    void barBackground_data();
    void barBackground();
    void dividerTakesTheBorderColour_data();
    void dividerTakesTheBorderColour();
    void themeChangeRepaintsBars();
    void toolTipDelayComesFromTheDefaults();
};

void ThemeStyleTest::paletteFollowsTheTheme_data()
{
    QTest::addColumn<QString>("id");
    // One row per theme, tagged with its id.
    for (const AppTheme &t : AppTheme::allThemes())
        QTest::newRow(qPrintable(t.id)) << t.id;
}

void ThemeStyleTest::paletteFollowsTheTheme()
{
    QFETCH(QString, id);
    const AppTheme &theme = AppTheme::find(id);
    const QPalette pal = ThemeStyle::palette(theme);
    // Window is compared in full, including alpha; Text is compared by RGB only.
    QCOMPARE(pal.color(QPalette::Window), theme.editorBackground.color());
    QCOMPARE(pal.color(QPalette::Text).rgb(), theme.editorText.color().rgb());
    // Window lightness below 128 must agree with the theme's isDark flag.
    QCOMPARE(pal.color(QPalette::Window).lightness() < 128, theme.isDark);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Highlight})
        QCOMPARE(pal.color(role).alpha(), 255);
    // Selected text stays readable on the accent colour.
    const int contrast =
        qAbs(pal.color(QPalette::Highlight).lightness() - pal.color(QPalette::HighlightedText).lightness());
    // Contrast is the difference in HSL lightness, out of 255, and must exceed 90.
    QVERIFY2(contrast > 90, qPrintable(QString::number(contrast)));
}

void ThemeStyleTest::applyingSetsTheApplicationPalette()
{
    ThemeStyle::applyToApplication(AppTheme::dracula());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::dracula().editorBackground.color());
    QWidget w;
    // A widget created after applying the theme starts with the application palette.
    QCOMPARE(w.palette().color(QPalette::Window), AppTheme::dracula().editorBackground.color());
    // Polishing w before the second theme makes the check below cover a widget that was already
    // set up when the theme changed.
    w.ensurePolished();
    ThemeStyle::applyToApplication(AppTheme::defaultLight());
    // Existing widgets learn of the change through a posted event.
    QCoreApplication::sendPostedEvents();
    // Existing and new widgets follow a theme change.
    QWidget fresh;
    fresh.ensurePolished();
    QCOMPARE(w.palette().color(QPalette::Window), AppTheme::defaultLight().editorBackground.color());
    QCOMPARE(fresh.palette().color(QPalette::Window), AppTheme::defaultLight().editorBackground.color());
    // The tool tip palette follows the applied theme too.
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText).rgb(),
             AppTheme::defaultLight().editorText.color().rgb());
}

void ThemeStyleTest::barBackground_data()
{
    // tint: a translucent window colour on the bar's parent, as views tint their background.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QColor>("tint");
    QTest::addColumn<QColor>("fill");
    // scheme sets the palette on the root, tint optionally overrides the holder's window colour,
    // and theme is passed to setThemedBarBackground.
    QTest::newRow("light theme") << "defaultLight"
                                 << "nord" << QColor()
                                 << AppTheme::defaultLight().chatPanelBackground.color();
    QTest::newRow("dark theme, dark scheme") << "dracula"
                                             << "dracula" << QColor() << ThemeStyle::kDarkBarMaterial;
    QTest::newRow("dark theme, light scheme") << "dracula"
                                              << "defaultLight" << QColor() << QColor(Qt::white);
    // With a tint, the expected fill is the same as without one, so the result follows the scheme
    // rather than the holder's window colour.
    QTest::newRow("dark scheme under a light tint")
        << "dracula"
        << "dracula" << AppTheme::find(QStringLiteral("dracula")).surfacePrimary()
        << ThemeStyle::kDarkBarMaterial;
    QTest::newRow("light scheme under a dark tint")
        << "dracula"
        << "defaultLight" << AppTheme::defaultLight().surfacePrimary() << QColor(Qt::white);
}

void ThemeStyleTest::barBackground()
{
    QFETCH(QString, theme);
    QFETCH(QString, scheme);
    QFETCH(QColor, tint);
    QFETCH(QColor, fill);
    QWidget root;
    root.setPalette(ThemeStyle::palette(AppTheme::find(scheme)));
    root.resize(100, 100);
    auto *holder = new QWidget(&root);
    holder->setGeometry(0, 0, 100, 100);
    if (tint.isValid()) {
        QPalette tinted = holder->palette();
        tinted.setColor(QPalette::Window, tint);
        holder->setPalette(tinted);
    }
    auto *bar = new QWidget(holder);
    bar->setGeometry(0, 0, 100, 40);
    // The bar is marked first, then the theme is applied at the root, which reaches the bar as a
    // descendant.
    ThemeStyle::setBarBackground(bar);
    ThemeStyle::setThemedBarBackground(&root, AppTheme::find(theme));
    QCOMPARE(ThemeStyle::barBackgroundFill(bar), fill);
    // Only opaque fills are checked by pixel, since a translucent fill blends with whatever lies
    // behind it.
    if (fill.alpha() == 255)
        QCOMPARE(centrePixel(*bar), fill);
}

void ThemeStyleTest::dividerTakesTheBorderColour_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "defaultLight";
    QTest::newRow("dark") << "dracula";
}

void ThemeStyleTest::dividerTakesTheBorderColour()
{
    QFETCH(QString, theme);
    QWidget root;
    const QPalette palette = ThemeStyle::palette(AppTheme::find(theme));
    root.setPalette(palette);
    QFrame *line = ThemeStyle::divider(&root);
    line->setGeometry(0, 0, 100, 1);
    const QImage image = line->grab().toImage();
    QCOMPARE(image.pixelColor(50, 0).rgb(), palette.color(QPalette::Mid).rgb());
    // This keeps the check meaningful: a line drawn in the text colour could not pass by chance.
    QVERIFY(palette.color(QPalette::Mid) != palette.color(QPalette::WindowText));
}

void ThemeStyleTest::themeChangeRepaintsBars()
{
    QWidget root;
    root.setPalette(ThemeStyle::palette(AppTheme::defaultLight()));
    root.resize(100, 100);
    auto *holder = new QWidget(&root);
    holder->setGeometry(0, 0, 100, 100);
    auto *bar = new QWidget(holder);
    bar->setGeometry(0, 0, 100, 40);
    ThemeStyle::setBarBackground(bar);
    // Before any themed call, a bar under the light palette paints white.
    QCOMPARE(centrePixel(*bar), QColor(Qt::white));
    AppTheme light = AppTheme::defaultLight();
    // The red panel colour shows that the bar takes its colour from the theme passed in, not from
    // the stock light theme.
    light.chatPanelBackground = ThemeColor(u"#FF0000");
    ThemeStyle::setThemedBarBackground(&root, light);
    // The bar repaints red without setBarBackground being called again.
    QCOMPARE(centrePixel(*bar), QColor(Qt::red));
}

void ThemeStyleTest::toolTipDelayComesFromTheDefaults()
{
    ThemeStyle::applyToApplication(AppTheme::nord());
    UserDefaults &defaults = UserDefaults::standard();
    // The delay is read from the application style on each call, so changes to the defaults show
    // without reapplying the theme.
    const auto delay = [] { return qApp->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay); };
    // Nothing registered: Fusion's own delay.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // A separate Fusion style gives the reference value; unique_ptr deletes it.
    QCOMPARE(delay(), fusion->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    defaults.registerDefaults({{ThemeStyle::kToolTipDelayKey, 100}});
    QCOMPARE(delay(), 100);
    // A stored value wins; a negative one is ignored.
    defaults.setValue(ThemeStyle::kToolTipDelayKey, 400);
    QCOMPARE(delay(), 400);
    defaults.setValue(ThemeStyle::kToolTipDelayKey, -5);
    // A negative stored value falls back to Fusion's delay, not to the registered 100.
    QCOMPARE(delay(), fusion->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    defaults.remove(ThemeStyle::kToolTipDelayKey);
    // Removing the stored value brings back the registered default of 100.
    QCOMPARE(delay(), 100);
}

CORVANE_TEST_MAIN(ThemeStyleTest)
#include "ThemeStyleTest.moc"
