#include "Views/SidebarView.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Services/ClaudeCodeService.h"
#include "Services/CodexService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/RepoMenuRow.h"

namespace corvane {

SidebarAccountCard::SidebarAccountCard(QWidget *parent) : HoverButton(parent)
{
    setObjectName(QStringLiteral("accountCard"));
    // The hosted-Git client has no device sign-in yet, so the prompt cannot start one.
    setEnabled(false);
    setToolTip(QStringLiteral("GitHub sign-in is not available yet"));
    setAccessibleName(titleText() + QStringLiteral(", ") + subtitleText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SidebarAccountCard::titleText() const
{
    return QStringLiteral("Login with GitHub");
}

QString SidebarAccountCard::subtitleText() const
{
    return QStringLiteral("Connect to use Git");
}

void SidebarAccountCard::setCompact(bool compact)
{
    m_compact = compact;
    updateGeometry();
    update();
}

void SidebarAccountCard::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    update();
}

QSize SidebarAccountCard::sizeHint() const
{
    return {m_compact ? 28 : 180, (m_compact ? 28 : 32) + 20};
}

void SidebarAccountCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovering()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, m_theme.surfaceSecondary());
    }
    const int side = m_compact ? 28 : 32;
    const int left = m_compact ? (width() - side) / 2 : 16;
    const QRectF avatar(left, (height() - side) / 2.0, side, side);
    const QColor accent = m_theme.accentColor.color();
    p.setPen(Qt::NoPen);
    p.setBrush(CVDesignTokens::withOpacity(accent, 0.2));
    p.drawEllipse(avatar);
    const int glyph = m_compact ? 12 : 14;
    SymbolIcon::icon(QStringLiteral("person.fill"), accent)
        .paint(&p, QRect(int(avatar.center().x()) - glyph / 2, int(avatar.center().y()) - glyph / 2, glyph, glyph));
    const QRectF dot(avatar.right() - 8, avatar.bottom() - 8, 8, 8);
    p.setBrush(m_loggedIn ? QColor(52, 199, 89) : QColor(142, 142, 147));
    p.setPen(QPen(m_theme.surfacePrimary(), 1.5));
    p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_compact)
        return;

    const int textLeft = int(avatar.right()) + 10;
    const int textWidth = width() - textLeft - 16;
    QFont title = CVFont::smallSemibold();
    QFont subtitle = CVFont::tiny();
    const int h1 = QFontMetrics(title).height();
    const int h2 = QFontMetrics(subtitle).height();
    const int top = (height() - h1 - h2 - 1) / 2;
    p.setFont(title);
    p.setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark));
    p.drawText(QRect(textLeft, top, textWidth, h1), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(titleText(), Qt::ElideRight, textWidth));
    p.setFont(subtitle);
    p.setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark));
    p.drawText(QRect(textLeft, top + h1 + 1, textWidth, h2), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subtitle).elidedText(subtitleText(), Qt::ElideRight, textWidth));
}

SidebarView::SidebarView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_card = new SidebarAccountCard(this);
    layout->addWidget(m_card);
    m_divider = new QFrame(this);
    m_divider->setObjectName(QStringLiteral("sidebarDivider"));
    // A filled line in the theme's colour; the style's own line ignores the theme.
    m_divider->setFrameShape(QFrame::NoFrame);
    m_divider->setAutoFillBackground(true);
    m_divider->setFixedHeight(1);
    auto *dividerBox = new QVBoxLayout;
    dividerBox->setContentsMargins(16, 8, 16, 8);
    dividerBox->addWidget(m_divider);
    layout->addLayout(dividerBox);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    m_list = new SidebarSectionList(scroll);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    m_version = new QLabel(QStringLiteral(CORVANE_VERSION), this);
    m_version->setObjectName(QStringLiteral("versionBadge"));
    m_version->setAccessibleName(QStringLiteral("Version ") + QStringLiteral(CORVANE_VERSION));
    m_version->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium, true));
    m_version->setContentsMargins(18, 6, 18, 6);
    layout->addWidget(m_version);

    // Both lookups cache their answer for the life of the process.
    m_list->setUsageVisible(ClaudeCodeService::claudePath().has_value() || CodexService::codexPath().has_value());

    connect(m_list, &SidebarSectionList::sectionClicked, this, [this](SidebarSection section) {
        m_appState.setSelectedGitSection(std::nullopt);
        m_appState.setSelectedSection(section);
    });
    connect(m_list, &SidebarSectionList::gitSectionClicked, this,
            [this](GitSection section) { m_appState.setSelectedGitSection(section); });
    connect(m_list, &SidebarSectionList::repoChipClicked, this, &SidebarView::showRepoMenu);
    connect(m_list, &SidebarSectionList::branchesMenuRequested, this, &SidebarView::showBranchesMenu);
    connect(&m_appState, &AppState::selectedSectionChanged, this, &SidebarView::refreshSelection);
    connect(&m_appState, &AppState::selectedGitSectionChanged, this, &SidebarView::refreshSelection);
    connect(&m_appState, &AppState::currentRepoPathChanged, m_list, &SidebarSectionList::setCurrentRepoPath);
    connect(&m_appState, &AppState::currentThemeChanged, this, &SidebarView::applyTheme);
    for (auto signal : {&AppState::gitChangeCountChanged, &AppState::gitAheadCountChanged,
                        &AppState::gitBehindCountChanged, &AppState::worktreeCountChanged,
                        &AppState::openPRCountChanged})
        connect(&m_appState, signal, this, &SidebarView::refreshBadges);
    connect(&CVDesignTokens::shared(), &CVDesignTokens::zoomChanged, this, &SidebarView::applyCompact);

    m_list->setCurrentRepoPath(m_appState.currentRepoPath());
    refreshSelection();
    refreshBadges();
    applyTheme();
}

bool SidebarView::isCompactWidth(double width, double zoom)
{
    return width / (zoom > 0 ? zoom : 1.0) < kCompactWidth;
}

void SidebarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyCompact();
}

void SidebarView::applyCompact()
{
    const bool compact = isCompactWidth(width(), m_appState.zoomLevel());
    if (compact == m_list->isCompact())
        return;
    m_list->setCompact(compact);
    m_card->setCompact(compact);
    m_version->setVisible(!compact);
    layout()->itemAt(1)->layout()->setContentsMargins(compact ? 8 : 16, 8, compact ? 8 : 16, 8);
}

void SidebarView::applyTheme()
{
    const AppTheme &theme = m_appState.currentTheme();
    m_list->setTheme(theme);
    m_card->setTheme(theme);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, theme.borderSubtle());
    m_divider->setPalette(line);
    QPalette pal = m_version->palette();
    pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    m_version->setPalette(pal);
}

void SidebarView::refreshSelection()
{
    m_list->setSelection(m_appState.selectedSection(), m_appState.selectedGitSection());
}

void SidebarView::refreshBadges()
{
    m_badges = {m_appState.gitChangeCount(), m_appState.gitAheadCount(), m_appState.gitBehindCount(),
                m_appState.worktreeCount(), m_appState.openPRCount()};
    m_list->setBadges(m_badges);
}

void SidebarView::showRepoMenu()
{
    auto *menu = new RepoMenuPopup(m_appState.openRepoTabs(), m_appState.currentRepoPath(),
                                   m_appState.currentTheme(), this);
    connect(menu, &RepoMenuPopup::tabChosen, this,
            [this](const RecentRepo &tab) { m_appState.switchToRepoTab(tab); });
    m_repoMenu = menu;
    QAbstractButton *chip = m_list->repoChip();
    menu->move(chip->mapToGlobal(QPoint(0, chip->height() + 4)));
    menu->show();
}

void SidebarView::showBranchesMenu(const QPoint &globalPos)
{
    const auto vm = m_appState.gitVM();
    if (!vm)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("branchesMenu"));
    QAction *pull = menu.addAction(SymbolIcon::icon(QStringLiteral("arrow.down.circle"), palette().color(QPalette::Text)),
                                   QStringLiteral("Pull (fast-forward if possible)"));
    pull->setEnabled(vm->behindCount() >= 1 && vm->hasRemote() && !vm->isPulling());
    if (menu.exec(globalPos) == pull)
        vm->pull();
}

} // namespace corvane
