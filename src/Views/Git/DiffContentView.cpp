/*
 * Paints a parsed diff in a unified or split layout, either as a scrolling view or embedded at a
 * fixed height that follows its content. The patch is parsed on a worker thread and then
 * highlighted on a second one; each result is applied on the main thread only if its generation
 * still matches the latest load. All geometry comes from zoom-dependent fonts plus per-column
 * heights of inline comment content, and every position helper converts through the scroll bar
 * values and the embedded padding. The number gutter drives whole-line selection, which is shared
 * with the process-wide copy owner. The text area drives character selection, which is copied with
 * Ctrl+C.
 */
#include "Views/Git/DiffContentView.h"

#include "Services/CodeSyntaxHighlighter.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/DiffCopyOwner.h"
#include "Views/Git/GitColors.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using LineKind = DiffModel::LineKind;
using CellKind = DiffModel::CellKind;

// This is the display width of the whole text, with tabs expanded to kTabWidth. parse uses it to
// find each column's longest line.
int displayColumns(const QString &text)
{
    return DiffTextSelection::displayColumn(text, int(text.size()), DiffContentView::kTabWidth);
}

} // namespace

// Delegates to the common constructor with no comment config, so geometry gives the comment gutter
// a width of zero.
DiffContentView::DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                                 const QString &fileExtension, DiffViewMode mode, bool embedded,
                                 DiffHighlighter highlighter, QWidget *parent)
    : DiffContentView(patch, filename, theme, fileExtension, mode, embedded, std::move(highlighter),
                      std::optional<DiffCommentConfig>(), parent)
{
}

DiffContentView::DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                                 const QString &fileExtension, DiffViewMode mode, bool embedded,
                                 DiffHighlighter highlighter, DiffCommentConfig config, QWidget *parent)
    : DiffContentView(patch, filename, theme, fileExtension, mode, embedded, std::move(highlighter),
                      std::optional<DiffCommentConfig>(std::move(config)), parent)
{
}

// Highlights the lines as one joined document, then converts each line's colour runs one for one.
// Output line i therefore matches input line i. It returns nullopt when the syntax highlighter
// produces nothing.
DiffHighlighter DiffContentView::syntaxHighlighter()
{
    return [](const QStringList &lines, const QString &extension,
              bool dark) -> std::optional<QList<QList<DiffHighlightRun>>> {
        const auto coloured = CodeSyntaxHighlighter::highlightedDiffLines(lines.join(QLatin1Char('\n')), extension, dark);
        if (!coloured)
            return std::nullopt;
        QList<QList<DiffHighlightRun>> result;
        result.reserve(coloured->size());
        for (const QList<ColourRun> &line : *coloured) {
            QList<DiffHighlightRun> runs;
            runs.reserve(line.size());
            for (const ColourRun &run : line)
                runs.append({run.start, run.length, run.color});
            result.append(std::move(runs));
        }
        return result;
    };
}

// m_estimatedRows counts newlines, and sizeHint uses it for a placeholder height until the first
// parse arrives.
DiffContentView::DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                                 const QString &fileExtension, DiffViewMode mode, bool embedded,
                                 DiffHighlighter highlighter, std::optional<DiffCommentConfig> config,
                                 QWidget *parent)
    : QAbstractScrollArea(parent), m_patch(patch), m_filename(filename), m_theme(theme),
      m_fileExtension(fileExtension), m_mode(mode), m_embedded(embedded), m_highlighter(std::move(highlighter)),
      m_estimatedRows(int(patch.count(QLatin1Char('\n')))), m_config(std::move(config))
{
    setObjectName(QStringLiteral("diffContentView"));
    setAccessibleName(QStringLiteral("Diff"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    // An embedded view never scrolls itself; it takes a fixed height from sizeHint, so the
    // surrounding page does the scrolling.
    if (m_embedded) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    setZoom(CVDesignTokens::shared().zoom());
    // A zoom step keeps the rows being read at the top of the view.
    ZoomHooks::bind(this, [this](double zoom) {
        // m_zoom is read before setZoom overwrites it. Going from 1.0 to 1.25 moves a top offset
        // of 400 to 500, so the same row stays at the top. The ranges are updated first so that
        // the new values are not clamped to the old ones.
        const double from = m_zoom;
        const int top = verticalScrollBar()->value();
        const int left = horizontalScrollBar()->value();
        setZoom(zoom);
        updateScrollBars();
        updateGeometry();
        verticalScrollBar()->setValue(int(std::lround(top * zoom / from)));
        horizontalScrollBar()->setValue(int(std::lround(left * zoom / from)));
        placeCommentWidgets();
        viewport()->update();
    });

    m_copyChip = new QPushButton(this);
    m_copyChip->setObjectName(QStringLiteral("diffCopyChip"));
    m_copyChip->setAccessibleName(QStringLiteral("Copy selected lines"));
    m_copyChip->setCursor(Qt::PointingHandCursor);
    m_copyChip->setFocusPolicy(Qt::NoFocus);
    const QColor accent = m_theme.accentColor.color();
    m_copyChip->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 11px;"
                       " padding: 4px 8px; font-size: 11px; font-weight: 500; }")
            .arg(accent.name(), m_theme.isDark ? QStringLiteral("rgba(40,40,44,235)")
                                               : QStringLiteral("rgba(250,250,252,235)"),
                 GitColors::cssColor(GitColors::withOpacity(accent, 0.35))));
    m_copyChip->hide();
    connect(m_copyChip, &QPushButton::clicked, this, &DiffContentView::copySelection);
    // The chip shows "Copied" until this single-shot timer fires; then updateChip restores the
    // line count.
    m_didCopyTimer = new QTimer(this);
    m_didCopyTimer->setSingleShot(true);
    m_didCopyTimer->setInterval(kDidCopyMs);
    connect(m_didCopyTimer, &QTimer::timeout, this, [this] {
        m_didCopy = false;
        updateChip();
    });

    connect(&DiffCopyOwner::shared(), &DiffCopyOwner::currentChanged, this, [this] {
        // Another view took Ctrl+C (or it was given up): this view's selection goes.
        if (DiffCopyOwner::shared().current() != m_selectionId && m_selection != DiffCopySelection{})
            setSelection({});
    });
    // Until the asynchronous parse lands, m_parsed is null and rowCount is 0, so the view paints
    // no rows and accepts no hits.
    load();
}

DiffContentView::~DiffContentView()
{
    // Gives up this view's claim on the shared copy owner; select registered that claim with a
    // callback that captures this view.
    DiffCopyOwner::shared().release(m_selectionId);
}

// ---- Parsing and highlighting ----

DiffContentView::Parsed DiffContentView::parse(QStringView patch)
{
    // Each left or right cell that has text gets the next consecutive index into its side's
    // highlight list, and any other cell gets nullopt. For example, rows (removed, empty) and
    // (context, context) give a left index of [0, 1] and a right index of [nullopt, 0].
    Parsed parsed;
    parsed.model = DiffModel(patch);
    const DiffModel &model = parsed.model;
    parsed.leftHiIndex.reserve(model.splitRows.size());
    parsed.rightHiIndex.reserve(model.splitRows.size());
    int l = 0;
    int r = 0;
    for (const DiffModel::SplitRow &row : model.splitRows) {
        // This is the same test that leftTexts uses. Changing one without the other would paint
        // colours on the wrong lines.
        if (row.leftKind != CellKind::empty && row.leftText) {
            parsed.leftHiIndex << l++;
            parsed.leftColumns = std::max(parsed.leftColumns, displayColumns(*row.leftText));
        } else {
            parsed.leftHiIndex << std::nullopt;
        }
        if (row.rightKind != CellKind::empty && row.rightText) {
            parsed.rightHiIndex << r++;
            parsed.rightColumns = std::max(parsed.rightColumns, displayColumns(*row.rightText));
        } else {
            parsed.rightHiIndex << std::nullopt;
        }
    }
    // Hunk headers take no highlight index, matching unifiedTexts, but they still count towards
    // the unified column width.
    parsed.unifiedHiIndex.reserve(model.lines.size());
    int u = 0;
    for (const DiffModel::Line &line : model.lines) {
        parsed.unifiedColumns = std::max(parsed.unifiedColumns, displayColumns(line.text));
        parsed.unifiedHiIndex << (line.kind == LineKind::hunkHeader ? std::nullopt : std::optional<int>(u++));
    }
    return parsed;
}

QStringList DiffContentView::leftTexts(const DiffModel &model)
{
    QStringList texts;
    for (const DiffModel::SplitRow &row : model.splitRows) {
        if (row.leftKind != CellKind::empty && row.leftText)
            texts << *row.leftText;
    }
    return texts;
}

QStringList DiffContentView::rightTexts(const DiffModel &model)
{
    QStringList texts;
    for (const DiffModel::SplitRow &row : model.splitRows) {
        if (row.rightKind != CellKind::empty && row.rightText)
            texts << *row.rightText;
    }
    return texts;
}

QStringList DiffContentView::unifiedTexts(const DiffModel &model)
{
    QStringList texts;
    for (const DiffModel::Line &line : model.lines) {
        if (line.kind != LineKind::hunkHeader)
            texts << line.text;
    }
    return texts;
}

void DiffContentView::setPatch(const QString &patch)
{
    // An unchanged patch is not re-parsed, so the selections and highlighting survive.
    if (patch == m_patch)
        return;
    m_patch = patch;
    m_estimatedRows = int(patch.count(QLatin1Char('\n')));
    load();
}

void DiffContentView::setMode(DiffViewMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_textSelection = {}; // its rows belong to the other layout
    m_textDragging = false;
    // A comment hover from the old layout would refer to rows that no longer exist.
    setCommentHover(std::nullopt);
    updateScrollBars();
    updateGeometry();
    placeChip();
    viewport()->update();
    syncComments();
}

void DiffContentView::load()
{
    // Every load bumps the generation. Both continuations below drop their results if another load
    // has started since this one.
    const quint64 generation = ++m_generation;
    // The patch is captured by value, so the worker never reads the member while the main thread
    // may replace it.
    QtConcurrent::run([patch = m_patch] { return std::make_shared<const Parsed>(parse(patch)); })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation](std::shared_ptr<const Parsed> parsed) {
                  if (generation != m_generation)
                      return; // a newer patch is on its way
                  applyParsed(parsed);
                  if (!m_highlighter)
                      return;
                  // Highlighting starts only after the parse is applied, so rows first appear
                  // uncoloured. The captured shared pointer keeps the model alive on the worker.
                  QtConcurrent::run([highlighter = m_highlighter, parsed, extension = m_fileExtension,
                                     dark = m_theme.isDark] {
                      Highlighted result;
                      result.left = highlighter(leftTexts(parsed->model), extension, dark);
                      result.right = highlighter(rightTexts(parsed->model), extension, dark);
                      result.unified = highlighter(unifiedTexts(parsed->model), extension, dark);
                      return result;
                  })
                      .then(MainThread::anchor(),
                            MainThread::guarded(this, [this, generation](Highlighted result) {
                                // A newer load between parsing and highlighting would make these
                                // colours belong to other rows, so they are discarded.
                                if (generation != m_generation)
                                    return;
                                m_highlighted = std::move(result);
                                viewport()->update();
                                Q_EMIT highlightedChanged();
                            }));
              }));
}

void DiffContentView::applyParsed(std::shared_ptr<const Parsed> parsed)
{
    // The rows of a new parse are never drawn with the colours of an older one.
    m_parsed = std::move(parsed);
    m_highlighted = {};
    m_hovered.reset();
    // The text under a character selection is replaced.
    m_textSelection = {};
    m_textDragging = false;
    // Comment widgets and heights belong to the rows of the old parse.
    setCommentHover(std::nullopt);
    dropAllCommentWidgets();
    // With the heights cleared, rowTop falls back to row times m_rowHeight until content heights
    // are recorded again.
    for (auto &heights : m_contentHeights)
        heights.clear();
    updateScrollBars();
    updateGeometry();
    viewport()->update();
    syncComments();
    Q_EMIT parsedChanged();
}

// ---- Geometry ----

int DiffContentView::rowCount() const
{
    // Before the first parse there are no rows.
    if (!m_parsed)
        return 0;
    return int(m_mode == DiffViewMode::split ? m_parsed->model.splitRows.size() : m_parsed->model.lines.size());
}

void DiffContentView::setZoom(double zoom)
{
    using W = CVDesignTokens::Weight;
    m_zoom = zoom;
    // Fonts and every metric derived from them are recomputed together. Callers then refresh the
    // scroll bars and the layout.
    m_codeFont = CVDesignTokens::systemFont(12, W::regular, true, zoom);
    m_numberFont = CVDesignTokens::systemFont(11, W::regular, true, zoom);
    m_markerFont = CVDesignTokens::systemFont(12, W::bold, true, zoom);
    // Code needs no ligatures or kerning; scripts that need shaping still get it.
    for (QFont *font : {&m_codeFont, &m_numberFont, &m_markerFont})
        font->setStyleStrategy(QFont::PreferNoShaping);
    m_codeGlyphs.setFont(m_codeFont);
    m_numberGlyphs.setFont(m_numberFont);
    m_markerGlyphs.setFont(m_markerFont);
    const QFontMetrics metrics(m_codeFont);
    // Two pixels of leading per row. With a font height of 15 and an ascent of 12, m_rowHeight is
    // 17 and the baseline is 1 + 12 = 13, which centres the text.
    m_rowHeight = metrics.height() + 2;
    // The width of "M" serves as the fixed character width. It is kept at 1 or more because
    // textPosition divides by it.
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_baselineOffset = (m_rowHeight - metrics.height()) / 2 + metrics.ascent();
    const QFontMetrics numbers(m_numberFont);
    m_numberWidth = std::max(1, numbers.horizontalAdvance(QLatin1Char('0')));
    m_numberBaseline = (m_rowHeight - numbers.height()) / 2 + numbers.ascent();
    // Markers are centred in their 12-point box.
    const QFontMetrics markers(m_markerFont);
    m_markerBaseline = (m_rowHeight - markers.height()) / 2 + markers.ascent();
    // The insets centre the minus sign (U+2212) and "+" horizontally in the marker box.
    m_minusInset = (markerBox() - markers.horizontalAdvance(QChar(0x2212))) / 2;
    m_plusInset = (markerBox() - markers.horizontalAdvance(QLatin1Char('+'))) / 2;
}

int DiffContentView::markerBox() const
{
    return ZoomHooks::scaled(12, m_zoom);
}

DiffContentView::Geometry DiffContentView::geometry(Column column) const
{
    Geometry g;
    // The number and marker columns hold text: they grow with the zoom.
    g.numberWidth = ZoomHooks::scaled(column == Column::unified ? 44 : 32, m_zoom);
    g.numberTrailing = column == Column::unified ? 6 : 4;
    g.commentWidth = m_config ? kCommentGutterWidth : 0;
    // The gutter is the comment strip, padding, the number column, the space after the numbers,
    // the marker box and 4 px. Text starts after this width.
    g.gutterWidth = g.commentWidth + kPadding + g.numberWidth + g.numberTrailing + markerBox() + 4;
    return g;
}

int DiffContentView::columnWidth(Column column) const
{
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    // An embedded view has padding on both sides, which is not available to the columns.
    const int available = std::max(0, viewport()->width() - 2 * origin);
    int columns = 0;
    if (m_parsed)
        columns = column == Column::unified ? m_parsed->unifiedColumns
                  : column == Column::left  ? m_parsed->leftColumns
                                            : m_parsed->rightColumns;
    const int natural = geometry(column).gutterWidth + columns * m_charWidth + kPadding;
    // Each split side is offered half the width minus one pixel. For an 801 px viewport, each side
    // gets 399, and 399 + 1 + 399 = 799 with the divider.
    const int offered = column == Column::unified ? available : std::max(0, available / 2 - 1);
    // Embedded rows keep to the page's width; a scrolling view widens to its longest line.
    return m_embedded ? offered : std::max(offered, natural);
}

int DiffContentView::columnLeft(Column column) const
{
    // The right column starts after the left column and the 1 px divider. hitTest treats x equal
    // to the left width as that divider.
    return column == Column::right ? columnWidth(Column::left) + 1 : 0;
}

int DiffContentView::contentWidth() const
{
    if (m_mode == DiffViewMode::split)
        return columnWidth(Column::left) + 1 + columnWidth(Column::right);
    return columnWidth(Column::unified);
}

int DiffContentView::contentTop() const
{
    return m_embedded ? kEmbeddedPadding : 0;
}

QSize DiffContentView::sizeHint() const
{
    if (!m_embedded)
        return QAbstractScrollArea::sizeHint();
    // Before the parse, the height is the estimated rows times the placeholder row height, with no
    // padding. After the parse, it is the real content height plus padding above and below.
    const int rows = m_parsed ? contentHeight() : std::max(m_estimatedRows, 1) * kPlaceholderRowHeight;
    return {QAbstractScrollArea::sizeHint().width(), rows + (m_parsed ? 2 * kEmbeddedPadding : 0)};
}

QSize DiffContentView::minimumSizeHint() const
{
    return m_embedded ? QSize(0, sizeHint().height()) : QAbstractScrollArea::minimumSizeHint();
}

void DiffContentView::updateScrollBars()
{
    if (m_embedded)
        return;
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(m_rowHeight * 3);
    // The range is the overflow clamped at 0, so short content does not scroll.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(m_charWidth * 4);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - view.width()));
}

void DiffContentView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeChip();
    syncComments();
}

// The deltas are ignored because painting and placement read the scroll bar values directly.
void DiffContentView::scrollContentsBy(int, int)
{
    viewport()->update();
    syncComments();
}

QRect DiffContentView::gutterRect(Column column, int row) const
{
    if (!selectable(column, row))
        return {};
    const Geometry g = geometry(column);
    const QRect bounds = rowRect(column, row);
    // This excludes the comment strip, so it covers only the numbers and the marker. Unselectable
    // rows get an empty rectangle.
    return {bounds.x() + g.commentWidth, bounds.y(), g.gutterWidth - g.commentWidth, m_rowHeight};
}

QRect DiffContentView::rowRect(Column column, int row) const
{
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    const int x = origin + columnLeft(column) - horizontalScrollBar()->value();
    const int y = contentTop() + rowTop(column, row) - verticalScrollBar()->value();
    return {x, y, columnWidth(column), m_rowHeight};
}

QList<DiffContentView::Column> DiffContentView::columns() const
{
    if (m_mode == DiffViewMode::split)
        return {Column::left, Column::right};
    return {Column::unified};
}

int DiffContentView::rowTop(Column column, int row) const
{
    // Inline content under a row pushes down only the rows after it, and the loop relies on the
    // entries being in ascending row order. With a row height of 17 and 40 px under row 2,
    // rowTop(2) is 34 and rowTop(5) is 85 + 40 = 125.
    int top = row * m_rowHeight;
    for (const auto &[r, height] : m_contentHeights[int(column)]) {
        if (r >= row)
            break;
        top += height;
    }
    return top;
}

// This is the inverse of rowTop. The content under row r starts at (r + 1) × rowHeight plus the
// earlier content heights. With a row height of 17 and 40 px under row 2, y = 60 falls in row 2's
// content, and y = 100 gives floor(60 / 17) = 3. The result can be negative or reach rowCount, so
// callers clamp or check it.
int DiffContentView::rowAt(Column column, int y, bool *inContent) const
{
    if (inContent)
        *inContent = false;
    int above = 0; // content heights of the rows passed
    for (const auto &[r, height] : m_contentHeights[int(column)]) {
        const int contentStart = (r + 1) * m_rowHeight + above;
        if (y < contentStart)
            break;
        if (y < contentStart + height) {
            if (inContent)
                *inContent = true;
            return r;
        }
        above += height;
    }
    return int(std::floor(double(y - above) / m_rowHeight));
}

int DiffContentView::columnHeight(Column column) const
{
    // A column's height is the top of the row one past its last row.
    return rowTop(column, rowCount());
}

int DiffContentView::contentHeight() const
{
    // Split columns can differ in height when inline content sits under only one side, so the
    // taller column sets the height.
    int height = 0;
    for (Column column : columns())
        height = std::max(height, columnHeight(column));
    return height;
}

// ---- Selection ----

bool DiffContentView::selectable(Column column, int row) const
{
    // Each column answers only in its own layout mode, so a hit computed for the other layout
    // never selects anything.
    if (!m_parsed || row < 0)
        return false;
    const DiffModel &model = m_parsed->model;
    if (column == Column::unified)
        return m_mode == DiffViewMode::unified && row < model.lines.size() &&
               model.lines[row].kind != LineKind::hunkHeader;
    if (m_mode != DiffViewMode::split || row >= model.splitRows.size())
        return false;
    const DiffModel::SplitRow &r = model.splitRows[row];
    return (column == Column::left ? r.leftKind : r.rightKind) != CellKind::empty;
}

int DiffContentView::nearestSelectableRow(Column column, int row) const
{
    const int count = rowCount();
    if (count == 0)
        return -1;
    row = std::clamp(row, 0, count - 1);
    // Searches outward and prefers the upper row at an equal distance. If rows 3 and 5 are
    // selectable, starting from 4 gives 3. It returns -1 when no row in the column is selectable.
    for (int distance = 0; distance < count; ++distance) {
        if (row - distance >= 0 && selectable(column, row - distance))
            return row - distance;
        if (row + distance < count && selectable(column, row + distance))
            return row + distance;
    }
    return -1;
}

std::optional<DiffContentView::Hit> DiffContentView::hitTest(QPoint pos) const
{
    if (!m_parsed)
        return std::nullopt;
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    // Converts viewport coordinates to content coordinates by adding the scroll offsets and
    // removing the embedded padding.
    const int x = pos.x() + horizontalScrollBar()->value() - origin;
    const int y = pos.y() + verticalScrollBar()->value() - contentTop();
    Hit hit{Column::unified, 0};
    if (m_mode == DiffViewMode::split) {
        const int leftWidth = columnWidth(Column::left);
        if (x == leftWidth)
            return std::nullopt; // the divider
        hit.column = x < leftWidth ? Column::left : Column::right;
    }
    hit.row = rowAt(hit.column, y, &hit.inContent);
    const int inColumn = x - columnLeft(hit.column);
    const Geometry g = geometry(hit.column);
    // A point inside inline content is neither gutter nor text. A point left of the column, in the
    // padding, counts as text.
    if (!hit.inContent) {
        hit.inGutter = inColumn >= g.commentWidth && inColumn < g.gutterWidth;
        hit.inText = inColumn >= g.gutterWidth || inColumn < 0;
    }
    return hit;
}

void DiffContentView::select(Column column, int row, bool extending)
{
    DiffCopySelection next = m_selection;
    next.select(column, row, extending);
    // The claim comes before setSelection so that this view is already current when currentChanged
    // fires, and its own new selection survives.
    DiffCopyOwner::shared().claim(m_selectionId, [this] { copySelection(); });
    setSelection(next);
}

void DiffContentView::setSelection(const DiffCopySelection &selection)
{
    if (selection == m_selection)
        return;
    const bool wasActive = m_selection.isActive();
    m_selection = selection;
    // Ownership is released only when the selection goes from active to inactive.
    if (wasActive && !m_selection.isActive())
        DiffCopyOwner::shared().release(m_selectionId);
    updateChip();
    viewport()->update();
    Q_EMIT selectionChanged();
}

void DiffContentView::mousePressEvent(QMouseEvent *event)
{
    // Buttons other than the left one produce no hit and go to the base class.
    const auto hit = event->button() == Qt::LeftButton ? hitTest(event->position().toPoint()) : std::nullopt;
    if (hit && hit->inText && rowCount() > 0) {
        // A press in the text starts a character selection in its column; Shift extends one.
        const auto at = textPosition(hit->column, event->position().toPoint());
        DiffTextSelection next = m_textSelection;
        // Shift extends only within the same column; otherwise the press starts a collapsed
        // selection at the pressed character.
        if ((event->modifiers() & Qt::ShiftModifier) && next.column == hit->column)
            next.focus = at;
        else
            next = {hit->column, at, at};
        m_textDragging = true;
        setTextSelection(next);
        event->accept();
        return;
    }
    if (!hit || !hit->inGutter || !selectable(hit->column, hit->row)) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_pressed = std::pair{hit->column, hit->row};
    if (event->modifiers() & Qt::ShiftModifier)
        select(hit->column, hit->row, true);
    else if (m_selection.contains(hit->column, hit->row))
        m_pendingDeselect = true;
    else
        select(hit->column, hit->row, false);
    event->accept();
}

void DiffContentView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_textDragging && m_textSelection.column) {
        // The focus stays in the anchor's column wherever the pointer goes.
        DiffTextSelection next = m_textSelection;
        next.focus = textPosition(*next.column, event->position().toPoint());
        setTextSelection(next);
        return;
    }
    const auto hit = hitTest(event->position().toPoint());
    const Qt::CursorShape shape = hit && hit->inText ? Qt::IBeamCursor : Qt::ArrowCursor;
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
    if (m_dragging && m_pressed && hit) {
        const auto [column, pressedRow] = *m_pressed;
        // The pressed column's own rows: inline content may have moved them against the other's.
        const int y = event->position().toPoint().y() + verticalScrollBar()->value() - contentTop();
        // The pressed column's row is used rather than hit.row, because hit.row belongs to
        // whichever column is under the pointer.
        const int row = nearestSelectableRow(column, rowAt(column, y));
        if (row < 0)
            return;
        if (m_pendingDeselect) {
            // While the pointer stays on the pressed row, the deselect stays pending; leaving that
            // row anchors a fresh selection there and then extends it.
            if (row == pressedRow)
                return;
            m_pendingDeselect = false;
            select(column, pressedRow, false);
        }
        DiffCopySelection next = m_selection;
        next.select(column, row, true);
        setSelection(next);
        return;
    }
    std::optional<std::pair<Column, int>> hovered;
    if (hit && hit->inGutter && selectable(hit->column, hit->row))
        hovered = std::pair{hit->column, hit->row};
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->update();
    }
    if (m_config) {
        std::optional<DiffLineIdentity> comment;
        // A comment hover needs a real row outside the inline content. Without a canComment hook,
        // no line is commentable.
        if (hit && !hit->inContent && hit->row >= 0 && hit->row < rowCount())
            comment = lineIdentity(hit->column, hit->row);
        if (comment && !(m_config->canComment && m_config->canComment(comment->side, comment->line)))
            comment.reset();
        setCommentHover(comment);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DiffContentView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_textDragging) {
        m_textDragging = false;
        event->accept();
        return;
    }
    if (!m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Only a click inside the selection that never turned into a drag reaches here with the flag
    // still set.
    if (m_pendingDeselect) {
        m_pendingDeselect = false;
        setSelection({});
    }
    m_dragging = false;
    m_pressed.reset();
    event->accept();
}

bool DiffContentView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The help belongs to the number gutter only.
        auto *help = static_cast<QHelpEvent *>(event);
        const auto hit = hitTest(help->pos());
        if (hit && hit->inGutter && selectable(hit->column, hit->row))
            QToolTip::showText(help->globalPos(), QStringLiteral("Drag to select lines, shift-click to extend, click the "
                                                                 "selection to clear, Ctrl+C to copy"),
                               viewport());
        else
            QToolTip::hideText();
        // The tool-tip event is consumed either way, so the base class never shows its own tip.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void DiffContentView::leaveEvent(QEvent *event)
{
    if (m_hovered) {
        m_hovered.reset();
        viewport()->update();
    }
    setCommentHover(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

DiffTextSelection::Position DiffContentView::textPosition(Column column, QPoint pos) const
{
    const int count = rowCount();
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    const int x =
        pos.x() + horizontalScrollBar()->value() - origin - columnLeft(column) - geometry(column).gutterWidth;
    const int y = pos.y() + verticalScrollBar()->value() - contentTop();
    // With no rows, or above the first row, the position is the start of the first row.
    if (count == 0 || y < 0)
        return {0, 0};
    const DiffModel &model = m_parsed->model;
    const int row = rowAt(column, y);
    // Past the last row, the position is the end of the last cell's text, so dragging below the
    // diff selects through to its end.
    if (row >= count) {
        const auto last = DiffTextSelection::cellText(model, column, count - 1);
        return {count - 1, last ? int(last->size()) : 0};
    }
    const QString text = DiffTextSelection::cellText(model, column, row).value_or(QString());
    // x is converted to display columns, which offsetAt maps back to a text offset with tabs
    // expanded.
    return {row, DiffTextSelection::offsetAt(text, double(x) / m_charWidth, kTabWidth)};
}

QPoint DiffContentView::textPoint(Column column, int row, int offset) const
{
    if (!m_parsed)
        return {};
    const QString text = DiffTextSelection::cellText(m_parsed->model, column, row).value_or(QString());
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    const int x = origin + columnLeft(column) + geometry(column).gutterWidth +
                  DiffTextSelection::displayColumn(text, offset, kTabWidth) * m_charWidth -
                  horizontalScrollBar()->value();
    // The point sits at the vertical middle of the row, at the character's left edge.
    const int y = contentTop() + rowTop(column, row) + m_rowHeight / 2 - verticalScrollBar()->value();
    return {x, y};
}

void DiffContentView::setTextSelection(const DiffTextSelection &selection)
{
    if (selection == m_textSelection)
        return;
    m_textSelection = selection;
    viewport()->update();
}

QString DiffContentView::selectedCellText() const
{
    return hasTextSelection() ? m_textSelection.text(m_parsed->model) : QString();
}

void DiffContentView::copyTextSelection()
{
    const QString text = selectedCellText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool DiffContentView::event(QEvent *event)
{
    // A menu's Ctrl+C must not take the key from a text selection.
    if (event->type() == QEvent::ShortcutOverride && hasTextSelection() &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void DiffContentView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+C here copies characters only; copying a line selection goes through the callback given
    // to the copy owner.
    if (hasTextSelection() && event->matches(QKeySequence::Copy)) {
        copyTextSelection();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

std::optional<QString> DiffContentView::selectedText() const
{
    const auto range = m_selection.range();
    if (!m_parsed || !range || !m_selection.column)
        return std::nullopt;
    if (*m_selection.column == Column::unified)
        return DiffCopyText::unified(m_parsed->model.lines, *range);
    return DiffCopyText::split(m_parsed->model.splitRows, *m_selection.column, *range);
}

void DiffContentView::copySelection()
{
    const auto text = selectedText();
    // An empty or absent selection leaves both the clipboard and the chip untouched.
    if (!text || text->isEmpty())
        return;
    QApplication::clipboard()->setText(*text);
    m_didCopy = true;
    // Restarting the timer lets repeated copies extend how long "Copied" is shown.
    m_didCopyTimer->start();
    updateChip();
}

void DiffContentView::updateChip()
{
    if (!m_selection.isActive()) {
        m_copyChip->hide();
        return;
    }
    const QColor accent = m_theme.accentColor.color();
    if (m_didCopy) {
        m_copyChip->setIcon(SymbolIcon::icon(QStringLiteral("checkmark"), accent));
        m_copyChip->setText(QStringLiteral("Copied"));
    } else {
        const int n = m_selection.count();
        m_copyChip->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc"), accent));
        // One line gives "Copy 1 line   Ctrl+C"; three lines give "Copy 3 lines   Ctrl+C".
        m_copyChip->setText(QStringLiteral("Copy %1 line%2   Ctrl+C").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    }
    // The accessible name follows the visible label.
    m_copyChip->setAccessibleName(m_copyChip->text());
    m_copyChip->adjustSize();
    placeChip();
    m_copyChip->show();
    m_copyChip->raise();
}

void DiffContentView::placeChip()
{
    const QRect view = viewport()->geometry();
    // The chip sits 8 px in from the viewport's top-right corner. The +1 is needed because
    // QRect::right() is left + width − 1.
    m_copyChip->move(view.right() - 8 - m_copyChip->width() + 1, view.top() + 8);
}

} // namespace corvane
