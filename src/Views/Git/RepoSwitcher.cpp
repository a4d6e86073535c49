/*
 * Provides a compact drop-down button for switching between repositories or worktrees, plus
 * busyBranches, which maps each branch to the folder of the worktree holding it. The button stores
 * its items and accent colour. setAccent and setItems both end in rebuildMenu, which refills the
 * menu from those stored values. Because of that, a later accent change also recolours the current
 * item's check mark. setCurrentLabel only changes the button's text and tooltip. setTextColor only
 * replaces the style sheet.
 */
#include "Views/Git/RepoSwitcher.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"

namespace corvane {

QHash<QString, QString> busyBranches(const QList<GitWorktree> &worktrees, const std::optional<QString> &activePath)
{
    // Both sides of the comparison are cleaned, so a trailing separator or "." and ".." segments
    // do not hide a match; for example "/w/a/../b/" and "/w/b" both become "/w/b".
    const std::optional<QString> active = activePath ? std::optional(QDir::cleanPath(*activePath)) : std::nullopt;
    QHash<QString, QString> busy;
    for (const GitWorktree &worktree : worktrees) {
        if (active && QDir::cleanPath(worktree.path) == *active)
            continue;
        // A branch of "refs/heads/main" is cut to "main", the 11 characters of the prefix being
        // dropped; a name without the prefix is kept as it is.
        QString branch = worktree.branch;
        if (branch.startsWith(QLatin1String("refs/heads/")))
            branch = branch.mid(11);
        // A detached head has no branch to hold.
        if (branch.isEmpty())
            continue;
        // The value is the last path component, so "/src/feature-x" gives "feature-x"; when two
        // worktrees report the same branch, insert replaces the value and the later worktree in
        // the list wins.
        busy.insert(branch, QFileInfo(worktree.path).fileName());
    }
    return busy;
}

RepoSwitcher::RepoSwitcher(const QString &icon, const QColor &accent, QWidget *parent)
    : QToolButton(parent), m_iconName(icon)
{
    // The menu has to exist before setAccent, because setAccent ends in rebuildMenu, which clears
    // m_menu.
    m_menu = new QMenu(this);
    setMenu(m_menu);
    setAccent(accent);
    setIconSize(QSize(12, 12));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With an instant popup, a click anywhere on the button opens the menu; there is no separate
    // default action.
    setPopupMode(QToolButton::InstantPopup);
    setFont(CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::medium));
    // Even without a colour this installs the style sheet, so the rounded gray background, the
    // hover fill and the hidden menu indicator apply from the start.
    setTextColor(std::nullopt);
}

void RepoSwitcher::setAccent(const QColor &accent)
{
    m_accent = accent;
    // The icon takes the accent's colour, not its own.
    QIcon image = SymbolIcon::icon(m_iconName, accent);
    if (image.isNull())
        image = SymbolIcon::icon(QStringLiteral("square"), accent);
    setIcon(image);
    rebuildMenu();
}

void RepoSwitcher::setTextColor(const std::optional<QColor> &color)
{
    // %3 opens the first rule, so the optional "color: …; " clause comes before the background; %1
    // is the 15 % gray fill, %2 the 25 % hover fill, and an empty %3 leaves the palette's text
    // colour.
    setStyleSheet(QStringLiteral("QToolButton { %3background: %1; border: none; border-radius: 10px; padding: 3px 10px; }"
                                 " QToolButton:hover { background: %2; }"
                                 " QToolButton::menu-indicator { image: none; }")
                      .arg(GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.15)),
                           GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.25)),
                           color ? QStringLiteral("color: %1; ").arg(GitColors::cssColor(*color)) : QString()));
}

void RepoSwitcher::setCurrentLabel(const QString &label)
{
    m_label = label;
    const QFontMetrics metrics(font());
    // Only the label is elided, to 220 pixels in the button's current font; the chevron is
    // appended afterwards, so it is never cut, and the full label stays available in the tooltip.
    setText(metrics.elidedText(label, Qt::ElideMiddle, 220) + QStringLiteral("  ▾"));
    setToolTip(label);
}

void RepoSwitcher::setItems(const QList<RepoSwitcherItem> &items)
{
    m_items = items;
    rebuildMenu();
}

QString RepoSwitcher::itemText(const RepoSwitcherItem &item)
{
    // A title "repo" with subtitle "main" becomes "repo  ·  main".
    if (item.subtitle)
        return item.title + QStringLiteral("  ·  ") + *item.subtitle;
    return item.title;
}

void RepoSwitcher::rebuildMenu()
{
    // The menu is refilled from scratch each time, so actions from earlier items or accents do not
    // linger.
    m_menu->clear();
    for (const RepoSwitcherItem &item : std::as_const(m_items)) {
        QAction *action = m_menu->addAction(itemText(item));
        action->setObjectName(item.id);
        // The check mark goes only on the current item that has no subtitle, in the current
        // accent.
        if (!item.subtitle && item.isCurrent)
            action->setIcon(SymbolIcon::icon(QStringLiteral("checkmark"), m_accent));
        action->setEnabled(item.isEnabled);
        // Each action keeps its own copy of the item's callback; an empty std::function is skipped
        // rather than called.
        connect(action, &QAction::triggered, this, [select = item.select] {
            if (select)
                select();
        });
    }
}

} // namespace corvane
