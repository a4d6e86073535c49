/*
 * Builds a pull-request review screen with three parts: a header bar (file-tree toggle, diff mode
 * toggle, optional pop-out, and a finish-review button with a pending-comment count), a file-tree
 * sidebar, and a scrolling list with one block per changed file. Each block is a header with fold
 * and viewed controls above a diff body. The block keeps almost no state of its own: it reads the
 * screen's theme and collapsed set, and calls back into the screen for hover, selection, comment
 * widgets and line frames. Row heights cycle between the two: layoutBlocks gives the list measured
 * or estimated heights, and a block's layout request schedules relayoutIfMoved. That function
 * measures the built blocks and lays out again only when a row top or the content height differs.
 * When the review session's pending comments change, only the affected files' diffs are reloaded,
 * and this happens on a later event-loop turn.
 */
#include "Views/PullRequests/PRFilesChangedView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "Views/Components/ConfettiOverlay.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/ScrollToChild.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/DiffViewModeToggle.h"
#include "Views/Git/FileHistorySheet.h"
#include "Views/Git/GitColors.h"
#include "Views/PullRequests/PRFileTreeSidebar.h"
#include "Views/PullRequests/PRFinishReviewSheet.h"

namespace corvane {

namespace {

// Blocks not built yet are counted at about this height per patch line.
constexpr int kEstimatedRowHeight = DiffContentView::kPlaceholderRowHeight;
// Margin given to the list; relayoutIfMoved expects the first row top at this value and the
// content height to end this far below the last row.
constexpr int kListMargin = 12;

// Makes a fixed-size flat icon button with a pointing cursor and hover brightening, the shared
// style for the fold, tree and pop-out buttons.
FlatButton *iconButton(const QString &objectName, const QString &accessibleName, const QString &symbol,
                       const QColor &color, int iconSize, QSize frame, QWidget *parent)
{
    auto *button = new FlatButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setIcon(SymbolIcon::icon(symbol, color));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(frame);
    button->setCursor(Qt::PointingHandCursor);
    new HoverBrighten(0.08, 1.0, button);
    return button;
}

// Secondary text colour for the theme's dark or light mode, used for chevrons, the viewed label
// and the inactive tree icon.
QColor secondaryText(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
}

} // namespace

// ---- The file block ----

PRFileBlock::PRFileBlock(PRFilesChangedView &screen, const PRFile &file, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_file(file)
{
    // The "|" suffix with the filename makes each block's object name distinct per file, and
    // likewise for its fold, viewed and diff children.
    setObjectName(QStringLiteral("prFileBlock|") + file.filename);
    setAccessibleName(file.filename);
    const AppTheme &theme = screen.m_theme;
    auto *layout = new QVBoxLayout(this);
    // The bottom margin of kGap leaves the strip that paintEvent leaves unpainted and that
    // blockHeight adds below every block.
    layout->setContentsMargins(0, 0, 0, kGap);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    m_header = header;
    header->setObjectName(QStringLiteral("prFileHeader"));
    ThemeStyle::setBarBackground(header);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_fold = iconButton(QStringLiteral("prFileFold|") + file.filename, QStringLiteral("Fold ") + file.filename,
                        QStringLiteral("chevron.down"), secondaryText(theme), 9, QSize(12, 16), header);
    // Folding goes through the screen, because the collapsed set lives there and the screen must
    // schedule a relayout.
    connect(m_fold, &QAbstractButton::clicked, this, [this] { m_screen.toggleCollapsed(m_file.filename); });
    row->addWidget(m_fold);
    m_badge = new QLabel(header);
    m_badge->setObjectName(QStringLiteral("prFileStatus"));
    m_badge->setFixedWidth(16);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFont(CVDesignTokens::zoomedFont(9, CVDesignTokens::Weight::bold, true));
    row->addWidget(m_badge);
    m_name = new QLabel(header);
    m_name->setObjectName(QStringLiteral("prFileName"));
    m_name->setFont(CVFont::monoTiny());
    m_name->setMinimumWidth(40);
    // With an Ignored horizontal policy and a 40 px minimum, a long name shrinks instead of
    // widening the header and pushing the counts and toggle out.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_name, 1);
    m_additions = new QLabel(header);
    m_additions->setFont(CVFont::monoTiny());
    ThemeStyle::setTextColor(m_additions, GitColors::green());
    row->addWidget(m_additions);
    m_deletions = new QLabel(header);
    m_deletions->setFont(CVFont::monoTiny());
    ThemeStyle::setTextColor(m_deletions, GitColors::red());
    row->addWidget(m_deletions);
    m_viewed = new FlatButton(header);
    m_viewed->setObjectName(QStringLiteral("prViewedToggle|") + file.filename);
    m_viewed->setAccessibleName(QStringLiteral("Viewed ") + file.filename);
    m_viewed->setText(QStringLiteral("Viewed"));
    m_viewed->setFont(CVFont::tiny());
    m_viewed->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_viewed->setIconSize(QSize(11, 11));
    m_viewed->setCheckable(true);
    m_viewed->setCursor(Qt::PointingHandCursor);
    m_viewed->setLook({secondaryText(theme), {}, 0, false, QMargins(0, 0, 0, 0), {}, 1});
    new HoverBrighten(0.08, 1.0, m_viewed);
    // The new state comes from the store, not from the button's checked state; setViewed then
    // refreshes this block, which writes the checked state back from the store.
    connect(m_viewed, &QAbstractButton::clicked, this,
            [this] { m_screen.setViewed(m_file.filename, !m_screen.isViewed(m_file.filename)); });
    row->addWidget(m_viewed);
    layout->addWidget(header);

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The divider is the first body child, so the diff or the no-diff label added later always
    // sits below it.
    bodyLayout->addWidget(ThemeStyle::divider(m_body));
    layout->addWidget(m_body);
    // At this point m_file already equals file, so setFile's patchChanged is true only through its
    // "nothing built yet" term, which builds the first body.
    setFile(file);
}

void PRFileBlock::setFile(const PRFile &file)
{
    // Rebuild when the patch text differs, or when neither a diff nor a placeholder exists.
    // Example: a file without a patch gets its label on the first call; a later call with the
    // patch still absent finds the label and keeps it.
    const bool patchChanged = file.patch != m_file.patch || (!m_diff && !m_noDiff);
    m_file = file;
    m_badge->setText(statusLetter(file.status));
    ThemeStyle::setTextColor(m_badge, statusColor(file.status));
    // Eliding only past 4000 px shows nearly every name whole; the tooltip always carries the full
    // path.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(file.filename, Qt::ElideMiddle, 4000));
    m_name->setToolTip(file.filename);
    m_additions->setText(QStringLiteral("+%1").arg(file.additions));
    // A zero count is hidden, so a pure deletion shows only the red "-n".
    m_additions->setVisible(file.additions >= 1);
    m_deletions->setText(QStringLiteral("-%1").arg(file.deletions));
    m_deletions->setVisible(file.deletions >= 1);
    if (patchChanged) {
        // The old diff and placeholder go before anything new is made; a new diff is built by
        // refresh through buildDiff, and only while unfolded.
        delete m_diff.data();
        delete m_noDiff;
        m_noDiff = nullptr;
        // A file with no patch shows a muted caption label in place of the diff.
        if (!file.patch) {
            m_noDiff = new QLabel(QStringLiteral("No diff available"), m_body);
            m_noDiff->setObjectName(QStringLiteral("prNoDiff"));
            static_cast<QLabel *>(m_noDiff)->setFont(CVFont::caption());
            static_cast<QLabel *>(m_noDiff)->setContentsMargins(12, 12, 12, 12);
            ThemeStyle::setTextColor(m_noDiff, m_screen.m_theme.mutedIcon());
            m_body->layout()->addWidget(m_noDiff);
        }
    }
    refresh();
}

bool PRFileBlock::isFolded() const
{
    // Fold state is keyed by filename on the screen, so it outlives a block that the list destroys
    // and builds again.
    return m_screen.m_collapsedFiles.contains(m_file.filename);
}

void PRFileBlock::refresh()
{
    const AppTheme &theme = m_screen.m_theme;
    const bool folded = isFolded();
    m_fold->setIcon(SymbolIcon::icon(folded ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                                     secondaryText(theme)));
    m_fold->setAccessibleName((folded ? QStringLiteral("Unfold ") : QStringLiteral("Fold ")) + m_file.filename);
    m_body->setVisible(!folded);
    // Called on every refresh, so a block unfolded for the first time builds its diff here, after
    // its body was made visible.
    buildDiff();
    const bool viewed = m_screen.isViewed(m_file.filename);
    m_viewed->setChecked(viewed);
    m_viewed->setIcon(viewed ? SymbolIcon::icon(QStringLiteral("checkmark.square.fill"), GitColors::green())
                             : SymbolIcon::icon(QStringLiteral("square"), theme.mutedIcon()));
}

void PRFileBlock::buildDiff()
{
    // Builds at most once per patch; folded blocks and files without a patch stay without a diff
    // until unfolded or given one.
    if (m_diff || isFolded() || !m_file.patch)
        return;
    const QString path = m_file.filename;
    // The callbacks capture the screen and a copy of the path, not the block, so they never read
    // m_file after setFile replaces it.
    PRFilesChangedView *screen = &m_screen;
    DiffCommentConfig config;
    // Line frames are reported in the screen's content-widget coordinates, so frames of different
    // files share one space.
    config.coordinateSpace = screen->m_content;
    config.canComment = [](const QString &, int) { return true; };
    config.isSelected = [screen, path](const QString &side, int line) {
        return screen->isSelected(path, line, side);
    };
    // Leaving a line clears the hover only if it still points at that line, so a late leave cannot
    // wipe the hover of the line just entered.
    config.onHover = [screen, path](const QString &side, int line, bool hovering) {
        const PRLineRef ref{path, line, side};
        if (hovering)
            screen->setHovered(ref);
        else if (screen->m_hovered == ref)
            screen->setHovered(std::nullopt);
    };
    // Gutter and inline comment widgets come from the screen, which holds the review session.
    config.gutter = [screen, path](const QString &side, int line) -> QWidget * {
        return screen->commentGutter(PRLineRef{path, line, side});
    };
    config.content = [screen, path](const QString &side, int line) {
        return screen->commentContent(path, side, line);
    };
    // The diff starts in the mode currently chosen by the global toggle; later changes arrive
    // through the screen's modeChanged handler.
    m_diff = new DiffContentView(*m_file.patch, path, m_screen.m_theme, fileExtension(path),
                                 DiffViewModeToggle::current(), true, {}, config, m_body);
    m_diff->setObjectName(QStringLiteral("prFileDiff|") + path);
    m_diff->setAccessibleName(QStringLiteral("Diff of ") + path);
    // Frames are stored per path on the screen; the screen is the connection context, so the
    // connection ends with it.
    connect(m_diff, &DiffContentView::lineFramesChanged, screen,
            [screen, path](const QHash<QString, QRect> &frames) { screen->m_framesByFile.insert(path, frames); });
    m_body->layout()->addWidget(m_diff);
}

// Size hints rather than current geometry, so a height is known as soon as the layout has taken
// the new content.
int PRFileBlock::headerHeight() const
{
    return m_header->sizeHint().height();
}

int PRFileBlock::bodyHeight() const
{
    return m_body->sizeHint().height();
}

bool PRFileBlock::event(QEvent *event)
{
    // The layout has just taken a child's new size (a parsed diff, a fold, a comment): the list
    // measures the blocks again.
    if (event->type() == QEvent::LayoutRequest) {
        // Many requests within one turn still cause a single relayout, because scheduleRelayout
        // coalesces them.
        m_screen.scheduleRelayout();
    }
    return QWidget::event(event);
}

QWidget *PRFileBlock::viewedToggle() const
{
    return m_viewed;
}

QWidget *PRFileBlock::foldButton() const
{
    return m_fold;
}

QString PRFileBlock::statusLetter(const QString &status)
{
    // First character upper-cased, e.g. "added" → "A", "modified" → "M", "renamed" → "R".
    return status.left(1).toUpper();
}

QColor PRFileBlock::statusColor(const QString &status)
{
    // "added" is green; anything not starting with "a" or "d" and not "removed", such as
    // "modified" or "renamed", falls through to orange.
    if (status.startsWith(u'a'))
        return GitColors::green();
    // The service names deletions "removed": red like any "d…" status.
    if (status.startsWith(u'd') || status == QLatin1String("removed"))
        return GitColors::red();
    return GitColors::orange();
}

QString PRFileBlock::fileExtension(const QString &path)
{
    return FileHistorySheet::fileExtension(path);
}

void PRFileBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(m_screen.m_theme.borderSubtle(), 1));
    // The frame excludes the bottom kGap so blocks look separated; the rect is shrunk by one so
    // the 1 px border lies inside the widget.
    const QRect frame = rect().adjusted(0, 0, 0, -kGap);
    p.fillRect(frame, m_screen.m_theme.surfacePrimary());
    p.drawRect(frame.adjusted(0, 0, -1, -1));
}

// ---- The screen ----

PRFilesChangedView::PRFilesChangedView(AppState &appState, const QString &repoPath, qint64 prNumber,
                                       const QString &prTitle, const QList<PRFile> &files, const QString &commitId,
                                       bool embedded, std::function<void()> onPopOut, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_theme(appState.currentTheme()), m_repoPath(repoPath),
      m_prNumber(prNumber), m_prTitle(prTitle), m_files(files), m_commitId(commitId), m_embedded(embedded),
      m_onPopOut(std::move(onPopOut))
{
    setObjectName(QStringLiteral("prFilesChangedView"));
    setAccessibleName(QStringLiteral("Files changed"));
    // Only a standalone window sets its own minimum size and title; when embedded, the host
    // decides those.
    if (!embedded) {
        setMinimumSize(kMinimumAloneSize);
        setWindowTitle(QStringLiteral("Reviewing ") + prTitle);
    }
    // The session is attached before the header is built, so buildHeader's refreshPendingCount
    // shows the real count at once.
    attachSession();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ThemeStyle::divider(this));

    m_mainRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_mainRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The sidebar gets a viewed predicate backed by the shared store and the last query it
    // reported.
    m_sidebar = new PRFileTreeSidebar(
        m_files, m_theme, [this](const QString &path) { return isViewed(path); }, m_treeQuery, m_mainRow);
    connect(m_sidebar, &PRFileTreeSidebar::queryChanged, this, [this](const QString &query) { m_treeQuery = query; });
    connect(m_sidebar, &PRFileTreeSidebar::fileSelected, this, &PRFilesChangedView::selectFile);
    row->addWidget(m_sidebar);
    m_sidebarDivider = ThemeStyle::divider(m_mainRow);
    row->addWidget(m_sidebarDivider);

    m_list = new LazyRowList(QStringLiteral("prDiffList"), QStringLiteral("Changed file diffs"), kListMargin,
                             m_mainRow);
    // The list's inner widget is the coordinate space for diff frames, and relayoutIfMoved
    // compares its height.
    m_content = m_list->widget();
    row->addWidget(m_list, 1);
    layout->addWidget(m_mainRow, 1);
    // The first layout uses estimates only, since no block has been measured yet.
    layoutBlocks();
    // A zoom step estimates and measures the blocks again, the one at the top of the view kept.
    ZoomHooks::bind(this, [this](double) {
        // A zero header height makes blockHeight fall back to its font-based estimate until a
        // block is measured at the new zoom.
        m_headerHeight = 0;
        m_bodyHeights.clear();
        m_estimatedBodies.clear();
        layoutBlocks();
        scheduleRelayout();
    });
    const bool tree = showsTree();
    m_sidebar->setVisible(tree);
    m_sidebarDivider->setVisible(tree);

    // Any change in the shared viewed store refreshes every built block and the sidebar.
    connect(&PRViewedStore::shared(), &PRViewedStore::changed, this, &PRFilesChangedView::refreshViewed);
    // Every tree visibility change, including one from this screen's own button, is applied here
    // through the defaults notification.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key != showTreeKey)
            return;
        const bool show = showsTree();
        m_sidebar->setVisible(show);
        m_sidebarDivider->setVisible(show);
        m_treeButton->setIcon(SymbolIcon::icon(QStringLiteral("sidebar.left"),
                                               show ? m_theme.accentColor.color() : secondaryText(m_theme)));
        m_treeButton->setToolTip(show ? QStringLiteral("Hide file tree") : QStringLiteral("Show file tree"));
    });
    // Blocks read m_theme whenever they paint or refresh, so storing it here is enough for them.
    connect(&appState, &AppState::currentThemeChanged, this, [this](const AppTheme &theme) {
        m_theme = theme;
        update();
    });
}

// m_list is set to null before the delete, so block(), builtBlocks(), relayoutIfMoved and the
// blocks' destroyed handlers all see no list while it is torn down.
PRFilesChangedView::~PRFilesChangedView()
{
    // The blocks and their diffs go while this screen is whole: they report into it as they go.
    delete std::exchange(m_list, nullptr);
}

void PRFilesChangedView::attachSession()
{
    // One session per repository, PR number and commit; m_shownPending is the snapshot that later
    // changes are compared with.
    m_session = PRReviewSessionStore::shared().session(m_repoPath, m_prNumber, m_commitId);
    m_shownPending = m_session->pending();
    connect(m_session, &PRReviewSession::changed, this, [this] {
        refreshPendingCount();
        // The count updates on every change, but rows reload only when the pending list itself
        // differs.
        if (m_session->pending() == m_shownPending)
            return;
        // Only the files whose pending comments changed lay their rows out again.
        QSet<QString> paths;
        // The union of the paths before and after the change covers a file whose last pending
        // comment was just removed: it appears only in the old list.
        for (const auto &comment : std::as_const(m_shownPending))
            paths.insert(comment.path);
        const auto now = m_session->pending();
        for (const auto &comment : now)
            paths.insert(comment.path);
        m_shownPending = now;
        // Later: the change may come from a button inside the rows laid out again.
        QTimer::singleShot(0, this, [this, paths] {
            for (const QString &path : paths)
                reloadComments(path);
        });
    });
    // A submitted review is discarded from the store: the next session of the key takes over.
    connect(m_session, &QObject::destroyed, this, [this] {
        // attachSession fetches the replacement session, takes its pending list as the new
        // snapshot and connects to it.
        attachSession();
        refreshPendingCount();
    });
}

PRReviewSession *PRFilesChangedView::session() const
{
    // Asks the store again rather than returning m_session.
    return PRReviewSessionStore::shared().session(m_repoPath, m_prNumber, m_commitId);
}

QWidget *PRFilesChangedView::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("prReviewHeader"));
    ThemeStyle::setBarBackground(m_header);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // The tree button is accent-coloured while the tree is shown.
    const bool tree = showsTree();
    m_treeButton = iconButton(QStringLiteral("prTreeToggle"), QStringLiteral("File tree"),
                              QStringLiteral("sidebar.left"), tree ? m_theme.accentColor.color() : secondaryText(m_theme),
                              10, QSize(24, 20), m_header);
    m_treeButton->setToolTip(tree ? QStringLiteral("Hide file tree") : QStringLiteral("Show file tree"));
    // Only writes the preference; the valueChanged handler in the constructor updates the sidebar
    // and this button.
    connect(m_treeButton, &QAbstractButton::clicked, this, [this] { setShowTree(!showsTree()); });
    row->addWidget(m_treeButton);
    if (!m_embedded) {
        m_title = new QLabel(QStringLiteral("Reviewing ") + m_prTitle, m_header);
        m_title->setObjectName(QStringLiteral("prReviewTitle"));
        m_title->setFont(CVFont::heading());
        row->addWidget(m_title);
    }
    row->addStretch(1);
    auto *toggle = new DiffViewModeToggle(m_theme.accentColor.color(), m_header);
    connect(toggle, &DiffViewModeToggle::modeChanged, this, [this](DiffViewMode mode) {
        // Only built diffs can switch mode right away.
        for (PRFileBlock *block : builtBlocks()) {
            if (block->diffView())
                block->diffView()->setMode(mode);
        }
        // Unbuilt blocks take the new mode when built; their measured heights were the old mode's.
        m_bodyHeights.clear();
        scheduleRelayout();
    });
    row->addWidget(toggle);
    // The pop-out button exists only when embedded and a callback was given, so m_onPopOut is
    // never called empty from here.
    if (m_embedded && m_onPopOut) {
        auto *popOut = iconButton(QStringLiteral("prPopOut"), QStringLiteral("Open in review window"),
                                  QStringLiteral("macwindow.on.rectangle"), secondaryText(m_theme), 10, QSize(24, 20),
                                  m_header);
        popOut->setToolTip(QStringLiteral("Open in review window"));
        connect(popOut, &QAbstractButton::clicked, this, [this] { m_onPopOut(); });
        row->addWidget(popOut);
    }
    m_finishButton = new FlatButton(m_header);
    m_finishButton->setObjectName(QStringLiteral("prFinishReview"));
    m_finishButton->setAccessibleName(QStringLiteral("Finish review"));
    m_finishButton->setText(QStringLiteral("Finish review"));
    m_finishButton->setFont(CVFont::smallMedium());
    m_finishButton->setIcon(SymbolIcon::icon(QStringLiteral("checklist"), Qt::white));
    m_finishButton->setIconSize(QSize(10, 10));
    m_finishButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_finishButton->setCursor(Qt::PointingHandCursor);
    // The right padding of 12 + 28 is a first guess; refreshPendingCount replaces it once the
    // badge is measured.
    m_finishButton->setLook({Qt::white, GitColors::green(), 6, false, QMargins(12, 6, 12 + 28, 6), {}, 1});
    new HoverBrighten(0.08, 1.0, m_finishButton);
    connect(m_finishButton, &QAbstractButton::clicked, this, &PRFilesChangedView::openFinish);
    // The count is a child of the finish button and is placed over the button's widened right
    // padding.
    m_pendingCount = new QLabel(m_finishButton);
    m_pendingCount->setObjectName(QStringLiteral("prPendingCount"));
    m_pendingCount->setFont(CVFont::tinyMedium());
    m_pendingCount->setAlignment(Qt::AlignCenter);
    m_pendingCount->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(255,255,255,64); border-radius: 7px; padding: 1px 6px; }"));
    row->addWidget(m_finishButton);
    refreshPendingCount();
    return m_header;
}

void PRFilesChangedView::refreshPendingCount()
{
    // With no session the count is zero and the badge is hidden.
    const qsizetype count = m_session ? m_session->pending().size() : 0;
    m_pendingCount->setText(QString::number(count));
    m_pendingCount->setVisible(count > 0);
    m_pendingCount->adjustSize();
    FlatButton::Look look = m_finishButton->look();
    // The right padding makes room for the badge plus 6 px. Example: a badge 20 px wide gives
    // padding 12 + 20 + 6 = 38, and the badge sits 12 px from the right edge, leaving 6 px between
    // the text and the badge.
    look.padding = QMargins(12, 6, count > 0 ? 12 + m_pendingCount->width() + 6 : 12, 6);
    m_finishButton->setLook(look);
    m_finishButton->adjustSize();
    // The badge is centred vertically in the resized button.
    m_pendingCount->move(m_finishButton->width() - 12 - m_pendingCount->width(),
                         (m_finishButton->height() - m_pendingCount->height()) / 2);
}

void PRFilesChangedView::layoutBlocks()
{
    // The index and estimates are rebuilt only when their sizes disagree with the file list;
    // updateRequest clears the index and a zoom step clears the estimates to force this.
    if (m_estimatedBodies.size() != m_files.size() || m_indexByPath.size() != m_files.size()) {
        m_indexByPath.clear();
        m_estimatedBodies.clear();
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            m_indexByPath.insert(m_files[i].filename, int(i));
            m_estimatedBodies << estimatedBodyHeight(m_files[i]);
        }
    }
    // Finds the first row whose bottom reaches the scroll position. Example: rows at 12–311 and
    // 312–611 with the value at 400 give anchor 1 and offset 88.
    QScrollBar *bar = m_list->verticalScrollBar();
    // The block at the top of the view keeps its place while heights above it change.
    int anchor = -1;
    int offset = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        const QRect rect = m_list->rowRect(i);
        if (rect.bottom() >= bar->value()) {
            anchor = i;
            offset = bar->value() - rect.top();
            break;
        }
    }
    // Only a built anchor row gives a path whose position can be restored.
    const QString anchorPath = anchor >= 0 && m_list->builtRow(anchor)
                                   ? static_cast<PRFileBlock *>(m_list->builtRow(anchor))->file().filename
                                   : QString();
    // The list gets the row count, a height for each index, a factory for blocks, and each row's
    // filename as its key.
    m_list->setRows(
        int(m_files.size()), [this](int index) { return blockHeight(index); },
        [this](int index, QWidget *parent) -> QWidget * {
            auto *made = new PRFileBlock(*this, m_files[index], parent);
            const QString path = made->file().filename;
            // A destroyed block drops its frames, unless the list has already built a new block
            // for the same path.
            connect(made, &QObject::destroyed, this, [this, path] {
                // A block of the path built again since reports its own frames.
                if (m_list && !block(path))
                    m_framesByFile.remove(path);
            });
            return made;
        },
        [this](int index) { return m_files[index].filename; });
    // The anchor is restored only when the view is scrolled, so a view resting at the top stays
    // there.
    if (const int index = m_indexByPath.value(anchorPath, -1); index >= 0 && bar->value() > 0)
        bar->setValue(m_list->rowRect(index).top() + offset);
}

int PRFilesChangedView::estimatedBodyHeight(const PRFile &file)
{
    // Divider, caption line and the label's 12 px top and bottom margins.
    if (!file.patch)
        return 1 + QFontMetrics(CVFont::caption()).height() + 24;
    // Lines are the newlines plus one: a patch with 2 newlines counts 3 rows, giving 1 + 3 × row
    // height + twice the padding.
    return 1 + int(file.patch->count(u'\n') + 1) * kEstimatedRowHeight + 2 * DiffContentView::kEmbeddedPadding;
}

int PRFilesChangedView::blockHeight(int index) const
{
    const PRFile &file = m_files[index];
    // Until a header is measured: 8 + 8 px of vertical margins plus the taller of 16 px and the
    // tiny font height + 4. Example: a 14 px font gives 16 + 18 = 34.
    const int header = m_headerHeight > 0 ? m_headerHeight : 16 + std::max(16, QFontMetrics(CVFont::tiny()).height() + 4);
    // A folded block is only its header and the gap.
    if (m_collapsedFiles.contains(file.filename))
        return header + PRFileBlock::kGap;
    const auto measured = m_bodyHeights.constFind(file.filename);
    // A measured body height wins over the estimate.
    return header + (measured != m_bodyHeights.cend() ? *measured : m_estimatedBodies[index]) + PRFileBlock::kGap;
}

void PRFilesChangedView::scheduleRelayout()
{
    // std::exchange returns the previous flag, so only the first call in a turn queues the timer.
    if (std::exchange(m_relayoutPending, true))
        return;
    QTimer::singleShot(0, this, &PRFilesChangedView::relayoutIfMoved);
}

void PRFilesChangedView::relayoutIfMoved()
{
    // The flag is cleared first, so a request raised during this pass queues another one.
    m_relayoutPending = false;
    if (!m_list)
        return;
    const QList<PRFileBlock *> built = builtBlocks();
    for (PRFileBlock *block : built) {
        // Every header has the same layout, so any built block's height serves for all.
        m_headerHeight = block->headerHeight();
        // A folded block keeps its last measured body, which is used again when it unfolds.
        if (!block->isFolded())
            m_bodyHeights.insert(block->file().filename, block->bodyHeight());
    }
    // The list places rows at the heights it was last given: lay out again where one differs.
    int top = kListMargin;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->rowRect(i).top() != top) {
            layoutBlocks();
            return;
        }
        top += blockHeight(i);
    }
    // A height change in the last row moves no top; the content height still catches it.
    if (m_content->height() != top + kListMargin)
        layoutBlocks();
}

void PRFilesChangedView::updateRequest(const QString &prTitle, const QList<PRFile> &files)
{
    // The title always updates; the files change only when the list differs.
    m_prTitle = prTitle;
    if (m_title)
        m_title->setText(QStringLiteral("Reviewing ") + prTitle);
    if (!m_embedded)
        setWindowTitle(QStringLiteral("Reviewing ") + prTitle);
    if (files == m_files)
        return;
    m_files = files;
    // A cleared index no longer matches the file count, so layoutBlocks rebuilds the index and
    // every estimate for the new list.
    m_indexByPath.clear();
    m_sidebar->setFiles(files);
    QHash<QString, const PRFile *> byPath;
    // The pointers point into m_files, which stays unchanged for the rest of this function.
    for (const PRFile &file : std::as_const(m_files))
        byPath.insert(file.filename, &file);
    for (PRFileBlock *block : builtBlocks()) {
        if (const PRFile *file = byPath.value(block->file().filename)) {
            // A changed file loses its measured body, so its height comes from the estimate until
            // it is measured again.
            if (!(*file == block->file()))
                m_bodyHeights.remove(file->filename);
            block->setFile(*file);
        }
    }
    layoutBlocks();
}

bool PRFilesChangedView::showsTree() const
{
    // The tree is shown unless the preference says otherwise.
    return UserDefaults::standard().boolValue(showTreeKey, true);
}

void PRFilesChangedView::setShowTree(bool show)
{
    UserDefaults::standard().setValue(showTreeKey, show);
}

bool PRFilesChangedView::isViewed(const QString &path) const
{
    return PRViewedStore::shared().isViewed(path, viewedKey());
}

void PRFilesChangedView::setViewed(const QString &path, bool viewed)
{
    PRViewedStore::shared().setViewed(viewed, path, viewedKey());
    // Marking folds the file, unmarking unfolds it.
    if (viewed)
        m_collapsedFiles.insert(path);
    else
        m_collapsedFiles.remove(path);
    // Only a built block needs refreshing; a block built later reads the state itself.
    if (PRFileBlock *found = block(path))
        found->refresh();
    scheduleRelayout();
}

void PRFilesChangedView::refreshViewed()
{
    for (PRFileBlock *block : builtBlocks())
        block->refresh();
    m_sidebar->refreshViewed();
}

void PRFilesChangedView::toggleCollapsed(const QString &path)
{
    // remove returns false when the path was absent, and the path is then inserted: a toggle.
    if (!m_collapsedFiles.remove(path))
        m_collapsedFiles.insert(path);
    if (PRFileBlock *found = block(path))
        found->refresh();
    scheduleRelayout();
}

void PRFilesChangedView::selectFile(const QString &path)
{
    // Paths not in the current file list are ignored.
    const int index = m_indexByPath.value(path, -1);
    if (index < 0)
        return;
    // Unfolding changes the target's height, so the layout must run before the target's top is
    // read.
    if (m_collapsedFiles.remove(path)) {
        if (PRFileBlock *target = block(path))
            target->refresh();
        layoutBlocks();
    }
    // Far away, the list jumps to a page before the block and eases over the last page only:
    // easing the whole way would build every block in between. Blocks built on the way may
    // change height, so the end is taken again when the easing stops.
    QScrollBar *bar = m_list->verticalScrollBar();
    // The target is read afresh each time because rows built during the scroll can change height.
    // Example: a row top of 5012, a 600 px page and a value of 0 give a distance of 5000; the list
    // jumps to 4400 and eases the last 600.
    const auto targetTop = [this, index] { return m_list->rowRect(index).top() - kListMargin; };
    const int page = m_list->viewport()->height();
    if (std::abs(targetTop() - bar->value()) > page)
        bar->setValue(targetTop() > bar->value() ? targetTop() - page : targetTop() + page);
    // Only when an animation is returned does its finish set the final position; the list is the
    // connection context.
    if (QPropertyAnimation *animation = animateScrollTo(m_list, targetTop()))
        connect(animation, &QAbstractAnimation::finished, m_list, [bar, targetTop] { bar->setValue(targetTop()); });
}

PRFileBlock *PRFilesChangedView::block(const QString &path) const
{
    // Without a list, as during teardown, no block is found.
    const int index = m_list ? m_indexByPath.value(path, -1) : -1;
    // A row that is not built gives null as well.
    return index < 0 ? nullptr : static_cast<PRFileBlock *>(m_list->builtRow(index));
}

QList<PRFileBlock *> PRFilesChangedView::builtBlocks() const
{
    QList<PRFileBlock *> blocks;
    if (!m_list)
        return blocks;
    for (QWidget *row : m_list->builtRows())
        blocks << static_cast<PRFileBlock *>(row);
    return blocks;
}

QScrollArea *PRFilesChangedView::diffList() const
{
    return m_list;
}

DiffContentView *PRFilesChangedView::diffView(const QString &path) const
{
    PRFileBlock *found = block(path);
    return found ? found->diffView() : nullptr;
}

void PRFilesChangedView::reloadComments(const QString &path)
{
    // Only a built diff reloads its comments.
    if (DiffContentView *view = diffView(path))
        view->reloadComments();
}

void PRFilesChangedView::setConfettiDurationForTesting(int ms)
{
    // The value is one static shared by every screen, so this setting applies to all of them.
    confettiDuration() = ms;
}

int &PRFilesChangedView::confettiDuration()
{
    // 3000 ms unless changed through the testing setter.
    static int ms = 3000;
    return ms;
}

} // namespace corvane
