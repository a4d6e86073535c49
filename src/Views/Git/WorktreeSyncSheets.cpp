/*
 * Builds two dialogs around a sync of all worktrees. The first lets the user pick a base branch
 * from a menu of local and remote branches and choose whether the main checkout takes part. It
 * only reports these choices through signals; its opener counts the worktrees, passes the count
 * in, and runs the sync. The second lists one row per result, ordered by the rank helper, with an
 * icon and colour chosen per outcome, and offers a button on conflict rows that emits the worktree
 * path. The small helpers at the top build the labels, cards and option rows that both dialogs
 * share.
 */
#include "Views/Git/WorktreeSyncSheets.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"
#include "Views/NewWorktreeSheet.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
using TS = CVDesignTokens::TextStyle;
using Outcome = WorktreeSyncResult::Outcome;

// Makes a label coloured through the palette's WindowText role for the given text style and the
// theme's dark flag. Plain-text format means branch names and details containing markup characters
// are shown literally rather than parsed as rich text. Wrapping is off unless asked for.
QLabel *text(const QString &value, double points, W weight, TS style, const AppTheme &theme, QWidget *parent,
             bool wrap = false)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(CVDesignTokens::zoomedFont(points, weight));
    label->setWordWrap(wrap);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(style, theme.isDark));
    label->setPalette(pal);
    return label;
}

// The object-name selector limits the stylesheet to the box itself, so child widgets don't inherit
// the rounded background. A plain QWidget only paints a stylesheet background when
// WA_StyledBackground is set.
QWidget *card(const AppTheme &theme, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("syncCard"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#syncCard { background: %1; border-radius: 8px; }")
                           .arg(GitColors::cssColor(theme.surfaceSecondary())));
    return box;
}

// A titled option: title and explanation on the left, the control on the right.
QWidget *optionRow(const QString &title, const QString &detail, QWidget *control, const AppTheme &theme, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 12, 12, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 13, W::medium, TS::primary, theme, row));
    texts->addWidget(text(detail, 11, W::regular, TS::secondary, theme, row, true));
    line->addLayout(texts, 1);
    // The control may arrive without a parent, as the base button and the checkbox do. Reparenting
    // here gives it an owner, so it is deleted with the row.
    control->setParent(row);
    line->addWidget(control, 0, Qt::AlignTop);
    return row;
}

// Sort key for results: lower ranks come first, from conflict at 0 to upToDate at 6. A value
// outside the listed enumerators falls through to 6 and sorts with the up-to-date results.
int rank(Outcome outcome)
{
    switch (outcome) {
    case Outcome::conflict:
        return 0;
    case Outcome::failed:
        return 1;
    case Outcome::rebased:
        return 2;
    case Outcome::fastForwarded:
        return 3;
    case Outcome::skippedDirty:
        return 4;
    case Outcome::skipped:
        return 5;
    case Outcome::upToDate:
        return 6;
    }
    return 6;
}

} // namespace

// ---- Sync ----

WorktreeSyncSheet::WorktreeSyncSheet(const AppTheme &theme, const QString &base, bool includeMain,
                                     const QStringList &localBranches, const QStringList &remoteBranches, QWidget *parent)
    : QDialog(parent), m_base(base)
{
    setObjectName(QStringLiteral("worktreeSyncSheet"));
    setAccessibleName(QStringLiteral("Sync Worktrees"));
    setWindowTitle(QStringLiteral("Sync Worktrees"));
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    auto *header = new QVBoxLayout;
    header->setSpacing(3);
    header->addWidget(text(QStringLiteral("Sync Worktrees"), 16, W::semibold, TS::primary, theme, this));
    header->addWidget(text(QStringLiteral("Fast-forward each clean worktree onto the base, or rebase it if it has local "
                                          "commits. Dirty worktrees are skipped."),
                           12, W::regular, TS::secondary, theme, this, true));
    column->addLayout(header);

    QWidget *options = card(theme, this);
    auto *optionColumn = new QVBoxLayout(options);
    optionColumn->setContentsMargins(0, 0, 0, 0);
    optionColumn->setSpacing(0);
    // Created without a parent; optionRow reparents it into the Base row.
    m_baseButton = NewWorktreeSheet::baseMenuButton(QStringLiteral("syncBaseMenuButton"), QStringLiteral("Base"),
                                                    CVDesignTokens::textColor(TS::secondary, theme.isDark), nullptr);
    // Parented to the button, so the menu is deleted along with it.
    m_menu = new QMenu(m_baseButton);
    m_menu->setObjectName(QStringLiteral("syncBaseMenu"));
    // Each entry captures its branch name by value. Choosing it calls setBase, which does nothing
    // when that branch is already the base.
    const auto addEntry = [this](const QString &name) {
        QAction *entry = m_menu->addAction(name);
        connect(entry, &QAction::triggered, this, [this, name] { setBase(name); });
    };
    for (const QString &name : localBranches)
        addEntry(name);
    // The separator divides local from remote branches. It is added only when remote branches
    // exist, so with no local branches it sits at the top of the menu.
    if (!remoteBranches.isEmpty())
        m_menu->addSeparator();
    for (const QString &name : remoteBranches)
        addEntry(name);
    m_baseButton->setMenu(m_menu);
    optionColumn->addWidget(optionRow(QStringLiteral("Base"), QStringLiteral("The branch each worktree is brought up to date with."),
                                      m_baseButton, theme, options));
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 0, 12, 0);
    auto *divider = new QFrame(options);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.3))));
    dividerRow->addWidget(divider);
    optionColumn->addLayout(dividerRow);
    // Toggling is forwarded straight out as includeMainChanged. The dialog does not recount
    // worktrees itself; the opener must answer with setWorktreeCount.
    auto *include = new QCheckBox;
    include->setObjectName(QStringLiteral("syncIncludeMainSwitch"));
    include->setAccessibleName(QStringLiteral("Include main worktree"));
    include->setChecked(includeMain);
    connect(include, &QCheckBox::toggled, this, &WorktreeSyncSheet::includeMainChanged);
    optionColumn->addWidget(optionRow(QStringLiteral("Include main worktree"),
                                      QStringLiteral("Also fast-forward the primary checkout, not just the extra worktrees."),
                                      include, theme, options));
    column->addWidget(options);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("syncCancelButton"));
    cancel->setAccessibleName(cancel->text());
    // Without this, Cancel could become the default button while it has focus, and Enter would
    // cancel instead of triggering the sync button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_sync = new QPushButton(this);
    m_sync->setObjectName(QStringLiteral("syncStartButton"));
    m_sync->setDefault(true);
    m_sync->setStyleSheet(QStringLiteral("QPushButton:enabled { background: %1; color: white; border-radius: 5px; padding: 4px 12px; }")
                              .arg(GitColors::cssColor(theme.accentColor.color())));
    // canSync is checked again here as well as through the button's enabled state. syncRequested
    // is emitted before accept(), so its handlers run while the dialog is still open.
    connect(m_sync, &QPushButton::clicked, this, [this] {
        if (!canSync())
            return;
        Q_EMIT syncRequested();
        accept();
    });
    buttons->addWidget(m_sync);
    column->addLayout(buttons);
    // Must run after both buttons exist. m_count is still 0 at this point, so Sync stays disabled
    // until the opener calls setWorktreeCount.
    refresh();
}

QString WorktreeSyncSheet::syncTitle(int count)
{
    // For example, 1 gives "Sync 1 worktree", 3 gives "Sync 3 worktrees" and 0 gives "Sync 0
    // worktrees".
    return count == 1 ? QStringLiteral("Sync 1 worktree") : QStringLiteral("Sync %1 worktrees").arg(count);
}

void WorktreeSyncSheet::setWorktreeCount(int count)
{
    m_count = count;
    refresh();
}

void WorktreeSyncSheet::setBase(const QString &base)
{
    // Re-selecting the current branch emits nothing. Otherwise refresh runs before the signal, so
    // handlers already see the new button text.
    if (m_base == base)
        return;
    m_base = base;
    refresh();
    Q_EMIT baseChanged(base);
}

void WorktreeSyncSheet::refresh()
{
    // An empty base shows a prompt instead of a branch name and keeps canSync false.
    m_baseButton->setText(m_base.isEmpty() ? QStringLiteral("Select base") : m_base);
    m_sync->setText(syncTitle(m_count));
    m_sync->setAccessibleName(m_sync->text());
    m_sync->setEnabled(canSync());
}

// ---- Results ----

QList<WorktreeSyncResult> WorktreeSyncResultsSheet::ordered(const QList<WorktreeSyncResult> &results)
{
    QList<WorktreeSyncResult> sorted = results;
    // Stable sorting keeps the input order within a rank. For example, [upToDate a, conflict b,
    // upToDate c] becomes [b, a, c].
    std::stable_sort(sorted.begin(), sorted.end(), [](const WorktreeSyncResult &a, const WorktreeSyncResult &b) {
        return rank(a.outcome) < rank(b.outcome);
    });
    return sorted;
}

QString WorktreeSyncResultsSheet::icon(Outcome outcome)
{
    // Returns names of symbols for SymbolIcon::icon. Any unlisted value gets the checkmark.
    switch (outcome) {
    case Outcome::conflict:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Outcome::failed:
        return QStringLiteral("xmark.octagon.fill");
    case Outcome::rebased:
        return QStringLiteral("arrow.triangle.branch");
    case Outcome::fastForwarded:
        return QStringLiteral("arrow.right.to.line");
    case Outcome::skippedDirty:
        return QStringLiteral("pencil.slash");
    case Outcome::skipped:
        return QStringLiteral("minus.circle");
    case Outcome::upToDate:
        return QStringLiteral("checkmark");
    }
    return QStringLiteral("checkmark");
}

QColor WorktreeSyncResultsSheet::color(Outcome outcome, const AppTheme &theme)
{
    // Red for conflict and failed, green for rebased and fast-forwarded. Every other outcome,
    // including out-of-range values, gets the theme's muted icon colour.
    switch (outcome) {
    case Outcome::conflict:
    case Outcome::failed:
        return GitColors::red();
    case Outcome::rebased:
    case Outcome::fastForwarded:
        return GitColors::green();
    case Outcome::skippedDirty:
    case Outcome::skipped:
    case Outcome::upToDate:
        break;
    }
    return theme.mutedIcon();
}

WorktreeSyncResultsSheet::WorktreeSyncResultsSheet(const AppTheme &theme, const QList<WorktreeSyncResult> &results,
                                                   QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("worktreeSyncResultsSheet"));
    setAccessibleName(QStringLiteral("Sync Results"));
    setWindowTitle(QStringLiteral("Sync Results"));
    setFixedWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(text(QStringLiteral("Sync Results"), 16, W::semibold, TS::primary, theme, this));
    // With no results, a single label replaces the scroll list.
    if (results.isEmpty()) {
        auto *none = text(QStringLiteral("No worktrees were synced."), 12, W::regular, TS::secondary, theme, this);
        none->setObjectName(QStringLiteral("syncResultsEmpty"));
        column->addWidget(none);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("syncResultsList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Caps the list's height, so a long result list scrolls inside the dialog instead of
        // growing it.
        scroll->setMaximumHeight(320);
        // Has no parent yet; setWidget below hands it to the scroll area.
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        for (const WorktreeSyncResult &result : ordered(results)) {
            auto *row = new QWidget(list);
            row->setObjectName(QStringLiteral("syncResultRow"));
            row->setAccessibleName(result.branch);
            // Stores the worktree path on the row as a dynamic property.
            row->setProperty("worktreePath", result.path);
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(QStringLiteral("#syncResultRow { background: %1; border-radius: 7px; }")
                                   .arg(GitColors::cssColor(theme.surfaceSecondary())));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 12, 8);
            line->setSpacing(10);
            auto *mark = new QLabel(row);
            // A fixed width keeps the text column aligned even when the pixmap is narrower.
            mark->setFixedWidth(16);
            mark->setPixmap(SymbolIcon::icon(icon(result.outcome), color(result.outcome, theme)).pixmap(12, 12));
            line->addWidget(mark);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(text(result.branch, 12, W::medium, TS::primary, theme, row));
            auto *detail = text(result.detail, 11, W::regular, TS::secondary, theme, row);
            detail->setObjectName(QStringLiteral("syncResultDetail"));
            texts->addWidget(detail);
            line->addLayout(texts, 1);
            // Only conflict rows offer the button.
            if (result.outcome == Outcome::conflict) {
                auto *open = new QToolButton(row);
                open->setObjectName(QStringLiteral("syncOpenInAgentButton"));
                open->setAccessibleName(QStringLiteral("Open in agent"));
                open->setText(QStringLiteral("Open in agent"));
                open->setAutoRaise(true);
                open->setFont(CVDesignTokens::zoomedFont(11, W::medium));
                open->setStyleSheet(QStringLiteral("color: %1;").arg(GitColors::cssColor(theme.accentColor.color())));
                // The path is copied into the lambda because the loop variable is gone by the time
                // the button is clicked.
                connect(open, &QToolButton::clicked, this, [this, path = result.path] { Q_EMIT openInAgent(path); });
                line->addWidget(open);
            }
            rows->addWidget(row);
        }
        // Keeps rows packed at the top when there are fewer than the area can show.
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("syncResultsDoneButton"));
    done->setAccessibleName(done->text());
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

} // namespace corvane
