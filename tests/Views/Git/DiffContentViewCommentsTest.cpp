/*
 * Tests the comment support of DiffContentView. DiffLineIdentity maps diff rows to side-and-number
 * keys. A DiffCommentConfig built from a Review's closures gives the view gutter buttons, inline
 * content widgets, hover and selection callbacks, and line frames measured in a chosen coordinate
 * space. A Page hosts the view, waits for its asynchronous parse and maps viewport rects into the
 * page, so each test can compare reported frames and widget geometry with rowRect and gutterRect.
 * Without a config, the view is expected to show no comment widgets and report no frames.
 */
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Git/DiffCommentConfig.h"
#include "Views/Git/DiffContentView.h"
#include "support/DiffPatches.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Column = DiffCopySelection::Column;
using LineKind = DiffModel::LineKind;
using CellKind = DiffModel::CellKind;

namespace {

using test::kDiffPatch;
using test::numberedPatch;

// Builds the side|line keys used both in the Review sets and, after the file path, in frame keys.
QString key(const QString &side, int line)
{
    return side + QLatin1Char('|') + QString::number(line);
}

// A review screen's side: every line commentable unless listed, buttons in the gutter, a
// fixed-height box under the lines given heights, hover and selection recorded.
struct Review
{
    // The config's closures read these fields at call time, so a test changes them and then
    // reloads or repaints to see the effect; contentsMade counts created content widgets to show
    // they are made lazily.
    QSet<QString> notCommentable;
    QSet<QString> selected;
    QHash<QString, int> contentHeights;
    QStringList hovers;
    int contentsMade = 0;

    // The closures capture this, so the Review must outlive any view using its config; every test
    // declares it before the page or scroll area, which are therefore destroyed first.
    DiffCommentConfig config(QWidget *space)
    {
        DiffCommentConfig c;
        c.coordinateSpace = space;
        c.canComment = [this](const QString &side, int line) { return !notCommentable.contains(key(side, line)); };
        c.isSelected = [this](const QString &side, int line) { return selected.contains(key(side, line)); };
        c.onHover = [this](const QString &side, int line, bool hovering) {
            hovers << key(side, line) + (hovering ? QStringLiteral(" in") : QStringLiteral(" out"));
        };
        // Gutter buttons are named by their key for findChild and sized 16×12 to fit inside the
        // comment column.
        c.gutter = [](const QString &side, int line) {
            auto *button = new QToolButton;
            button->setObjectName(QStringLiteral("commentGutter|") + key(side, line));
            button->setAccessibleName(QStringLiteral("Comment on line %1").arg(line));
            button->setFixedSize(16, 12);
            return button;
        };
        // Lines without a listed height get no content widget, signalled by nullptr.
        c.content = [this](const QString &side, int line) -> QWidget * {
            const auto height = contentHeights.find(key(side, line));
            if (height == contentHeights.end())
                return nullptr;
            ++contentsMade;
            auto *label = new QLabel(QStringLiteral("comment"));
            label->setObjectName(QStringLiteral("commentContent|") + key(side, line));
            label->setFixedHeight(*height);
            return label;
        };
        return c;
    }
};

// The diff inside a page that is its coordinate space, shown so rows are in view.
struct Page
{
    QWidget page;
    DiffContentView *view = nullptr;

    // Without a review there is no config.
    Page(const QString &patch, DiffViewMode mode, Review *review)
    {
        auto *layout = new QVBoxLayout(&page);
        // Uneven margins offset the view inside the page, so page coordinates differ from viewport
        // coordinates and an unmapped frame would not compare equal.
        layout->setContentsMargins(10, 30, 10, 10);
        view = review ? new DiffContentView(patch, QStringLiteral("f.c"), AppTheme::defaultDark(), QStringLiteral("c"),
                                            mode, false, {}, review->config(&page))
                      : new DiffContentView(patch, QStringLiteral("f.c"), AppTheme::defaultDark(), QStringLiteral("c"),
                                            mode);
        layout->addWidget(view);
        page.resize(800, 400);
        page.show();
    }
    bool parsed()
    {
        // Parsing finishes asynchronously; the signal is awaited only if parsing has not already
        // finished, so an early finish is not missed, and pending events then settle the layout.
        if (!view->parsed()) {
            QSignalSpy spy(view, &DiffContentView::parsedChanged);
            if (!spy.wait(30000))
                return false;
        }
        QCoreApplication::processEvents();
        return true;
    }
    // Maps a rect from the view's viewport into page coordinates, the space frames are reported
    // in.
    QRect inPage(const QRect &viewportRect) const
    {
        return {view->viewport()->mapTo(&page, viewportRect.topLeft()), viewportRect.size()};
    }
};

void moveTo(QWidget *widget, QPoint at)
{
    // A move with no buttons pressed, sent straight to the widget, acts as a hover rather than a
    // drag.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class DiffContentViewCommentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void identities_data();
    void identities();
    void commentGutterOnlyWithConfig();
    void framesReportCommentableRowsInView();
    void inlineContentPushesItsColumnDown_data();
    void inlineContentPushesItsColumnDown();
    void contentWidgetsExistOnlyNearView();
    void hoverAndSelectedFill();
    void embeddedFollowsItsScrollArea();
};

void DiffContentViewCommentsTest::cleanup()
{
    // Lets any parse still running on the global pool finish before the next test builds views.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void DiffContentViewCommentsTest::identities_data()
{
    QTest::addColumn<bool>("split");
    QTest::addColumn<int>("kind"); // LineKind for unified, CellKind for split
    QTest::addColumn<Column>("column");
    QTest::addColumn<std::optional<int>>("oldNumber");
    QTest::addColumn<std::optional<int>>("newNumber");
    QTest::addColumn<QString>("expected"); // "" for none
    const std::optional<int> none;
    // Unified rules: a removed line is keyed on LEFT by its old number, added and context lines on
    // RIGHT by their new number, and a line lacking the needed number has no identity.
    QTest::newRow("unified removed") << false << int(LineKind::removed) << Column::unified << std::optional(3) << none
                                     << "LEFT|3";
    QTest::newRow("unified added") << false << int(LineKind::added) << Column::unified << none << std::optional(7)
                                   << "RIGHT|7";
    QTest::newRow("unified context") << false << int(LineKind::context) << Column::unified << std::optional(4)
                                     << std::optional(2) << "RIGHT|2";
    QTest::newRow("unified hunk header") << false << int(LineKind::hunkHeader) << Column::unified << none << none
                                         << "";
    QTest::newRow("unified removed without number")
        << false << int(LineKind::removed) << Column::unified << none << std::optional(1) << "";
    // Split rules: a context cell has an identity only in the right column, so one line is never
    // keyed twice; empty cells and cells missing their number have none.
    QTest::newRow("split left removed") << true << int(CellKind::removed) << Column::left << std::optional(5) << none
                                        << "LEFT|5";
    QTest::newRow("split left context") << true << int(CellKind::context) << Column::left << std::optional(5)
                                        << std::optional(6) << "";
    QTest::newRow("split left empty") << true << int(CellKind::empty) << Column::left << none << none << "";
    QTest::newRow("split right added") << true << int(CellKind::added) << Column::right << none << std::optional(6)
                                       << "RIGHT|6";
    QTest::newRow("split right context") << true << int(CellKind::context) << Column::right << std::optional(5)
                                         << std::optional(6) << "RIGHT|6";
    QTest::newRow("split right empty") << true << int(CellKind::empty) << Column::right << none << none << "";
    QTest::newRow("split right added without number")
        << true << int(CellKind::added) << Column::right << none << none << "";
}

void DiffContentViewCommentsTest::identities()
{
    QFETCH(bool, split);
    QFETCH(int, kind);
    QFETCH(Column, column);
    QFETCH(std::optional<int>, oldNumber);
    QFETCH(std::optional<int>, newNumber);
    QFETCH(QString, expected);
    std::optional<DiffLineIdentity> identity;
    if (split) {
        DiffModel::SplitRow row;
        row.leftKind = row.rightKind = CellKind::empty;
        (column == Column::left ? row.leftKind : row.rightKind) = CellKind(kind);
        row.leftNumber = oldNumber;
        row.rightNumber = newNumber;
        identity = DiffLineIdentity::split(row, column);
    } else {
        DiffModel::Line line{{}, LineKind(kind), oldNumber, newNumber, QStringLiteral("x")};
        identity = DiffLineIdentity::unified(line);
    }
    QCOMPARE(identity ? key(identity->side, identity->line) : QString(), expected);
    // frameKey prefixes the path and "|" exactly as given, spaces and slashes included.
    if (identity)
        QCOMPARE(identity->frameKey(QStringLiteral("src/a b.c")), QStringLiteral("src/a b.c|") + expected);
}

void DiffContentViewCommentsTest::commentGutterOnlyWithConfig()
{
    Page plain(kDiffPatch, DiffViewMode::unified, nullptr);
    QVERIFY(plain.parsed());
    // Spied only after parsing, this must stay empty because a view without config never emits
    // frames.
    QSignalSpy plainFrames(plain.view, &DiffContentView::lineFramesChanged);
    Review review;
    // RIGHT|2 is made uncommentable to show that its gutter button is never created.
    review.notCommentable << key(QStringLiteral("RIGHT"), 2);
    Page page(kDiffPatch, DiffViewMode::unified, &review);
    QVERIFY(page.parsed());

    // The number gutter moves right by the comment column; rows keep their height.
    QCOMPARE(page.view->gutterRect(Column::unified, 1).x(),
             plain.view->gutterRect(Column::unified, 1).x() + DiffContentView::kCommentGutterWidth);
    QCOMPARE(page.view->rowRect(Column::unified, 9).y(), plain.view->rowRect(Column::unified, 9).y());
    // The review's gutter widget sits in the comment column of a commentable line only.
    auto *button = page.view->findChild<QToolButton *>(QStringLiteral("commentGutter|LEFT|1"));
    QVERIFY(button);
    QVERIFY(button->isVisible());
    const QRect row = page.view->rowRect(Column::unified, 1);
    // The button must lie within the comment column horizontally and have its centre within the
    // row's height.
    QVERIFY(button->geometry().left() >= row.left());
    QVERIFY(button->geometry().right() < row.left() + DiffContentView::kCommentGutterWidth);
    QVERIFY(button->geometry().center().y() >= row.top() && button->geometry().center().y() <= row.bottom());
    QVERIFY(!page.view->findChild<QToolButton *>(QStringLiteral("commentGutter|RIGHT|2")));
    // Frames are keyed by file path and line and equal the row rect mapped into the page.
    QCOMPARE(page.view->lineFrames().value(QStringLiteral("f.c|LEFT|1")), page.inPage(row));
    // Without a config: no comment widgets and no frames.
    QVERIFY(plain.view->findChildren<QToolButton *>().isEmpty());
    QVERIFY(plain.view->lineFrames().isEmpty());
    QVERIFY(plainFrames.isEmpty());
}

void DiffContentViewCommentsTest::framesReportCommentableRowsInView()
{
    Review review;
    Page page(kDiffPatch, DiffViewMode::split, &review);
    QSignalSpy spy(page.view, &DiffContentView::lineFramesChanged);
    QVERIFY(page.parsed());
    // The spy exists before parsing so the first report is caught; its last payload must match
    // lineFrames.
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    const auto frames = spy.last().first().value<QHash<QString, QRect>>();
    QCOMPARE(frames, page.view->lineFrames());
    // A removed line reports from the left column with its old number.
    QCOMPARE(frames.value(QStringLiteral("f.c|LEFT|2")), page.inPage(page.view->rowRect(Column::left, 1)));
    // A context line reports only from the right column, with its new number.
    QCOMPARE(frames.value(QStringLiteral("f.c|RIGHT|2")), page.inPage(page.view->rowRect(Column::right, 3)));
    QVERIFY(!frames.contains(QStringLiteral("f.c|LEFT|4")));
    QCOMPARE(frames.keys().size(), 8); // LEFT 1-3, RIGHT 1, 2, 8, 9, 10

    // Scrolling moves the frames and reports only the rows still in view.
    Page tall(numberedPatch(400), DiffViewMode::unified, &review);
    QVERIFY(tall.parsed());
    QSignalSpy scrolled(tall.view, &DiffContentView::lineFramesChanged);
    const QRect before = tall.view->lineFrames().value(QStringLiteral("f.c|RIGHT|5"));
    QVERIFY(!before.isEmpty());
    // Scrolling two rows shifts RIGHT|5 up by two row heights, while RIGHT|1 leaves the top and
    // RIGHT|300 stays far below, so neither is reported.
    tall.view->verticalScrollBar()->setValue(2 * tall.view->rowHeight());
    QTRY_VERIFY_WITH_TIMEOUT(!scrolled.isEmpty(), 30000);
    QCOMPARE(tall.view->lineFrames().value(QStringLiteral("f.c|RIGHT|5")),
             before.translated(0, -2 * tall.view->rowHeight()));
    QVERIFY(!tall.view->lineFrames().contains(QStringLiteral("f.c|RIGHT|1")));
    QVERIFY(!tall.view->lineFrames().contains(QStringLiteral("f.c|RIGHT|300")));
}

void DiffContentViewCommentsTest::inlineContentPushesItsColumnDown_data()
{
    QTest::addColumn<Column>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("line");
    QTest::newRow("unified") << Column::unified << 4 << "RIGHT|1";
    QTest::newRow("split left") << Column::left << 0 << "LEFT|1";
    QTest::newRow("split right") << Column::right << 3 << "RIGHT|2";
}

void DiffContentViewCommentsTest::inlineContentPushesItsColumnDown()
{
    QFETCH(Column, column);
    const DiffViewMode mode = column == Column::unified ? DiffViewMode::unified : DiffViewMode::split;
    QFETCH(int, row);
    QFETCH(QString, line);
    Review review;
    // A 40-pixel content box under the chosen line.
    review.contentHeights.insert(line, 40);
    Page page(kDiffPatch, mode, &review);
    QVERIFY(page.parsed());
    auto *content = page.view->findChild<QLabel *>(QStringLiteral("commentContent|") + line);
    QVERIFY(content);
    QVERIFY(content->isVisible());
    const QRect own = page.view->rowRect(column, row);
    // The content spans its row's width directly below it, and the column's next row starts 40
    // pixels lower than it otherwise would.
    QCOMPARE(content->geometry(), QRect(own.left(), own.bottom() + 1, own.width(), 40));
    QCOMPARE(page.view->rowRect(column, row + 1).top(), own.bottom() + 1 + 40);
    if (mode == DiffViewMode::split) {
        // The other column keeps its rows where they were.
        const Column other = column == Column::left ? Column::right : Column::left;
        QCOMPARE(page.view->rowRect(other, row + 1).top(), own.bottom() + 1);
    }
    // Clicking the content's space leaves the line selection alone.
    QTest::mouseClick(page.view->viewport(), Qt::LeftButton, {}, QPoint(own.left() + 30, own.bottom() + 20));
    QVERIFY(!page.view->selection().isActive());
    if (column != Column::left)
        return;
    // A drag from the left gutter across into the right column follows the left column's rows.
    const QPoint start = page.view->gutterRect(Column::left, 1).center();
    // The end point takes x from the right column but y from left row 2, which the content pushed
    // down, so the selection is expected to stay in the left column as rows 1 to 2.
    const QPoint end(page.view->rowRect(Column::right, 4).center().x(), page.view->rowRect(Column::left, 2).center().y());
    QTest::mousePress(page.view->viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, end, page.view->viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(page.view->viewport(), &move);
    QTest::mouseRelease(page.view->viewport(), Qt::LeftButton, {}, end);
    QCOMPARE(page.view->selection().column, std::optional(Column::left));
    QCOMPARE(page.view->selection().range(), std::optional(std::pair(1, 2)));
}

void DiffContentViewCommentsTest::contentWidgetsExistOnlyNearView()
{
    Review review;
    // All 3000 lines carry 10 pixels of content, yet the view is expected to create widgets only
    // near the visible rows.
    for (int line = 1; line <= 3000; ++line)
        review.contentHeights.insert(key(QStringLiteral("RIGHT"), line), 10);
    Page page(numberedPatch(3000), DiffViewMode::unified, &review);
    QVERIFY(page.parsed());
    // A rough count of rows that fit in the viewport; the bounds below scale it by four.
    const int rowsInView = page.view->viewport()->height() / page.view->rowHeight() + 1;
    QVERIFY(review.contentsMade > 0);
    QVERIFY(review.contentsMade < 4 * rowsInView);
    QVERIFY(page.view->findChild<QLabel *>(QStringLiteral("commentContent|RIGHT|1")));

    // Far down: the widgets there exist and the first ones are gone.
    QScrollBar *bar = page.view->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Widgets scrolled far away are expected to go by deferred deletion, so those events are
    // delivered before findChild looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!page.view->findChild<QLabel *>(QStringLiteral("commentContent|RIGHT|1")));
    auto *near = page.view->findChild<QLabel *>(QStringLiteral("commentContent|RIGHT|2999"));
    QVERIFY(near);
    QVERIFY(page.view->findChildren<QLabel *>().size() < 4 * rowsInView);
    QCOMPARE(near->geometry().top(), page.view->rowRect(Column::unified, 2999).bottom() + 1);
    // A line with content pushes the next row down by rowHeight plus its 10 pixels.
    QCOMPARE(page.view->rowRect(Column::unified, 2999).top() - page.view->rowRect(Column::unified, 2998).top(),
             page.view->rowHeight() + 10);
}

void DiffContentViewCommentsTest::hoverAndSelectedFill()
{
    Review review;
    review.notCommentable << key(QStringLiteral("RIGHT"), 8);
    Page page(kDiffPatch, DiffViewMode::unified, &review);
    QVERIFY(page.parsed());
    QWidget *viewport = page.view->viewport();
    const auto textPoint = [&](int row) { return page.view->rowRect(Column::unified, row).center(); };

    // Rows 4 to 8 hold RIGHT|1, RIGHT|2, a hunk header, the uncommentable RIGHT|8 and RIGHT|9;
    // leaving the view ends the last hover.
    moveTo(viewport, textPoint(4));
    moveTo(viewport, textPoint(5));
    moveTo(viewport, textPoint(6)); // a hunk header has no line
    moveTo(viewport, textPoint(7)); // not commentable
    moveTo(viewport, textPoint(8));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(page.view, &leave);
    // Moving onto a row without a commentable line ends the previous hover without starting one,
    // so only three in/out pairs appear.
    QCOMPARE(review.hovers, (QStringList{"RIGHT|1 in", "RIGHT|1 out", "RIGHT|2 in", "RIGHT|2 out", "RIGHT|9 in",
                                         "RIGHT|9 out"}));

    // The comment target's rows are filled; a context row otherwise has no background.
    const auto pixel = [&](int row) {
        const QRect rect = page.inPage(page.view->rowRect(Column::unified, row));
        // Samples four pixels in from the row's right edge at mid-height, away from the text; grab
        // renders the current state at once.
        return page.page.grab().toImage().pixelColor(rect.right() - 4, rect.center().y());
    };
    const QColor before = pixel(5);
    // Rows 5 and 7 are both context rows, so unfilled they share one colour.
    QCOMPARE(pixel(7), before);
    review.selected << key(QStringLiteral("RIGHT"), 2) << key(QStringLiteral("RIGHT"), 8);
    viewport->update();
    const QColor filled = pixel(5);
    QVERIFY(filled != before);
    const QColor accent = AppTheme::defaultDark().accentColor.color();
    // 0.18 of the accent over what was there.
    QVERIFY(std::abs(filled.red() - (before.red() * 0.82 + accent.red() * 0.18)) <= 2);
    QVERIFY(std::abs(filled.blue() - (before.blue() * 0.82 + accent.blue() * 0.18)) <= 2);
    // A line that cannot take a comment is never filled.
    QCOMPARE(pixel(7), before);
}

void DiffContentViewCommentsTest::embeddedFollowsItsScrollArea()
{
    // A review page: the diff embedded in a scroll area that is the coordinate space.
    Review review;
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addSpacing(300);
    // The lines start 300 pixels down the page, and the scroll area, not the page, is the config's
    // coordinate space.
    auto *view = new DiffContentView(numberedPatch(100), QStringLiteral("f.c"), AppTheme::defaultLight(), {},
                                     DiffViewMode::unified, true, {}, review.config(&area));
    layout->addWidget(view);
    layout->addStretch();
    area.setWidget(page);
    area.resize(600, 400);
    area.show();
    QSignalSpy frames(view, &DiffContentView::lineFramesChanged);
    if (!view->parsed())
        QVERIFY(QSignalSpy(view, &DiffContentView::parsedChanged).wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(view->lineFrames().contains(QStringLiteral("f.c|RIGHT|1")), 30000);
    const QRect first = view->lineFrames().value(QStringLiteral("f.c|RIGHT|1"));
    // The frame equals the row's position mapped from the viewport to the scroll area.
    QCOMPARE(first.topLeft(), view->viewport()->mapTo(&area, view->rowRect(Column::unified, 1).topLeft()));
    QVERIFY(!view->lineFrames().contains(QStringLiteral("f.c|RIGHT|10"))); // below the scroll area's view

    // The page scrolls: the frames follow and the rows coming into view report.
    area.verticalScrollBar()->setValue(200);
    QTRY_COMPARE_WITH_TIMEOUT(view->lineFrames().value(QStringLiteral("f.c|RIGHT|1")), first.translated(0, -200),
                              30000);
    QVERIFY(view->lineFrames().contains(QStringLiteral("f.c|RIGHT|10")));

    // Content added later makes the embedded view taller by its height.
    const int height = view->sizeHint().height();
    review.contentHeights.insert(QStringLiteral("RIGHT|2"), 50);
    view->reloadComments();
    QVERIFY(view->findChild<QLabel *>(QStringLiteral("commentContent|RIGHT|2")));
    QCOMPARE(view->sizeHint().height(), height + 50);
}

CORVANE_TEST_MAIN(DiffContentViewCommentsTest)
#include "DiffContentViewCommentsTest.moc"
