#include "Views/Git/DiffContentView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFuture>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/DiffCopyOwner.h"
#include "Views/Git/GitColors.h"

namespace corvane {

namespace {

using LineKind = DiffModel::LineKind;
using CellKind = DiffModel::CellKind;

int displayColumns(const QString &text)
{
    int columns = 0;
    for (const QChar c : text)
        columns = c == QLatin1Char('\t') ? (columns / DiffContentView::kTabWidth + 1) * DiffContentView::kTabWidth
                                         : columns + 1;
    return columns;
}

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

DiffContentView::DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                                 const QString &fileExtension, DiffViewMode mode, bool embedded,
                                 DiffHighlighter highlighter, QWidget *parent)
    : QAbstractScrollArea(parent), m_patch(patch), m_filename(filename), m_theme(theme),
      m_fileExtension(fileExtension), m_mode(mode), m_embedded(embedded), m_highlighter(std::move(highlighter)),
      m_estimatedRows(int(patch.count(QLatin1Char('\n'))))
{
    setObjectName(QStringLiteral("diffContentView"));
    setAccessibleName(QStringLiteral("Diff"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    if (m_embedded) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    m_codeFont = CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular, true);
    m_numberFont = CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, true);
    m_markerFont = CVDesignTokens::systemFont(12, CVDesignTokens::Weight::bold, true);
    const QFontMetrics metrics(m_codeFont);
    m_rowHeight = metrics.height() + 2;
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_baselineOffset = (m_rowHeight - metrics.height()) / 2 + metrics.ascent();
    const QFontMetrics numbers(m_numberFont);
    m_numberWidth = std::max(1, numbers.horizontalAdvance(QLatin1Char('0')));
    m_numberBaseline = (m_rowHeight - numbers.height()) / 2 + numbers.ascent();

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
    load();
}

DiffContentView::~DiffContentView()
{
    DiffCopyOwner::shared().release(m_selectionId);
}

// ---- Parsing and highlighting ----

DiffContentView::Parsed DiffContentView::parse(QStringView patch)
{
    Parsed parsed;
    parsed.model = DiffModel(patch);
    const DiffModel &model = parsed.model;
    parsed.leftHiIndex.reserve(model.splitRows.size());
    parsed.rightHiIndex.reserve(model.splitRows.size());
    int l = 0;
    int r = 0;
    for (const DiffModel::SplitRow &row : model.splitRows) {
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
    updateScrollBars();
    updateGeometry();
    placeChip();
    viewport()->update();
}

void DiffContentView::load()
{
    const quint64 generation = ++m_generation;
    QtConcurrent::run([patch = m_patch] { return std::make_shared<const Parsed>(parse(patch)); })
        .then(this, [this, generation](std::shared_ptr<const Parsed> parsed) {
            if (generation != m_generation)
                return; // a newer patch is on its way
            applyParsed(parsed);
            if (!m_highlighter)
                return;
            QtConcurrent::run([highlighter = m_highlighter, parsed, extension = m_fileExtension,
                               dark = m_theme.isDark] {
                Highlighted result;
                result.left = highlighter(leftTexts(parsed->model), extension, dark);
                result.right = highlighter(rightTexts(parsed->model), extension, dark);
                result.unified = highlighter(unifiedTexts(parsed->model), extension, dark);
                return result;
            }).then(this, [this, generation](Highlighted result) {
                if (generation != m_generation)
                    return;
                m_highlighted = std::move(result);
                viewport()->update();
                Q_EMIT highlightedChanged();
            });
        });
}

void DiffContentView::applyParsed(std::shared_ptr<const Parsed> parsed)
{
    // The rows of a new parse are never drawn with the colours of an older one.
    m_parsed = std::move(parsed);
    m_highlighted = {};
    m_hovered.reset();
    updateScrollBars();
    updateGeometry();
    viewport()->update();
    Q_EMIT parsedChanged();
}

// ---- Geometry ----

int DiffContentView::rowCount() const
{
    if (!m_parsed)
        return 0;
    return int(m_mode == DiffViewMode::split ? m_parsed->model.splitRows.size() : m_parsed->model.lines.size());
}

DiffContentView::Geometry DiffContentView::geometry(Column column) const
{
    Geometry g;
    g.numberWidth = column == Column::unified ? 44 : 32;
    g.numberTrailing = column == Column::unified ? 6 : 4;
    g.gutterWidth = kPadding + g.numberWidth + g.numberTrailing + 12 + 4;
    return g;
}

int DiffContentView::columnWidth(Column column) const
{
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    const int available = std::max(0, viewport()->width() - 2 * origin);
    int columns = 0;
    if (m_parsed)
        columns = column == Column::unified ? m_parsed->unifiedColumns
                  : column == Column::left  ? m_parsed->leftColumns
                                            : m_parsed->rightColumns;
    const int natural = geometry(column).gutterWidth + columns * m_charWidth + kPadding;
    const int offered = column == Column::unified ? available : std::max(0, available / 2 - 1);
    // Embedded rows keep to the page's width; a scrolling view widens to its longest line.
    return m_embedded ? offered : std::max(offered, natural);
}

int DiffContentView::columnLeft(Column column) const
{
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
    const int rows = m_parsed ? rowCount() * m_rowHeight : std::max(m_estimatedRows, 1) * kPlaceholderRowHeight;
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
    verticalScrollBar()->setRange(0, std::max(0, rowCount() * m_rowHeight - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(m_charWidth * 4);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - view.width()));
}

void DiffContentView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeChip();
}

void DiffContentView::scrollContentsBy(int, int)
{
    viewport()->update();
}

QRect DiffContentView::gutterRect(Column column, int row) const
{
    if (!selectable(column, row))
        return {};
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    const int x = origin + columnLeft(column) - horizontalScrollBar()->value();
    const int y = contentTop() + row * m_rowHeight - verticalScrollBar()->value();
    return {x, y, geometry(column).gutterWidth, m_rowHeight};
}

// ---- Selection ----

bool DiffContentView::selectable(Column column, int row) const
{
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
    const int x = pos.x() + horizontalScrollBar()->value() - origin;
    const int y = pos.y() + verticalScrollBar()->value() - contentTop();
    Hit hit{Column::unified, int(std::floor(double(y) / m_rowHeight)), false};
    if (m_mode == DiffViewMode::split) {
        const int leftWidth = columnWidth(Column::left);
        if (x == leftWidth)
            return std::nullopt; // the divider
        hit.column = x < leftWidth ? Column::left : Column::right;
    }
    const int inColumn = x - columnLeft(hit.column);
    hit.inGutter = inColumn >= 0 && inColumn < geometry(hit.column).gutterWidth;
    return hit;
}

void DiffContentView::select(Column column, int row, bool extending)
{
    DiffCopySelection next = m_selection;
    next.select(column, row, extending);
    DiffCopyOwner::shared().claim(m_selectionId, [this] { copySelection(); });
    setSelection(next);
}

void DiffContentView::setSelection(const DiffCopySelection &selection)
{
    if (selection == m_selection)
        return;
    const bool wasActive = m_selection.isActive();
    m_selection = selection;
    if (wasActive && !m_selection.isActive())
        DiffCopyOwner::shared().release(m_selectionId);
    updateChip();
    viewport()->update();
    Q_EMIT selectionChanged();
}

void DiffContentView::mousePressEvent(QMouseEvent *event)
{
    const auto hit = event->button() == Qt::LeftButton ? hitTest(event->position().toPoint()) : std::nullopt;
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
    const auto hit = hitTest(event->position().toPoint());
    if (m_dragging && m_pressed && hit) {
        const auto [column, pressedRow] = *m_pressed;
        const int row = nearestSelectableRow(column, hit->row);
        if (row < 0)
            return;
        if (m_pendingDeselect) {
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
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DiffContentView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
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
    QAbstractScrollArea::leaveEvent(event);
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
    if (!text || text->isEmpty())
        return;
    QApplication::clipboard()->setText(*text);
    m_didCopy = true;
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
        m_copyChip->setText(QStringLiteral("Copy %1 line%2   Ctrl+C").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    }
    m_copyChip->setAccessibleName(m_copyChip->text());
    m_copyChip->adjustSize();
    placeChip();
    m_copyChip->show();
    m_copyChip->raise();
}

void DiffContentView::placeChip()
{
    const QRect view = viewport()->geometry();
    m_copyChip->move(view.right() - 8 - m_copyChip->width() + 1, view.top() + 8);
}

// ---- Painting ----

void DiffContentView::paintEvent(QPaintEvent *event)
{
    if (!m_parsed)
        return; // the placeholder is transparent
    QPainter p(viewport());
    const int origin = m_embedded ? kEmbeddedPadding : 0;
    const int dx = origin - horizontalScrollBar()->value();
    const int dy = contentTop() - verticalScrollBar()->value();
    const QRect exposed = event->rect();
    const int count = rowCount();
    const int first = std::max(0, (exposed.top() - dy) / m_rowHeight);
    const int last = std::min(count - 1, (exposed.bottom() - dy) / m_rowHeight);
    p.translate(dx, 0);
    m_paintClip = exposed.translated(-dx, 0);
    p.setClipRect(m_paintClip);
    for (int row = first; row <= last; ++row) {
        const int y = dy + row * m_rowHeight;
        if (m_mode == DiffViewMode::split) {
            paintSplitCell(p, Column::left, row, y);
            paintSplitCell(p, Column::right, row, y);
        } else {
            paintUnifiedRow(p, row, y);
        }
    }
    if (m_mode == DiffViewMode::split) {
        const int x = columnWidth(Column::left);
        p.fillRect(QRect(x, exposed.top(), 1, exposed.height()), m_theme.borderSubtle());
    }
}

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
    if (m_selection.contains(Column::unified, row))
        p.fillRect(rect, GitColors::withOpacity(m_theme.accentColor.color(), 0.22));
    const bool header = line.kind == LineKind::hunkHeader;
    const CellKind kind = header ? CellKind::context : cellKind(line.kind);
    if (kind != CellKind::context)
        p.fillRect(rect, changeBackground(kind));
    paintGutter(p, Column::unified, row, 0, y, line.newLineNumber ? line.newLineNumber : line.oldLineNumber,
                header ? CellKind::context : kind, !header);
    const QColor plain = header ? m_theme.accentColor.color()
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
    if (m_selection.contains(column, row))
        p.fillRect(rect, GitColors::withOpacity(m_theme.accentColor.color(), 0.22));
    if (kind == CellKind::added || kind == CellKind::removed)
        p.fillRect(rect, changeBackground(kind));
    paintGutter(p, column, row, x, y, left ? r.leftNumber : r.rightNumber, kind, kind != CellKind::empty);
    const QColor plain = kind == CellKind::removed ? GitColors::red()
                         : kind == CellKind::added ? GitColors::green()
                                                   : CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary,
                                                                               m_theme.isDark);
    if (kind != CellKind::empty)
        paintText(p, x + geometry(column).gutterWidth, y, (left ? r.leftText : r.rightText).value_or(QString()), plain,
                  runsFor(column, row));
}

void DiffContentView::paintGutter(QPainter &p, Column column, int row, int x, int y, std::optional<int> number,
                                  DiffModel::CellKind kind, bool selectableRow) const
{
    const Geometry g = geometry(column);
    if (selectableRow && m_hovered == std::pair{column, row})
        p.fillRect(QRect(x, y, g.gutterWidth, m_rowHeight), GitColors::withOpacity(m_theme.accentColor.color(), 0.16));
    if (number) {
        p.setFont(m_numberFont);
        p.setPen(m_theme.gutterNumber());
        const QString digits = QString::number(*number);
        p.drawText(QPoint(x + kPadding + g.numberWidth - int(digits.size()) * m_numberWidth, y + m_numberBaseline),
                   digits);
    }
    if (kind == CellKind::removed || kind == CellKind::added) {
        p.setFont(m_markerFont);
        p.setPen(kind == CellKind::removed ? GitColors::red() : GitColors::green());
        p.drawText(QRect(x + kPadding + g.numberWidth + g.numberTrailing, y, 12, m_rowHeight), Qt::AlignCenter,
                   kind == CellKind::removed ? QStringLiteral("\u2212") : QStringLiteral("+"));
    }
}

void DiffContentView::paintText(QPainter &p, int x, int y, const QString &text, const QColor &plain,
                                const QList<DiffHighlightRun> *runs) const
{
    if (text.isEmpty())
        return;
    p.setFont(m_codeFont);
    const int baseline = y + m_baselineOffset;
    // Only the characters inside the exposed area are drawn: a minified line can be very long.
    const int firstColumn = std::max(0, (m_paintClip.left() - x) / m_charWidth - 1);
    const int lastColumn = (m_paintClip.right() - x) / m_charWidth + 1;
    QString segment;
    QColor segmentColor;
    int segmentStart = 0;
    int column = 0;
    int runIndex = 0;
    const auto flush = [&] {
        if (segment.isEmpty())
            return;
        p.setPen(segmentColor);
        p.drawText(QPoint(x + segmentStart * m_charWidth, baseline), segment);
        segment.clear();
    };
    for (int i = 0; i < text.size() && column <= lastColumn; ++i) {
        const QChar c = text[i];
        const int width = c == QLatin1Char('\t') ? kTabWidth - column % kTabWidth : 1;
        if (column + width <= firstColumn) {
            column += width;
            continue;
        }
        QColor color = plain;
        if (runs) {
            while (runIndex < runs->size() && (*runs)[runIndex].start + (*runs)[runIndex].length <= i)
                ++runIndex;
            if (runIndex < runs->size() && (*runs)[runIndex].start <= i)
                color = (*runs)[runIndex].color;
        }
        if (segment.isEmpty() || color != segmentColor) {
            flush();
            segmentColor = color;
            segmentStart = column;
        }
        if (c == QLatin1Char('\t'))
            segment += QString(width, QLatin1Char(' '));
        else
            segment += c;
        column += width;
    }
    flush();
}

} // namespace corvane
