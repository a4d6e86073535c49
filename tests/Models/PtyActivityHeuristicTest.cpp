/*
 * Feeds PtyActivityHeuristic::observe a sequence of screen fingerprints with their times and
 * checks the presence signal it returns for each one. The first sample is only recorded. A changed
 * fingerprint after a quiet spell yields userPromptSubmit, shown as "work". Once the screen has
 * stayed unchanged for 4 seconds after work, a single stop is returned.
 */
#include <QTest>

#include "Models/PtyActivityHeuristic.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// Registers the optional signal type so it can be used with Qt's test machinery.
Q_DECLARE_METATYPE(std::optional<PresenceSignal>)

class PtyActivityHeuristicTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void observe_data();
    void observe();
};

void PtyActivityHeuristicTest::observe_data()
{
    // Samples as "fingerprint@second"; expected signals per sample: "-", "work" or "stop".
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first sample is only remembered") << QStringList{"1@0"} << QStringList{"-"};
    QTest::newRow("still screen stays quiet") << QStringList{"1@0", "1@1", "1@9"} << QStringList{"-", "-", "-"};
    // The change at 2 s comes while already working, so it yields nothing: each burst of changes
    // gives one "work".
    QTest::newRow("a change means working") << QStringList{"1@0", "2@1", "3@2"} << QStringList{"-", "work", "-"};
    // Work starts at 1 s; at 4.9 s the screen has been still for only 3.9 s, at 5 s the 4 s mark
    // is reached and stop is returned once, and at 6 s nothing follows.
    QTest::newRow("done after 4 s still")
        << QStringList{"1@0", "2@1", "2@2", "2@4.9", "2@5", "2@6"} << QStringList{"-", "work", "-", "-", "stop", "-"};
    // The change at 4 s restarts the quiet time, so stop comes at 8 s rather than at 5 s.
    QTest::newRow("a new change restarts the quiet time")
        << QStringList{"1@0", "2@1", "3@4", "3@5", "3@8"} << QStringList{"-", "work", "-", "-", "stop"};
    QTest::newRow("works again after done")
        << QStringList{"1@0", "2@1", "2@5", "4@6"} << QStringList{"-", "work", "stop", "work"};
}

void PtyActivityHeuristicTest::observe()
{
    QFETCH(QStringList, samples);
    QFETCH(QStringList, expected);
    PtyActivityHeuristic heuristic;
    // Times are offsets from a fixed start, given as fractional seconds and turned into
    // milliseconds, so "4.9" becomes 4900 ms.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const QStringList parts = samples[i].split('@');
        const auto signal =
            heuristic.observe(parts[0].toLongLong(), start.addMSecs(qint64(parts[1].toDouble() * 1000)));
        // Any signal other than the two expected ones maps to "other", which no row expects, so it
        // fails the comparison.
        const QString got = !signal ? QStringLiteral("-")
                            : *signal == PresenceSignal::userPromptSubmit ? QStringLiteral("work")
                            : *signal == PresenceSignal::stop             ? QStringLiteral("stop")
                                                                          : QStringLiteral("other");
        QCOMPARE(got, expected[i]);
    }
}

CORVANE_TEST_MAIN(PtyActivityHeuristicTest)
#include "PtyActivityHeuristicTest.moc"
