/*
 * Checks that ReleaseNotes::parse decodes all of its input or nothing. The data rows give the
 * versions expected in order, and every row that decodes starts with the same well-formed note, so
 * its other fields are checked after the versions. The shipped list from ReleaseNotes::all must be
 * non-empty, with non-empty and distinct versions, and must be the same list on each call.
 */
#include <QSet>
#include <QTest>

#include "Models/ReleaseNotes.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The release notes decode whole or not at all, and the shipped resource is one of ours.
class ReleaseNotesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decoding_data();
    void decoding();
    void theShippedNotesLoad();
};

void ReleaseNotesTest::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("versions");

    // The repeated "B" in fixes checks that duplicate items are kept as given.
    const QByteArray good = R"({"version":"1.2.0","date":"May 2026","features":["A"],"improvements":[],"fixes":["B","B"]})";
    // The second note has an empty date and an unknown "extra" key; both are accepted.
    QTest::newRow("two notes, in the resource's order")
        << QByteArray("[" + good + R"(,{"version":"1.0.0","date":"","features":[],"improvements":[],"fixes":[],"extra":1}])")
        << QStringList{QStringLiteral("1.2.0"), QStringLiteral("1.0.0")};
    QTest::newRow("empty array") << QByteArray("[]") << QStringList();
    QTest::newRow("one note lacks fixes: nothing")
        << QByteArray("[" + good + R"(,{"version":"1.0.0","date":"x","features":[],"improvements":[]}])") << QStringList();
    QTest::newRow("a version that is a number: nothing")
        << QByteArray(R"([{"version":1,"date":"x","features":[],"improvements":[],"fixes":[]}])") << QStringList();
    // A number inside a text list makes the whole input unreadable.
    QTest::newRow("an item that is not text: nothing")
        << QByteArray(R"([{"version":"1","date":"x","features":[2],"improvements":[],"fixes":[]}])") << QStringList();
    // The good note on its own is an object, not an array, so nothing is decoded.
    QTest::newRow("an object, not an array") << good << QStringList();
    QTest::newRow("broken JSON") << QByteArray("[{") << QStringList();
}

void ReleaseNotesTest::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, versions);
    const QList<ReleaseNote> notes = ReleaseNotes::parse(json);
    QStringList got;
    for (const ReleaseNote &note : notes)
        got.append(note.version);
    QCOMPARE(got, versions);
    // Only the first row decodes, and its first note is the good one, so these field values hold
    // whenever any notes come back.
    if (!notes.isEmpty()) {
        QCOMPARE(notes.first().date, QStringLiteral("May 2026"));
        QCOMPARE(notes.first().features, QStringList{QStringLiteral("A")});
        QCOMPARE(notes.first().fixes, (QStringList{QStringLiteral("B"), QStringLiteral("B")}));
    }
}

void ReleaseNotesTest::theShippedNotesLoad()
{
    const QList<ReleaseNote> &notes = ReleaseNotes::all();
    QVERIFY(!notes.isEmpty());
    QSet<QString> versions;
    for (const ReleaseNote &note : notes) {
        QVERIFY(!note.version.isEmpty());
        // QVERIFY2 prints the repeated version when one is found.
        QVERIFY2(!versions.contains(note.version), qPrintable(note.version));
        versions.insert(note.version);
    }
    // Loaded once: the same list every time.
    QCOMPARE(&ReleaseNotes::all(), &notes);
}

CORVANE_TEST_MAIN(ReleaseNotesTest)
#include "ReleaseNotesTest.moc"
