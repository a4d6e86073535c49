#include <algorithm>

#include <QApplication>
#include <QTest>
#include <QTextBoundaryFinder>

#include "ViewModels/BuildRunState.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class BuildRunStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void capCutsOnACharacterBoundary_data();
    void capCutsOnACharacterBoundary();
};

void BuildRunStateTest::capCutsOnACharacterBoundary_data()
{
    QTest::addColumn<QString>("unit"); // repeated to fill the output past its limit
    QTest::newRow("ASCII") << QStringLiteral("0123456789\n");
    QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600");
    QTest::newRow("odd pairs") << QStringLiteral("a\U0001F600");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301\u0323");
    QTest::newRow("flags") << QStringLiteral("\U0001F1E9\U0001F1EA");
    QTest::newRow("family emoji") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
}

void BuildRunStateTest::capCutsOnACharacterBoundary()
{
    QFETCH(QString, unit);
    BuildRunState state;
    const QString all = unit.repeated(int(3 * BuildRunState::kOutputLimit / unit.size()));
    // Chunks of a prime length, so that chunks and cuts fall anywhere within the units.
    qint64 cuts = 0;
    for (qsizetype at = 0; at < all.size(); at += 7919) {
        const qint64 before = state.dropped();
        state.appendOutput(all.mid(at, 7919));
        cuts += state.dropped() != before;
        QVERIFY(state.output.size() <= BuildRunState::kOutputLimit);
        QCOMPARE(std::min(at + 7919, all.size()) - state.dropped(), state.output.size());
    }
    QVERIFY(cuts > 3);
    QVERIFY(state.output.size() >= BuildRunState::kOutputKept - 64);
    // What is kept is exactly the end of everything, starting on a whole character.
    QVERIFY(all.endsWith(state.output));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, all);
    finder.setPosition(state.dropped());
    QVERIFY(finder.isAtBoundary());
}

CORVANE_TEST_MAIN(BuildRunStateTest)
#include "BuildRunStateTest.moc"
