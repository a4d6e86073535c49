/*
 * Checks ReleaseNotes::parse and ReleaseNotes::all. A JSON array decodes to notes in its own
 * order, unknown keys are ignored and duplicate items are kept. One note with a missing key or a
 * value of the wrong type leaves the result empty, as does a top-level value that is not an array.
 * ReleaseNotes::all returns the same non-empty list on every call.
 */
#include <QTest>

#include "Models/ReleaseNotes.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class ReleaseNoteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodes_data();
    void decodes();
    void shipsItsOwnNotes();
};

void ReleaseNoteTest::decodes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("count");
    const QByteArray good = R"({"version":"2.0","date":"someday","features":["a","a"],"improvements":[],"fixes":["f"],"x":1})";
    QTest::newRow("two notes, order kept") << QByteArray("[" + good + R"(,{"version":"1.0","date":"d","features":[],"improvements":[],"fixes":[]}])") << 2;
    // The first note is well formed, but the second lacks "fixes", and that alone empties the
    // whole result.
    QTest::newRow("second lacks fixes") << QByteArray("[" + good + R"(,{"version":"1.0","date":"d","features":[],"improvements":[]}])") << 0;
    QTest::newRow("wrong type") << QByteArray(R"([{"version":1,"date":"d","features":[],"improvements":[],"fixes":[]}])") << 0;
    QTest::newRow("not an array") << QByteArray("{}") << 0;
}

void ReleaseNoteTest::decodes()
{
    QFETCH(QByteArray, json);
    QFETCH(int, count);
    const QList<ReleaseNote> notes = ReleaseNotes::parse(json);
    QCOMPARE(notes.size(), count);
    // The field checks run only for the row that decodes, whose first note is the good one.
    if (count) {
        QCOMPARE(notes.first().version, QStringLiteral("2.0"));
        QCOMPARE(notes.first().date, QStringLiteral("someday"));
        QCOMPARE(notes.first().features, (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
        // A note's id() is its version string, here "1.0".
        QCOMPARE(notes.at(1).id(), QStringLiteral("1.0"));
    }
}

void ReleaseNoteTest::shipsItsOwnNotes()
{
    QVERIFY(!ReleaseNotes::all().isEmpty());
    // Equal addresses mean both calls return the same stored list, not a new one each time.
    QCOMPARE(&ReleaseNotes::all(), &ReleaseNotes::all());
}

CORVANE_TEST_MAIN(ReleaseNoteTest)
#include "ReleaseNoteTest.moc"
