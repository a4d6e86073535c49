/*
 * Checks the text functions behind a Markdown decision log. entryText renders one entry with a
 * given date, and insertEntry places a rendered entry into existing log text. decisionCount counts
 * entry headings, and dateText picks the calendar date in UTC. kHeader is the fixed text that
 * starts a new log, and it ends with the same rule that ends each entry.
 */
#include <QTest>
#include <QTimeZone>

#include "Models/DecisionLog.h"
#include "support/TestEnvironment.h"

using namespace corvane;

Q_DECLARE_METATYPE(corvane::DecisionLog::Entry)

namespace {
// Every rendered entry ends with this rule and a blank line; insertion counts "---" as a rule only
// when that blank line follows.
const QString kRule = QStringLiteral("---\n\n");
// Builds an entry with only a title and a fixed date, so expected log texts can be composed from
// it.
QString entry(const QString &title)
{
    return DecisionLog::entryText({title, {}, {}, {}}, QStringLiteral("2026-01-02"));
}
} // namespace

class DecisionLogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headerIsTheFixedText();
    void entries_data();
    void entries();
    void insertion_data();
    void insertion();
    void decisionCount_data();
    void decisionCount();
    void dateIsTakenInUtc_data();
    void dateIsTakenInUtc();
};

void DecisionLogTest::headerIsTheFixedText()
{
    // The header is 123 UTF-8 bytes, with the em dash taking three, so editing any character
    // changes this count.
    QCOMPARE(DecisionLog::kHeader.toUtf8().size(), 123);
    QVERIFY(DecisionLog::kHeader.contains(QStringLiteral("**Status: Superseded** \u2014 never delete.")));
    QVERIFY(DecisionLog::kHeader.endsWith(QStringLiteral("\n\n---\n\n")));
}

// Optional fields holding only spaces and tabs are left out. Any other text, including a lone line
// break or leading blanks, is written exactly as given.
void DecisionLogTest::entries_data()
{
    QTest::addColumn<DecisionLog::Entry>("form");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("**Date:** 2026-01-02  \n**Status:** Active\n\n");
    QTest::newRow("title and decision")
        << DecisionLog::Entry{"Use Qt", "Widgets for all views", "", ""}
        << "## Use Qt\n\n" + head + "**Decision:** Widgets for all views\n\n" + kRule;
    QTest::newRow("every field, line breaks kept")
        << DecisionLog::Entry{"T", "D", "R1\nR2", "A"}
        << "## T\n\n" + head + "**Decision:** D\n\n**Rationale:** R1\nR2\n\n**Alternatives:** A\n\n" + kRule;
    QTest::newRow("spaces and tabs only are left out")
        << DecisionLog::Entry{"T", " \t ", "\t", "  "} << "## T\n\n" + head + kRule;
    QTest::newRow("text with blanks is kept as typed")
        << DecisionLog::Entry{"  T", " x ", "", ""} << "##   T\n\n" + head + "**Decision:**  x \n\n" + kRule;
    QTest::newRow("a line break is not blank")
        << DecisionLog::Entry{"T", "\n", "", ""} << "## T\n\n" + head + "**Decision:** \n\n\n" + kRule;
}

void DecisionLogTest::entries()
{
    QFETCH(DecisionLog::Entry, form);
    QFETCH(QString, expected);
    QCOMPARE(DecisionLog::entryText(form, QStringLiteral("2026-01-02")), expected);
}

void DecisionLogTest::insertion_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString a = entry("A");
    const QString b = entry("B");
    // Content that is empty or only line breaks is replaced by the header plus the entry. With the
    // header present, the new entry goes right after the header's rule and above older entries,
    // after one extra line break. With no rule at all it goes on top. If the header is gone, it
    // goes after the first entry's rule.
    QTest::newRow("empty log gets the header") << "" << DecisionLog::kHeader + b;
    QTest::newRow("line breaks only are dropped") << "\n\r\n\n" << DecisionLog::kHeader + b;
    QTest::newRow("newest below the header's rule")
        << DecisionLog::kHeader + a << DecisionLog::kHeader + "\n" + b + a;
    QTest::newRow("no rule: on top of the notes") << "just some notes" << b + "just some notes";
    QTest::newRow("header deleted, one entry: after its rule, at the end") << a << a + "\n" + b;
    QTest::newRow("header deleted, two entries: second") << entry("C") + a << entry("C") + "\n" + b + a;
    QTest::newRow("a rule without the empty line after it is not one") << "x\n---\ny" << b + "x\n---\ny";
}

void DecisionLogTest::insertion()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(DecisionLog::insertEntry(content, entry("B")), expected);
}

void DecisionLogTest::decisionCount_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("header only") << DecisionLog::kHeader << 0;
    // Only lines starting with "## " count, so "### B", " ## C" and "##D" do not. CR, CRLF and LF
    // all end a line.
    QTest::newRow("five lines, two count") << "## A\n### B\n ## C\n##D\n## E" << 2;
    QTest::newRow("CRLF and CR line ends") << "## A\r\n## B\r## C" << 3;
    QTest::newRow("inside a line") << "x ## A" << 0;
    QTest::newRow("two entries with header") << DecisionLog::kHeader + entry("A") + entry("B") << 2;
}

void DecisionLogTest::decisionCount()
{
    QFETCH(QString, content);
    QFETCH(int, count);
    QCOMPARE(DecisionLog::decisionCount(content), count);
}

void DecisionLogTest::dateIsTakenInUtc_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("date");
    // The date is taken after converting to UTC: 00:30 at UTC+2 is 22:30 UTC on the 9th, and 23:30
    // at UTC−5 is 04:30 UTC on the 11th.
    QTest::newRow("00:30 at UTC+2 is the day before")
        << QDateTime(QDate(2026, 3, 10), QTime(0, 30), QTimeZone(2 * 3600)) << "2026-03-09";
    QTest::newRow("23:30 at UTC-5 is the day after")
        << QDateTime(QDate(2026, 3, 10), QTime(23, 30), QTimeZone(-5 * 3600)) << "2026-03-11";
    QTest::newRow("UTC itself") << QDateTime(QDate(2026, 12, 31), QTime(23, 59), QTimeZone::utc())
                                << "2026-12-31";
}

void DecisionLogTest::dateIsTakenInUtc()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, date);
    QCOMPARE(DecisionLog::dateText(moment), date);
}

CORVANE_TEST_MAIN(DecisionLogTest)
#include "DecisionLogTest.moc"
