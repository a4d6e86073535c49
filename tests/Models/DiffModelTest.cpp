/*
 * Checks that DiffModel parses unified-diff text into a flat list of typed, numbered lines and
 * into paired side-by-side rows. Data rows give a patch and both expected outputs as compact
 * strings, built by describeLines and describeRows, so each case fits on one line. Other tests
 * check fresh ids per parse, a patch from real git diff, how DiffViewMode resolves a stored choice
 * against orientation, and DisplayOrientation's portrait test.
 */
#include <QApplication>
#include <QSet>
#include <QTest>

#include "Models/DiffModel.h"
#include "Models/DiffViewMode.h"
#include "Models/DisplayOrientation.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Shows a missing number as a dot, so nullopt prints "." while 0 prints "0".
QString number(const std::optional<int> &n)
{
    return n ? QString::number(*n) : QStringLiteral(".");
}

// "R 3 . text": kind, old number, new number, text.
QStringList describeLines(const DiffModel &model)
{
    QStringList out;
    for (const auto &line : model.lines) {
        const char *kind = "C";
        switch (line.kind) {
        case DiffModel::LineKind::context:
            kind = "C";
            break;
        case DiffModel::LineKind::added:
            kind = "A";
            break;
        case DiffModel::LineKind::removed:
            kind = "R";
            break;
        case DiffModel::LineKind::hunkHeader:
            kind = "H";
            break;
        }
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QLatin1String(kind), number(line.oldLineNumber), number(line.newLineNumber),
                        line.text);
    }
    return out;
}

// Formats one side of a row, e.g. added, 4, new as a4:new. An empty cell that still holds a number
// or text prints !bad-empty instead of ~, so stray data fails the comparison instead of hiding.
QString cell(DiffModel::CellKind kind, const std::optional<int> &n, const std::optional<QString> &text)
{
    if (kind == DiffModel::CellKind::empty)
        return (n || text) ? QStringLiteral("!bad-empty") : QStringLiteral("~");
    const char *k = kind == DiffModel::CellKind::context ? "c"
                    : kind == DiffModel::CellKind::added ? "a"
                                                         : "r";
    return QLatin1String(k) + number(n) + QLatin1Char(':') + text.value_or(QStringLiteral("!none"));
}

// "r3:old | a4:new", "~" for an empty cell.
QStringList describeRows(const DiffModel &model)
{
    QStringList out;
    for (const auto &row : model.splitRows)
        out << cell(row.leftKind, row.leftNumber, row.leftText) + QStringLiteral(" | ") +
                   cell(row.rightKind, row.rightNumber, row.rightText);
    return out;
}

} // namespace

class DiffModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void idsAreFreshPerParse();
    void realGitPatchKeepsDashDashLines();
    void resolveViewMode_data();
    void resolveViewMode();
    void orientation();
};

void DiffModelTest::parse_data()
{
    QTest::addColumn<QString>("patch");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("empty") << QString() << QStringList() << QStringList();
    // A lone line feed gives one context line numbered 0 on both sides, so the counters start at 0
    // before any hunk header.
    QTest::newRow("single line feed") << QStringLiteral("\n") << QStringList{QStringLiteral("C 0 0 ")}
                                      << QStringList{QStringLiteral("c0: | c0:")};
    // With -0,0 +1,3 the additions take new numbers 1 to 3 and no old number, and the left cell of
    // each row is empty.
    QTest::newRow("new file hunk") << QStringLiteral("@@ -0,0 +1,3 @@\n+a\n+b\n+c\n")
                                   << QStringList{"H . . @@ -0,0 +1,3 @@", "A . 1 a", "A . 2 b", "A . 3 c"}
                                   << QStringList{"~ | a1:a", "~ | a2:b", "~ | a3:c"};
    // Three removals and one addition pair by position: r1 with a1, then r2 and r3 get empty right
    // cells. The context line is old 4 (1 + 3 removals) and new 2 (1 + 1 addition).
    QTest::newRow("longer removed run pairs with empty cells")
        << QStringLiteral("@@ -1,4 +1,2 @@\n-r1\n-r2\n-r3\n+a1\n ctx\n")
        << QStringList{"H . . @@ -1,4 +1,2 @@", "R 1 . r1", "R 2 . r2", "R 3 . r3", "A . 1 a1", "C 4 2 ctx"}
        << QStringList{"r1:r1 | a1:a1", "r2:r2 | ~", "r3:r3 | ~", "c4:ctx | c2:ctx"};
    QTest::newRow("interleaved runs pair in order")
        << QStringLiteral("@@ -5,2 +5,2 @@\n-a\n+b\n-c\n+d\n")
        << QStringList{"H . . @@ -5,2 +5,2 @@", "R 5 . a", "A . 5 b", "R 6 . c", "A . 6 d"}
        << QStringList{"r5:a | a5:b", "r6:c | a6:d"};
    // Backslash marker lines add nothing and leave x and y in one block, so they share a row.
    QTest::newRow("no-newline markers do not end a block")
        << QStringLiteral("@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+y\n\\ No newline at end of file\n")
        << QStringList{"H . . @@ -1 +1 @@", "R 1 . x", "A . 1 y"} << QStringList{"r1:x | a1:y"};
    // A last line without a line feed is still parsed, and the lone removal gets an empty right
    // cell.
    QTest::newRow("last line without line feed is kept")
        << QStringLiteral("@@ -1,2 +1,2 @@\n keep\n-old")
        << QStringList{"H . . @@ -1,2 +1,2 @@", "C 1 1 keep", "R 2 . old"}
        << QStringList{"c1:keep | c1:keep", "r2:old | ~"};
    // A range without a count, as -12 +15, still sets the start numbers, and text after the
    // closing @@ stays in the header line.
    QTest::newRow("ranges without counts and function context")
        << QStringLiteral("@@ -12 +15 @@ int main()\n x\n")
        << QStringList{"H . . @@ -12 +15 @@ int main()", "C 12 15 x"} << QStringList{"c12:x | c15:x"};
    // Unreadable headers still appear as H lines but leave the counters running: a is 3/7, b is
    // 4/8, c is 5/9, though the third header says +2.
    QTest::newRow("unreadable headers keep the counters")
        << QStringLiteral("@@ -3,1 +7,1 @@\n a\n@@ bad\n b\n@@ -x,1 +2,1 @@\n c\n")
        << QStringList{"H . . @@ -3,1 +7,1 @@", "C 3 7 a", "H . . @@ bad", "C 4 8 b",
                       "H . . @@ -x,1 +2,1 @@", "C 5 9 c"}
        << QStringList{"c3:a | c7:a", "c4:b | c8:b", "c5:c | c9:c"};
    // File header lines before the hunk give no lines. After the hunk, the binary notice and mode
    // lines are kept as context numbered on from it, 3 to 5 on both sides, while the later diff
    // --git, new file mode and index lines are dropped.
    QTest::newRow("file headers, renames and binary notice")
        << QStringLiteral("diff --git a/old.txt b/new.txt\n"
                          "similarity index 90%\n"
                          "rename from old.txt\n"
                          "rename to new.txt\n"
                          "index 1111111..2222222 100644\n"
                          "--- a/old.txt\n"
                          "+++ b/new.txt\n"
                          "@@ -1,2 +1,2 @@\n"
                          " same\n"
                          "-before\n"
                          "+after\n"
                          "diff --git a/img.png b/img.png\n"
                          "new file mode 100644\n"
                          "index 0000000..3333333\n"
                          "Binary files /dev/null and b/img.png differ\n"
                          "diff --git a/run.sh b/run.sh\n"
                          "old mode 100644\n"
                          "new mode 100755\n")
        << QStringList{"H . . @@ -1,2 +1,2 @@",
                       "C 1 1 same",
                       "R 2 . before",
                       "A . 2 after",
                       "C 3 3 Binary files /dev/null and b/img.png differ",
                       "C 4 4 old mode 100644",
                       "C 5 5 new mode 100755"}
        << QStringList{
               "c1:same | c1:same", "r2:before | a2:after",
               "c3:Binary files /dev/null and b/img.png differ | c3:Binary files /dev/null and b/img.png "
               "differ",
               "c4:old mode 100644 | c4:old mode 100644", "c5:new mode 100755 | c5:new mode 100755"};
    // While a hunk still expects lines, a line starting with --- or +++ is a removal or addition
    // whose text begins with -- or ++. In split view r3 pairs with the first addition, leaving the
    // first removal and the last addition with empty partners.
    QTest::newRow("lines whose text starts with -- and ++ are content")
        << QStringLiteral("diff --git a/q.sql b/q.sql\n"
                          "--- a/q.sql\n"
                          "+++ b/q.sql\n"
                          "@@ -1,3 +1,3 @@\n"
                          "--- old comment\n"
                          " select 1;\n"
                          "-a\n"
                          "+++ new comment\n"
                          "+b\n")
        << QStringList{"H . . @@ -1,3 +1,3 @@", "R 1 . -- old comment",
                       "C 2 1 select 1;",       "R 3 . a",
                       "A . 2 ++ new comment",  "A . 3 b"}
        << QStringList{"r1:-- old comment | ~", "c2:select 1; | c1:select 1;", "r3:a | a2:++ new comment",
                       "~ | a3:b"};
    // With -4 +4 each side still expects one line, so even an adjacent ---/+++ pair is content.
    QTest::newRow("removed -- line then added ++ line look like a header pair")
        << QStringLiteral("@@ -4 +4 @@\n--- x\n+++ y\n")
        << QStringList{"H . . @@ -4 +4 @@", "R 4 . -- x", "A . 4 ++ y"} << QStringList{"r4:-- x | a4:++ y"};
    // Once the first hunk's single old and new line are used, the next file's --- and +++ lines
    // are skipped.
    QTest::newRow("headers of the next file after a finished hunk are skipped")
        << QStringLiteral(
               "--- a/one\n+++ b/one\n@@ -1 +1 @@\n-1\n+one\n--- a/two\n+++ b/two\n@@ -9 +9 @@\n-2\n+two\n")
        << QStringList{"H . . @@ -1 +1 @@", "R 1 . 1", "A . 1 one",
                       "H . . @@ -9 +9 @@", "R 9 . 2", "A . 9 two"}
        << QStringList{"r1:1 | a1:one", "r9:2 | a9:two"};
    // Numbers clamp at 2147483647 instead of overflowing: both removals show it, and the new side
    // climbs from 2147483646 to it and stays there.
    QTest::newRow("numbers stop at the largest int")
        << QStringLiteral("@@ -2147483647,2 +2147483646,3 @@\n-a\n-b\n+c\n+d\n x\n")
        << QStringList{"H . . @@ -2147483647,2 +2147483646,3 @@", "R 2147483647 . a", "R 2147483647 . b",
                       "A . 2147483646 c", "A . 2147483647 d", "C 2147483647 2147483647 x"}
        << QStringList{"r2147483647:a | a2147483646:c", "r2147483647:b | a2147483647:d",
                       "c2147483647:x | c2147483647:x"};
    // The bad header leaves the counters at 0, so --- lone, with no +++ after it, is removal 0 and
    // x is context 1/0; with no counts to go by, the later ---/+++ pair is a file header and is
    // dropped.
    QTest::newRow("without counts a header pair is still a header")
        << QStringLiteral("@@ bad @@\n--- lone\n x\n--- a/f\n+++ b/f\n")
        << QStringList{"H . . @@ bad @@", "R 0 . -- lone", "C 1 0 x"}
        << QStringList{"r0:-- lone | ~", "c1:x | c0:x"};
}

void DiffModelTest::parse()
{
    QFETCH(QString, patch);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);
    const DiffModel model(patch);
    QCOMPARE(describeLines(model), lines);
    QCOMPARE(describeRows(model), rows);
}

// The same patch parsed twice must render equally yet share no ids.
void DiffModelTest::idsAreFreshPerParse()
{
    const QString patch = QStringLiteral("@@ -1,2 +1,2 @@\n a\n-b\n+c\n");
    const DiffModel first(patch);
    const DiffModel second(patch);
    QCOMPARE(describeLines(first), describeLines(second));
    QCOMPARE(describeRows(first), describeRows(second));
    QSet<QUuid> ids;
    for (const auto *model : {&first, &second}) {
        for (const auto &line : model->lines)
            ids.insert(line.id);
        for (const auto &row : model->splitRows)
            ids.insert(row.id);
    }
    // This patch gives 4 lines and 2 rows per model, so 12 distinct ids are required; a single
    // repeat within or across models makes the set smaller.
    QCOMPARE(ids.size(), 2 * (first.lines.size() + first.splitRows.size()));
    QVERIFY(!ids.contains(QUuid()));
}

// Commits a file with lines starting with --, then edits it so they are removed and a ++ line is
// added; the uncommitted edit is what git diff shows, and those lines must be read as content, not
// as file headers.
void DiffModelTest::realGitPatchKeepsDashDashLines()
{
    test::TempGitRepo repo;
    QVERIFY(repo.isValid());
    repo.commitFiles({{QStringLiteral("schema.sql"), "-- users\ncreate table u(id int);\n-- end\n"}},
                     QStringLiteral("schema"));
    repo.writeFile(QStringLiteral("schema.sql"), "create table u(id int);\n++ note\n");
    const QString patch = QString::fromUtf8(repo.git({QStringLiteral("diff")}));
    const DiffModel model(patch);
    QStringList removed;
    QStringList added;
    for (const auto &line : model.lines) {
        if (line.kind == DiffModel::LineKind::removed)
            removed << line.text;
        else if (line.kind == DiffModel::LineKind::added)
            added << line.text;
    }
    QCOMPARE(removed, (QStringList{"-- users", "-- end"}));
    QCOMPARE(added, (QStringList{"++ note"}));
}

// A stored string counts only if it is exactly split or unified; anything else, whether missing or
// differently cased, falls back to unified in portrait and split in landscape.
void DiffModelTest::resolveViewMode_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<int>("expected");
    const QVariant none;
    QTest::newRow("split stored, portrait")
        << QVariant(QStringLiteral("split")) << true << int(DiffViewMode::split);
    QTest::newRow("unified stored, landscape")
        << QVariant(QStringLiteral("unified")) << false << int(DiffViewMode::unified);
    QTest::newRow("nothing stored, portrait") << none << true << int(DiffViewMode::unified);
    QTest::newRow("nothing stored, landscape") << none << false << int(DiffViewMode::split);
    QTest::newRow("wrong case, portrait")
        << QVariant(QStringLiteral("Split")) << true << int(DiffViewMode::unified);
    QTest::newRow("wrong case, landscape")
        << QVariant(QStringLiteral("UNIFIED")) << false << int(DiffViewMode::split);
}

void DiffModelTest::resolveViewMode()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, portrait);
    QFETCH(int, expected);
    // An invalid QVariant is the nothing-stored case and becomes nullopt.
    const auto text = stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;
    const DiffViewMode mode = DiffViewMode::resolve(text, portrait);
    QCOMPARE(int(mode.value()), expected);
    // The resolved mode must also round-trip through its raw value.
    QCOMPARE(DiffViewMode::fromRawValue(mode.rawValue()), std::optional<DiffViewMode>(mode));
}

// 800 by 1280 is portrait, while a square counts as not portrait.
void DiffModelTest::orientation()
{
    QVERIFY(DisplayOrientation::isPortrait(QRectF(0, 0, 800, 1280)));
    QVERIFY(!DisplayOrientation::isPortrait(QRectF(0, 0, 1000, 1000)));
    QVERIFY(!DisplayOrientation::isPortrait(QRectF(0, 0, 1920, 1080)));
    // The offscreen platform's one screen is wider than tall.
    QVERIFY(!DisplayOrientation::isPortrait());
}

CORVANE_TEST_MAIN(DiffModelTest)
#include "DiffModelTest.moc"
