/*
 * Shows local and remote branches as two collapsible, lazily built lists under a filter bar. When
 * branch data changes, rebuild() makes BranchTree structures from the view model; on every rebuild
 * it filters them by query, chosen authors and collapsed folders, updates the section headers, and
 * hands each LazyRowList a row count, a height function, a row factory and, when rows may be
 * reused, a key. BranchRow draws its background from state held in BranchesView (drop target,
 * selection, hover, current), selects on click, checks out on double-click, and drags its name as
 * text to another row, which asks the view model for a branch operation. FolderRow toggles its
 * folder in the screen. Hover and drop changes only repaint built rows.
 */
#include "Views/Git/BranchListPanel.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/AuthorFilter.h"
#include "Views/Git/BranchBadges.h"
#include "Views/Git/BranchesView.h"
#include "Views/Git/GitColors.h"
#include "Views/PopupPlacement.h"

namespace corvane {

namespace {

using Weight = CVDesignTokens::Weight;
using Style = CVDesignTokens::TextStyle;

// The yellow of the dirty-branch mark.
constexpr QColor kYellow(255, 204, 0);

} // namespace

// MARK: - Branch row

BranchRow::BranchRow(BranchesView &screen, const GitBranch &branch, const QString &displayName, int level,
                     QWidget *parent)
    : QWidget(parent), m_screen(screen), m_branch(branch)
{
    setObjectName(QStringLiteral("branchRow"));
    setAccessibleName(branch.name);
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tooltip goes only on local, non-current branches, the only ones a double-click checks
    // out.
    if (!branch.isRemote && !branch.isCurrent)
        setToolTip(QStringLiteral("Double-click or right-click to check out"));

    const AppTheme &theme = screen.theme();
    const QColor accent = theme.accentColor.color();
    const QColor secondary = screen.textColor(Style::secondary);
    GitViewModel &vm = screen.gitVM();
    // Read once at construction; the panel rebuilds every row on staged or unstaged file changes,
    // so the count stays current.
    const int changes = int(vm.stagedFiles().size() + vm.unstagedFiles().size());

    auto *row = new QHBoxLayout(this);
    // The left margin grows with the nesting level; the right margin is 12 px.
    row->setContentsMargins(4 + BranchListPanel::rowIndent(level), 6, 4 + 8, 6);
    row->setSpacing(6);

    auto *mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("branchStatusMark"));
    // A fixed width keeps names aligned whether a mark is shown or not.
    mark->setFixedWidth(13);
    // Lets presses on the mark reach the row for selection and dragging.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The dirty mark wins over the current mark; isDirty is true only for the current branch, so
    // the two never both apply.
    if (isDirty()) {
        mark->setPixmap(SymbolIcon::icon(QStringLiteral("circle.dashed"), kYellow).pixmap(12, 12));
        mark->setAccessibleName(QStringLiteral("dirty"));
    } else if (branch.isCurrent) {
        mark->setPixmap(SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), accent).pixmap(12, 12));
        mark->setAccessibleName(QStringLiteral("current"));
    }
    row->addWidget(mark);
    row->addWidget(BranchBadges::icon(QStringLiteral("branch"), branch.isCurrent ? accent : secondary, 11, this));
    QLabel *name = BranchBadges::text(displayName, 12, int(branch.isCurrent ? Weight::semibold : Weight::regular),
                                      screen.textColor(Style::primary), this, true);
    name->setObjectName(QStringLiteral("branchName"));
    row->addWidget(name, 0);
    row->addStretch(1);

    // The changes badge appears only on the current branch with at least one staged or unstaged
    // file.
    if (branch.isCurrent && changes >= 1) {
        QWidget *badge = BranchBadges::capsule(QStringLiteral("icon_pen"), QString::number(changes), Qt::white, 0.0,
                                               QStringLiteral("branchChangesBadge"), this);
        row->addWidget(badge);
    }
    // Ahead and behind counts apply only to local branches.
    if (!branch.isRemote && branch.ahead >= 1)
        row->addWidget(BranchBadges::capsule(QStringLiteral("arrow.up"), QString::number(branch.ahead),
                                             GitColors::green(), 0.15, QStringLiteral("branchAheadBadge"), this));
    if (!branch.isRemote && branch.behind >= 1)
        row->addWidget(BranchBadges::capsule(QStringLiteral("arrow.down"), QString::number(branch.behind),
                                             GitColors::orange(), 0.15, QStringLiteral("branchBehindBadge"), this));
    // A branch with a known pull request gets a green "#number" button that opens it in the
    // browser, using a copy of the pull request taken here.
    if (const auto pr = vm.prForBranch(branch.name)) {
        auto *badge = new QToolButton(this);
        badge->setObjectName(QStringLiteral("branchPRBadge"));
        badge->setText(QStringLiteral("#%1").arg(pr->number));
        badge->setAccessibleName(badge->text());
        badge->setIcon(SymbolIcon::icon(QStringLiteral("pr"), GitColors::green()));
        badge->setIconSize(QSize(10, 10));
        badge->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        badge->setToolTip(QStringLiteral("Open PR #%1: %2").arg(pr->number).arg(pr->title));
        badge->setFont(CVDesignTokens::zoomedFont(10, Weight::medium));
        badge->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                            " padding: 3px 8px; }")
                                 .arg(GitColors::green().name(),
                                      GitColors::cssColor(GitColors::withOpacity(GitColors::green(), 0.12))));
        connect(badge, &QToolButton::clicked, this, [this, pr = *pr] { m_screen.gitVM().openPRInBrowser(pr); });
        row->addWidget(badge);
    }
    // Branches that are not yet published get an orange Publish link that publishes this branch by
    // name.
    if (branch.isUnpublished()) {
        auto *publish = new QToolButton(this);
        publish->setObjectName(QStringLiteral("branchPublishButton"));
        publish->setText(QStringLiteral("Publish"));
        publish->setAccessibleName(QStringLiteral("Publish ") + branch.name);
        publish->setFont(CVDesignTokens::zoomedFont(10, Weight::medium));
        publish->setAutoRaise(true);
        publish->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(GitColors::orange().name()));
        connect(publish, &QToolButton::clicked, this,
                [this] { m_screen.gitVM().publishBranch(m_branch.name); });
        row->addWidget(publish);
    }
}

bool BranchRow::isDirty() const
{
    const GitViewModel &vm = m_screen.gitVM();
    // Dirty means current with at least one staged or unstaged file.
    return m_branch.isCurrent && vm.stagedFiles().size() + vm.unstagedFiles().size() >= 1;
}

bool BranchRow::isSelected() const
{
    const auto selected = m_screen.gitVM().selectedBranch();
    // Compared by id(), not by name.
    return selected && selected->id() == m_branch.id();
}

QString BranchRow::backgroundRole() const
{
    // Order of precedence: drop target, then selection, then hover, then current. The drop target
    // is matched by branch name, the hover by id.
    if (m_screen.dropTargetBranch() == m_branch.name)
        return QStringLiteral("drop");
    if (isSelected())
        return QStringLiteral("selected");
    if (m_screen.hoveredBranchID() == m_branch.id())
        return QStringLiteral("hovered");
    if (m_branch.isCurrent)
        return QStringLiteral("current");
    return QStringLiteral("none");
}

void BranchRow::paintEvent(QPaintEvent *)
{
    const QString role = backgroundRole();
    QColor fill;
    if (role == QLatin1String("drop"))
        fill = GitColors::withOpacity(GitColors::orange(), 0.15);
    else if (role == QLatin1String("selected"))
        fill = GitColors::withOpacity(m_screen.theme().accentColor.color(), 0.12);
    else if (role == QLatin1String("hovered"))
        fill = GitColors::withOpacity(GitColors::gray(), 0.1);
    else if (role == QLatin1String("current"))
        fill = GitColors::withOpacity(GitColors::green(), 0.06);
    else
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset 4 px at each side with 6 px corners, so neighbouring highlights do not touch.
    path.addRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 6, 6);
    painter.fillPath(path, fill);
}

void BranchRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Hover lives in the screen, so it survives rows being rebuilt, and setting it replaces any
    // earlier hovered row.
    m_screen.setHoveredBranchID(m_branch.id());
}

void BranchRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Cleared only if this row still holds the hover, so a late leave event cannot wipe the hover
    // of the row just entered.
    if (m_screen.hoveredBranchID() == m_branch.id())
        m_screen.setHoveredBranchID(std::nullopt);
}

void BranchRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The press point is the origin for the drag threshold in mouseMoveEvent.
        m_pressPos = event->position().toPoint();
        m_pressed = true;
    }
    QWidget::mousePressEvent(event);
}

void BranchRow::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts once the pointer has moved the system drag distance by Manhattan length: with
    // a threshold of 10, a move of 6 right and 5 down (11) starts one. Clearing m_pressed stops
    // the later release from selecting the row.
    if (m_pressed && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressed = false;
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void BranchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Selection happens on release inside the row, not on press, so a press that becomes a drag or
    // ends outside selects nothing.
    if (event->button() == Qt::LeftButton && m_pressed && rect().contains(event->position().toPoint())) {
        m_pressed = false;
        m_screen.gitVM().selectBranch(m_branch);
        return;
    }
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void BranchRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only local, non-current branches are checked out; other double-clicks do nothing.
    if (event->button() == Qt::LeftButton && !m_branch.isRemote && !m_branch.isCurrent)
        m_screen.gitVM().switchBranch(m_branch.name);
}

void BranchRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu comes from the screen, is deleted when closed, and opens without blocking.
    QMenu *menu = m_screen.branchMenu(m_branch, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void BranchRow::startDrag()
{
    // The chip: branch glyph and full name on the secondary surface.
    const QFont font = CVDesignTokens::zoomedFont(11, Weight::medium, true);
    const QFontMetrics metrics(font);
    // Width is 8 left padding + 10 icon + 4 gap + text + 8 right padding; height is the font
    // height (at least 10) + 8. A 80 px name in a 14 px font gives a 110 × 22 chip.
    const QSize size(8 + 10 + 4 + metrics.horizontalAdvance(m_branch.name) + 8, std::max(10, metrics.height()) + 8);
    // Allocated in device pixels and tagged with the ratio, so it paints at its logical size and
    // stays sharp on high-density screens.
    QPixmap chip(size * devicePixelRatioF());
    chip.setDevicePixelRatio(devicePixelRatioF());
    chip.fill(Qt::transparent);
    {
        QPainter painter(&chip);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
        painter.fillPath(path, m_screen.theme().surfaceSecondary());
        const QColor primary = m_screen.textColor(Style::primary);
        SymbolIcon::icon(QStringLiteral("branch"), primary).paint(&painter, QRect(8, (size.height() - 10) / 2, 10, 10));
        painter.setFont(font);
        painter.setPen(primary);
        // The text starts at x = 22, just past the padding, icon and gap counted in the width
        // above.
        painter.drawText(QRect(22, 0, size.width() - 22, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_branch.name);
    }
    auto *mime = new QMimeData;
    mime->setText(m_branch.name);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(chip);
    // Offers copy or move, with copy as the default; the drop rows accept the proposed action as
    // given.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void BranchRow::dragEnterEvent(QDragEnterEvent *event)
{
    // Only text drags that the screen accepts for this target are taken; the row then becomes the
    // drop target and paints its drop background.
    if (event->mimeData()->hasText() && m_screen.acceptsDrop(event->mimeData()->text(), m_branch.name)) {
        event->acceptProposedAction();
        m_screen.setDropTargetBranch(m_branch.name);
        return;
    }
    event->ignore();
}

void BranchRow::dragMoveEvent(QDragMoveEvent *event)
{
    // Checked again on every move, since acceptance depends on the pair of source and target.
    if (event->mimeData()->hasText() && m_screen.acceptsDrop(event->mimeData()->text(), m_branch.name))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BranchRow::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    // Cleared only if this row is still the target, so it cannot undo a target set by a row
    // entered since.
    if (m_screen.dropTargetBranch() == m_branch.name)
        m_screen.setDropTargetBranch(std::nullopt);
}

void BranchRow::dropEvent(QDropEvent *event)
{
    // The highlight is cleared first so it goes whether the drop is taken or not; the source is
    // checked again because the drop can come from any text drag.
    m_screen.setDropTargetBranch(std::nullopt);
    const QString source = event->mimeData()->hasText() ? event->mimeData()->text() : QString();
    if (!m_screen.acceptsDrop(source, m_branch.name)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Passes the dragged branch name and this row's branch name to the view model.
    m_screen.gitVM().requestBranchOperation(source, m_branch.name);
}

// MARK: - Folder row

FolderRow::FolderRow(BranchesView &screen, const BranchNode &node, const QString &folderId, int level,
                     int shownCount, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_folderId(folderId)
{
    setObjectName(QStringLiteral("folderRow"));
    setAccessibleName(node.name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read at construction; a folder toggle changes the folder's row key, so the row is built
    // again in its new state.
    const bool collapsed = screen.isFolderCollapsed(folderId);
    const QColor secondary = screen.textColor(Style::secondary);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(BranchListPanel::rowIndent(level), 4, 8, 4);
    row->setSpacing(7);
    QLabel *icon = BranchBadges::icon(collapsed ? QStringLiteral("folder.fill") : QStringLiteral("folder"), secondary,
                                      11, this);
    icon->setFixedWidth(14);
    row->addWidget(icon);
    row->addWidget(BranchBadges::text(node.name, 12, int(Weight::regular), secondary, this));
    // A collapsed folder shows how many matching rows it hides.
    if (collapsed) {
        QLabel *count = BranchBadges::text(QString::number(shownCount), 10, int(Weight::regular),
                                           screen.textColor(Style::tertiary), this);
        count->setObjectName(QStringLiteral("folderCount"));
        row->addWidget(count);
    }
    row->addStretch(1);
    hoverBrighten(this, 0.08);
}

void FolderRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release inside the row toggles the folder; a press that ends outside does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_screen.toggleFolder(m_folderId);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// MARK: - Panel

BranchListPanel::BranchListPanel(BranchesView &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("branchListPanel"));
    // A zoom step measures a branch row and a folder row again; the rows are kept.
    ZoomHooks::bind(this, [this](double) {
        m_branchRowHeight = -1;
        m_folderRowHeight = -1;
        const LazyRowList::Anchor local = m_localArea->topAnchor();
        const LazyRowList::Anchor remote = m_remoteArea->topAnchor();
        rebuild(false);
        m_localArea->scrollToAnchor(local);
        m_remoteArea->scrollToAnchor(remote);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *filterRow = new QWidget(this);
    // A fixed 44 px filter bar on the bar background.
    filterRow->setFixedHeight(44);
    ThemeStyle::setBarBackground(filterRow);
    auto *filterLine = new QHBoxLayout(filterRow);
    filterLine->setContentsMargins(12, 0, 12, 0);
    filterLine->setSpacing(6);
    QLabel *glass = BranchBadges::icon(QStringLiteral("magnifyingglass"), screen.textColor(Style::tertiary), 11, filterRow);
    ThemeHooks::bind(glass, screen.theme(), [glass, this](const AppTheme &) {
        glass->setPixmap(SymbolIcon::icon(QStringLiteral("magnifyingglass"), m_screen.textColor(Style::tertiary)).pixmap(11, 11));
    });
    filterLine->addWidget(glass);
    m_filter = new QLineEdit(filterRow);
    m_filter->setObjectName(QStringLiteral("branchFilterField"));
    m_filter->setAccessibleName(QStringLiteral("Filter branches"));
    m_filter->setPlaceholderText(QStringLiteral("Filter branches..."));
    m_filter->setFrame(false);
    m_filter->setFont(CVDesignTokens::zoomedFont(12, Weight::regular));
    // A style-sheeted field keeps the palette of its first polish: its text colour goes in the sheet.
    ThemeHooks::bind(m_filter, screen.theme(), [this](const AppTheme &) {
        m_filter->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; }")
                                    .arg(GitColors::cssColor(m_screen.textColor(Style::primary))));
    });
    filterLine->addWidget(m_filter, 1);
    m_clear = new QToolButton(filterRow);
    m_clear->setObjectName(QStringLiteral("branchFilterClear"));
    m_clear->setAccessibleName(QStringLiteral("Clear filter"));
    m_clear->setAutoRaise(true);
    ThemeHooks::bind(m_clear, screen.theme(), [this](const AppTheme &) {
        m_clear->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), m_screen.textColor(Style::tertiary)));
    });
    m_clear->setIconSize(QSize(11, 11));
    filterLine->addWidget(m_clear);
    m_authorButton = new QToolButton(filterRow);
    m_authorButton->setObjectName(QStringLiteral("branchAuthorFilterButton"));
    m_authorButton->setAccessibleName(QStringLiteral("Filter branches by author"));
    m_authorButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_authorButton->setIconSize(QSize(10, 10));
    filterLine->addWidget(m_authorButton);
    column->addWidget(filterRow);
    column->addWidget(BranchBadges::themedDivider(screen.theme(), this));

    // Makes a section header: a flat, full-width button whose chevron and text are set in
    // updateHeader, and which toggles its section in the screen.
    const auto makeHeader = [this](const QString &name, const QString &accessible) {
        auto *header = new QToolButton(this);
        header->setObjectName(name);
        header->setAccessibleName(accessible);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setAutoRaise(true);
        header->setIconSize(QSize(10, 10));
        header->setFont(CVDesignTokens::zoomedFont(11, Weight::semibold));
        // The title's colour goes in the sheet: a style-sheeted button keeps the palette of its
        // first polish. Set again on a theme change.
        ThemeHooks::bind(header, m_screen.theme(), [header, this](const AppTheme &) {
            header->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 7px 12px; text-align: left; }")
                                      .arg(GitColors::cssColor(m_screen.textColor(Style::primary))));
        });
        hoverBrighten(header, 0.08);
        return header;
    };
    // Only the rows in and near the view are built: a filter keystroke over thousands of
    // branches builds a screenful.
    const auto makeArea = [this](const QString &name) {
        // The accessible name follows from the object name, so only "localBranchList" is named as
        // the local list.
        return new LazyRowList(name, name == QLatin1String("localBranchList") ? QStringLiteral("Local branches")
                                                                                : QStringLiteral("Remote branches"),
                               4, this);
    };
    m_localHeader = makeHeader(QStringLiteral("localSectionHeader"), QStringLiteral("Local"));
    column->addWidget(m_localHeader);
    m_localArea = makeArea(QStringLiteral("localBranchList"));
    column->addWidget(m_localArea, 1);
    column->addWidget(BranchBadges::themedDivider(screen.theme(), this));
    m_remoteHeader = makeHeader(QStringLiteral("remoteSectionHeader"), QStringLiteral("Remote"));
    column->addWidget(m_remoteHeader);
    m_remoteArea = makeArea(QStringLiteral("remoteBranchList"));
    column->addWidget(m_remoteArea, 1);
    m_spacer = new QWidget(this);
    // The spacer is visible only when both sections are collapsed, so it keeps the headers at the
    // top.
    column->addWidget(m_spacer, 1);

    // The query lives in the screen; its filterChanged signal comes back here as rebuild(false).
    connect(m_filter, &QLineEdit::textChanged, &screen, &BranchesView::setSearchQuery);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_filter->clear(); });
    connect(m_authorButton, &QToolButton::clicked, this, &BranchListPanel::openAuthorFilter);
    connect(m_localHeader, &QToolButton::clicked, &screen, &BranchesView::toggleLocalCollapsed);
    connect(m_remoteHeader, &QToolButton::clicked, &screen, &BranchesView::toggleRemoteCollapsed);

    GitViewModel *vm = &screen.gitVM();
    // Data changes rebuild the trees and build every row again, since badges, counts and publish
    // links come from this data.
    for (auto signal : {&GitViewModel::branchesChanged, &GitViewModel::branchPRsChanged,
                        &GitViewModel::stagedFilesChanged, &GitViewModel::unstagedFilesChanged,
                        &GitViewModel::hasRemoteChanged})
        connect(vm, signal, this, [this] { rebuild(true); });
    // A filter change reuses the trees and any built rows whose key is unchanged.
    connect(&screen, &BranchesView::filterChanged, this, [this] { rebuild(false); });
    // Hover, drop and selection changes only repaint built rows; each row reads its background
    // role from the screen's current state.
    const auto repaintRows = [this] {
        for (BranchRow *row : findChildren<BranchRow *>())
            row->update();
    };
    connect(&screen, &BranchesView::rowStateChanged, this, repaintRows);
    connect(vm, &GitViewModel::selectedBranchChanged, this, repaintRows);
    rebuild(true);
    // Rows are built again in the new colours (not reused by key); the selection and the
    // filters are the screen's, and each list keeps its scroll position.
    ThemeHooks::bind(this, screen.theme(), [this, first = true](const AppTheme &) mutable {
        // The first call is skipped because the constructor has just rebuilt. Clearing
        // m_authorStyle makes refreshFilterRow set the sheet again in the new colours.
        if (std::exchange(first, false))
            return;
        m_authorStyle.clear();
        rebuild(true);
    });
}

void BranchListPanel::refreshFilterRow()
{
    // The clear button shows only while there is a query.
    m_clear->setVisible(!m_screen.searchQuery().isEmpty());
    // Filtering by author needs at least two authors; with fewer the button hides.
    m_authorButton->setVisible(m_authorCount >= 2);
    const QSet<QString> chosen = m_screen.selectedBranchAuthors();
    const QColor accent = m_screen.theme().accentColor.color();
    const QColor color = chosen.isEmpty() ? m_screen.textColor(Style::secondary) : accent;
    m_authorButton->setIcon(SymbolIcon::icon(QStringLiteral("person.2"), color));
    // The button shows the number of chosen authors, such as "2", and no text when none are
    // chosen.
    m_authorButton->setText(chosen.isEmpty() ? QString() : QString::number(chosen.size()));
    m_authorButton->setFont(CVDesignTokens::zoomedFont(9, Weight::semibold, true));
    // A style sheet costs a restyle of the button: set it only when it changes, not per keystroke.
    const QString style =
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 9px; padding: 3px 5px; }")
            .arg(color.name(), chosen.isEmpty() ? QStringLiteral("transparent")
                                                : GitColors::cssColor(GitColors::withOpacity(accent, 0.12)));
    if (style != m_authorStyle) {
        m_authorStyle = style;
        m_authorButton->setStyleSheet(style);
    }
}

void BranchListPanel::openAuthorFilter()
{
    // A second click closes the open popover instead of opening another.
    if (m_popover) {
        m_popover->close();
        return;
    }
    m_popover = new AuthorFilterPopover(BranchTree::uniqueAuthors(m_screen.gitVM().branches()),
                                        m_screen.selectedBranchAuthors(), m_screen.theme(), this);
    // Choices go straight to the screen, whose filterChanged signal rebuilds the lists.
    connect(m_popover, &AuthorFilterPopover::selectionChanged, &m_screen, &BranchesView::setSelectedBranchAuthors);
    PopupPlacement::showBelow(m_popover, m_authorButton);
}

void BranchListPanel::updateHeader(QToolButton *header, const QString &title, int count, bool collapsed)
{
    const QColor secondary = m_screen.textColor(Style::secondary);
    QPixmap chevron = SymbolIcon::icon(QStringLiteral("chevron.down"), secondary).pixmap(10, 10);
    if (collapsed)
        chevron = chevron.transformed(QTransform().rotate(-90));
    header->setIcon(QIcon(chevron));
    // The count shows in the accent colour; a section without branches shows none.
    header->setText(title.toUpper() + (count >= 1 ? QStringLiteral("   ") + QString::number(count) : QString()));
    // Count and collapsed state are also kept as dynamic properties on the header.
    header->setProperty("count", count);
    header->setProperty("collapsed", collapsed);
}

QList<QWidget *> BranchListPanel::rows(const QString &section) const
{
    // Any section name other than "local" means the remote list.
    LazyRowList *area = section == QLatin1String("local") ? m_localArea : m_remoteArea;
    QList<QWidget *> out;
    // A collapsed section reports no rows, even though its list may still hold rows from before.
    if (area->isHidden())
        return out;
    // Only built rows are returned, so rows outside the built range are missing; the publish
    // button and "No branches" label are left out.
    for (QWidget *widget : area->builtRows()) {
        if (qobject_cast<BranchRow *>(widget) || qobject_cast<FolderRow *>(widget))
            out.append(widget);
    }
    return out;
}

// Searches only built rows in both lists; it returns nullptr when the branch's row is not built.
BranchRow *BranchListPanel::branchRow(const QString &branchId) const
{
    for (LazyRowList *area : {m_localArea, m_remoteArea}) {
        for (QWidget *widget : area->builtRows()) {
            if (auto *row = qobject_cast<BranchRow *>(widget); row && row->branch().id() == branchId)
                return row;
        }
    }
    return nullptr;
}

FolderRow *BranchListPanel::folderRow(const QString &folderId) const
{
    for (LazyRowList *area : {m_localArea, m_remoteArea}) {
        for (QWidget *widget : area->builtRows()) {
            if (auto *row = qobject_cast<FolderRow *>(widget); row && row->folderId() == folderId)
                return row;
        }
    }
    return nullptr;
}

void BranchListPanel::fillSection(LazyRowList *area, const QList<BranchRowItem> &rows, bool reuse,
                                  const QString &prefix)
{
    const bool remote = prefix == QLatin1String("remote");
    // A remote section with no remote holds one Publish Repository row instead of branches. A
    // sample is built only to measure its height and is deleted when the unique_ptr leaves scope.
    if (remote && !m_screen.gitVM().hasRemote()) {
        const auto make = [this](int, QWidget *parent) -> QWidget * {
            const QColor accent = m_screen.theme().accentColor.color();
            auto *publish = new QPushButton(parent);
            publish->setObjectName(QStringLiteral("branchListPublishRepository"));
            publish->setAccessibleName(QStringLiteral("Publish Repository"));
            publish->setText(QStringLiteral("Publish Repository"));
            publish->setToolTip(QStringLiteral("Add a remote and publish this repository"));
            publish->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.circle.fill"), accent));
            publish->setIconSize(QSize(14, 14));
            publish->setFlat(true);
            publish->setCursor(Qt::PointingHandCursor);
            publish->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; font-size: 12px;"
                               " font-weight: 500; text-align: left; }")
                    .arg(accent.name()));
            connect(publish, &QPushButton::clicked, &m_screen, &BranchesView::openPublishSheet);
            return publish;
        };
        std::unique_ptr<QWidget> sample(make(0, area->widget()));
        area->setRows(1, [h = sample->sizeHint().height()](int) { return h; }, make);
        return;
    }
    // A remote section with a remote but no matching branches shows one "No branches" row.
    if (remote && rows.isEmpty()) {
        const auto make = [this](int, QWidget *parent) -> QWidget * {
            QColor quaternary = m_screen.textColor(Style::tertiary);
            // A fainter tertiary colour: alpha 1.0 becomes 0.6.
            quaternary.setAlphaF(quaternary.alphaF() * 0.6f);
            QLabel *none =
                BranchBadges::text(QStringLiteral("No branches"), 11, int(Weight::regular), quaternary, parent);
            none->setObjectName(QStringLiteral("remoteNoBranches"));
            none->setContentsMargins(12, 4, 12, 4);
            return none;
        };
        std::unique_ptr<QWidget> sample(make(0, area->widget()));
        area->setRows(1, [h = sample->sizeHint().height()](int) { return h; }, make);
        return;
    }
    // Shared, because LazyRowList keeps the factory and key lambdas after this call and both need
    // the same list of items.
    auto items = std::make_shared<QList<BranchRowItem>>(rows);
    const auto make = [this, items](int index, QWidget *parent) -> QWidget * {
        const BranchRowItem &item = items->at(index);
        // Items with a branch become branch rows; the others become folder rows that show their
        // match count.
        if (item.node.branch)
            return new BranchRow(m_screen, *item.node.branch, item.node.name, item.level, parent);
        return new FolderRow(m_screen, item.node, item.id, item.level, item.matches, parent);
    };
    // A folder row shows its open state and, collapsed, its count; a branch row only its branch.
    // Taken from the rows themselves (an open folder is followed by its children), so a key
    // asked for after the folder state changed still describes the row as it was built.
    const auto key = [items](int index) -> QString {
        const BranchRowItem &item = items->at(index);
        if (item.node.branch)
            return item.id;
        // A folder is open when the next item sits deeper. Open, the key is the id plus "\n-";
        // collapsed with 5 matches it is the id plus "\n+5", so a toggle changes the key and the
        // row is built again.
        const bool open = index + 1 < items->size() && items->at(index + 1).level > item.level;
        return item.id + (open ? QStringLiteral("\n-") : QStringLiteral("\n+") + QString::number(item.matches));
    };
    // Every branch row is as tall as every other, and so is every folder row: one of each is
    // measured once.
    for (int i = 0; i < items->size() && (m_branchRowHeight < 0 || m_folderRowHeight < 0); ++i) {
        int &height = items->at(i).node.branch ? m_branchRowHeight : m_folderRowHeight;
        if (height >= 0)
            continue;
        std::unique_ptr<QWidget> sample(make(i, area->widget()));
        height = sample->sizeHint().height();
    }
    area->setRows(
        int(items->size()),
        [this, items](int index) { return items->at(index).node.branch ? m_branchRowHeight : m_folderRowHeight; },
        make, reuse ? LazyRowList::Key(key) : LazyRowList::Key());
}

void BranchListPanel::rebuild(bool branchesChanged)
{
    GitViewModel &vm = m_screen.gitVM();
    // Trees and the author count are rebuilt only when branch data changed; filter and zoom
    // rebuilds reuse the last trees.
    if (branchesChanged) {
        m_localTree = BranchTree::build(vm.localBranches());
        m_remoteTree = BranchTree::build(vm.remoteBranches());
        m_authorCount = int(BranchTree::uniqueAuthors(vm.branches()).size());
    }
    refreshFilterRow();
    const auto collapsed = [this](const QString &id) { return m_screen.isFolderCollapsed(id); };
    const QSet<QString> authors = m_screen.selectedBranchAuthors();
    const QString query = m_screen.searchQuery();
    int localCount = 0;
    int remoteCount = 0;
    const QList<BranchRowItem> local =
        BranchTree::filteredRows(m_localTree, QStringLiteral("local"), authors, query, collapsed, &localCount);
    const QList<BranchRowItem> remote =
        BranchTree::filteredRows(m_remoteTree, QStringLiteral("remote"), authors, query, collapsed, &remoteCount);
    const bool localCollapsed = m_screen.localCollapsed();
    const bool remoteCollapsed = m_screen.remoteCollapsed();
    updateHeader(m_localHeader, QStringLiteral("Local"), localCount, localCollapsed);
    updateHeader(m_remoteHeader, QStringLiteral("Remote"), remoteCount, remoteCollapsed);
    m_localArea->setVisible(!localCollapsed);
    m_remoteArea->setVisible(!remoteCollapsed);
    m_spacer->setVisible(localCollapsed && remoteCollapsed);
    // A collapsed section is not filled; its list is hidden and keeps whatever rows it had.
    if (!localCollapsed)
        fillSection(m_localArea, local, !branchesChanged, QStringLiteral("local"));
    if (!remoteCollapsed)
        fillSection(m_remoteArea, remote, !branchesChanged, QStringLiteral("remote"));
}

} // namespace corvane
