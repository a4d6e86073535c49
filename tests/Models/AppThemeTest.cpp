/*
 * Checks the colour and theme model through its public calls. A ThemeColor is built from hex text
 * or 0–255 components, stored as 0–1 fractions, printed back as CSS hex or rgba text and encoded
 * to JSON. AppTheme supplies an ordered list of built-in themes, a lookup by identifier with a
 * fallback, colours derived from the editor text colour, and a CSS colour set. Each *_data table
 * feeds its matching test function, which QTest runs once per row.
 */
#include <QApplication>
#include <QJsonObject>
#include <QTest>

#include "Models/AppTheme.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class AppThemeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hexParsing_data();
    void hexParsing();
    void componentConstructorDividesBy255();
    void cssTextsGiveEveryByteBack();
    void cssTexts_data();
    void cssTexts();
    void jsonEncodingUsesNamedKeys();
    void derivedColoursFollowDarkness_data();
    void derivedColoursFollowDarkness();
    void builtInThemes();
    void find_data();
    void find();
    void nordCssColors();
    void barBackgroundColourOnlyForLightThemes();
};

// Leading and trailing # signs are stripped and white space after them is skipped. An optional 0x
// or 0X prefix is accepted, and hex digits are read up to the first other character. The low 24
// bits of the result give red, green and blue. Text that yields no digits gives black, and the
// opacity is passed through unchanged.
void AppThemeTest::hexParsing_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::newRow("with #") << "#2E3440" << 1.0 << 46 << 52 << 64;
    QTest::newRow("without #") << "2E3440" << 1.0 << 46 << 52 << 64;
    QTest::newRow("## in front, # behind") << "##2E3440#" << 1.0 << 46 << 52 << 64;
    QTest::newRow("lower case") << "#d8dee9" << 0.5 << 0xd8 << 0xde << 0xe9;
    // Three digits are read as the number 0xFFF, so red is 0, green 0x0F = 15 and blue 0xFF = 255;
    // the result is not white.
    QTest::newRow("no short form") << "#FFF" << 1.0 << 0 << 15 << 255;
    QTest::newRow("eight digits keep low 24 bits") << "#AABBCCDD" << 1.0 << 0xbb << 0xcc << 0xdd;
    QTest::newRow("0x prefix") << "0x0A0B0C" << 1.0 << 10 << 11 << 12;
    QTest::newRow("0X prefix") << "#0X0A0B0C" << 1.0 << 10 << 11 << 12;
    QTest::newRow("leading white space skipped") << "#  \t102030" << 1.0 << 0x10 << 0x20 << 0x30;
    QTest::newRow("digits stop at first other") << "#123456zz" << 1.0 << 0x12 << 0x34 << 0x56;
    // The value stops at its maximum instead of wrapping, so all three low bytes stay 255.
    QTest::newRow("overflow saturates") << "#FFFFFFFFFFFFFFFFFFFF12" << 1.0 << 255 << 255 << 255;
    QTest::newRow("non-hex letters") << "#GHIJKL" << 0.4 << 0 << 0 << 0;
    QTest::newRow("empty") << "" << 0.7 << 0 << 0 << 0;
    // Only a leading # is stripped, so a space before it leaves the # as the first non-blank
    // character and no digits are read.
    QTest::newRow("space before #") << " #2E3440" << 1.0 << 0 << 0 << 0;
    QTest::newRow("only #") << "###" << 1.0 << 0 << 0 << 0;
}

void AppThemeTest::hexParsing()
{
    QFETCH(QString, hex);
    QFETCH(double, opacity);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    const ThemeColor c(hex, opacity);
    QCOMPARE(c.red, r / 255.0);
    QCOMPARE(c.green, g / 255.0);
    QCOMPARE(c.blue, b / 255.0);
    QCOMPARE(c.opacity, opacity);
}

void AppThemeTest::componentConstructorDividesBy255()
{
    // The component constructor must match the hex one: 0x2E = 46, 0x34 = 52, 0x40 = 64.
    QCOMPARE(ThemeColor(46, 52, 64), ThemeColor(u"#2E3440"));
    const ThemeColor c(175, 184, 193, 0.2);
    QCOMPARE(c.red, 175 / 255.0);
    QCOMPARE(c.opacity, 0.2);
    QVERIFY(ThemeColor(u"#2E3440", 0.5) != ThemeColor(u"#2E3440"));
}

// Each byte v becomes the fraction v / 255.0 and is printed back. The CSS output truncates
// fraction × 255, so any floating error just below v would print v − 1, which this loop would
// catch. Hex digits come out in lower case.
void AppThemeTest::cssTextsGiveEveryByteBack()
{
    for (int v = 0; v <= 255; ++v) {
        const double f = v / 255.0;
        const ThemeColor c = ThemeColor::fromComponents(f, f, f);
        const QString hex = QString::asprintf("%02x", v);
        QCOMPARE(c.cssHex(), QStringLiteral("#") + hex + hex + hex);
        QCOMPARE(c.cssRGBA(), QStringLiteral("rgba(%1,%1,%1,1.00)").arg(v));
    }
}

void AppThemeTest::cssTexts_data()
{
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("rgba");
    QTest::newRow("lower-case digits") << 0xd8 / 255.0 << 0xde / 255.0 << 0xe9 / 255.0 << 1.0 << "#d8dee9"
                                       << "rgba(216,222,233,1.00)";
    QTest::newRow("opacity two decimals") << 59 / 255.0 << 66 / 255.0 << 82 / 255.0 << 0.6 << "#3b4252"
                                          << "rgba(59,66,82,0.60)";
    // 0.999 × 255 = 254.745 prints as fe, 0.5 × 255 = 127.5 as 7f, and 0.0039 × 255 ≈ 0.99 as 00,
    // which shows truncation; an opacity of 0.125 prints as 0.12.
    QTest::newRow("truncated, not rounded") << 0.999 << 0.5 << 0.0039 << 0.125 << "#fe7f00"
                                            << "rgba(254,127,0,0.12)";
    // Opacity is formatted with two decimals, so 0.996 becomes 1.00 even though colour bytes are
    // truncated.
    QTest::newRow("opacity rounds in %.2f") << 0.0 << 0.0 << 0.0 << 0.996 << "#000000"
                                            << "rgba(0,0,0,1.00)";
}

void AppThemeTest::cssTexts()
{
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QFETCH(double, opacity);
    const ThemeColor c = ThemeColor::fromComponents(red, green, blue, opacity);
    QTEST(c.cssHex(), "hex");
    QTEST(c.cssRGBA(), "rgba");
}

void AppThemeTest::jsonEncodingUsesNamedKeys()
{
    const ThemeColor c(u"#3B4252", 0.6);
    const QJsonObject json = c.toJson();
    // QJsonObject returns its keys sorted, so this pins exactly these four key names.
    QCOMPARE(json.keys(), (QStringList{"blue", "green", "opacity", "red"}));
    QCOMPARE(json.value("opacity").toDouble(), 0.6);
    QCOMPARE(ThemeColor::fromJson(json), c);
}

// Each list holds the expected alphas of the six derived colours, in the order the test function
// builds them; dark and light themes use different factors.
void AppThemeTest::derivedColoursFollowDarkness_data()
{
    QTest::addColumn<bool>("isDark");
    QTest::addColumn<QList<double>>("alphas");
    QTest::newRow("dark") << true << QList<double>{0.05, 0.08, 0.1, 0.12, 0.25, 0.45};
    QTest::newRow("light") << false << QList<double>{0.04, 0.06, 0.08, 0.15, 0.2, 0.55};
}

void AppThemeTest::derivedColoursFollowDarkness()
{
    QFETCH(bool, isDark);
    QFETCH(QList<double>, alphas);
    AppTheme theme = AppTheme::nord();
    theme.isDark = isDark;
    const QList<QColor> derived{theme.surfacePrimary(), theme.surfaceSecondary(), theme.badgeBackground(),
                                theme.borderSubtle(),   theme.mutedIcon(),        theme.gutterNumber()};
    for (int i = 0; i < derived.size(); ++i) {
        QVERIFY2(qAbs(derived[i].alphaF() - alphas[i]) < 1e-4, qPrintable(QString::number(i)));
        // Derived colours differ from the editor text only in alpha.
        QCOMPARE(derived[i].rgb(), theme.editorText.color().rgb());
    }
    // The factor multiplies the text colour's own opacity.
    theme.editorText.opacity = 0.5;
    // With a text opacity of 0.5, the dark surfaceSecondary alpha becomes 0.08 × 0.5 = 0.04.
    QVERIFY(qAbs(theme.surfaceSecondary().alphaF() - alphas[1] * 0.5) < 1e-4);
}

void AppThemeTest::builtInThemes()
{
    // The ids are compared in order, so adding or reordering a built-in theme changes this test.
    const QList<AppTheme> &all = AppTheme::allThemes();
    QStringList ids;
    for (const AppTheme &t : all)
        ids << t.id;
    QCOMPARE(ids, (QStringList{"defaultLight", "defaultDark", "dracula", "nord", "solarizedDark", "oneDark",
                               "matrix"}));
    QCOMPARE(AppTheme::nord().name, QStringLiteral("Corvane"));
    QCOMPARE(AppTheme::solarizedDark().name, QStringLiteral("Solarized Dark"));
    for (const AppTheme &t : all)
        QCOMPARE(t.isDark, t.id != QLatin1String("defaultLight"));
    // Repeated calls return the same address, so the accessor hands out a reference to one stored
    // instance.
    QCOMPARE(&AppTheme::dracula(), &AppTheme::dracula());

    // Spot checks of both colour forms and of opacities.
    QCOMPARE(AppTheme::defaultLight().editorBackground, ThemeColor(246, 246, 244));
    QCOMPARE(AppTheme::defaultDark().chatPanelBackground, ThemeColor(38, 40, 45));
    QCOMPARE(AppTheme::defaultLight().previewCodeBackground, ThemeColor(175, 184, 193, 0.2));
    QCOMPARE(AppTheme::oneDark().editorCursor, ThemeColor(u"#528BFF"));
    QCOMPARE(AppTheme::matrix().lineNumberColor, ThemeColor(u"#00FF41", 0.25));
    QCOMPARE(AppTheme::matrix().syntaxColors.link, ThemeColor(u"#7FFF00"));
    QCOMPARE(AppTheme::nord().syntaxColors.currentLineHighlight, ThemeColor(u"#3B4252", 0.7));
    QCOMPARE(AppTheme::defaultDark().previewText.cssHex(), QStringLiteral("#f2f2f2"));

    // A copy starts out equal, and changing one nested syntax colour's opacity must make it
    // unequal, so equality reaches into syntaxColors.
    AppTheme changed = AppTheme::nord();
    QCOMPARE(changed, AppTheme::nord());
    changed.syntaxColors.h6.opacity = 0.9;
    QVERIFY(changed != AppTheme::nord());
}

// Lookup matches identifiers exactly and with case. Display names, other capitalisation, empty
// text and unknown ids all fall back to the nord theme.
void AppThemeTest::find_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("identifier") << "dracula"
                                << "dracula";
    QTest::newRow("last theme") << "matrix"
                                << "matrix";
    QTest::newRow("a name, not an identifier") << "Dracula"
                                               << "nord";
    QTest::newRow("capitals") << "NORD"
                              << "nord";
    QTest::newRow("empty") << ""
                           << "nord";
    QTest::newRow("unknown") << "solarizedLight"
                             << "nord";
}

void AppThemeTest::find()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QCOMPARE(AppTheme::find(id).id, expected);
}

void AppThemeTest::nordCssColors()
{
    // Plain colours come out as lower-case hex, while codeBackground, which has opacity 0.6, comes
    // out as rgba text.
    const CSSColors css = AppTheme::nord().cssColors();
    QCOMPARE(css.text, QStringLiteral("#d8dee9"));
    QCOMPARE(css.border, QStringLiteral("#3b4252"));
    QCOMPARE(css.blockquote, QStringLiteral("#81a1c1"));
    QCOMPARE(css.codeBackground, QStringLiteral("rgba(59,66,82,0.60)"));
    QCOMPARE(css.accent, QStringLiteral("#88c0d0"));
}

// barBackgroundColor gives a value only for a light theme, where it equals the chat panel
// background; for a dark theme it is empty.
void AppThemeTest::barBackgroundColourOnlyForLightThemes()
{
    QCOMPARE(AppTheme::defaultLight().barBackgroundColor(),
             AppTheme::defaultLight().chatPanelBackground.color());
    QVERIFY(!AppTheme::nord().barBackgroundColor());
}

CORVANE_TEST_MAIN(AppThemeTest)
#include "AppThemeTest.moc"
