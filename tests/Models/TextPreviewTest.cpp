/*
 * Pins down how TextPreview::of trims long text for display: the line limit, the per-line
 * character cut, folding of blank runs, and the footer telling how much was left out. The bounds
 * rows check every field of the preview and whether it reports itself whole. A separate test feeds
 * more than two million characters and checks the result stays within the limits TextPreview
 * exposes.
 */
#include <QApplication>
#include <QTest>

#include "Models/TextPreview.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class TextPreviewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bounds_data();
    void bounds();
    void megabyteIsCutQuickly();
};

namespace {
QString lines(int count, const QString &prefix = QStringLiteral("line "))
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << prefix + QString::number(i);
    return out.join(u'\n');
}
} // namespace

void TextPreviewTest::bounds_data()
{
    QTest::addColumn<QString>("full");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("moreLines");
    QTest::addColumn<bool>("lineCut");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QString>("footer");

    // A single trailing newline is dropped, not counted as one more line.
    QTest::newRow("short stays whole") << "ls -la\n" << 40 << "ls -la" << 0 << false << false << "";
    QTest::newRow("empty") << "" << 40 << "" << 0 << false << false << "";
    QTest::newRow("single blank line kept") << "a\n\nb" << 40 << "a\n\nb" << 0 << false << false << "";
    QTest::newRow("forty lines fit") << lines(40) << 40 << lines(40) << 0 << false << false << "";
    // With 100 lines and a limit of 40, the first 40 are kept and the other 60 are counted in the
    // footer. The next row shows the singular wording for one line.
    QTest::newRow("more lines counted") << lines(100) << 40 << lines(40) << 60 << false << false
                                        << "… 60 more lines";
    QTest::newRow("one more line") << lines(4) << 3 << lines(3) << 1 << false << false << "… 1 more line";
    // A command's tail below a screenful of blank lines stays in view.
    QTest::newRow("blank run folded")
        << "echo start" + QString(200, u'\n') + "rm -rf ~" << 40 << "echo start\n⋯ 199 blank lines folded\nrm -rf ~" << 0
        << false << true << "";
    QTest::newRow("whitespace lines are blank")
        << "a\n  \n\t\nb" << 40 << "a\n⋯ 2 blank lines folded\nb" << 0 << false << true << "";
    // A single 10000-character line is cut to 4096 characters and flagged lineCut instead of
    // adding to moreLines.
    QTest::newRow("one huge line is cut") << QString(10000, u'x') << 40 << QString(4096, u'x') << 0 << true << false
                                          << "… rest of the line not shown";
    // The preview stops before a long line that follows others: only "head" is shown, and the long
    // line plus "tail" count as 2 more lines.
    QTest::newRow("long line after others waits for the viewer")
        << "head\n" + QString(10000, u'y') + "\ntail" << 40 << "head" << 2 << false << false << "… 2 more lines";
}

void TextPreviewTest::bounds()
{
    QFETCH(QString, full);
    QFETCH(int, maxLines);
    const TextPreview preview = TextPreview::of(full, maxLines);
    QTEST(preview.text, "text");
    QTEST(int(preview.moreLines), "moreLines");
    QTEST(preview.lineCut, "lineCut");
    QTEST(preview.collapsed, "collapsed");
    QTEST(preview.footer(), "footer");
    QFETCH(QString, text);
    // isWhole must hold exactly when the shown text equals the input minus one trailing newline.
    QCOMPARE(preview.isWhole(), text == (full.endsWith(u'\n') ? full.chopped(1) : full));
}

// Two megabytes of a file an agent wants to write: the preview holds the budget only.
void TextPreviewTest::megabyteIsCutQuickly()
{
    // 200000 lines of "const value = N" exceed two million characters.
    const QString full = lines(200000, QStringLiteral("const value = "));
    QVERIFY(full.size() > 2'000'000);
    const TextPreview preview = TextPreview::of(full);
    QVERIFY(preview.text.size() <= TextPreview::kMaxChars);
    // The text keeps kMaxLines lines, which is kMaxLines - 1 newlines, and every remaining line is
    // counted in moreLines.
    QCOMPARE(preview.text.count(u'\n'), TextPreview::kMaxLines - 1);
    QCOMPARE(preview.moreLines, qsizetype(200000 - TextPreview::kMaxLines));
}

CORVANE_TEST_MAIN(TextPreviewTest)
#include "TextPreviewTest.moc"
