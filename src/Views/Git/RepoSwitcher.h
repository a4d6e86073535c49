#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QHash>
#include <QList>
#include <QToolButton>

#include "Models/GitModels.h"

class QMenu;

namespace corvane {

struct RepoSwitcherItem
{
    QString id;
    QString title;
    std::optional<QString> subtitle;
    bool isCurrent = false;
    bool isEnabled = true;
    std::function<void()> select;
};

// Branch name → folder name of the other worktree that has it checked out. The worktree at the
// open folder (after "." and ".." are resolved; links are not) is skipped.
QHash<QString, QString> busyBranches(const QList<GitWorktree> &worktrees, const std::optional<QString> &activePath);

// A compact drop-down: an icon, the current label (elided in the middle) and a chevron; the
// menu lists the items, disabled ones dimmed.
class RepoSwitcher : public QToolButton
{
    Q_OBJECT
public:
    RepoSwitcher(const QString &icon, const QColor &accent, QWidget *parent = nullptr);

    // The label's colour, in the style sheet: a style-sheeted button keeps the palette of its
    // first polish. None: the palette's.
    void setTextColor(const std::optional<QColor> &color);
    // The icon's and the current item's check-mark colour; a theme change passes the new accent.
    void setAccent(const QColor &accent);
    QColor accent() const { return m_accent; }
    void setCurrentLabel(const QString &label);
    QString currentLabel() const { return m_label; }
    void setItems(const QList<RepoSwitcherItem> &items);
    const QList<RepoSwitcherItem> &items() const { return m_items; }
    QMenu *switcherMenu() const { return m_menu; }
    // The text of an item's menu entry.
    static QString itemText(const RepoSwitcherItem &item);

private:
    void rebuildMenu();

    QString m_label;
    QList<RepoSwitcherItem> m_items;
    QMenu *m_menu = nullptr;
    QString m_iconName;
    QColor m_accent;
};

} // namespace corvane
