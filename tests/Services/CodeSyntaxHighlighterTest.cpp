/*
 * Checks the syntax-colouring path end to end: the shared HighlightService answers requests
 * asynchronously through a node helper process, HighlightTheme turns a nested list of scope names
 * into a colour and italic flag, and CodeSyntaxHighlighter applies the results as layout formats
 * on a QTextDocument. highlightNow turns the callback into a blocking call by running the event
 * loop until it fires, and colourAt reads back the colour the layout gave one character. The
 * service is a single instance, so helper and deadline changes made by one test carry into the
 * next unless cleanup() puts them back. initTestCase records the helper script path that cleanup()
 * needs.
 */
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QInputMethodEvent>

#include "Services/CodeSyntaxHighlighter.h"
#include "Services/HighlightService.h"
#include "Services/HighlightTheme.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Sends one request and spins the event loop with QTest::qWaitFor for up to 60 seconds. The result
// is nullopt when the service answered with no result, which is not the same as a timeout: a
// missing answer stops the whole run through qFatal.
std::optional<HighlightResult> highlightNow(const QString &language, const QString &text)
{
    std::optional<HighlightResult> answer;
    bool done = false;
    QObject context;
    // The callback captures answer and done by reference, which holds only because this function
    // cannot return before done is set or the run is aborted; context is a local object that lives
    // until the wait is over.
    HighlightService::instance().highlight(language, text, &context, [&](std::optional<HighlightResult> result) {
        answer = std::move(result);
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        qFatal("the highlighter never answered");
    return answer;
}

// The foreground colour the layout gives the character at position.
QColor colourAt(QTextDocument &document, int position)
{
    // Layout format ranges count from the start of their block, so the document position is turned
    // into an offset inside its block. For "return x;\nint y = 1;", position 10 falls in the
    // second block, which starts at 10, giving offset 0.
    const QTextBlock block = document.findBlock(position);
    const int offset = position - block.position();
    // Takes the first range that covers the offset and sets a foreground; when none does, the
    // result is an invalid QColor.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
            return range.format.foreground().color();
    }
    return {};
}

// Every name here must come back from the service unchanged in result->language and colour
// something in both themes.
const QStringList kTableLanguages{
    "javascript", "typescript", "xml",    "css",      "scss",       "less",    "json",   "graphql",   "swift",
    "objectivec", "c",          "cpp",    "rust",     "go",         "d",       "nim",    "java",      "kotlin",
    "scala",      "groovy",     "clojure", "csharp",  "fsharp",     "vbnet",   "python", "ruby",      "php",
    "perl",       "lua",        "r",      "julia",    "elixir",     "erlang",  "haskell", "ocaml",    "lisp",
    "scheme",     "tcl",        "bash",   "powershell", "dos",      "yaml",    "ini",    "markdown",  "latex",
    "asciidoc",   "sql",        "pgsql",  "dockerfile", "nix",      "cmake",   "makefile", "diff",    "protobuf",
    "thrift",     "wasm",       "x86asm", "verilog",  "vhdl",       "dart"};

} // namespace

class CodeSyntaxHighlighterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and undoes what stuckRequestIsInterrupted changes: node from the search
    // path, the script recorded in initTestCase, and a 15-second deadline.
    void cleanup()
    {
        HighlightService::instance().setHelper(QStandardPaths::findExecutable(u"node"_qs), m_script);
        HighlightService::instance().setDeadline(15000);
    }
    void initTestCase();
    void languageNames_data();
    void languageNames();
    void everyTableLanguageColoursInBothThemes();
    void missingGrammarsGiveNoResult();
    void runsFollowTheHtml_data();
    void runsFollowTheHtml();
    void themeSelectors_data();
    void themeSelectors();
    void diffLines();
    void diffLinesFallBackToDetection();
    void stuckRequestIsInterrupted();
    void editsRecolourButLayoutChangesDoNot();
    void slicedApplicationEqualsWhole();

private:
    // Path of the bundled helper script under the writable generic data location; set in
    // initTestCase and read by cleanup().
    QString m_script;
};

void CodeSyntaxHighlighterTest::initTestCase()
{
    // Starts the bundled helper once so that cleanup() can restore it after a stub.
    QVERIFY(highlightNow(u"cpp"_qs, u"int x;"_qs).has_value());
    // The existence check comes after the first request has answered, so it looks for the script
    // while the helper is running.
    m_script = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Corvane Lite/highlighter.js"_qs;
    QVERIFY(QFileInfo::exists(m_script));
}

// Lookups ignore case (JS, H, CSV). An unknown extension comes back lower-cased and still counts
// as supported (ADA gives ada), while an empty extension and any extension that maps to plaintext
// do not. tf maps to hcl and counts as supported, even though missingGrammarsGiveNoResult shows
// that hcl yields no result.
void CodeSyntaxHighlighterTest::languageNames_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("supported");
    QTest::newRow("JS capitals") << u"JS"_qs << u"javascript"_qs << true;
    QTest::newRow("H capitals") << u"H"_qs << u"objectivec"_qs << true;
    QTest::newRow("c++") << u"c++"_qs << u"cpp"_qs << true;
    QTest::newRow("svg") << u"svg"_qs << u"xml"_qs << true;
    QTest::newRow("gitignore") << u"gitignore"_qs << u"ini"_qs << true;
    QTest::newRow("unknown passes lower-cased") << u"ADA"_qs << u"ada"_qs << true;
    QTest::newRow("empty") << QString() << QString() << false;
    QTest::newRow("CSV") << u"CSV"_qs << u"plaintext"_qs << false;
    QTest::newRow("rst") << u"rst"_qs << u"plaintext"_qs << false;
    QTest::newRow("tf") << u"tf"_qs << u"hcl"_qs << true;
}

void CodeSyntaxHighlighterTest::languageNames()
{
    QFETCH(QString, extension);
    QFETCH(QString, language);
    QFETCH(bool, supported);
    QCOMPARE(CodeSyntaxHighlighter::languageName(extension), language);
    QCOMPARE(CodeSyntaxHighlighter::supportsExtension(extension), supported);
}

void CodeSyntaxHighlighterTest::everyTableLanguageColoursInBothThemes()
{
    // One sample that every grammar colours somewhere: comments, strings, numbers, keywords, tags.
    const QString sample = u"# c\n// c\n-- c\n; c\n% c\n\"str\" 42 if return\n<a href=\"x\">t</a>\n"_qs;
    // Each language sends its own request, so a failure names the language that broke.
    for (const QString &language : kTableLanguages) {
        const std::optional<HighlightResult> result = highlightNow(language, sample);
        QVERIFY2(result.has_value(), qPrintable(language));
        QCOMPARE(result->language, language);
        for (const bool dark : {true, false}) {
            const HighlightTheme &theme = HighlightTheme::atomOne(dark);
            bool coloured = false;
            for (const HighlightRun &run : result->runs) {
                // Rejects runs that are empty, reversed or that reach past the end of the sample.
                QVERIFY(run.start >= 0 && run.end <= sample.size() && run.start < run.end);
                // A run counts once the theme gives its scope list a valid colour; one such run in
                // the whole result is enough for that theme.
                coloured = coloured || theme.style(run.scopes).color.isValid();
            }
            QVERIFY2(coloured, qPrintable(language + (dark ? u" dark"_qs : u" light"_qs)));
        }
    }
}

void CodeSyntaxHighlighterTest::missingGrammarsGiveNoResult()
{
    // zig, hcl and an unknown name all give nullopt, which leaves the text uncoloured.
    for (const QString &language : {u"zig"_qs, u"hcl"_qs, u"no-such-language"_qs})
        QVERIFY2(!highlightNow(language, u"const x = 1;"_qs).has_value(), qPrintable(language));
}

// The expected run is found with indexOf, so each covered string must first occur at the place the
// run is expected. In the entities row, the quoted "d&'" starts at offset 13 of the text, so the
// run must be [13, 18).
void CodeSyntaxHighlighterTest::runsFollowTheHtml_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("covered"); // the text of one run
    QTest::addColumn<QStringList>("scopes");
    // Entities in the answer count as one character each.
    QTest::newRow("entities") << u"cpp"_qs << u"a < b && c > \"d&'\"; // x"_qs << u"\"d&'\""_qs
                              << QStringList{u"hljs-string"_qs};
    // Characters outside the basic plane take two UTF-16 units in both worlds.
    QTest::newRow("surrogates") << u"python"_qs << u"s = \"😀\"  # 😀 done"_qs << u"# 😀 done"_qs
                                << QStringList{u"hljs-comment"_qs};
    // Scopes list the outer class first: main sits inside a function run, so its list is function
    // then title.
    QTest::newRow("nesting") << u"cpp"_qs << u"int main() { return 0; }"_qs << u"main"_qs
                             << QStringList{u"hljs-function"_qs, u"hljs-title"_qs};
    // One element carrying two class names stays a single scope string and is not split into two
    // levels.
    QTest::newRow("multi-class") << u"javascript"_qs << u"class Widget {}"_qs << u"Widget"_qs
                                 << QStringList{u"hljs-title class_"_qs};
}

void CodeSyntaxHighlighterTest::runsFollowTheHtml()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, covered);
    QFETCH(QStringList, scopes);
    const std::optional<HighlightResult> result = highlightNow(language, text);
    QVERIFY(result);
    const int start = int(text.indexOf(covered));
    // contains() compares whole runs, so start, end and every scope must all match.
    const HighlightRun expected{start, start + int(covered.size()), scopes};
    QVERIFY2(result->runs.contains(expected), qPrintable(covered));
}

// An empty colour string means "no colour". The rows pin the selector rules: a compound class
// beats a single one, a descendant rule applies when the ancestor is not the direct parent, and
// params, which has no rule of its own, takes meta's colour when nested inside meta.
void CodeSyntaxHighlighterTest::themeSelectors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("scopes");
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("italic");
    QTest::newRow("plain class") << true << QStringList{u"hljs-keyword"_qs} << u"#c678dd"_qs << false;
    QTest::newRow("comment italic") << true << QStringList{u"hljs-comment"_qs} << u"#5c6370"_qs << true;
    QTest::newRow("compound beats single") << true << QStringList{u"hljs-title class_"_qs} << u"#e6c07b"_qs << false;
    QTest::newRow("descendant") << true << QStringList{u"hljs-meta"_qs, u"hljs-string"_qs} << u"#98c379"_qs << false;
    QTest::newRow("descendant across levels")
        << true << QStringList{u"hljs-class"_qs, u"hljs-params"_qs, u"hljs-title"_qs} << u"#e6c07b"_qs << false;
    QTest::newRow("inherited from outer") << true << QStringList{u"hljs-meta"_qs, u"hljs-params"_qs} << u"#61aeee"_qs
                                          << false;
    QTest::newRow("light theme") << false << QStringList{u"hljs-keyword"_qs} << u"#a626a4"_qs << false;
    QTest::newRow("no rule") << true << QStringList{u"hljs-params"_qs} << QString() << false;
}

void CodeSyntaxHighlighterTest::themeSelectors()
{
    QFETCH(bool, dark);
    QFETCH(QStringList, scopes);
    QFETCH(QString, color);
    QFETCH(bool, italic);
    const HighlightTheme::Style style = HighlightTheme::atomOne(dark).style(scopes);
    // An invalid colour is turned into an empty string so the "no rule" row can compare against
    // QString().
    QCOMPARE(style.color.isValid() ? style.color.name() : QString(), color);
    QCOMPARE(style.italic, italic);
}

void CodeSyntaxHighlighterTest::diffLines()
{
    // A block comment spans lines; the trailing line feed gives an empty last line.
    const QString text = u"return; /* one\ntwo */ int b;\n"_qs;
    const auto lines = CodeSyntaxHighlighter::diffLines(
        text, *highlightNow(u"cpp"_qs, text), /*isDark=*/true);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(2).isEmpty());
    const QColor boosted = CodeSyntaxHighlighter::readableCommentColor(true);
    QVERIFY(lines.at(0).contains(ColourRun{8, 6, boosted}));
    QVERIFY(lines.at(1).contains(ColourRun{0, 6, boosted}));
    QVERIFY(lines.at(0).contains(ColourRun{0, 6, QColor(u"#c678dd"_qs)}));

    // Recognition tolerance: strictly less than 0.03 per component.
    QVERIFY(CodeSyntaxHighlighter::isAtomOneComment(QColor::fromRgbF(0.36f, 0.39f, 0.44f), true));
    QVERIFY(!CodeSyntaxHighlighter::isAtomOneComment(QColor::fromRgbF(0.40f, 0.39f, 0.44f), true));
    QVERIFY(CodeSyntaxHighlighter::isAtomOneComment(QColor(u"#a0a1a7"_qs), false));
    QVERIFY(!CodeSyntaxHighlighter::isAtomOneComment(QColor(u"#a0a1a7"_qs), true));

    // No line feed: exactly one line, also when empty.
    HighlightResult none;
    // With no runs the line count is the number of line feeds plus one: the empty text gives 1 and
    // "a\nb" gives 2.
    QCOMPARE(CodeSyntaxHighlighter::diffLines(QString(), none, false).size(), 1);
    QCOMPARE(CodeSyntaxHighlighter::diffLines(u"a\nb"_qs, none, false).size(), 2);
}

void CodeSyntaxHighlighterTest::diffLinesFallBackToDetection()
{
    // The blocking hook is for worker threads; a missing grammar falls back to detection.
    std::optional<QList<QList<ColourRun>>> lines;
    // lines is written on the worker thread and read only after finished has fired, and the thread
    // object is deleted only once it has stopped.
    QThread *worker = QThread::create([&lines] {
        // zig has no grammar, yet the first line still gets runs, so the call must have fallen
        // back to detecting the language.
        lines = CodeSyntaxHighlighter::highlightedDiffLines(u"const x = \"y\";\nconst z = 2;"_qs, u"zig"_qs, true);
    });
    QSignalSpy finished(worker, &QThread::finished);
    worker->start();
    QVERIFY(finished.wait(60000));
    delete worker;
    QVERIFY(lines);
    QCOMPARE(lines->size(), 2);
    QVERIFY(!lines->at(0).isEmpty());
    // Never blocks the GUI thread.
    QVERIFY(!CodeSyntaxHighlighter::highlightedDiffLines(u"int x;"_qs, u"cpp"_qs, true));
}

// A small node script stands in as the helper. It reads one JSON request per line and writes one
// JSON answer per line, with the same id and a single keyword run over the first character.
void CodeSyntaxHighlighterTest::stuckRequestIsInterrupted()
{
    QTemporaryDir dir;
    const QString stub = dir.filePath(u"stub.js"_qs);
    QFile file(stub);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Answers every request except one whose text is "hang".
    file.write(R"(let b = '';
process.stdin.on('data', (c) => { b += c; let i; while ((i = b.indexOf('\n')) >= 0) {
  const r = JSON.parse(b.slice(0, i)); b = b.slice(i + 1);
  if (r.text !== 'hang') process.stdout.write(JSON.stringify({ id: r.id, language: r.language, runs: [[0, 1, ['hljs-keyword']]] }) + '\n');
} });)");
    file.close();
    HighlightService &service = HighlightService::instance();
    service.setHelper(QStandardPaths::findExecutable(u"node"_qs), stub);
    // This first request starts the new helper, so the 300 ms deadline that follows is not spent
    // on start-up.
    QVERIFY(highlightNow(u"cpp"_qs, u"ok"_qs));
    service.setDeadline(300); // the helper is running: no start-up inside the deadline
    const int restarts = service.restartCount();
    QSignalSpy restarted(&service, &HighlightService::helperRestarted);
    // The "hang" request gets no answer, gives nullopt when the deadline passes, and causes
    // exactly one restart, seen both in the signal and in the counter.
    QVERIFY(!highlightNow(u"cpp"_qs, u"hang"_qs));
    QCOMPARE(restarted.count(), 1);
    QCOMPARE(service.restartCount(), restarts + 1);
    // A new helper answers the next request.
    service.setDeadline(15000);
    QVERIFY(highlightNow(u"cpp"_qs, u"ok"_qs));

    // Without a helper to run, text stays plain and nothing waits.
    service.setHelper(dir.filePath(u"no-node"_qs), stub);
    for (int attempt = 0; attempt < HighlightService::kMaxFailures + 1; ++attempt)
        QVERIFY(!highlightNow(u"cpp"_qs, u"ok"_qs));
}

void CodeSyntaxHighlighterTest::editsRecolourButLayoutChangesDoNot()
{
    QPlainTextEdit editor;
    editor.resize(400, 300);
    // The highlighter starts with a white background in dark mode and colours nothing until it is
    // given an extension and enabled.
    auto *highlighter = new CodeSyntaxHighlighter(editor.document(), Qt::white, true);
    highlighter->setFileExtension(u"cpp"_qs);
    highlighter->setEnabled(true);
    // A 10 ms debounce keeps the typing part quick.
    highlighter->setDebounceInterval(10);
    QSignalSpy highlighted(highlighter, &CodeSyntaxHighlighter::highlighted);
    editor.setPlainText(u"return x;\nint y = 1;"_qs);
    highlighter->highlightFullText();
    QVERIFY(highlighted.wait(60000));
    // Offset 0 is the r of "return", which gets the dark theme's keyword colour.
    QCOMPARE(colourAt(*editor.document(), 0), QColor(u"#c678dd"_qs));
    // Undo steps and the request count are recorded once the colouring has arrived; every later
    // check compares against them.
    const int undoSteps = editor.document()->availableUndoSteps();
    const int requests = highlighter->requestCount();

    // The colouring left no undo step and asked nothing again.
    QCoreApplication::processEvents();
    QVERIFY(!highlighter->isRecolourPending());
    QCOMPARE(highlighter->requestCount(), requests);
    QCOMPARE(editor.document()->availableUndoSteps(), undoSteps);

    // An input method's composition changes the layout only.
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Preedit text with no attributes changes only the layout of the current block and leaves the
    // document text alone.
    QInputMethodEvent preedit(u"ret"_qs, {});
    QCoreApplication::sendEvent(&editor, &preedit);
    QCoreApplication::processEvents();
    QVERIFY(!highlighter->isRecolourPending());
    QCOMPARE(highlighter->requestCount(), requests);
    // An empty commit string ends the composition without inserting anything.
    QInputMethodEvent commit;
    commit.setCommitString(QString());
    QCoreApplication::sendEvent(&editor, &commit);

    // Typing re-colours: the new word is a keyword.
    QTextCursor cursor(editor.document());
    cursor.movePosition(QTextCursor::End);
    editor.setTextCursor(cursor);
    // Return starts a third line, where "while" is typed one key at a time.
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, u"while"_qs);
    // Waits until a new request has been made and its answer matches the current text before
    // reading colours.
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->requestCount() > requests && highlighter->isCurrent(), 60000);
    const int whileAt = int(editor.toPlainText().indexOf(u"while"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(colourAt(*editor.document(), whileAt), QColor(u"#c678dd"_qs), 60000);

    // Undo takes back the typing only: the colouring added no steps of its own.
    while (editor.document()->availableUndoSteps() > undoSteps)
        editor.undo();
    QCOMPARE(editor.toPlainText(), u"return x;\nint y = 1;"_qs);
}

void CodeSyntaxHighlighterTest::slicedApplicationEqualsWhole()
{
    QStringList fixtures;
    // CORVANE_FIXTURES_DIR is set when the tests are built; every file in its highlight folder is
    // used, and each file's suffix chooses the language.
    const QString fixturesDir = QStringLiteral(CORVANE_FIXTURES_DIR) + u"/highlight/"_qs;
    for (const QString &name : QDir(fixturesDir).entryList(QDir::Files, QDir::Name))
        fixtures << fixturesDir + name;
    QVERIFY(fixtures.size() >= 5);
    for (const QString &path : fixtures) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        // Long enough to need several slices.
        text = text.repeated(std::max<qsizetype>(1, 1500 / std::max<qsizetype>(1, text.count(u'\n'))));
        QTextDocument whole, sliced;
        whole.setPlainText(text);
        sliced.setPlainText(text);
        auto *wholeHighlighter = new CodeSyntaxHighlighter(&whole, Qt::white, true);
        auto *slicedHighlighter = new CodeSyntaxHighlighter(&sliced, Qt::white, true);
        for (auto *highlighter : {wholeHighlighter, slicedHighlighter})
            highlighter->setFileExtension(QFileInfo(path).suffix());
        // Only the sliced highlighter is told that blocks 700 to 760 are visible; both must still
        // end with the same formats in every block.
        slicedHighlighter->setVisibleBlocks([] { return std::pair{700, 760}; });
        QSignalSpy wholeDone(wholeHighlighter, &CodeSyntaxHighlighter::highlighted);
        QSignalSpy slicedDone(slicedHighlighter, &CodeSyntaxHighlighter::highlighted);
        wholeHighlighter->highlightFullText();
        slicedHighlighter->highlightFullText();
        // Checking count() first covers a highlighted signal that was sent before wait() was
        // reached.
        QVERIFY(wholeDone.count() > 0 || wholeDone.wait(60000));
        QVERIFY(slicedDone.count() > 0 || slicedDone.wait(60000));
        int coloured = 0;
        // Both documents hold the same text, so they have the same number of blocks and are walked
        // in step.
        for (QTextBlock a = whole.begin(), b = sliced.begin(); a.isValid(); a = a.next(), b = b.next()) {
            QVERIFY(a.layout()->formats() == b.layout()->formats());
            // Counts the blocks that got any formats, so a fixture that produced no colour at all
            // fails rather than trivially matching.
            coloured += int(!a.layout()->formats().isEmpty());
        }
        QVERIFY2(coloured > 0, qPrintable(path));
    }
}

CORVANE_TEST_MAIN(CodeSyntaxHighlighterTest)
#include "CodeSyntaxHighlighterTest.moc"
