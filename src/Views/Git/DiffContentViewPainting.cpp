/*
 * Paints the parsed diff into the viewport: only the exposed band of rows and, within each row,
 * only the characters inside the exposed width. paintEvent walks each shown column's rows from the
 * first exposed one, stepping by the row height plus any measured inline content, and hands each
 * row to paintUnifiedRow or paintSplitCell. These lay down background fills first, then call
 * paintGutter and paintText. Text is offered to the AsciiGlyphRun buffers, which are flushed once
 * after all rows; whatever a buffer refuses is drawn directly with QPainter. m_paintClip carries
 * the exposed area, in translated x, from paintEvent down to paintText.
 */
#include "Views/Git/DiffContentView.h"

#include "Platform/TextColumns.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Git/GitColors.h"

// The drawing half of DiffContentView: only the exposed rows, only the exposed characters.
namespace corvane {

namespace {

using LineKind = DiffModel::LineKind;
using CellKind = DiffModel::CellKind;

// Context and hunk headers both map to context; paintUnifiedRow treats headers apart.
CellKind cellKind(LineKind kind)
{
    switch (kind) {
    case LineKind::added:
        return CellKind::added;
    case LineKind::removed:
        return CellKind::removed;
    case LineKind::context:
    case LineKind::hunkHeader:
        break;
    }
    return CellKind::context;
}

// Only added and removed cells get a tint; context and empty cells stay transparent.
QColor changeBackground(CellKind kind)
{
    switch (kind) {
    case CellKind::removed:
        return GitColors::withOpacity(GitColors::red(), 0.2);
    case CellKind::added:
        return GitColors::withOpacity(GitColors::green(), 0.22);
    case CellKind::context:
    case CellKind::empty:
        break;
    }
    return Qt::transparent;
}

} // namespace

void DiffContentView::paintEvent(QPaintEvent *event)
{
    if (!m_parsed)
        return; // the placeholder is transparent
    QPainter p(viewport());
    // Embedded views are indented by kEmbeddedPadding. The painter shifts only horizontally,
    // because each row's y already includes dy.
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    const int dx = origin - horizontalScrollBar()->value();
    const int dy = contentTop() - verticalScrollBar()->value();
    const QRect exposed = event->rect();
    const int count = rowCount();
    p.translate(dx, 0);
    // The clip is the exposed rect in translated coordinates, so paintText can compare it with row
    // x values directly.
    m_paintClip = exposed.translated(-dx, 0);
    p.setClipRect(m_paintClip);
    // Each column lays out its rows by itself: inline content shifts only its own column.
    for (const Column column : columns()) {
        const int first = std::max(0, rowAt(column, exposed.top() - dy));
        const int last = std::min(count - 1, rowAt(column, exposed.bottom() - dy));
        int y = dy + rowTop(column, first);
        const auto &heights = m_contentHeights[int(column)];
        for (int row = first; row <= last; ++row) {
            if (column == Column::unified)
                paintUnifiedRow(p, row, y);
            else
                paintSplitCell(p, column, row, y);
            y += m_rowHeight;
            // Rows after inline content move down by its measured height; each column keeps its
            // own running y.
            if (!heights.empty()) {
                if (const auto it = heights.find(row); it != heights.end())
                    y += it->second;
            }
        }
    }
    // The rows' plain text, gathered above, in one go.
    m_codeGlyphs.flush(p);
    m_numberGlyphs.flush(p);
    m_markerGlyphs.flush(p);
    if (m_mode == DiffViewMode::split) {
        // In short pieces: the raster engine hands a fill taller than about 96 lines to its
        // thread pool, which costs far more than this one-pixel line.
        const int x = columnWidth(Column::left);
        const QColor color = m_theme.borderSubtle();
        for (int top = exposed.top(); top <= exposed.bottom(); top += 64)
            p.fillRect(QRect(x, top, 1, std::min(64, exposed.bottom() + 1 - top)), color);
    }
}

// Maps a row through the parse's index for the layout to its list of highlight runs. The result is
// none when highlighting has not arrived or failed, when the row has no index entry, or when the
// index lies past the result.
const QList<DiffHighlightRun> *DiffContentView::runsFor(Column column, int row) const
{
    const auto &list = column == Column::unified ? m_highlighted.unified
                       : column == Column::left  ? m_highlighted.left
                                                 : m_highlighted.right;
    const auto &index = column == Column::unified ? m_parsed->unifiedHiIndex
                        : column == Column::left  ? m_parsed->leftHiIndex
                                                  : m_parsed->rightHiIndex;
    if (!list || row >= index.size() || !index[row] || *index[row] >= list->size())
        return nullptr;
    return &(*list)[*index[row]];
}

void DiffContentView::paintUnifiedRow(QPainter &p, int row, int y) const
{
    const DiffModel::Line &line = m_parsed->model.lines[row];
    const QRect rect(0, y, columnWidth(Column::unified), m_rowHeight);
    // Layers are painted in this order: comment-target fill, line selection, change tint, text
    // selection, then gutter and text on top.
    if (m_config)
        paintCommentFill(p, Column::unified, row, rect);
    if (m_selection.contains(Column::unified, row))
        p.fillRect(rect, GitColors::withOpacity(m_theme.accentColor.color(), 0.22));
    const bool header = line.kind == LineKind::hunkHeader;
    // Hunk headers draw like context, with a gutter that is not selectable, no highlight runs and
    // the accent colour for their text.
    const CellKind kind = header ? CellKind::context : cellKind(line.kind);
    if (kind != CellKind::context)
        p.fillRect(rect, changeBackground(kind));
    paintTextSelection(p, Column::unified, row, geometry(Column::unified).gutterWidth, y, line.text);
    // The new line number is shown when present, else the old one.
    paintGutter(p, Column::unified, row, 0, y, line.newLineNumber ? line.newLineNumber : line.oldLineNumber,
                header ? CellKind::context : kind, !header);
    const QColor plain = header
                             ? m_theme.accentColor.color()
                             : CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark);
    paintText(p, geometry(Column::unified).gutterWidth, y, line.text, plain,
              header ? nullptr : runsFor(Column::unified, row));
}

void DiffContentView::paintSplitCell(QPainter &p, Column column, int row, int y) const
{
    const DiffModel::SplitRow &r = m_parsed->model.splitRows[row];
    const bool left = column == Column::left;
    const CellKind kind = left ? r.leftKind : r.rightKind;
    const int x = columnLeft(column);
    const QRect rect(x, y, columnWidth(column), m_rowHeight);
    if (m_config)
        paintCommentFill(p, column, row, rect);
    if (m_selection.contains(column, row))
        p.fillRect(rect, GitColors::withOpacity(m_theme.accentColor.color(), 0.22));
    // Empty filler cells get no tint, no text selection, no text and no selectable gutter.
    if (kind == CellKind::added || kind == CellKind::removed)
        p.fillRect(rect, changeBackground(kind));
    if (kind != CellKind::empty)
        paintTextSelection(p, column, row, x + geometry(column).gutterWidth, y,
                           (left ? r.leftText : r.rightText).value_or(QString()));
    paintGutter(p, column, row, x, y, left ? r.leftNumber : r.rightNumber, kind, kind != CellKind::empty);
    // Without highlight runs, removed and added text falls back to red and green.
    const QColor plain = kind == CellKind::removed ? GitColors::red()
                         : kind == CellKind::added
                             ? GitColors::green()
                             : CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark);
    if (kind != CellKind::empty)
        paintText(p, x + geometry(column).gutterWidth, y,
                  (left ? r.leftText : r.rightText).value_or(QString()), plain, runsFor(column, row));
}

void DiffContentView::paintGutter(QPainter &p, Column column, int row, int x, int y,
                                  std::optional<int> number, DiffModel::CellKind kind,
                                  bool selectableRow) const
{
    const Geometry g = geometry(column);
    // The comment gutter is skipped first, so the hover tint, number and marker all sit in the
    // number gutter.
    x += g.commentWidth;
    if (selectableRow && m_hovered == std::pair{column, row})
        p.fillRect(QRect(x, y, g.gutterWidth - g.commentWidth, m_rowHeight),
                   GitColors::withOpacity(m_theme.accentColor.color(), 0.16));
    if (number) {
        const QString digits = QString::number(*number);
        // Numbers are right-aligned: with numberWidth 28 and 7 px digits, number 42 starts at x +
        // 4 + 28 - 14 = x + 18.
        const QPoint at(x + kPadding + g.numberWidth - int(digits.size()) * m_numberWidth,
                        y + m_numberBaseline);
        if (!m_numberGlyphs.add(at, digits, m_numberWidth, m_theme.gutterNumber())) {
            p.setPen(m_theme.gutterNumber());
            p.setFont(m_numberFont);
            p.drawText(at, digits);
        }
    }
    if (kind == CellKind::removed || kind == CellKind::added) {
        const bool removed = kind == CellKind::removed;
        const QColor color = removed ? GitColors::red() : GitColors::green();
        // The marker follows the number and its trailing space, nudged by a separate inset for
        // each glyph.
        const int left =
            x + kPadding + g.numberWidth + g.numberTrailing + (removed ? m_minusInset : m_plusInset);
        // Removals use the Unicode minus sign rather than a hyphen.
        const QChar marker = removed ? QChar(0x2212) : QLatin1Char('+');
        if (!m_markerGlyphs.addCharacter(QPoint(left, y + m_markerBaseline), marker, color)) {
            p.setFont(m_markerFont);
            p.setPen(color);
            p.drawText(QPoint(left, y + m_markerBaseline), QString(marker));
        }
    }
}

void DiffContentView::paintTextSelection(QPainter &p, Column column, int row, int x, int y,
                                         const QString &text) const
{
    const auto span = m_textSelection.span(column, row, int(text.size()));
    if (!span)
        return;
    // Span offsets are characters; they become display columns with tabs expanded. A selection
    // that runs on past the line end adds one column for the line break.
    const int from = DiffTextSelection::displayColumn(text, span->from, kTabWidth);
    const int to = DiffTextSelection::displayColumn(text, span->to, kTabWidth) + (span->lineBreak ? 1 : 0);
    if (to > from)
        p.fillRect(QRect(x + from * m_charWidth, y, (to - from) * m_charWidth, m_rowHeight),
                   GitColors::withOpacity(m_theme.accentColor.color(), 0.4));
}

void DiffContentView::paintText(QPainter &p, int x, int y, const QString &text, const QColor &plain,
                                const QList<DiffHighlightRun> *runs) const
{
    if (text.isEmpty())
        return;
    const int baseline = y + m_baselineOffset;
    // Only the characters inside the exposed area are drawn: a minified line can be very long.
    const int firstColumn = std::max(0, (m_paintClip.left() - x) / m_charWidth - 1);
    const int lastColumn = (m_paintClip.right() - x) / m_charWidth + 1;
    // A piece: characters of one colour without a tab (a tab only moves the column on).
    const auto draw = [&](qsizetype from, qsizetype to, int startColumn, const QColor &color) {
        const QStringView piece = QStringView(text).sliced(from, to - from);
        const QPoint at(x + startColumn * m_charWidth, baseline);
        if (!m_codeGlyphs.add(at, piece, m_charWidth, color)) {
            p.setPen(color);
            p.setFont(m_codeFont);
            p.drawText(at, piece.toString());
        }
    };
    qsizetype pieceStart = -1;
    int pieceColumn = 0;
    const QColor *pieceColor = nullptr;
    int column = 0;
    int runIndex = 0;
    qsizetype i = 0;
    while (i < text.size() && column <= lastColumn) {
        const bool tab = text[i] == QLatin1Char('\t');
        // A wide or composed character is drawn on its own at its column, so the grid holds.
        const TextColumns::Grapheme g =
            tab ? TextColumns::Grapheme{i + 1, kTabWidth - column % kTabWidth} : TextColumns::graphemeAt(text, i);
        const bool single = !tab && g.end == i + 1 && text[i].unicode() < 0x80;
        const bool visible = column + g.width > firstColumn;
        const QColor *color = &plain;
        if (runs) {
            // The run index only moves forward, so runs are read in order of their start.
            while (runIndex < runs->size() && (*runs)[runIndex].start + (*runs)[runIndex].length <= i)
                ++runIndex;
            if (runIndex < runs->size() && (*runs)[runIndex].start <= i)
                color = &(*runs)[runIndex].color;
        }
        // A piece closes before a character that is not plain ASCII, is a tab, is off screen or
        // has another colour. Colours are compared by address, so two runs of equal colour still
        // split.
        if (pieceStart >= 0 && (!single || !visible || color != pieceColor)) {
            draw(pieceStart, i, pieceColumn, *pieceColor);
            pieceStart = -1;
        }
        if (single && visible && pieceStart < 0) {
            pieceStart = i;
            pieceColumn = column;
            pieceColor = color;
        } else if (!single && !tab && visible) {
            // A wide or composed grapheme is drawn alone at its column; tabs draw nothing.
            draw(i, g.end, column, *color);
        }
        column += g.width;
        i = g.end;
    }
    // The last open piece is drawn once the loop ends, whether at the end of the text or after
    // passing lastColumn.
    if (pieceStart >= 0)
        draw(pieceStart, i, pieceColumn, *pieceColor);
}

} // namespace corvane
