/*
 * Tests the rule that picks a fixed-pitch family, first as a pure function over given lists and
 * then against the fonts on this machine. choose() takes the family the system resolved, the
 * installed families and a predicate for fixed pitch, and the table pins its order of preference.
 * The last test checks the real font() and family() and that the font stays fixed-pitch after
 * style changes.
 */
#include <QFontInfo>
#include <QSet>
#include <QTest>

#include "Platform/FixedPitchFont.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The monospaced family: what font configuration resolves "monospace" to is checked, not
// trusted, since a machine with many fonts can resolve it to a proportional family.
class FixedPitchFontTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choose_data();
    void choose();
    void theChosenFontIsFixedPitchHere();
};

// Each row reads resolved, installed, fixed and chosen. Together the rows fix the order: a fixed
// resolved family is kept, then a known name that is installed and fixed, then the first fixed
// family in installed order, and with no fixed family the resolved name is returned unchanged.
void FixedPitchFontTest::choose_data()
{
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("fixed");
    QTest::addColumn<QString>("chosen");
    const QStringList many{"Bitstream Vera Sans", "Cantarell", "DejaVu Sans", "DejaVu Sans Mono", "Liberation Mono",
                           "Noto Sans", "Terminus", "xos4 Terminus"};
    const QStringList manyFixed{"DejaVu Sans Mono", "Liberation Mono", "Terminus", "xos4 Terminus"};
    QTest::newRow("resolved is fixed") << "Terminus" << many << manyFixed << "Terminus";
    // The fault seen with two terminal emulators' packages: "monospace" landed on a sans family.
    QTest::newRow("resolved is proportional") << "Bitstream Vera Sans" << many << manyFixed << "DejaVu Sans Mono";
    // An empty resolved name falls through to the known names, the same as a proportional one.
    QTest::newRow("nothing resolved") << "" << many << manyFixed << "DejaVu Sans Mono";
    // Liberation Mono wins over Hack although Hack comes first in the installed list, so the known
    // names keep their own order.
    QTest::newRow("first known one installed")
        << "Cantarell" << QStringList{"Cantarell", "Hack", "Liberation Mono"} << QStringList{"Hack", "Liberation Mono"}
        << "Liberation Mono";
    QTest::newRow("a known name that is not fixed is skipped")
        << "Cantarell" << QStringList{"Cantarell", "DejaVu Sans Mono", "Hack"} << QStringList{"Hack"} << "Hack";
    // Monoid wins only by coming first in the installed list.
    QTest::newRow("no known one: any fixed family")
        << "Cantarell" << QStringList{"Cantarell", "Monoid", "Zed Mono"} << QStringList{"Monoid", "Zed Mono"} << "Monoid";
    QTest::newRow("no fixed family at all") << "Cantarell" << QStringList{"Cantarell"} << QStringList{} << "Cantarell";
}

void FixedPitchFontTest::choose()
{
    QFETCH(QString, resolved);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, fixed);
    QFETCH(QString, chosen);
    // The predicate replaces the font database, so choose() is checked without any of these
    // families installed.
    const QSet<QString> fixedSet(fixed.cbegin(), fixed.cend());
    QCOMPARE(FixedPitchFont::choose(resolved, installed, [&](const QString &name) { return fixedSet.contains(name); }),
             chosen);
}

void FixedPitchFontTest::theChosenFontIsFixedPitchHere()
{
    QFont font = FixedPitchFont::font();
    QVERIFY(QFontInfo(font).fixedPitch());
    QCOMPARE(QFontInfo(font).family(), FixedPitchFont::family());
    // Changing size and weight must not make the font matcher pick a proportional family.
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    QVERIFY(QFontInfo(font).fixedPitch());
}

CORVANE_TEST_MAIN(FixedPitchFontTest)
#include "FixedPitchFontTest.moc"
