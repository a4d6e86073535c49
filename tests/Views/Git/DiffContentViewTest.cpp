/*
 * Tests a diff viewer widget from several sides: parsing a patch into unified lines and split rows
 * with highlight indices, parsing and highlighting off the GUI thread, selecting whole lines in
 * the gutter and copying them, selecting characters by display column, sharing Ctrl+C between
 * views, natural height when embedded, the layout toggle's stored preference, and whether what the
 * window shows matches what the painter draws. The helpers build a view at a fixed size, wait for
 * its parse to land, and send gutter clicks and drags to the viewport. `cleanup` drains the thread
 * pool after each test so no background result reaches the next one. `DiffCopyOwner::shared()` is
 * one process-wide owner, so the order of selections within a test decides which view answers
 * Ctrl+C.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "Platform/Widgets/TerminalView.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/DiffCopyOwner.h"
#include "Views/Git/DiffTextSelection.h"
#include "Views/Git/DiffViewModeToggle.h"
#include "support/ImageDifference.h"
#include "support/DiffPatches.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Column = DiffCopySelection::Column;

namespace {

using test::kDiffPatch;
using test::numberedPatch;

// Builds a view for file "f.c" with extension "c", dark theme and the embedded flag off, then
// sizes it to 800x400 so rows and gutters have geometry even before it is shown.
std::unique_ptr<DiffContentView> makeView(const QString &patch, DiffViewMode mode, DiffHighlighter highlighter = {})
{
    auto view = std::make_unique<DiffContentView>(patch, QStringLiteral("f.c"), AppTheme::defaultDark(),
                                                  QStringLiteral("c"), mode, false, std::move(highlighter));
    view->resize(800, 400);
    return view;
}

// Returns at once if the parse has already landed, because a spy created after `parsedChanged` was
// emitted would sit out its full 5 seconds and then fail.
bool waitParsed(DiffContentView &view)
{
    if (view.parsed())
        return true;
    QSignalSpy spy(&view, &DiffContentView::parsedChanged);
    return spy.wait(5000);
}

// Clicks the centre of a row's gutter in viewport coordinates; hunk headers and split filler cells
// have an empty gutter rect, which is reported as a failure.
void clickGutter(DiffContentView &view, Column column, int row, Qt::KeyboardModifiers modifiers = {})
{
    const QRect rect = view.gutterRect(column, row);
    QVERIFY2(!rect.isEmpty(), "row has no gutter");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, rect.center());
}

// The move event is built by hand so that its buttons state carries the held left button, which is
// what makes the view treat it as a drag rather than a hover.
void dragGutter(DiffContentView &view, Column column, int from, int to)
{
    const QPoint start = view.gutterRect(column, from).center();
    const QPoint end = view.gutterRect(column, to).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, end, view.viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, end);
}

// Colours every "int" blue; records the thread it ran on.
struct KeywordHighlighter
{
    // Held through a shared_ptr so that copies of the functor passed into the view write to the
    // same slot this test reads after the highlighting has run.
    std::shared_ptr<QThread *> thread = std::make_shared<QThread *>(nullptr);
    // Returns nullopt, meaning no highlighting, for any extension other than "c"; otherwise it
    // returns one run list per input line, in order. The third argument is ignored.
    std::optional<QList<QList<DiffHighlightRun>>> operator()(const QStringList &lines, const QString &extension,
                                                             bool) const
    {
        *thread = QThread::currentThread();
        if (extension != QLatin1String("c"))
            return std::nullopt;
        QList<QList<DiffHighlightRun>> out;
        // The word boundaries keep "int" inside a longer word from matching; for "int a;" the line
        // gets the single run {0, 3, blue}.
        static const QRegularExpression keyword(QStringLiteral("\\bint\\b"));
        for (const QString &line : lines) {
            QList<DiffHighlightRun> runs;
            for (auto it = keyword.globalMatch(line); it.hasNext();) {
                const auto match = it.next();
                runs << DiffHighlightRun{int(match.capturedStart()), int(match.capturedLength()), Qt::blue};
            }
            out << runs;
        }
        return out;
    }
};

} // namespace

// Qt Test runs each private slot as a test function; a slot ending in `_data` supplies the rows
// for its partner, and `cleanup` runs after each function.
class DiffContentViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void parseGivesRowsAndHighlightPositions();
    void secondPatchWins();
    void highlighterRunsOffTheGuiThreadForEveryLayout();
    void selectionRules_data();
    void selectionRules();
    void copiedText_data();
    void copiedText();
    void gutterClicksAndDragsSelect();
    void splitSelectionStaysInItsColumn();
    void ctrlCOwnerTakesTheKeyOnlyForItsView();
    void embeddedReportsItsNaturalHeight();
    void toggleWritesThePreference();
    void textSelectionText_data();
    void textSelectionText();
    void textOffsets_data();
    void textOffsets();
    void displayColumns_data();
    void displayColumns();
    void draggingSelectsTextWithinItsColumn();
    void textLooksAsThePainterDrawsIt_data();
    void textLooksAsThePainterDrawsIt();
};

void DiffContentViewTest::cleanup()
{
    // Blocks until every parse and highlight task has finished, then delivers their queued
    // results, so nothing left over from one test can arrive during the next.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void DiffContentViewTest::parseGivesRowsAndHighlightPositions()
{
    // `parse` is static and synchronous, so the model can be checked without a view or a worker
    // thread.
    const auto parsed = DiffContentView::parse(kDiffPatch);
    QCOMPARE(parsed.model.lines.size(), 10);
    // Split rows: the three removed lines beside the one added, two context rows, two added.
    QCOMPARE(parsed.model.splitRows.size(), 7);
    using Index = QList<std::optional<int>>;
    // Each split row maps to its index in the left or right highlight list; rows 5 and 6 hold only
    // added lines, so the old side has nothing to highlight there.
    QCOMPARE(parsed.leftHiIndex, (Index{0, 1, 2, 3, 4, std::nullopt, std::nullopt}));
    // Rows 1 and 2 are filler on the new side, opposite removed lines that have no partner.
    QCOMPARE(parsed.rightHiIndex, (Index{0, std::nullopt, std::nullopt, 1, 2, 3, 4}));
    QCOMPARE(parsed.unifiedHiIndex, (Index{std::nullopt, 0, 1, 2, 3, 4, std::nullopt, 5, 6, 7}));
    // The tab of "\ty;" counts to the next stop of four.
    QCOMPARE(parsed.unifiedColumns, int(QStringLiteral("@@ -10,1 +8,3 @@").size()));
    // Eight matches "int abc;", the widest new-side line; "\ty;" is only six columns wide once its
    // tab expands.
    QCOMPARE(parsed.rightColumns, 8);
    // These counts match the non-null entries of the index lists: five old-side texts and eight
    // unified texts, headers excluded.
    QCOMPARE(DiffContentView::leftTexts(parsed.model).size(), 5);
    QCOMPARE(DiffContentView::unifiedTexts(parsed.model).size(), 8);
    // An empty patch parses to an empty model with empty index lists rather than failing.
    const auto empty = DiffContentView::parse(QString());
    QVERIFY(empty.model.lines.isEmpty());
    QVERIFY(empty.leftHiIndex.isEmpty());
}

void DiffContentViewTest::secondPatchWins()
{
    // The 3000-line patch is still parsing on a worker when it is replaced, so the two parses
    // race; only the later patch may be delivered.
    auto view = makeView(numberedPatch(3000), DiffViewMode::unified);
    QSignalSpy parsedSpy(view.get(), &DiffContentView::parsedChanged);
    view->setPatch(numberedPatch(2));
    QTRY_VERIFY(view->parsed());
    // Waits for the stale parse too, so that if it were ever delivered it would already show up in
    // the spy count checked below.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(parsedSpy.count(), 1);
    // `numberedPatch(2)` gives a hunk header plus two lines, so three rows.
    QCOMPARE(view->parsed()->model.lines.size(), 3);
    QCOMPARE(view->rowCount(), 3);
}

void DiffContentViewTest::highlighterRunsOffTheGuiThreadForEveryLayout()
{
    KeywordHighlighter highlighter;
    // The view gets a copy of the functor; the shared pointer still lets the test see which thread
    // ran it.
    auto view = makeView(kDiffPatch, DiffViewMode::unified, highlighter);
    QSignalSpy spy(view.get(), &DiffContentView::highlightedChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 5000);
    // The thread must be recorded and must not be the GUI thread.
    QVERIFY(*highlighter.thread && *highlighter.thread != QThread::currentThread());
    const auto &hi = view->highlighted();
    // One highlighting pass fills the old, new and unified lists together, which is why switching
    // the layout later needs no new pass.
    QVERIFY(hi.left && hi.right && hi.unified);
    QCOMPARE(hi.unified->size(), 8);
    // The first non-header unified line begins with "int", so it gets a single run covering its
    // first three characters.
    QCOMPARE(hi.unified->at(0), (QList<DiffHighlightRun>{{0, 3, Qt::blue}}));
    QCOMPARE(hi.right->size(), 5);
    // Switching the layout keeps the lists: no new parse, no new highlighting.
    view->setMode(DiffViewMode::split);
    QCoreApplication::processEvents();
    // Still one emission after the switch: the lists computed earlier are reused.
    QCOMPARE(spy.count(), 1);
    QVERIFY(view->highlighted().left);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Paints synchronously, which runs the split painting path over highlighted rows; the test
    // only requires that this completes.
    view->viewport()->repaint(); // paints the highlighted split rows
}

void DiffContentViewTest::selectionRules_data()
{
    // Each step is a triple of column, row and an extend flag (non-zero means extend, as a
    // shift-click does); the other columns give the expected result.
    QTest::addColumn<QList<int>>("steps"); // column, row, extending, repeated
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("count");
    const int u = int(Column::unified), l = int(Column::left), r = int(Column::right);
    QTest::newRow("click") << QList<int>{u, 5, 0} << u << 5 << 5 << 1;
    // Clicking row 5 and then extending to row 3 keeps 5 as the anchor, so rows 3 to 5 are
    // selected: a count of 3.
    QTest::newRow("shift-click above keeps the anchor") << QList<int>{u, 5, 0, u, 3, 1} << u << 5 << 3 << 3;
    // Extending into a different column does not carry the old anchor across; the selection
    // restarts at right row 4 with a count of 1.
    QTest::newRow("extend in the other column starts anew") << QList<int>{l, 2, 0, r, 4, 1} << r << 4 << 4 << 1;
    QTest::newRow("plain click moves the anchor") << QList<int>{u, 5, 0, u, 9, 0} << u << 9 << 9 << 1;
}

void DiffContentViewTest::selectionRules()
{
    QFETCH(QList<int>, steps);
    QFETCH(int, column);
    QFETCH(int, anchor);
    QFETCH(int, focus);
    QFETCH(int, count);
    DiffCopySelection selection;
    // Consumes the steps three at a time; any trailing incomplete triple is ignored.
    for (qsizetype i = 0; i + 2 < steps.size(); i += 3)
        selection.select(Column(steps[i]), steps[i + 1], steps[i + 2] != 0);
    QCOMPARE(selection.column, std::optional(Column(column)));
    QCOMPARE(selection.anchor, std::optional(anchor));
    QCOMPARE(selection.focus, std::optional(focus));
    QCOMPARE(selection.count(), count);
    // The selection covers the rows from min(anchor, focus) to max(anchor, focus) inclusive, so
    // the row one past the far end must fall outside it.
    QVERIFY(selection.contains(Column(column), std::min(anchor, focus)));
    QVERIFY(!selection.contains(Column(column), std::max(anchor, focus) + 1));
    // An anchor with no column and no focus is not an active selection: its count is 0 and it
    // contains no row.
    DiffCopySelection half;
    half.anchor = 1;
    QVERIFY(!half.isActive());
    QCOMPARE(half.count(), 0);
    QVERIFY(!half.contains(Column::unified, 1));
}

void DiffContentViewTest::copiedText_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("text");
    const int u = int(Column::unified), l = int(Column::left), r = int(Column::right);
    // The range 4 to 6 ends on the hunk header at row 6, so only "int abc;" and "keep" are copied.
    QTest::newRow("unified skips the hunk header") << u << 4 << 6 << "int abc;\nkeep";
    QTest::newRow("unified header only") << u << 6 << 6 << "";
    // Copied lines have no +/- markers, and the leading tab of "\ty;" is kept as is.
    QTest::newRow("unified without markers, tab kept") << u << 8 << 9 << "int x;\n\ty;";
    QTest::newRow("range past the end") << u << 9 << 40 << "\ty;";
    QTest::newRow("wholly outside") << u << 20 << 30 << "";
    QTest::newRow("left side: old lines") << l << 0 << 5 << "int a;\nint b;\nint c;\nkeep\nten";
    // Split rows 1 and 2 are filler on the new side, so rows 0 to 2 yield just the one new line.
    QTest::newRow("right side skips filler cells") << r << 0 << 2 << "int abc;";
    QTest::newRow("right side: new lines") << r << 3 << 5 << "keep\nten\nint x;";
}

void DiffContentViewTest::copiedText()
{
    QFETCH(int, column);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, text);
    // The model is built straight from the patch; unified ranges index `lines` and split ranges
    // index `splitRows`, both inclusive at each end.
    const DiffModel model(kDiffPatch);
    const QString copied = Column(column) == Column::unified
                               ? DiffCopyText::unified(model.lines, {first, last})
                               : DiffCopyText::split(model.splitRows, Column(column), {first, last});
    QCOMPARE(copied, text);
}

void DiffContentViewTest::gutterClicksAndDragsSelect()
{
    // Forty numbered lines give 41 rows, with row 0 as the hunk header and row n reading "line n".
    auto view = makeView(numberedPatch(40), DiffViewMode::unified);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QVERIFY(waitParsed(*view));
    // Row 0 is the hunk header: no gutter of its own.
    QVERIFY(view->gutterRect(Column::unified, 0).isEmpty());
    clickGutter(*view, Column::unified, 5);
    // A plain click selects just that row, and the copy chip appears with a singular count.
    QCOMPARE(view->selection().range(), (std::optional<std::pair<int, int>>{{5, 5}}));
    QVERIFY(view->copyChip()->isVisible());
    QVERIFY(view->copyChip()->text().startsWith(QStringLiteral("Copy 1 line ")));
    dragGutter(*view, Column::unified, 5, 9);
    // The press inside the selection became a new selection once the pointer left the row.
    QCOMPARE(view->selection().range(), (std::optional<std::pair<int, int>>{{5, 9}}));
    QVERIFY(view->copyChip()->text().startsWith(QStringLiteral("Copy 5 lines")));
    // Shift keeps anchor 5 from the earlier drag and moves the focus to 12.
    clickGutter(*view, Column::unified, 12, Qt::ShiftModifier);
    QCOMPARE(view->selection().range(), (std::optional<std::pair<int, int>>{{5, 12}}));
    QCOMPARE(view->selection().anchor, std::optional(5));
    QTest::mouseClick(view->copyChip(), Qt::LeftButton);
    // The chip copies the selected rows' text joined with newlines, with no markers.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("line 5\nline 6\nline 7\nline 8\nline 9\nline 10\nline 11\nline 12"));
    QVERIFY(view->didCopy());
    QCOMPARE(view->copyChip()->text(), QStringLiteral("Copied"));
    // The "Copied" state is temporary; QTRY polls until it resets.
    QTRY_VERIFY(!view->didCopy());
    // A click inside the selection without moving clears it; the owner is given up.
    clickGutter(*view, Column::unified, 7);
    QVERIFY(!view->selection().isActive());
    QVERIFY(!view->copyChip()->isVisible());
    QVERIFY(!DiffCopyOwner::shared().current());
    // Dragging far above the rows selects up to the first selectable row.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->gutterRect(Column::unified, 3).center());
    const QPoint above(view->gutterRect(Column::unified, 3).center().x(), -200);
    QMouseEvent move(QEvent::MouseMove, above, view->viewport()->mapToGlobal(above), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, above);
    QCOMPARE(view->selection().range(), (std::optional<std::pair<int, int>>{{1, 3}}));
}

void DiffContentViewTest::splitSelectionStaysInItsColumn()
{
    auto view = makeView(kDiffPatch, DiffViewMode::split);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QVERIFY(waitParsed(*view));
    // The filler cell opposite an unpaired removed line takes no selection.
    QVERIFY(view->gutterRect(Column::right, 1).isEmpty());
    // Old-side rows 0 to 2 are the three removed lines.
    clickGutter(*view, Column::left, 0);
    clickGutter(*view, Column::left, 2, Qt::ShiftModifier);
    QCOMPARE(view->selectedText(), std::optional<QString>(QStringLiteral("int a;\nint b;\nint c;")));
    // Shift-clicking in the other column restarts the selection there rather than extending, so
    // only right row 3 ("keep") is selected.
    clickGutter(*view, Column::right, 3, Qt::ShiftModifier);
    QCOMPARE(view->selection().column, std::optional(Column::right));
    QCOMPARE(view->selection().count(), 1);
    QCOMPARE(view->selectedText(), std::optional<QString>(QStringLiteral("keep")));
}

void DiffContentViewTest::ctrlCOwnerTakesTheKeyOnlyForItsView()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Both views are given raw pointers because the layout reparents them into the window, which
    // then owns and deletes them.
    auto *first = new DiffContentView(numberedPatch(10), {}, AppTheme::defaultDark(), {}, DiffViewMode::unified);
    auto *second = new DiffContentView(numberedPatch(10), {}, AppTheme::defaultDark(), {}, DiffViewMode::unified);
    auto *field = new QLineEdit(QStringLiteral("field text"));
    auto *terminal = new TerminalView;
    for (QWidget *w : std::initializer_list<QWidget *>{first, second, field, terminal})
        layout->addWidget(w);
    // The view must accept keyboard focus for the Ctrl+C key clicks below to be delivered to it.
    first->setFocusPolicy(Qt::StrongFocus);
    window.resize(600, 900);
    window.show();
    // Key events are only routed once the window is active.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(waitParsed(*first));
    QVERIFY(waitParsed(*second));

    clickGutter(*first, Column::unified, 2);
    QCOMPARE(DiffCopyOwner::shared().current(), std::optional(first->selectionId()));
    // Selecting in the second view moves ownership to it, which clears the first view's selection.
    clickGutter(*second, Column::unified, 4);
    // The second view took Ctrl+C over: the first one's selection is gone.
    QVERIFY(!first->selection().isActive());
    QCOMPARE(DiffCopyOwner::shared().current(), std::optional(second->selectionId()));

    QApplication::clipboard()->clear();
    first->setFocus();
    // The first view has focus but copies the second view's row 4: Ctrl+C goes to the owner, not
    // to the focused view.
    QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("line 4"));

    // A text input keeps its own copy.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("field text"));

    // A terminal gets the key (its program may want it): the diff does not copy.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    terminal->setFocus();
    QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));

    // Ctrl+Shift+C is not the copy chord.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));

    // Released by the owner: the filter goes.
    clickGutter(*second, Column::unified, 4);
    QVERIFY(!DiffCopyOwner::shared().current());
    QVERIFY(!DiffCopyOwner::shared().isFilterInstalled());
    terminal->terminate();
}

void DiffContentViewTest::embeddedReportsItsNaturalHeight()
{
    // A header plus 39 lines gives 40 rows once parsed.
    const QString patch = numberedPatch(39); // 42 line feeds
    DiffContentView view(patch, {}, AppTheme::defaultLight(), {}, DiffViewMode::unified, true);
    // Before the parse lands (it may already have, on a fast worker): one row per line feed.
    if (!view.parsed())
        QCOMPARE(view.sizeHint().height(), 42 * DiffContentView::kPlaceholderRowHeight);
    QVERIFY(waitParsed(view));
    // After the parse, an embedded view is exactly its rows plus padding above and below.
    QCOMPARE(view.sizeHint().height(), 40 * view.rowHeight() + 2 * DiffContentView::kEmbeddedPadding);
    DiffContentView empty(QString(), {}, AppTheme::defaultLight(), {}, DiffViewMode::unified, true);
    // With no line feeds at all, the estimate still allows one placeholder row.
    if (!empty.parsed())
        QCOMPARE(empty.sizeHint().height(), DiffContentView::kPlaceholderRowHeight);
    QVERIFY(waitParsed(empty));
    // Once parsed, an empty patch has no rows, so only the padding is left.
    QCOMPARE(empty.sizeHint().height(), 2 * DiffContentView::kEmbeddedPadding);
}

void DiffContentViewTest::toggleWritesThePreference()
{
    // Clears the stored mode so the first click below is the one that writes it.
    UserDefaults::standard().remove(kDiffViewModeKey.toString());
    DiffViewModeToggle toggle(Qt::blue);
    DiffViewModeToggle other(Qt::blue);
    // The spy watches the second toggle: a change made through one toggle reaches every toggle, so
    // both clicks reach it and the count ends at 2.
    QSignalSpy spy(&other, &DiffViewModeToggle::modeChanged);
    QTest::mouseClick(toggle.unifiedButton(), Qt::LeftButton);
    QCOMPARE(UserDefaults::standard().string(kDiffViewModeKey.toString()), std::optional<QString>(QStringLiteral("unified")));
    QVERIFY(other.unifiedButton()->isChecked());
    QVERIFY(!other.splitButton()->isChecked());
    QTest::mouseClick(toggle.splitButton(), Qt::LeftButton);
    QCOMPARE(DiffViewModeToggle::current(), DiffViewMode(DiffViewMode::split));
    QVERIFY(other.splitButton()->isChecked());
    QCOMPARE(spy.count(), 2);
    // Anything but the exact raw values falls back to the screen's orientation (offscreen: landscape).
    UserDefaults::standard().setValue(kDiffViewModeKey.toString(), QStringLiteral("Unified"));
    QCOMPARE(DiffViewModeToggle::current(), DiffViewMode(DiffViewMode::split));
}

void DiffContentViewTest::textSelectionText_data()
{
    using P = DiffTextSelection::Position;
    // A position is {row, offset}; offsets count UTF-16 characters within the text shown in the
    // selected column.
    QTest::addColumn<DiffTextSelection>("selection");
    QTest::addColumn<QString>("expected");
    QTest::newRow("within a line") << DiffTextSelection{Column::unified, P{1, 4}, P{1, 6}} << "a;";
    // The ends are put in order, so a selection dragged upwards copies the same text as one
    // dragged downwards.
    QTest::newRow("backwards over a line break")
        << DiffTextSelection{Column::unified, P{2, 3}, P{1, 4}} << "a;\nint";
    QTest::newRow("a hunk header is shown text")
        << DiffTextSelection{Column::unified, P{5, 2}, P{7, 1}} << "ep\n@@ -10,1 +8,3 @@\nt";
    // Right rows 1 and 2 are filler and add no line, so only rows 0 and 3 give text.
    QTest::newRow("filler cells give no line")
        << DiffTextSelection{Column::right, P{0, 4}, P{3, 2}} << "abc;\nke";
    QTest::newRow("old side keeps its own text")
        << DiffTextSelection{Column::left, P{0, 4}, P{2, 3}} << "a;\nint b;\nint";
    // Right row 6 is "\ty;"; offset 2 ends after "\ty", since the tab is a single character even
    // though it is drawn four columns wide.
    QTest::newRow("a tab is one character")
        << DiffTextSelection{Column::right, P{5, 4}, P{6, 2}} << "x;\n\ty";
    QTest::newRow("offsets past the end are clamped")
        << DiffTextSelection{Column::unified, P{5, 2}, P{5, 99}} << "ep";
    QTest::newRow("an empty range copies nothing")
        << DiffTextSelection{Column::unified, P{4, 3}, P{4, 3}} << QString();
    QTest::newRow("no column copies nothing")
        << DiffTextSelection{std::nullopt, P{1, 0}, P{2, 3}} << QString();
}

void DiffContentViewTest::textSelectionText()
{
    QFETCH(DiffTextSelection, selection);
    QFETCH(QString, expected);
    QCOMPARE(selection.text(DiffModel(kDiffPatch)), expected);
}

void DiffContentViewTest::textOffsets_data()
{
    // `column` is a fractional display column; a position rounds to the nearer character edge, so
    // 1.4 in "abc" gives offset 1 and 1.6 gives 2.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("column");
    QTest::addColumn<int>("offset");
    QTest::newRow("before the text") << "abc" << -3.0 << 0;
    QTest::newRow("left half of a character") << "abc" << 1.4 << 1;
    QTest::newRow("right half of a character") << "abc" << 1.6 << 2;
    QTest::newRow("past the end") << "abc" << 40.0 << 3;
    // The tab spans columns 0 to 4 with its midpoint at 2, so 1.9 gives offset 0 and 2.1 gives
    // offset 1.
    QTest::newRow("left half of a tab") << "\ty" << 1.9 << 0;
    QTest::newRow("right half of a tab") << "\ty" << 2.1 << 1;
    QTest::newRow("after a tab") << "\ty" << 4.6 << 2;
    // In "ab\tc" the tab runs from column 2 to its stop at 4, midpoint 3, so 3.1 falls after it:
    // offset 3.
    QTest::newRow("tab stop after two characters") << "ab\tc" << 3.1 << 3;
    QTest::newRow("right half of a wide character") << QStringLiteral("\u4e2d\u6587") << 1.2 << 1;
    // The second wide character spans columns 2 to 4 with its midpoint at 3, so 2.4 stays before
    // it at offset 1.
    QTest::newRow("second wide character") << QStringLiteral("\u4e2d\u6587") << 2.4 << 1;
    // The emoji is two UTF-16 characters over columns 0 to 2; offset 1 would split its surrogate
    // pair, so the result is either 0 or 2.
    QTest::newRow("never inside an emoji's surrogates") << QStringLiteral("\U0001F600x") << 0.9 << 0;
    QTest::newRow("after an emoji") << QStringLiteral("\U0001F600x") << 2.2 << 2;
    // The accent joins "e" into one column-wide cluster; 1.2 is past it, so the result is offset
    // 2, never 1.
    QTest::newRow("never between a letter and its accent") << QStringLiteral("e\u0301x") << 1.2 << 2;
}

void DiffContentViewTest::displayColumns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::newRow("ascii") << QStringLiteral("abc") << 3;
    // "a" takes column 0, and the tab then advances to the next stop, so "b" ends one column
    // later.
    QTest::newRow("tab to its stop") << QStringLiteral("a\tb") << DiffContentView::kTabWidth + 1;
    QTest::newRow("CJK, two each") << QStringLiteral("\u4e2d\u6587\u5b57") << 6;
    QTest::newRow("fullwidth forms") << QStringLiteral("\uff21\uff22") << 4;
    QTest::newRow("hangul syllable") << QStringLiteral("\ud55c") << 2;
    QTest::newRow("emoji outside the BMP") << QStringLiteral("\U0001F600") << 2;
    QTest::newRow("combining accent") << QStringLiteral("e\u0301") << 1;
    QTest::newRow("emoji presentation selector") << QStringLiteral("\u2764\ufe0f") << 2;
    QTest::newRow("flag of two indicators") << QStringLiteral("\U0001F1EB\U0001F1F7") << 2;
    QTest::newRow("joined family") << QStringLiteral("\U0001F468\u200d\U0001F469\u200d\U0001F467") << 2;
    QTest::newRow("skin tone") << QStringLiteral("\U0001F44B\U0001F3FD") << 2;
    QTest::newRow("latin with accents") << QStringLiteral("caf\u00e9") << 4;
    // The wide character fills columns 0 and 1, the tab still stops at the same tab stop, and "x"
    // adds one more.
    QTest::newRow("tab after a wide character") << QStringLiteral("\u4e2d\tx") << DiffContentView::kTabWidth + 1;
}

// Columns per user-perceived character, as a terminal counts them: a wide character takes two,
// an emoji's surrogate halves and a combining mark add none.
void DiffContentViewTest::displayColumns()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    // The display column at the text's full length is its total width.
    QCOMPARE(DiffTextSelection::displayColumn(text, int(text.size()), DiffContentView::kTabWidth), columns);
}

void DiffContentViewTest::textOffsets()
{
    QFETCH(QString, text);
    QFETCH(double, column);
    QFETCH(int, offset);
    const int tab = DiffContentView::kTabWidth;
    // Asks which character offset a fractional display column falls on, using the view's tab
    // width.
    QCOMPARE(DiffTextSelection::offsetAt(text, column, tab), offset);
}

void DiffContentViewTest::draggingSelectsTextWithinItsColumn()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new DiffContentView(kDiffPatch, {}, AppTheme::defaultDark(), {}, DiffViewMode::split);
    layout->addWidget(view);
    window.resize(800, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(waitParsed(*view));
    QWidget *viewport = view->viewport();
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    };
    // A baseline grab taken before anything is selected, for the pixel comparisons below.
    const QImage unselected = viewport->grab().toImage();

    // Lines selected in the gutter own Ctrl+C until characters are selected.
    clickGutter(*view, Column::right, 3);
    QCOMPARE(DiffCopyOwner::shared().current(), std::optional(view->selectionId()));

    // From "int |a;" on the old side to the new side two rows down: the range stays on the old
    // side and runs to the end of its row there.
    drag(view->textPoint(Column::left, 0, 4), view->textPoint(Column::right, 2, 3));
    QCOMPARE(view->textSelection().column, std::optional(Column::left));
    QCOMPARE(view->selectedCellText(), QStringLiteral("a;\nint b;\nint c;"));
    // The press has moved keyboard focus into the view, which is why the Ctrl+C below reaches it.
    QVERIFY(view->hasFocus());
    // With characters selected, Ctrl+C copies them instead of the gutter lines.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a;\nint b;\nint c;"));
    // The selected characters are drawn highlighted; the first four are not.
    const QImage selected = viewport->grab().toImage();
    // Samples the pixel between one character edge and the next, just under the row's top, then
    // scales it to device pixels because the grab may be high-density.
    const auto pixel = [&](const QImage &image, Column column, int row, int offset) {
        // Mid character, just under the row's top edge: above the glyphs.
        const int x =
            (view->textPoint(column, row, offset).x() + view->textPoint(column, row, offset + 1).x()) / 2;
        const int y = view->textPoint(column, row, offset).y() - view->rowHeight() / 2 + 1;
        return image.pixel(QPoint(x, y) * image.devicePixelRatio());
    };
    // Offset 2 of old row 1 lies inside the range, so its colour changes; offset 1 of row 0 comes
    // before the start at offset 4, so it stays the same.
    QVERIFY(pixel(selected, Column::left, 1, 2) != pixel(unselected, Column::left, 1, 2));
    QCOMPARE(pixel(selected, Column::left, 0, 1), pixel(unselected, Column::left, 0, 1));

    // A click without a drag drops the characters: Ctrl+C copies the selected lines again.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view->textPoint(Column::right, 3, 1));
    QVERIFY(!view->hasTextSelection());
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep"));

    // Shift extends from the click; dragging past the last row runs to the end of the column.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, view->textPoint(Column::right, 5, 3));
    QCOMPARE(view->selectedCellText(), QStringLiteral("eep\nten\nint"));
    // A y of 10 000 is far below the last row, so the range runs to the end of the column's last
    // line.
    drag(view->textPoint(Column::right, 5, 0), QPoint(view->textPoint(Column::right, 5, 0).x(), 10'000));
    QCOMPARE(view->selectedCellText(), QStringLiteral("int x;\n\ty;"));

    // Another layout has other rows: switching drops the characters.
    view->setMode(DiffViewMode::unified);
    QVERIFY(!view->hasTextSelection());
    drag(view->textPoint(Column::unified, 7, 0), view->textPoint(Column::unified, 8, 3));
    QCOMPARE(view->selectedCellText(), QStringLiteral("ten\nint"));
}

void DiffContentViewTest::textLooksAsThePainterDrawsIt_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("split");
    QTest::newRow("split, dark") << true << true;
    QTest::newRow("split, light") << false << true;
    QTest::newRow("unified, dark") << true << false;
}

void DiffContentViewTest::textLooksAsThePainterDrawsIt()
{
    QFETCH(bool, dark);
    QFETCH(bool, split);
    const DiffViewMode mode = split ? DiffViewMode::split : DiffViewMode::unified;
    const AppTheme &theme = dark ? AppTheme::defaultDark() : AppTheme::defaultLight();
    DiffContentView view(kDiffPatch, QStringLiteral("f.c"), theme, QStringLiteral("c"), mode, false,
                         KeywordHighlighter{});
    view.resize(800, 400);
    QSignalSpy highlighted(&view, &DiffContentView::highlightedChanged);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The long timeout allows for slow machines, since the highlighting must land before the
    // colours being compared are painted.
    QTRY_VERIFY_WITH_TIMEOUT(!highlighted.isEmpty(), 30000);
    // Selected lines, and selected characters across a change colour and a highlighted word.
    const Column column = split ? Column::left : Column::unified;
    // Selects old or unified rows 2 to 3 in the gutter first, so the comparison covers selected
    // lines as well as selected characters.
    dragGutter(view, column, 2, 3);
    QWidget *viewport = view.viewport();
    const QPoint from = view.textPoint(column, 0, 2);
    const QPoint to = view.textPoint(column, 1, 5);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QVERIFY(view.hasTextSelection());

    // What the window shows (glyphs copied into its frame), against a straight-alpha image,
    // which the painter draws alone. Overlapping glyph fringes may be laid down in another
    // order.
    const QColor window = view.palette().color(QPalette::Window);
    // Renders the viewport and its children into a fresh image filled with the window colour, at
    // the given scale.
    const auto drawn = [&](QImage::Format format, int ratio = 1) {
        QImage image(viewport->size() * ratio, format);
        image.setDevicePixelRatio(ratio);
        image.fill(window);
        viewport->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const QImage expected = drawn(QImage::Format_ARGB32);
    // Repaints so the window holds the current selection before its pixels are grabbed.
    viewport->repaint();
    QImage shown = view.screen()
                       ->grabWindow(view.winId(), viewport->x(), viewport->y(), viewport->width(),
                                    viewport->height())
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), expected.size());
    // The copy chip floats over the viewport in the window only.
    QPainter(&shown).drawImage(view.copyChip()->geometry().translated(-viewport->pos()), expected,
                               view.copyChip()->geometry().translated(-viewport->pos()));
    // Allows up to two levels per channel for glyph fringes that overlap and are blended in a
    // different order.
    QVERIFY(test::largestChannelDifference(shown, expected) <= 2);
    // Likewise into 32-bit images of its own, at scale 1 and on a high-density screen.
    QVERIFY(test::largestChannelDifference(drawn(QImage::Format_RGB32), expected) <= 2);
    // At a device pixel ratio of 2, the opaque and the straight-alpha images must also agree.
    QVERIFY(test::largestChannelDifference(drawn(QImage::Format_RGB32, 2), drawn(QImage::Format_ARGB32, 2)) <= 2);
}

CORVANE_TEST_MAIN(DiffContentViewTest)
#include "DiffContentViewTest.moc"
