/*
 * Paints each sidebar row itself and assembles the navigation column. SidebarEntry keeps its own
 * theme, badge counts, selection and compact flag, and repaints from them. badgeText and
 * compactDot derive the wide badge and the compact dot from the same counts, filtered by the
 * entry's BadgeKind. SidebarSectionList creates one entry per section in a fixed order under
 * category headers, keeps them in two maps keyed by section, and turns their clicks into its own
 * signals. Its setters fan values out to the entries, and refreshChip rebuilds the repository chip
 * from the path and theme.
 */
#include "Views/SidebarSectionList.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

// Orange marks changes and commits behind, green marks commits ahead; neither colour changes with
// the theme.
const QColor kOrange(255, 149, 0);
const QColor kGreen(52, 199, 89);

constexpr int kIconSize = 14;

// Used for both icon and title: the accent colour when selected, otherwise the editor text colour
// at 70% opacity.
QColor entryForeground(const AppTheme &theme, bool selected)
{
    return selected ? theme.accentColor.color() : CVDesignTokens::withOpacity(theme.editorText.color(), 0.7);
}

} // namespace

SidebarEntry::SidebarEntry(const QString &iconName, bool systemIcon, const QString &title, BadgeKind badge,
                           QWidget *parent)
    : HoverButton(parent), m_iconName(iconName), m_systemIcon(systemIcon), m_badge(badge)
{
    setText(title);
    setToolTip(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // At this point it is only the title; setBadges rebuilds it whenever the counts change.
    refreshAccessibleName();
}

void SidebarEntry::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SidebarEntry::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    // updateGeometry is needed because sizeHint's width depends on m_compact.
    updateGeometry();
    update();
}

void SidebarEntry::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    update();
}

void SidebarEntry::setBadges(const SidebarBadges &badges)
{
    // The defaulted == compares all five counts, so an identical set triggers no accessible-name
    // rebuild and no repaint.
    if (m_badges == badges)
        return;
    m_badges = badges;
    refreshAccessibleName();
    update();
}

// Example: a branches entry with ahead 2 and behind 1 gives "↑2 ↓1", and with both at 0 it gives
// "". A worktree count of 1 gives no badge. Pull requests never get text here, although compactDot
// can give them a dot.
QString SidebarEntry::badgeText() const
{
    switch (m_badge) {
    case BadgeKind::changes:
        return m_badges.changes >= 1 ? QStringLiteral("changes") : QString();
    case BadgeKind::branches: {
        QStringList parts;
        if (m_badges.ahead >= 1)
            parts << QStringLiteral("↑%1").arg(m_badges.ahead);
        if (m_badges.behind >= 1)
            parts << QStringLiteral("↓%1").arg(m_badges.behind);
        return parts.join(QLatin1Char(' '));
    }
    case BadgeKind::worktrees:
        return m_badges.worktrees >= 2 ? QString::number(m_badges.worktrees) : QString();
    case BadgeKind::pullRequests:
    case BadgeKind::none:
        break;
    }
    return {};
}

// Ahead wins over behind: ahead 1 and behind 3 give green.
std::optional<QColor> SidebarEntry::compactDot() const
{
    switch (m_badge) {
    case BadgeKind::changes:
        if (m_badges.changes >= 1)
            return kOrange;
        break;
    case BadgeKind::branches:
        if (m_badges.ahead >= 1)
            return kGreen;
        if (m_badges.behind >= 1)
            return kOrange;
        break;
    case BadgeKind::pullRequests:
        if (m_badges.openPRs >= 1)
            return m_theme.accentColor.color();
        break;
    case BadgeKind::worktrees:
        if (m_badges.worktrees >= 2)
            return m_theme.accentColor.color();
        break;
    case BadgeKind::none:
        break;
    }
    return std::nullopt;
}

void SidebarEntry::refreshAccessibleName()
{
    // Example: with a branches badge the name becomes the title followed by ", ↑2".
    const QString badge = badgeText();
    setAccessibleName(badge.isEmpty() ? text() : text() + QStringLiteral(", ") + badge);
}

QSize SidebarEntry::sizeHint() const
{
    // The height follows the selected-row font, so a row does not change height when selected.
    // Example: a font height of 17 gives max(17, 14) + 12 = 29.
    const int h = QFontMetrics(CVFont::sidebarItemActive()).height();
    return {m_compact ? kIconSize + 20 : 160, std::max(h, kIconSize) + 12};
}

void SidebarEntry::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased rounded edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    // Selection takes precedence over hover. A transparent fill skips the background path
    // entirely.
    if (m_selected)
        fill = CVDesignTokens::withOpacity(m_theme.accentColor.color(), 0.15);
    else if (hovering())
        fill = CVDesignTokens::withOpacity(m_theme.editorText.color(), m_theme.isDark ? 0.08 : 0.06);
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, fill);
    }

    const QColor fg = entryForeground(m_theme, m_selected);
    const QIcon icon = SymbolIcon::icon(m_iconName, fg);
    if (m_compact) {
        // The icon is centred, and the 6-pixel dot overlaps its top-right corner.
        const QRect iconRect(width() / 2 - kIconSize / 2, height() / 2 - kIconSize / 2, kIconSize, kIconSize);
        icon.paint(&p, iconRect);
        if (const auto dot = compactDot()) {
            p.setPen(Qt::NoPen);
            p.setBrush(*dot);
            p.drawEllipse(QRectF(iconRect.right() - 2, iconRect.top() - 4, 6, 6));
        }
        return;
    }

    const int left = 18; // 10 of padding and 8 more for the indent
    const QRect iconRect(left, height() / 2 - kIconSize / 2, kIconSize, kIconSize);
    icon.paint(&p, iconRect);
    // right is the running right boundary: each badge drawn moves it left by its width plus a gap,
    // and the title gets whatever room is left.
    int right = width() - 10;

    // The badge is drawn from the right edge inwards.
    p.setFont(CVFont::tinyMedium());
    const QFontMetrics badgeMetrics(p.font());
    // Each count is right-aligned at right, and right then moves left by the text width plus 4.
    // Because behind is drawn first, ahead ends up on its left, matching badgeText's "↑2 ↓1"
    // order.
    auto drawCount = [&](const QString &arrow, int count, const QColor &colour) {
        const QString text = arrow + QString::number(count);
        const int w = badgeMetrics.horizontalAdvance(text);
        p.setPen(colour);
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, text);
        right -= w + 4;
    };
    switch (m_badge) {
    case BadgeKind::changes:
        if (m_badges.changes >= 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(kOrange);
            p.drawEllipse(QRectF(right - 6, height() / 2.0 - 3, 6, 6));
            right -= 10;
        }
        break;
    case BadgeKind::branches:
        if (m_badges.behind >= 1)
            drawCount(QStringLiteral("↓"), m_badges.behind, kOrange);
        if (m_badges.ahead >= 1)
            drawCount(QStringLiteral("↑"), m_badges.ahead, kGreen);
        break;
    case BadgeKind::worktrees:
        if (m_badges.worktrees >= 2) {
            const QString text = QString::number(m_badges.worktrees);
            // The capsule is at least 16 wide, otherwise the text width plus 5 on each side.
            // Example: text 7 wide gives 17.
            const int w = std::max(16, badgeMetrics.horizontalAdvance(text) + 10);
            const QRectF capsule(right - w, height() / 2.0 - badgeMetrics.height() / 2.0 - 1, w,
                                 badgeMetrics.height() + 2);
            p.setPen(Qt::NoPen);
            p.setBrush(m_theme.accentColor.color());
            p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
            p.setPen(Qt::white);
            p.drawText(capsule, Qt::AlignCenter, text);
            right -= w + 4;
        }
        break;
    case BadgeKind::pullRequests:
    case BadgeKind::none:
        break;
    }

    p.setFont(m_selected ? CVFont::sidebarItemActive() : CVFont::sidebarItem());
    p.setPen(fg);
    const int textLeft = iconRect.right() + 11;
    // max(0, …) keeps the width from going negative when badges take all the room; the title is
    // then elided to fit.
    const QRect textRect(textLeft, 0, std::max(0, right - textLeft), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, textRect.width()));
}

namespace {

// The repository chip of the Git header.
class RepoChip : public QToolButton
{
public:
    explicit RepoChip(QWidget *parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("repoSwitcherChip"));
        setToolTip(QStringLiteral("Switch repository"));
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setLayoutDirection(Qt::RightToLeft); // the chevron after the name
        setCursor(Qt::PointingHandCursor);
        setGraphicsEffect(new HoverBrighten(0.08, 1.0, this));
    }
};

} // namespace

SidebarSectionList::SidebarSectionList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarSectionList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->setSpacing(2);

    // The order of these calls is the top-to-bottom order of the column.
    addHeader(layout, QStringLiteral("Work"));
    addSection(layout, SidebarSection::chat);
    addSection(layout, SidebarSection::sessions);
    addSection(layout, SidebarSection::cockpit);
    // The slot sits between the Work entries and the Writing header. setCompact later shows it
    // only in wide mode, and only while its layout holds a widget.
    m_presenceSlot = new QWidget(this);
    m_presenceSlot->setObjectName(QStringLiteral("presenceSlot"));
    m_presenceSlot->setLayout(new QVBoxLayout);
    m_presenceSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_presenceSlot->hide(); // shown once it holds a list
    layout->addWidget(m_presenceSlot);

    addHeader(layout, QStringLiteral("Writing"));
    addSection(layout, SidebarSection::notes);
    addSection(layout, SidebarSection::todos);

    // The chip is created before its header so addHeader can reparent it into the header row.
    m_repoChip = new RepoChip(this);
    m_repoChip->setAccessibleName(QStringLiteral("Switch repository"));
    connect(m_repoChip, &QAbstractButton::clicked, this, &SidebarSectionList::repoChipClicked);
    addHeader(layout, QStringLiteral("Git"), m_repoChip);
    // Only these Git entries carry a BadgeKind, and only they go into m_gitEntries, so setBadges
    // reaches Git entries alone.
    for (GitSection section : allGitSections()) {
        SidebarEntry::BadgeKind badge = SidebarEntry::BadgeKind::none;
        if (section == GitSection::changes)
            badge = SidebarEntry::BadgeKind::changes;
        else if (section == GitSection::branches)
            badge = SidebarEntry::BadgeKind::branches;
        else if (section == GitSection::pullRequests)
            badge = SidebarEntry::BadgeKind::pullRequests;
        else if (section == GitSection::worktrees)
            badge = SidebarEntry::BadgeKind::worktrees;
        auto *entry = new SidebarEntry(icon(section), false, label(section), badge, this);
        entry->setObjectName(QStringLiteral("gitEntry.") + key(section));
        connect(entry, &QAbstractButton::clicked, this, [this, section] { Q_EMIT gitSectionClicked(section); });
        // Only the branches entry has a context menu; the click position is mapped to global
        // coordinates before the signal is emitted.
        if (section == GitSection::branches) {
            entry->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(entry, &QWidget::customContextMenuRequested, this,
                    [this, entry](const QPoint &pos) { Q_EMIT branchesMenuRequested(entry->mapToGlobal(pos)); });
        }
        m_gitEntries.insert(section, entry);
        layout->addWidget(entry);
    }
    addSection(layout, SidebarSection::files);

    addHeader(layout, QStringLiteral("Tools"));
    // The usage entry starts hidden; setUsageVisible toggles it.
    addSection(layout, SidebarSection::usage)->hide();
    addSection(layout, SidebarSection::terminal);
    addSection(layout, SidebarSection::customize);

    m_settings = new SidebarEntry(QStringLiteral("gear"), true, QStringLiteral("Settings"),
                                  SidebarEntry::BadgeKind::none, this);
    m_settings->setObjectName(QStringLiteral("settingsEntry"));
    connect(m_settings, &QAbstractButton::clicked, this, &SidebarSectionList::settingsClicked);
    layout->addWidget(m_settings);
    layout->addStretch(1);

    // The chip stays hidden until a path is set. setTheme with the default theme colours the
    // entries, headers and chip once at startup.
    refreshSelection();
    refreshChip();
    setTheme(m_theme);
}

// The header widget and its label are tracked separately: m_headers is hidden in compact mode,
// while m_headerTitles is recoloured by setTheme and re-fonted by applyZoom. The object name comes
// from the title, as in "categoryHeader.Git".
QWidget *SidebarSectionList::addHeader(QVBoxLayout *layout, const QString &title, QWidget *trailing)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("categoryHeader.") + title);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 3);
    row->setSpacing(6);
    auto *label = new QLabel(title, header);
    label->setFont(CVFont::sidebarCategory());
    row->addWidget(label);
    row->addStretch(1);
    if (trailing) {
        trailing->setParent(header);
        row->addWidget(trailing);
    }
    layout->addWidget(header);
    m_headers << header;
    m_headerTitles << label;
    return header;
}

// Plain sections never show a badge; only the icon source differs, chosen by isSystemIcon.
SidebarEntry *SidebarSectionList::addSection(QVBoxLayout *layout, SidebarSection section)
{
    auto *entry = new SidebarEntry(icon(section), isSystemIcon(section), label(section),
                                   SidebarEntry::BadgeKind::none, this);
    entry->setObjectName(QStringLiteral("sectionEntry.") + key(section));
    connect(entry, &QAbstractButton::clicked, this, [this, section] { Q_EMIT sectionClicked(section); });
    m_sectionEntries.insert(section, entry);
    layout->addWidget(entry);
    return entry;
}

void SidebarSectionList::setSelection(SidebarSection section, std::optional<GitSection> gitSection)
{
    m_section = section;
    m_gitSection = gitSection;
    refreshSelection();
}

// A Git selection takes precedence: while m_gitSection is set, no plain entry is selected even if
// m_section matches. Example: setSelection(files, branches) selects only the branches entry.
void SidebarSectionList::refreshSelection()
{
    for (auto it = m_sectionEntries.cbegin(); it != m_sectionEntries.cend(); ++it)
        it.value()->setSelected(!m_gitSection && it.key() == m_section);
    for (auto it = m_gitEntries.cbegin(); it != m_gitEntries.cend(); ++it)
        it.value()->setSelected(m_gitSection == it.key());
}

void SidebarSectionList::setBadges(const SidebarBadges &badges)
{
    // Every Git entry receives the whole set, and each entry's BadgeKind decides which counts it
    // shows.
    for (SidebarEntry *entry : std::as_const(m_gitEntries))
        entry->setBadges(badges);
}

void SidebarSectionList::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    for (QWidget *header : std::as_const(m_headers))
        header->setVisible(!compact);
    for (SidebarEntry *entry : std::as_const(m_sectionEntries))
        entry->setCompact(compact);
    for (SidebarEntry *entry : std::as_const(m_gitEntries))
        entry->setCompact(compact);
    m_settings->setCompact(compact);
    // In compact mode the horizontal margins shrink from 8 to 4.
    layout()->setContentsMargins(compact ? 4 : 8, 12, compact ? 4 : 8, 8);
    m_presenceSlot->setVisible(!compact && m_presenceSlot->layout()->count() > 0);
}

void SidebarSectionList::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    for (SidebarEntry *entry : std::as_const(m_sectionEntries))
        entry->setTheme(theme);
    for (SidebarEntry *entry : std::as_const(m_gitEntries))
        entry->setTheme(theme);
    m_settings->setTheme(theme);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark);
    for (QLabel *title : std::as_const(m_headerTitles)) {
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, tertiary);
        title->setPalette(pal);
    }
    refreshChip();
}

void SidebarSectionList::applyZoom()
{
    for (QLabel *title : std::as_const(m_headerTitles))
        title->setFont(CVFont::sidebarCategory());
    // findChildren reaches every entry, including settings. Their sizeHint reads a zoom-aware
    // font, so each needs updateGeometry as well as a repaint.
    for (SidebarEntry *entry : findChildren<SidebarEntry *>()) {
        entry->updateGeometry();
        entry->update();
    }
    refreshChip();
}

void SidebarSectionList::setCurrentRepoPath(const QString &path)
{
    if (m_repoPath == path)
        return;
    m_repoPath = path;
    refreshChip();
}

void SidebarSectionList::refreshChip()
{
    // Returns early while the chip does not exist yet.
    if (!m_repoChip)
        return;
    m_repoChip->setVisible(!m_repoPath.isEmpty());
    // dirName gives the last path component: "/src/app" shows "app", elided in the middle to 110
    // pixels. An empty path keeps the chip hidden.
    const QString name = QDir(m_repoPath).dirName();
    m_repoChip->setFont(CVFont::sidebarCategory());
    m_repoChip->setText(QFontMetrics(CVFont::sidebarCategory()).elidedText(name, Qt::ElideMiddle, 110));
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    m_repoChip->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down"), secondary));
    m_repoChip->setIconSize(QSize(8, 8));
    QPalette pal = m_repoChip->palette();
    pal.setColor(QPalette::ButtonText, secondary);
    m_repoChip->setPalette(pal);
    m_repoChip->setAccessibleName(QStringLiteral("Switch repository, ") + name);
}

void SidebarSectionList::setUsageVisible(bool visible)
{
    // Looks up the pointer that addSection stored for the usage section.
    m_sectionEntries.value(SidebarSection::usage)->setVisible(visible);
}

} // namespace corvane
