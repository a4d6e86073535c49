#include "Views/PullRequests/PRFilesChangedView.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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

// Blocks are laid out with a diff placeholder of about this height per patch line until the
// diff is built.
constexpr int kEstimatedRowHeight = DiffContentView::kPlaceholderRowHeight;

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

QColor secondaryText(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
}

} // namespace

// ---- The file block ----

PRFileBlock::PRFileBlock(PRFilesChangedView &screen, const PRFile &file, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_file(file)
{
    setObjectName(QStringLiteral("prFileBlock|") + file.filename);
    setAccessibleName(file.filename);
    const AppTheme &theme = screen.m_theme;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("prFileHeader"));
    ThemeStyle::setBarBackground(header);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_fold = iconButton(QStringLiteral("prFileFold|") + file.filename, QStringLiteral("Fold ") + file.filename,
                        QStringLiteral("chevron.down"), secondaryText(theme), 9, QSize(12, 16), header);
    connect(m_fold, &QAbstractButton::clicked, this, [this] { m_screen.toggleCollapsed(m_file.filename); });
    row->addWidget(m_fold);
    m_badge = new QLabel(header);
    m_badge->setObjectName(QStringLiteral("prFileStatus"));
    m_badge->setFixedWidth(16);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::bold, true));
    row->addWidget(m_badge);
    m_name = new QLabel(header);
    m_name->setObjectName(QStringLiteral("prFileName"));
    m_name->setFont(CVFont::monoTiny());
    m_name->setMinimumWidth(40);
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
    connect(m_viewed, &QAbstractButton::clicked, this,
            [this] { m_screen.setViewed(m_file.filename, !m_screen.isViewed(m_file.filename)); });
    row->addWidget(m_viewed);
    layout->addWidget(header);

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(ThemeStyle::divider(m_body));
    layout->addWidget(m_body);
    setFile(file);
}

void PRFileBlock::setFile(const PRFile &file)
{
    const bool patchChanged = file.patch != m_file.patch || !m_body->layout()->count() ||
                              (!m_diff && !m_placeholder);
    m_file = file;
    m_badge->setText(statusLetter(file.status));
    ThemeStyle::setTextColor(m_badge, statusColor(file.status));
    m_name->setText(QFontMetrics(m_name->font()).elidedText(file.filename, Qt::ElideMiddle, 4000));
    m_name->setToolTip(file.filename);
    m_additions->setText(QStringLiteral("+%1").arg(file.additions));
    m_additions->setVisible(file.additions >= 1);
    m_deletions->setText(QStringLiteral("-%1").arg(file.deletions));
    m_deletions->setVisible(file.deletions >= 1);
    if (patchChanged) {
        delete m_diff.data();
        delete m_placeholder;
        m_placeholder = nullptr;
        if (file.patch) {
            // Stands in for the diff until it is built, about as tall as the diff will be.
            m_placeholder = new QWidget(m_body);
            m_placeholder->setFixedHeight(
                int(file.patch->count(u'\n') + 1) * kEstimatedRowHeight + 2 * DiffContentView::kEmbeddedPadding);
        } else {
            auto *none = new QLabel(QStringLiteral("No diff available"), m_body);
            none->setObjectName(QStringLiteral("prNoDiff"));
            none->setFont(CVFont::caption());
            none->setContentsMargins(12, 12, 12, 12);
            ThemeStyle::setTextColor(none, m_screen.m_theme.mutedIcon());
            m_placeholder = none;
        }
        m_body->layout()->addWidget(m_placeholder);
    }
    refresh();
}

bool PRFileBlock::isFolded() const
{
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
    const bool viewed = m_screen.isViewed(m_file.filename);
    m_viewed->setChecked(viewed);
    m_viewed->setIcon(viewed ? SymbolIcon::icon(QStringLiteral("checkmark.square.fill"), GitColors::green())
                             : SymbolIcon::icon(QStringLiteral("square"), theme.mutedIcon()));
}

void PRFileBlock::buildDiff()
{
    if (m_diff || isFolded() || !m_file.patch)
        return;
    const QString path = m_file.filename;
    PRFilesChangedView *screen = &m_screen;
    DiffCommentConfig config;
    config.coordinateSpace = screen->m_content;
    config.canComment = [](const QString &, int) { return true; };
    config.isSelected = [screen, path](const QString &side, int line) {
        return screen->isSelected(path, line, side);
    };
    config.onHover = [screen, path](const QString &side, int line, bool hovering) {
        const PRLineRef ref{path, line, side};
        if (hovering)
            screen->setHovered(ref);
        else if (screen->m_hovered == ref)
            screen->setHovered(std::nullopt);
    };
    config.gutter = [screen, path](const QString &side, int line) -> QWidget * {
        return screen->commentGutter(PRLineRef{path, line, side});
    };
    config.content = [screen, path](const QString &side, int line) {
        return screen->commentContent(path, side, line);
    };
    m_diff = new DiffContentView(*m_file.patch, path, m_screen.m_theme, fileExtension(path),
                                 DiffViewModeToggle::current(), true, {}, config, m_body);
    m_diff->setObjectName(QStringLiteral("prFileDiff|") + path);
    m_diff->setAccessibleName(QStringLiteral("Diff of ") + path);
    connect(m_diff, &DiffContentView::lineFramesChanged, screen,
            [screen, path](const QHash<QString, QRect> &frames) { screen->m_framesByFile.insert(path, frames); });
    delete m_placeholder;
    m_placeholder = nullptr;
    m_body->layout()->addWidget(m_diff);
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
    return status.left(1).toUpper();
}

QColor PRFileBlock::statusColor(const QString &status)
{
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
    p.fillRect(rect(), m_screen.m_theme.surfacePrimary());
    p.setPen(QPen(m_screen.m_theme.borderSubtle(), 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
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
    if (!embedded) {
        setMinimumSize(kMinimumAloneSize);
        setWindowTitle(QStringLiteral("Reviewing ") + prTitle);
    }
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
    m_sidebar = new PRFileTreeSidebar(
        m_files, m_theme, [this](const QString &path) { return isViewed(path); }, m_treeQuery, m_mainRow);
    connect(m_sidebar, &PRFileTreeSidebar::queryChanged, this, [this](const QString &query) { m_treeQuery = query; });
    connect(m_sidebar, &PRFileTreeSidebar::fileSelected, this, &PRFilesChangedView::selectFile);
    row->addWidget(m_sidebar);
    m_sidebarDivider = ThemeStyle::divider(m_mainRow);
    row->addWidget(m_sidebarDivider);

    m_scroll = new QScrollArea(m_mainRow);
    m_scroll->setObjectName(QStringLiteral("prDiffList"));
    m_scroll->setAccessibleName(QStringLiteral("Changed file diffs"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("reviewDiff"));
    m_blocksLayout = new QVBoxLayout(m_content);
    m_blocksLayout->setContentsMargins(12, 12, 12, 12);
    m_blocksLayout->setSpacing(12);
    m_scroll->setWidget(m_content);
    row->addWidget(m_scroll, 1);
    layout->addWidget(m_mainRow, 1);
    buildBlocks();
    const bool tree = showsTree();
    m_sidebar->setVisible(tree);
    m_sidebarDivider->setVisible(tree);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PRFilesChangedView::ensureDiffs);
    connect(&PRViewedStore::shared(), &PRViewedStore::changed, this, &PRFilesChangedView::refreshViewed);
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key != showTreeKey)
            return;
        const bool show = showsTree();
        m_sidebar->setVisible(show);
        m_sidebarDivider->setVisible(show);
        m_treeButton->setIcon(SymbolIcon::icon(QStringLiteral("sidebar.left"),
                                               show ? m_theme.accentColor.color() : secondaryText(m_theme)));
        m_treeButton->setToolTip(show ? QStringLiteral("Hide file tree") : QStringLiteral("Show file tree"));
        QTimer::singleShot(0, this, &PRFilesChangedView::ensureDiffs);
    });
    connect(&appState, &AppState::currentThemeChanged, this, [this](const AppTheme &theme) {
        m_theme = theme;
        update();
    });
}

PRFilesChangedView::~PRFilesChangedView() = default;

void PRFilesChangedView::attachSession()
{
    m_session = PRReviewSessionStore::shared().session(m_repoPath, m_prNumber, m_commitId);
    m_shownPending = m_session->pending();
    connect(m_session, &PRReviewSession::changed, this, [this] {
        refreshPendingCount();
        if (m_session->pending() == m_shownPending)
            return;
        // Only the files whose pending comments changed lay their rows out again.
        QSet<QString> paths;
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
        attachSession();
        refreshPendingCount();
    });
}

PRReviewSession *PRFilesChangedView::session() const
{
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
    const bool tree = showsTree();
    m_treeButton = iconButton(QStringLiteral("prTreeToggle"), QStringLiteral("File tree"),
                              QStringLiteral("sidebar.left"), tree ? m_theme.accentColor.color() : secondaryText(m_theme),
                              10, QSize(24, 20), m_header);
    m_treeButton->setToolTip(tree ? QStringLiteral("Hide file tree") : QStringLiteral("Show file tree"));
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
        for (PRFileBlock *block : std::as_const(m_blocks)) {
            if (block->diffView())
                block->diffView()->setMode(mode);
        }
    });
    row->addWidget(toggle);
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
    m_finishButton->setLook({Qt::white, GitColors::green(), 6, false, QMargins(12, 6, 12 + 28, 6), {}, 1});
    new HoverBrighten(0.08, 1.0, m_finishButton);
    connect(m_finishButton, &QAbstractButton::clicked, this, &PRFilesChangedView::openFinish);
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
    const qsizetype count = m_session ? m_session->pending().size() : 0;
    m_pendingCount->setText(QString::number(count));
    m_pendingCount->setVisible(count > 0);
    m_pendingCount->adjustSize();
    FlatButton::Look look = m_finishButton->look();
    look.padding = QMargins(12, 6, count > 0 ? 12 + m_pendingCount->width() + 6 : 12, 6);
    m_finishButton->setLook(look);
    m_finishButton->adjustSize();
    m_pendingCount->move(m_finishButton->width() - 12 - m_pendingCount->width(),
                         (m_finishButton->height() - m_pendingCount->height()) / 2);
}

void PRFilesChangedView::buildBlocks()
{
    while (QLayoutItem *item = m_blocksLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_blocks.clear();
    m_framesByFile.clear();
    for (const PRFile &file : std::as_const(m_files)) {
        auto *block = new PRFileBlock(*this, file, m_content);
        m_blocks << block;
        m_blocksLayout->addWidget(block);
    }
    m_blocksLayout->addStretch(1);
    QTimer::singleShot(0, this, &PRFilesChangedView::ensureDiffs);
}

void PRFilesChangedView::updateRequest(const QString &prTitle, const QList<PRFile> &files)
{
    m_prTitle = prTitle;
    if (m_title)
        m_title->setText(QStringLiteral("Reviewing ") + prTitle);
    if (!m_embedded)
        setWindowTitle(QStringLiteral("Reviewing ") + prTitle);
    if (files == m_files)
        return;
    const QList<PRFile> old = m_files;
    m_files = files;
    m_sidebar->setFiles(files);
    bool sameOrder = old.size() == files.size();
    for (qsizetype i = 0; sameOrder && i < files.size(); ++i)
        sameOrder = old[i].filename == files[i].filename;
    if (sameOrder) {
        for (qsizetype i = 0; i < files.size(); ++i)
            m_blocks[i]->setFile(files[i]);
        QTimer::singleShot(0, this, &PRFilesChangedView::ensureDiffs);
    } else {
        buildBlocks();
    }
}

void PRFilesChangedView::ensureDiffs()
{
    if (!m_scroll || !isVisible())
        return;
    const int page = std::max(m_scroll->viewport()->height(), 100);
    const int top = m_scroll->verticalScrollBar()->value() - page;
    const int bottom = m_scroll->verticalScrollBar()->value() + 2 * page;
    for (PRFileBlock *block : std::as_const(m_blocks)) {
        if (block->isFolded() || block->diffView())
            continue;
        const QRect geometry = block->geometry();
        if (geometry.bottom() >= top && geometry.top() <= bottom)
            block->buildDiff();
    }
}

void PRFilesChangedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &PRFilesChangedView::ensureDiffs);
}

void PRFilesChangedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, &PRFilesChangedView::ensureDiffs);
}

bool PRFilesChangedView::showsTree() const
{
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
    if (PRFileBlock *found = block(path))
        found->refresh();
    QTimer::singleShot(0, this, &PRFilesChangedView::ensureDiffs);
}

void PRFilesChangedView::refreshViewed()
{
    for (PRFileBlock *block : std::as_const(m_blocks))
        block->refresh();
    m_sidebar->refreshViewed();
}

void PRFilesChangedView::toggleCollapsed(const QString &path)
{
    if (!m_collapsedFiles.remove(path))
        m_collapsedFiles.insert(path);
    if (PRFileBlock *found = block(path))
        found->refresh();
    QTimer::singleShot(0, this, &PRFilesChangedView::ensureDiffs);
}

void PRFilesChangedView::selectFile(const QString &path)
{
    PRFileBlock *target = block(path);
    if (!target)
        return;
    if (m_collapsedFiles.remove(path))
        target->refresh();
    animateScrollToTop(m_scroll, target);
}

PRFileBlock *PRFilesChangedView::block(const QString &path) const
{
    for (PRFileBlock *block : m_blocks) {
        if (block->file().filename == path)
            return block;
    }
    return nullptr;
}

DiffContentView *PRFilesChangedView::diffView(const QString &path) const
{
    PRFileBlock *found = block(path);
    return found ? found->diffView() : nullptr;
}

void PRFilesChangedView::reloadComments(const QString &path)
{
    if (DiffContentView *view = diffView(path))
        view->reloadComments();
}

void PRFilesChangedView::setConfettiDurationForTesting(int ms)
{
    confettiDuration() = ms;
}

int &PRFilesChangedView::confettiDuration()
{
    static int ms = 3000;
    return ms;
}

} // namespace corvane
