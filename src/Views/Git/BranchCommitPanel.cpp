/*
 * Builds the branch screen's right pane. It switches between a "Select a branch" placeholder and a
 * page with the branch header, an optional pull-request banner and a body stack of "No commits" or
 * a scrolling list of CommitRow widgets. The data comes from the GitViewModel reached through
 * BranchesView. Branch, commit, loading and commit-state signals all lead to refresh, which picks
 * the page, redraws the header and rebuilds every row. Hover, selection and the chosen authors
 * live on BranchesView: rows read them when they paint, and the author popover writes the choice
 * back through setSelectedCommitAuthors. CommitRow holds a reference to the BranchesView, so the
 * screen must outlive its rows.
 */
#include "Views/Git/BranchCommitPanel.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/GitViewModel.h"
#include "Views/Chat/SessionListView.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/AuthorFilter.h"
#include "Views/Git/BranchBadges.h"
#include "Views/Git/BranchesView.h"
#include "Views/Git/GitColors.h"
#include "Views/PopupPlacement.h"
#include "Views/PullRequests/PullRequestWindow.h"

namespace corvane {

namespace {

using Weight = CVDesignTokens::Weight;
using Style = CVDesignTokens::TextStyle;

// Sets only the WindowText role and leaves the label's other palette colours as they are.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

// MARK: - Commit row

CommitRow::CommitRow(BranchesView &screen, const GitCommitLog &commit, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_commit(commit)
{
    // The "commitRow" name is set on every row. rows() tells rows apart by type, not by name.
    setObjectName(QStringLiteral("commitRow"));
    setAccessibleName(commit.shortHash + QLatin1Char(' ') + commit.message);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same name-based colour tints the avatar and the hash, so one author looks the same in
    // every row.
    const QColor authorColor = colorForAuthor(commit.author);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 8, 4);
    row->setSpacing(6);
    auto *lane = new QWidget(this);
    lane->setFixedWidth(22);
    lane->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *laneLayout = new QVBoxLayout(lane);
    laneLayout->setContentsMargins(1, 0, 1, 0);
    auto *avatar = new AuthorAvatar(commit.email, authorColor, 20, lane);
    avatar->setObjectName(QStringLiteral("commitAvatar"));
    laneLayout->addWidget(avatar, 0, Qt::AlignCenter);
    row->addWidget(lane);
    // The hash takes its author's colour in monospaced type, so hashes line up from row to row.
    QLabel *hash = BranchBadges::text(commit.shortHash, 10, int(Weight::regular), authorColor, this, true);
    hash->setObjectName(QStringLiteral("commitHash"));
    row->addWidget(hash);
    auto *message = new ElidedLabel(Qt::ElideRight, this);
    message->setFullText(commit.message);
    message->setFont(CVDesignTokens::zoomedFont(11, Weight::regular));
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An Ignored width lets the message shrink to whatever space the fixed-size items leave, and
    // ElidedLabel cuts the end with an ellipsis.
    message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message = message;
    row->addWidget(message, 1);
    const QColor tertiary = screen.textColor(Style::tertiary);
    row->addWidget(BranchBadges::text(commit.author, 9, int(Weight::regular), tertiary, this));
    // The age is computed once, when the row is built. It is refreshed only when rebuildRows
    // creates new rows.
    QLabel *age = BranchBadges::text(SessionListView::relativeDate(commit.date, QDateTime::currentDateTime()), 9,
                                     int(Weight::regular), tertiary, this);
    age->setObjectName(QStringLiteral("commitAge"));
    row->addWidget(age);
    setTextColor(m_message, screen.textColor(Style::secondary));
}

bool CommitRow::countsAsHovered() const
{
    // The hover highlight is suppressed while any commit is selected, so only the selected row
    // stands out.
    return !m_screen.selectedCommit() && m_screen.hoveredCommitID() == m_commit.id;
}

bool CommitRow::isSelected() const
{
    return m_screen.selectedCommit() && m_screen.selectedCommit()->id == m_commit.id;
}

void CommitRow::paintEvent(QPaintEvent *)
{
    // The message colour is reset on every paint, so it tracks hover and theme without separate
    // bookkeeping.
    setTextColor(m_message, m_screen.textColor(countsAsHovered() ? Style::primary : Style::secondary));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The lane line runs through the avatar's column.
    painter.fillRect(QRectF(6 + 11 - 0.5, 0, 1, height()), m_screen.theme().borderSubtle());
    // The hover fill is painted before the selection fill, so when both apply the selection colour
    // ends up on top.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    if (countsAsHovered())
        painter.fillPath(path, GitColors::withOpacity(GitColors::gray(), 0.08));
    if (isSelected())
        painter.fillPath(path, m_screen.theme().surfaceSecondary());
}

void CommitRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_screen.setHoveredCommitID(m_commit.id);
}

void CommitRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A leave clears the hover only if this row still owns it, so it never wipes a hover that
    // another row has since claimed.
    if (m_screen.hoveredCommitID() == m_commit.id)
        m_screen.setHoveredCommitID(std::nullopt);
}

void CommitRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must be inside the row, so pressing and dragging off the row cancels the
    // selection.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_screen.selectCommit(m_commit);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CommitRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = m_screen.commitMenu(m_commit, this);
    // Each right-click builds a new menu, and it is deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

namespace {

// The label's text colour follows the screen's theme.
QLabel *followText(QLabel *label, const BranchesView &screen, Style style)
{
    // The screen is captured by reference, so the binding relies on the BranchesView outliving the
    // label.
    ThemeHooks::bind(label, screen.theme(), [label, &screen, style](const AppTheme &) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, screen.textColor(style));
        label->setPalette(pal);
    });
    return label;
}

} // namespace

// MARK: - Panel

BranchCommitPanel::BranchCommitPanel(BranchesView &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("commitDetailPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // No branch chosen.
    m_placeholder = new QWidget(m_stack);
    m_placeholder->setObjectName(QStringLiteral("commitPanelPlaceholder"));
    auto *placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(16);
    placeholder->addStretch(1);
    QLabel *branchIcon = BranchBadges::icon(QStringLiteral("branch"), screen.theme().mutedIcon(), 48, m_placeholder);
    // The branch icon's pixmap is redrawn from the new theme's mutedIcon colour. Without this
    // binding the icon would keep the colour it was created with.
    ThemeHooks::bind(branchIcon, screen.theme(), [branchIcon](const AppTheme &t) {
        branchIcon->setPixmap(SymbolIcon::icon(QStringLiteral("branch"), t.mutedIcon()).pixmap(48, 48));
    });
    placeholder->addWidget(branchIcon, 0, Qt::AlignHCenter);
    placeholder->addWidget(followText(BranchBadges::text(QStringLiteral("Select a branch to view commits"), 13,
                                                         int(Weight::regular), screen.textColor(Style::secondary),
                                                         m_placeholder),
                                      screen, Style::secondary),
                           0, Qt::AlignHCenter);
    placeholder->addStretch(1);
    m_stack->addWidget(m_placeholder);

    m_branchPage = new QWidget(m_stack);
    auto *column = new QVBoxLayout(m_branchPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(m_branchPage);
    header->setFixedHeight(44);
    ThemeStyle::setBarBackground(header);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(8);
    m_mark = new QLabel(header);
    m_mark->setFixedSize(12, 12);
    headerRow->addWidget(m_mark);
    m_name = followText(BranchBadges::text(QString(), 13, int(Weight::medium), screen.textColor(Style::primary), header, true),
                        screen, Style::primary);
    m_name->setObjectName(QStringLiteral("commitPanelBranchName"));
    headerRow->addWidget(m_name);
    m_viewAsPR = new QToolButton(header);
    m_viewAsPR->setObjectName(QStringLiteral("viewAsPRButton"));
    m_viewAsPR->setAccessibleName(QStringLiteral("View as PR"));
    m_viewAsPR->setText(QStringLiteral("View as PR"));
    m_viewAsPR->setToolTip(QStringLiteral("View this branch as a pull request against a base"));
    m_viewAsPR->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_viewAsPR->setAutoRaise(true);
    m_viewAsPR->setCursor(Qt::PointingHandCursor);
    m_viewAsPR->setFont(CVDesignTokens::zoomedFont(10, Weight::medium));
    m_viewAsPR->setIconSize(QSize(11, 11));
    ThemeHooks::bind(m_viewAsPR, screen.theme(), [this](const AppTheme &t) {
        m_viewAsPR->setIcon(SymbolIcon::icon(QStringLiteral("compare"), t.accentColor.color()));
        m_viewAsPR->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(t.accentColor.color().name()));
    });
    new HoverBrighten(0.08, 1.0, m_viewAsPR);
    // Nothing happens without a selected branch. Otherwise every branch name is collected so that
    // defaultCompareBase can choose the base the branch is compared against.
    connect(m_viewAsPR, &QToolButton::clicked, this, [this] {
        GitViewModel &vm = m_screen.gitVM();
        const auto branch = vm.selectedBranch();
        if (!branch)
            return;
        QStringList names;
        for (const GitBranch &each : vm.branches())
            names << each.name;
        PullRequestWindow::open(m_screen.appState(), branch->name, GitViewModel::defaultCompareBase(names));
    });
    headerRow->addWidget(m_viewAsPR);
    headerRow->addStretch(1);
    m_authorButton = new QToolButton(header);
    m_authorButton->setObjectName(QStringLiteral("commitAuthorFilterButton"));
    m_authorButton->setAccessibleName(QStringLiteral("Filter commits by author"));
    m_authorButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_authorButton->setIconSize(QSize(10, 10));
    m_authorButton->setFont(CVDesignTokens::zoomedFont(9, Weight::semibold, true));
    connect(m_authorButton, &QToolButton::clicked, this, &BranchCommitPanel::openAuthorFilter);
    headerRow->addWidget(m_authorButton);
    m_loader = new AnimationLoaderView(std::nullopt, 20, false, header);
    m_loader->setObjectName(QStringLiteral("commitPanelLoader"));
    headerRow->addWidget(m_loader);
    m_count = BranchBadges::text(QString(), 10, int(Weight::regular), screen.textColor(Style::secondary), header);
    m_count->setObjectName(QStringLiteral("commitCountBadge"));
    m_count->setAttribute(Qt::WA_StyledBackground);
    // Both the text colour and the badge fill are rebuilt from the current theme each time the
    // binding fires.
    ThemeHooks::bind(m_count, screen.theme(), [this](const AppTheme &t) {
        m_count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 6px; }")
                                   .arg(GitColors::cssColor(m_screen.textColor(Style::secondary)),
                                        GitColors::cssColor(t.badgeBackground())));
    });
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerRow->addWidget(m_count, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(BranchBadges::themedDivider(screen.theme(), m_branchPage));

    m_banner = new QToolButton(m_branchPage);
    m_banner->setObjectName(QStringLiteral("branchPRBanner"));
    m_banner->setAccessibleName(QStringLiteral("Pull request"));
    m_banner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_banner->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_banner->setIconSize(QSize(14, 14));
    m_banner->setIcon(SymbolIcon::icon(QStringLiteral("pr"), GitColors::green()));
    m_banner->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px 12px; text-align: left; background: %1; }")
                                .arg(GitColors::cssColor(GitColors::withOpacity(GitColors::green(), 0.04))));
    // A click does nothing unless a branch is selected and that branch has a pull request.
    connect(m_banner, &QToolButton::clicked, this, [this] {
        if (const auto branch = m_screen.gitVM().selectedBranch())
            if (const auto pr = m_screen.gitVM().prForBranch(branch->name))
                m_screen.gitVM().openPRInBrowser(*pr);
    });
    column->addWidget(m_banner);
    m_bannerDivider = BranchBadges::themedDivider(screen.theme(), m_branchPage);
    column->addWidget(m_bannerDivider);

    m_body = new QStackedWidget(m_branchPage);
    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("commitListEmpty"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    empty->addStretch(1);
    // This colour is the tertiary colour made fainter: its alpha is multiplied by 0.6, so a fully
    // opaque tertiary becomes 0.6.
    QColor quaternary = screen.textColor(Style::tertiary);
    quaternary.setAlphaF(quaternary.alphaF() * 0.6f);
    empty->addWidget(BranchBadges::icon(QStringLiteral("clock"), quaternary, 32, m_empty), 0, Qt::AlignHCenter);
    empty->addWidget(followText(BranchBadges::text(QStringLiteral("No commits"), 11, int(Weight::regular),
                                                   screen.textColor(Style::secondary), m_empty),
                                screen, Style::secondary),
                     0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_body->addWidget(m_empty);
    m_list = new QScrollArea(m_body);
    m_list->setObjectName(QStringLiteral("commitList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    m_stack->addWidget(m_branchPage);

    GitViewModel *vm = &screen.gitVM();
    connect(vm, &GitViewModel::selectedBranchChanged, this, &BranchCommitPanel::refresh);
    connect(vm, &GitViewModel::branchCommitsChanged, this, &BranchCommitPanel::refresh);
    // The list can stay empty while the flag clears: "No commits" follows either.
    connect(vm, &GitViewModel::isLoadingBranchCommitsChanged, this, &BranchCommitPanel::refresh);
    // A change in pull requests only affects the header and banner, so the rows are not rebuilt.
    connect(vm, &GitViewModel::branchPRsChanged, this, &BranchCommitPanel::refreshHeader);
    connect(&screen, &BranchesView::commitStateChanged, this, &BranchCommitPanel::refresh);
    // Hover and selection changes only repaint the existing rows. They keep their widgets and the
    // scroll position.
    connect(&screen, &BranchesView::rowStateChanged, this, [this] {
        for (CommitRow *row : rows())
            row->update();
    });
    refresh();
    // The header and the commit rows are drawn again in the new colours, the list at its scroll position.
    ThemeHooks::bind(this, screen.theme(), [this, first = true](const AppTheme &) mutable {
        if (!std::exchange(first, false))
            refresh();
    });
}

QList<BranchAuthor> BranchCommitPanel::uniqueCommitAuthors() const
{
    // Authors are keyed by name. The e-mail is taken from the first commit under that name, and
    // later commits with a different e-mail do not add another entry.
    QList<BranchAuthor> result;
    QSet<QString> seen;
    for (const GitCommitLog &commit : m_screen.gitVM().branchCommits()) {
        if (seen.contains(commit.author))
            continue;
        seen.insert(commit.author);
        result.append(BranchAuthor{commit.author, commit.email});
    }
    return result;
}

QList<GitCommitLog> BranchCommitPanel::filteredBranchCommits() const
{
    const QSet<QString> chosen = m_screen.selectedCommitAuthors();
    const QList<GitCommitLog> all = m_screen.gitVM().branchCommits();
    // An empty choice means no filter, so every commit is returned.
    if (chosen.isEmpty())
        return all;
    QList<GitCommitLog> result;
    for (const GitCommitLog &commit : all) {
        if (chosen.contains(commit.author))
            result.append(commit);
    }
    return result;
}

QList<CommitRow *> BranchCommitPanel::rows() const
{
    QList<CommitRow *> out;
    // Before the first rebuild the list has no content widget, and the result is an empty list.
    if (!m_list->widget())
        return out;
    // Only direct children of the content widget are checked. Each row is created with that widget
    // as its parent in rebuildRows.
    for (QObject *child : m_list->widget()->children()) {
        if (auto *row = qobject_cast<CommitRow *>(child))
            out.append(row);
    }
    return out;
}

CommitRow *BranchCommitPanel::row(const QString &commitId) const
{
    for (CommitRow *candidate : rows()) {
        // A linear search that returns nullptr when the id is not among the current rows.
        if (candidate->commit().id == commitId)
            return candidate;
    }
    return nullptr;
}

QString BranchCommitPanel::bodyState() const
{
    if (m_stack->currentWidget() == m_placeholder)
        return QStringLiteral("placeholder");
    return m_body->currentWidget() == m_empty ? QStringLiteral("empty") : QStringLiteral("list");
}

void BranchCommitPanel::openAuthorFilter()
{
    // The QPointer becomes null once the popover is deleted on close, so the button opens a
    // popover when none exists and closes the open one otherwise.
    if (m_popover) {
        m_popover->close();
        return;
    }
    m_popover = new AuthorFilterPopover(uniqueCommitAuthors(), m_screen.selectedCommitAuthors(), m_screen.theme(), this);
    // Each toggle inside the popover goes straight to the screen's author selection.
    connect(m_popover, &AuthorFilterPopover::selectionChanged, &m_screen, &BranchesView::setSelectedCommitAuthors);
    PopupPlacement::showBelow(m_popover, m_authorButton);
}

void BranchCommitPanel::refreshHeader()
{
    GitViewModel &vm = m_screen.gitVM();
    const auto branch = vm.selectedBranch();
    // Without a selected branch the header keeps its last contents, because the placeholder page
    // covers it.
    if (!branch)
        return;
    const QColor accent = m_screen.theme().accentColor.color();
    m_mark->setPixmap(SymbolIcon::icon(branch->isCurrent ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                       branch->isCurrent ? accent : m_screen.textColor(Style::secondary))
                          .pixmap(12, 12));
    m_name->setText(branch->name);
    m_name->setAccessibleName(branch->name);

    const QSet<QString> chosen = m_screen.selectedCommitAuthors();
    const QColor color = chosen.isEmpty() ? m_screen.textColor(Style::secondary) : accent;
    // The filter button is hidden while the branch has no commits. Once shown, its label gives the
    // number of chosen authors, for example "2", and it is blank when none are chosen.
    m_authorButton->setVisible(!vm.branchCommits().isEmpty());
    m_authorButton->setIcon(SymbolIcon::icon(QStringLiteral("person.2"), color));
    m_authorButton->setText(chosen.isEmpty() ? QString() : QString::number(chosen.size()));
    m_authorButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 9px; padding: 3px 6px; }")
            .arg(color.name(), chosen.isEmpty() ? QStringLiteral("transparent")
                                                : GitColors::cssColor(GitColors::withOpacity(accent, 0.12))));

    // The spinner and the count take turns: one of them is visible at a time.
    const bool loading = vm.isLoadingBranchCommits();
    m_loader->setVisible(loading);
    m_count->setVisible(!loading);
    // No singular form: "1 commits" as well.
    m_count->setText(QStringLiteral("%1 commits").arg(filteredBranchCommits().size()));

    const auto pr = vm.prForBranch(branch->name);
    m_banner->setVisible(pr.has_value());
    m_bannerDivider->setVisible(pr.has_value());
    if (pr) {
        // The number fills %1 first. The title and status then fill %2 and %3 in one call, so a
        // "%" inside the title is not substituted again. For example, draft PR 42 titled "Fix"
        // reads "PR #42  Fix   Draft".
        m_banner->setText(QStringLiteral("PR #%1  %2   %3")
                              .arg(pr->number)
                              .arg(pr->title, pr->draft ? QStringLiteral("Draft") : QStringLiteral("Open")));
        m_banner->setAccessibleName(QStringLiteral("PR #%1").arg(pr->number));
    }
}

void BranchCommitPanel::rebuildRows()
{
    // The new rows are built on a fresh content widget before the old one is taken out, so the
    // list is never left without a widget in between.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const GitCommitLog &commit : filteredBranchCommits())
        column->addWidget(new CommitRow(m_screen, commit, content));
    column->addStretch(1);
    // The scroll offset is read before the swap and set again after it, so rebuilding does not
    // jump the list back to the top.
    const int scroll = m_list->verticalScrollBar()->value();
    // The old content is deleted later from the event loop, so if a row's own handler led to this
    // rebuild, that row is not destroyed while its call is still running.
    if (QWidget *old = m_list->takeWidget())
        old->deleteLater();
    m_list->setWidget(content);
    m_list->verticalScrollBar()->setValue(scroll);
}

void BranchCommitPanel::refresh()
{
    GitViewModel &vm = m_screen.gitVM();
    if (!vm.selectedBranch()) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    m_stack->setCurrentWidget(m_branchPage);
    refreshHeader();
    // "No commits" shows only once loading has finished. While commits are loading, an empty list
    // is shown and the header spinner runs instead.
    const bool empty = vm.branchCommits().isEmpty() && !vm.isLoadingBranchCommits();
    m_body->setCurrentWidget(empty ? m_empty : static_cast<QWidget *>(m_list));
    // The rows are rebuilt even when the empty page is showing, so the list is already up to date
    // when commits arrive.
    rebuildRows();
}

} // namespace corvane
