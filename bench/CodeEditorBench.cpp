// 10,000 lines of C++ in the code editor against a plain QPlainTextEdit holding the same text,
// in the same run (offscreen):
// - first screen: from making the view to the first frame painted with the visible lines
//   coloured, against the plain editor's first frame; goal at most 2 times;
// - fully coloured: until every line has its colours (reported);
// - a keystroke: the GUI thread's CPU time for one typed character and its frame (goal under
//   16 ms), and the longest single event the GUI thread ran while the edit was coloured again.
// The highlighter's helper process is started before the runs (its start is reported on its
// own). Medians of 5 runs; the load average is printed beside each figure.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "BenchSupport.h"
#include "Models/AppTheme.h"
#include "Services/HighlightService.h"
#include "Views/Files/CodeEditorView.h"

using namespace corvane;

namespace {

// makeSource stops at the first multiple of ten past this target, so the text runs slightly over:
// a 5-line header, then functions of 10 lines each while the count is below 9,998 (1,000 of them,
// reaching 10,005), then the closing line.
constexpr int kLines = 10'000;
constexpr int kRuns = 5;
// Every keystroke types an 'x' at the same place in the middle of the text, so the forty of them
// grow one line.
constexpr int kKeystrokes = 40;
// Both editors get this size, so they lay out and paint a comparable number of visible rows.
const QSize kSize(1100, 800);

// Times every event the GUI thread dispatches from its loop, to find the longest one.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    // Only the outermost dispatch is timed: events sent from inside a handler raise m_depth above
    // zero and are counted within their parent, never twice. m_depth is raised before the test and
    // lowered on both paths, so it stays balanced while recording is off.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0 || !m_recording) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double start = bench::threadCpuMs();
        const int type = event->type();
        // The type and class name are taken before dispatch, so the label needs nothing from the
        // receiver or event after their handler has run.
        const QString what = QString::fromLatin1(receiver->metaObject()->className());
        const bool handled = QApplication::notify(receiver, event);
        const double ms = bench::threadCpuMs() - start;
        if (ms > m_longestMs) {
            m_longestMs = ms;
            // The label is the receiver's class and the numeric event type; a paint event on the
            // viewport, for example, shows its class followed by 12.
            m_longestWhat = QStringLiteral("%1 event %2").arg(what).arg(type);
        }
        --m_depth;
        return handled;
    }
    // Turning recording on clears the maximum, so each run's longest event is its own;
    // m_longestWhat is only replaced when a longer event comes.
    void record(bool on)
    {
        m_recording = on;
        m_longestMs = 0;
    }
    double longestMs() const { return m_longestMs; }
    QString longestWhat() const { return m_longestWhat; }

private:
    // Nesting depth of notify calls; zero means the event came straight from the loop or from code
    // outside any handler.
    int m_depth = 0;
    bool m_recording = false;
    double m_longestMs = 0;
    QString m_longestWhat;
};

// Each function holds a line comment, a block comment, a string, keywords and numbers, and every
// one has a "return" line, which visibleLinesColoured relies on.
QString makeSource()
{
    QString text;
    // About 60 characters per line is reserved up front, so appending the text does not keep
    // regrowing the string.
    text.reserve(kLines * 60);
    text += QStringLiteral("#include <vector>\n#include <string>\n\nnamespace demo {\n\n");
    int line = 5;
    for (int f = 0; line < kLines - 2; ++f) {
        text += QStringLiteral("// Adds the values of item %1 and returns the total.\n").arg(f);
        text += QStringLiteral("static int function%1(const std::vector<int> &values, double scale)\n{\n").arg(f);
        text += QStringLiteral("    int total = 0; /* running sum */\n");
        text += QStringLiteral("    for (int value : values)\n        total += value * %1;\n").arg(f % 17);
        text += QStringLiteral("    const std::string name = \"function%1\";\n").arg(f);
        text += QStringLiteral("    return scale > 0.5 ? total : -total;\n}\n\n");
        line += 10;
    }
    text += QStringLiteral("} // namespace demo\n");
    return text;
}

bool visibleLinesColoured(const QPlainTextEdit &editor)
{
    QTextBlock block = editor.cursorForPosition(QPoint(0, 0)).block();
    for (int i = 0; i < 20 && block.isValid(); ++i, block = block.next()) {
        if (block.text().contains(QStringLiteral("return")) && !block.layout()->formats().isEmpty())
            return true;
    }
    return false;
}

// The baseline: the timer covers construction, loading the text and the first painted frame, as in
// measureEditor. Without wrapping, each block is one visual line. It returns -1 when no frame
// comes.
double plainFirstPaintMs(const QString &source)
{
    QElapsedTimer timer;
    timer.start();
    QPlainTextEdit editor;
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.resize(kSize);
    editor.setPlainText(source);
    // The counter is attached before show, so the very first paint is counted; waitPastCount(0)
    // returns once at least one paint has happened.
    bench::PaintCounter paints(editor.viewport());
    editor.show();
    if (!paints.waitPastCount(0))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Fields still at -1 mark figures never reached. measureEditor fills them in order and returns
// early on a timeout, so main takes a negative longestEventMs, the last one filled, as a failed
// run.
struct Run
{
    double firstColouredMs = -1;
    double fullyColouredMs = -1;
    double keystrokeMs = -1;
    double worstKeystrokeMs = -1;
    double longestEventMs = -1;
    QString longestWhat;
};

Run measureEditor(TimingApplication &app, const QString &source)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    CodeEditorView editor(QStringLiteral("/tmp/big.cpp"), AppTheme::defaultDark());
    editor.resize(kSize);
    bool full = false;
    // It is connected before setContent, so a highlighted signal sent during or right after
    // loading is not missed. Every emission sets full, which is cleared again before the typing is
    // waited on.
    QObject::connect(editor.highlighter(), &CodeSyntaxHighlighter::highlighted, &editor, [&full] { full = true; });
    editor.setContent(source);
    // Colours are no edit: the editor must not report (and read the whole text for) any.
    int edits = 0;
    // It is connected only after setContent, so loading the text itself is not counted; any signal
    // after this point comes from colouring.
    QObject::connect(&editor, &CodeEditorView::contentEdited, &editor, [&edits] { ++edits; });
    bench::PaintCounter paints(editor.viewport());
    editor.show();
    // It waits first for coloured lines and then for a frame painted after that moment, so the
    // figure includes getting the colours onto the screen, not only computing them.
    if (!bench::waitUntil([&] { return visibleLinesColoured(editor); }))
        return run;
    if (!paints.waitPastCount(paints.count()))
        return run;
    run.firstColouredMs = double(timer.nsecsElapsed()) / 1e6;
    // The full colouring gets at most 60 s; on a timeout, the run keeps its first-screen figure
    // and stops.
    if (!bench::waitUntil([&] { return full; }, 60000))
        return run;
    run.fullyColouredMs = double(timer.nsecsElapsed()) / 1e6;
    if (edits != 0)
        std::printf("  colouring reported %d edits\n", edits);

    // Typing in the middle of the text: each key's own work and frame, then the re-colouring.
    editor.setFocus();
    QTextCursor cursor = editor.textCursor();
    // kLines / 2 puts the cursor at the start of block 5,000. centerCursor scrolls it into view,
    // so the repaint after each key paints the edited lines.
    cursor.setPosition(editor.document()->findBlockByNumber(kLines / 2).position());
    editor.setTextCursor(cursor);
    editor.centerCursor();
    QList<double> keys;
    app.record(true);
    for (int i = 0; i < kKeystrokes; ++i) {
        const double start = bench::threadCpuMs();
        // The press and release are sent synchronously, so their handling falls inside the timed
        // span; they go through notify and can count as the longest event too.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&editor, &release);
        // repaint paints at once instead of scheduling a paint, so the frame's cost is part of
        // this keystroke's time.
        editor.viewport()->repaint();
        keys << bench::threadCpuMs() - start;
        // Queued work, such as re-colouring results, runs between keys outside the keystroke
        // figure but inside the longest-event recording.
        QApplication::processEvents();
    }
    // Cleared so that the wait needs a highlighted signal sent after the typing, together with the
    // highlighter reporting itself current.
    full = false;
    if (!bench::waitUntil([&] { return full && editor.highlighter()->isCurrent(); }, 60000))
        return run;
    // Read before record(false), which resets the maximum to zero.
    run.longestEventMs = app.longestMs();
    run.longestWhat = app.longestWhat();
    app.record(false);
    run.keystrokeMs = bench::median(keys);
    // keys always holds kKeystrokes values here, so max_element never meets an empty list.
    run.worstKeystrokeMs = *std::max_element(keys.begin(), keys.end());
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    TimingApplication app(argc, argv);
    const QString source = makeSource();
    std::printf("CodeEditorBench: %d lines of C++ (load %s)\n", kLines, qPrintable(bench::loadAverage()));

    // The helper is started with a one-line request before any run, so its start-up is reported
    // here alone and is not part of the first run's figures.
    QElapsedTimer helper;
    helper.start();
    std::optional<bool> coloured;
    HighlightService::instance().highlight(QStringLiteral("cpp"), QStringLiteral("int x = 1;"), &app,
                                           [&coloured](const std::optional<HighlightResult> &result) {
                                               coloured = result.has_value();
                                           });
    // Exits with 0 after a timeout or an answer without colours, so a machine without the helper
    // reports the benchmark as skipped, not failed.
    if (!bench::waitUntil([&] { return coloured.has_value(); }, 60000) || !*coloured) {
        std::printf("  the highlighter's helper gives no colours (node missing?): skipped\n");
        return 0;
    }
    std::printf("  helper start and first answer  %8.1f ms  (load %s)\n", double(helper.nsecsElapsed()) / 1e6,
                qPrintable(bench::loadAverage()));

    QList<double> plain, first, full, key, worstKey, longest;
    QString longestWhat;
    for (int i = 0; i < kRuns; ++i) {
        // The plain editor and the code editor alternate within each run, so both see the same
        // load on the machine.
        plain << plainFirstPaintMs(source);
        const Run run = measureEditor(app, source);
        if (run.longestEventMs < 0) {
            std::printf("  run %d failed\n", i + 1);
            return 1;
        }
        first << run.firstColouredMs;
        full << run.fullyColouredMs;
        key << run.keystrokeMs;
        worstKey << run.worstKeystrokeMs;
        longest << run.longestEventMs;
        // Only the last run's label is kept and printed.
        longestWhat = run.longestWhat;
    }
    const double plainMs = bench::median(plain), firstMs = bench::median(first);
    std::printf("  plain QPlainTextEdit first paint  %8.1f ms  (load %s)\n", plainMs, qPrintable(bench::loadAverage()));
    std::printf("  first screen painted coloured     %8.1f ms  ratio %.2f (goal <= 2)  (load %s)\n", firstMs,
                firstMs / plainMs, qPrintable(bench::loadAverage()));
    std::printf("  fully coloured                    %8.1f ms  (load %s)\n", bench::median(full),
                qPrintable(bench::loadAverage()));
    // The "worst" figure is the median of the runs' worst keystrokes, not the worst over all of
    // them.
    std::printf("  keystroke, GUI CPU                %8.2f ms median, %.2f ms worst (goal < 16)  (load %s)\n",
                bench::median(key), bench::median(worstKey), qPrintable(bench::loadAverage()));
    std::printf("  longest GUI event while re-colouring %5.2f ms (last run: %s)  (load %s)\n",
                bench::median(longest), qPrintable(longestWhat), qPrintable(bench::loadAverage()));
    return 0;
}
