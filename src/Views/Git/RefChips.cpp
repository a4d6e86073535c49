/*
 * Measures and paints ref chips for commit rows: rounded labels with a text colour, a fill and a
 * small icon chosen by the ref's kind. prioritizedRefs orders refs as head, local branches, tags,
 * then remote branches, and splits off how many do not fit. chipSize and paintChip both go through
 * textWidth, so the space a chip is measured at is the space it is painted in. paintTagCell draws
 * the first chip right-aligned in a cell, plus a "+N" badge and a chevron when there are more
 * refs, and returns the area of that group. AllRefsPopover draws every ref, in the same order, as
 * a right-aligned stack.
 */
#include "Views/Git/RefChips.h"

#include <algorithm>

#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"

namespace corvane::RefChips {

namespace {

// Horizontal and vertical padding, the gap between the text and the icon, and the icon's side, in
// pixels.
constexpr qreal kPadX = 7;
constexpr qreal kPadY = 3;
constexpr qreal kSpacing = 4;
constexpr qreal kIconSize = 9;

// A lower rank is shown first; the return after the switch covers a value outside the four kinds.
int rank(GitRef::Kind kind)
{
    switch (kind) {
    case GitRef::Kind::head:
        return 0;
    case GitRef::Kind::localBranch:
        return 1;
    case GitRef::Kind::tag:
        return 2;
    case GitRef::Kind::remoteBranch:
        return 3;
    }
    return 3;
}

QFont chipFont()
{
    return CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::medium);
}

QFont badgeFont()
{
    return CVDesignTokens::zoomedFont(9, CVDesignTokens::Weight::medium);
}

QString iconName(GitRef::Kind kind)
{
    switch (kind) {
    case GitRef::Kind::head:
        return QStringLiteral("laptopcomputer");
    case GitRef::Kind::localBranch:
        return QStringLiteral("arrow.triangle.branch");
    case GitRef::Kind::remoteBranch:
        return QStringLiteral("cloud");
    case GitRef::Kind::tag:
        return QStringLiteral("tag.fill");
    }
    return {};
}

// The head gets a stronger accent fill than a local branch (22% against 15%); remote branches and
// tags share the neutral secondary colours.
std::pair<QColor, QColor> chipColors(GitRef::Kind kind, const AppTheme &theme)
{
    const QColor accent = theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    switch (kind) {
    case GitRef::Kind::head:
        return {accent, GitColors::withOpacity(accent, 0.22)};
    case GitRef::Kind::localBranch:
        return {accent, GitColors::withOpacity(accent, 0.15)};
    case GitRef::Kind::remoteBranch:
    case GitRef::Kind::tag:
        break;
    }
    return {secondary, theme.surfaceSecondary()};
}

qreal textWidth(const QString &name)
{
    // Width is capped at kChipMaxTextWidth; paintChip elides longer names to this same width.
    return std::min(kChipMaxTextWidth, qreal(QFontMetricsF(chipFont()).horizontalAdvance(name)));
}

QSizeF badgeSize(const QString &text)
{
    const QFontMetricsF metrics(badgeFont());
    // The badge has 5 px on each side of its text and 3 px above and below.
    return {metrics.horizontalAdvance(text) + 10, metrics.height() + 6};
}

// Rendering an SVG symbol costs more than a whole row: each size and colour is drawn once.
void paintSymbol(QPainter &painter, const QString &name, const QColor &color, const QRectF &rect)
{
    // The cache is function-local and static, and it only grows; one entry exists per symbol,
    // colour, width and pixel ratio.
    static QHash<QString, QPixmap> cache;
    // The device pixel ratio is part of the key, so the same symbol on a high-density screen gets
    // its own sharper pixmap; without a device, it counts as 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                        QString::number(rect.width()) + QLatin1Char('|') + QString::number(ratio);
    auto found = cache.find(key);
    if (found == cache.end()) {
        QPixmap pixmap = SymbolIcon::icon(name, color).pixmap(rect.size().toSize(), ratio);
        found = cache.insert(key, pixmap);
    }
    painter.drawPixmap(rect.topLeft(), *found);
}

} // namespace

Prioritized prioritizedRefs(const QList<GitRef> &refs, int max)
{
    QList<GitRef> sorted = refs;
    // The stable sort keeps the input order among refs of the same kind.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GitRef &a, const GitRef &b) { return rank(a.kind) < rank(b.kind); });
    // When every ref fits, nothing overflows; a negative max is treated as 0, so then all refs
    // count as overflow. For example, 5 refs with max 1 keep 1 and report 4.
    if (max >= sorted.size())
        return {sorted, 0};
    const int kept = std::max(0, max);
    return {sorted.first(kept), int(sorted.size()) - kept};
}

QSizeF chipSize(const GitRef &ref)
{
    const QFontMetricsF metrics(chipFont());
    // For example, a 24 px name gives 7 + 24 + 4 + 9 + 7 = 51 px wide, and the height is the font
    // height plus 6.
    return {kPadX + textWidth(ref.name) + kSpacing + kIconSize + kPadX, metrics.height() + 2 * kPadY};
}

void paintChip(QPainter &painter, const QRectF &rect, const GitRef &ref, const AppTheme &theme)
{
    const auto [fg, bg] = chipColors(ref.kind, theme);
    QPainterPath shape;
    shape.addRoundedRect(rect, 5, 5);
    painter.fillPath(shape, bg);
    painter.setFont(chipFont());
    painter.setPen(fg);
    const qreal width = textWidth(ref.name);
    // The text box has exactly the measured width, and elision uses that same width, so a long
    // name ends in an ellipsis before the icon instead of running under it.
    const QRectF text(rect.left() + kPadX, rect.top(), width, rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(chipFont()).elidedText(ref.name, Qt::ElideRight, width));
    // The icon is centred vertically on the chip, 4 px after the text box.
    const QRectF icon(text.right() + kSpacing, rect.center().y() - kIconSize / 2, kIconSize, kIconSize);
    paintSymbol(painter, iconName(ref.kind), fg, icon);
}

QRectF paintTagCell(QPainter &painter, const QRectF &cell, const QList<GitRef> &refs, const AppTheme &theme)
{
    const Prioritized top = prioritizedRefs(refs, 1);
    if (top.refs.isEmpty())
        return {};
    // Clipping to the cell keeps a chip wider than its column from painting into the next cell;
    // restore() removes the clip again.
    painter.save();
    painter.setClipRect(cell);
    const QSizeF chip = chipSize(top.refs.first());
    qreal right = cell.right();
    QRectF group;
    // Only this branch sets `group`, so the rect returned is empty when there is a single ref or
    // none.
    if (top.overflow > 0) {
        // Right to left: chevron, chip, badge.
        const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
        // The 8 px chevron sits flush with the cell's right edge, centred vertically.
        const QRectF chevron(right - 8, cell.center().y() - 4, 8, 8);
        paintSymbol(painter, QStringLiteral("chevron.down"), secondary, chevron);
        right = chevron.left() - kSpacing;
        const QRectF chipRect(right - chip.width(), cell.center().y() - chip.height() / 2, chip.width(), chip.height());
        paintChip(painter, chipRect, top.refs.first(), theme);
        right = chipRect.left() - kSpacing;
        const QString text = QStringLiteral("+%1").arg(top.overflow);
        const QSizeF badge = badgeSize(text);
        const QRectF badgeRect(right - badge.width(), cell.center().y() - badge.height() / 2, badge.width(),
                               badge.height());
        QPainterPath shape;
        shape.addRoundedRect(badgeRect, 5, 5);
        painter.fillPath(shape, GitColors::withOpacity(GitColors::gray(), 0.22));
        painter.setFont(badgeFont());
        painter.setPen(secondary);
        painter.drawText(badgeRect, Qt::AlignCenter, text);
        // The group runs from the badge's left edge to the cell's right edge, clipped to the cell;
        // this is the area the caller can treat as the overflow target.
        group = QRectF(badgeRect.left(), cell.top(), cell.right() - badgeRect.left(), cell.height()).intersected(cell);
    } else {
        paintChip(painter, QRectF(right - chip.width(), cell.center().y() - chip.height() / 2, chip.width(), chip.height()),
                  top.refs.first(), theme);
    }
    painter.restore();
    return group;
}

} // namespace corvane::RefChips

namespace corvane {

AllRefsPopover::AllRefsPopover(const QList<GitRef> &refs, const AppTheme &theme, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_refs(RefChips::prioritizedRefs(refs, int(refs.size())).refs), m_theme(theme)
{
    setObjectName(QStringLiteral("allRefsPopover"));
    setAccessibleName(QStringLiteral("All refs"));
    // As a Qt::Popup, the frame closes on a click outside it, and WA_DeleteOnClose then deletes
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    qreal width = 0;
    qreal height = 0;
    for (const GitRef &ref : m_refs) {
        const QSizeF size = RefChips::chipSize(ref);
        width = std::max(width, size.width());
        height += size.height() + 6;
    }
    // Width is the widest chip plus 12 px on each side, capped at 340. Height is the chips plus 6
    // px between them and 12 px above and below; three 20 px chips give 3 × 26 − 6 + 24 = 96.
    setFixedSize(QSize(int(std::min<qreal>(340, width + 24)), int(height - 6 + 24)));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.isDark ? QColor(40, 40, 44) : QColor(250, 250, 252));
    setPalette(pal);
    setAutoFillBackground(true);
}

void AllRefsPopover::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Starts at the 12 px top margin and steps by chip height plus 6, as in the constructor, so
    // the stack fills the fixed height exactly.
    qreal y = 12;
    for (const GitRef &ref : m_refs) {
        const QSizeF size = RefChips::chipSize(ref);
        // Right-aligned, as the column they come from.
        RefChips::paintChip(painter, QRectF(width() - 12 - size.width(), y, size.width(), size.height()), ref, m_theme);
        y += size.height() + 6;
    }
}

} // namespace corvane
