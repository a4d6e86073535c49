/*
 * Builds the sidebar column from top to bottom: a hand-painted account card, a one-pixel themed
 * divider, the scrolling section list and a version label. List clicks are written into AppState,
 * and AppState's selection, badge counts, theme and zoom are pushed back into the list. The card's
 * profile comes from GitHubAuth. A programmatic show asks auth to refresh, and auth's changed and
 * settled signals then lead to fetchGitHubProfile. That function numbers each load so only the
 * newest reply reaches the card. Width and zoom decide compact mode, which the card, list, version
 * label, divider margins and presence list all follow.
 */
#include "Views/SidebarView.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Platform/HttpClient.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/CodexService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/PopupPlacement.h"
#include "Views/RepoMenuRow.h"
#include "Views/SidebarLoginSheet.h"
#include "Views/Settings/SettingsWindow.h"
#include "Platform/MainThread.h"

namespace corvane {

// Starts in the signed-out state, so refreshTexts gives the prompt texts as the accessible name
// and no tooltip.
SidebarAccountCard::SidebarAccountCard(QWidget *parent) : HoverButton(parent)
{
    setObjectName(QStringLiteral("accountCard"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshTexts();
}

// Three cases: signed out shows the sign-in prompt; signed in but with no loaded user (the load is
// pending or failed) shows a generic label; otherwise the user's display name is shown.
QString SidebarAccountCard::titleText() const
{
    if (!m_signedIn)
        return QStringLiteral("Login with GitHub");
    if (!m_user)
        return QStringLiteral("GitHub");
    // Falls back to the login when the profile has no display name.
    return m_user->name.value_or(m_user->login);
}

QString SidebarAccountCard::subtitleText() const
{
    if (!m_signedIn)
        return QStringLiteral("Connect to use Git");
    if (!m_user)
        return QStringLiteral("Signed in");
    // The "@login" line appears only beside a display name. When the name is missing the login is
    // already the title, so the subtitle stays empty and the text block is centred as one line.
    if (m_user->name && !m_user->login.isEmpty())
        return QStringLiteral("@") + m_user->login;
    return {};
}

void SidebarAccountCard::setProfile(bool signedIn, const std::optional<GitHubUser> &user, const QPixmap &avatar)
{
    m_signedIn = signedIn;
    // A signed-out call drops any user passed in, and the avatar is kept only together with a
    // user, so no stale profile survives sign-out.
    m_user = signedIn ? user : std::nullopt;
    m_avatar = m_user ? avatar : QPixmap();
    refreshTexts();
    update();
}

void SidebarAccountCard::refreshTexts()
{
    // A tooltip is shown only when signed in, because only then does a click open settings.
    setToolTip(m_signedIn ? QStringLiteral("GitHub Settings") : QString());
    const QString subtitle = subtitleText();
    // Joins both lines for screen readers, for example "Name, @login", or uses the title alone
    // when there is no subtitle.
    setAccessibleName(subtitle.isEmpty() ? titleText() : titleText() + QStringLiteral(", ") + subtitle);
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
    const CVDesignTokens &tokens = CVDesignTokens::shared();
    // Height is the avatar side plus 20 before scaling: 28+20=48 in compact mode and 32+20=52 in
    // wide mode. Width is 28 in compact mode and 180 in wide mode.
    return {tokens.px(m_compact ? 28 : 180), tokens.px((m_compact ? 28 : 32) + 20)};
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
    const CVDesignTokens &tokens = CVDesignTokens::shared();
    const int side = tokens.px(m_compact ? 28 : 32);
    // Compact mode centres the avatar horizontally; wide mode puts it at a fixed 16-unit indent so
    // the text can follow it.
    const int left = m_compact ? (width() - side) / 2 : tokens.px(16);
    const QRectF avatar(left, (height() - side) / 2.0, side, side);
    const QColor accent = m_theme.accentColor.color();
    p.setPen(Qt::NoPen);
    // A loaded avatar is clipped to a circle. Without one, a tinted disc with a person glyph is
    // drawn in the accent colour.
    if (!m_avatar.isNull()) {
        QPainterPath circle;
        circle.addEllipse(avatar);
        p.save();
        p.setClipPath(circle);
        p.drawPixmap(avatar.toRect(), m_avatar);
        p.restore();
    } else {
        p.setBrush(CVDesignTokens::withOpacity(accent, 0.2));
        p.drawEllipse(avatar);
        const int glyph = m_compact ? 12 : 14;
        SymbolIcon::icon(QStringLiteral("person.fill"), accent)
            .paint(&p, QRect(int(avatar.center().x()) - glyph / 2, int(avatar.center().y()) - glyph / 2, glyph, glyph));
    }
    // The 8x8 status dot sits in the avatar's bottom-right corner. It is shrunk by half the 1.5
    // pen width so the ring in the surface colour stays inside the box.
    const QRectF dot(avatar.right() - 8, avatar.bottom() - 8, 8, 8);
    p.setBrush(isLoggedIn() ? QColor(52, 199, 89) : QColor(142, 142, 147));
    p.setPen(QPen(m_theme.surfacePrimary(), 1.5));
    p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    // Compact mode shows only the avatar and dot, with no text.
    if (m_compact)
        return;

    const int textLeft = int(avatar.right()) + tokens.px(10);
    const int textWidth = width() - textLeft - tokens.px(16);
    QFont title = CVFont::smallSemibold();
    QFont subtitle = CVFont::tiny();
    const int h1 = QFontMetrics(title).height();
    const int h2 = QFontMetrics(subtitle).height();
    const QString subtitleLine = subtitleText();
    // Centres one line when the subtitle is empty, otherwise two lines with a 1-pixel gap. For
    // example, height 52, h1 16 and h2 13 give top = (52-16-13-1)/2 = 11.
    const int top = subtitleLine.isEmpty() ? (height() - h1) / 2 : (height() - h1 - h2 - 1) / 2;
    p.setFont(title);
    p.setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark));
    p.drawText(QRect(textLeft, top, textWidth, h1), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(titleText(), Qt::ElideRight, textWidth));
    p.setFont(subtitle);
    p.setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark));
    p.drawText(QRect(textLeft, top + h1 + 1, textWidth, h2), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subtitle).elidedText(subtitleLine, Qt::ElideRight, textWidth));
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
    // This box must stay the layout's second item (index 1), because applyCompact reaches its
    // margins through layout()->itemAt(1).
    dividerBox->setContentsMargins(16, 8, 16, 8);
    dividerBox->addWidget(m_divider);
    layout->addLayout(dividerBox);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll bars are hidden but the list is resized to the viewport width. The viewport and list
    // below are left unfilled so the sidebar's own background shows through.
    scroll->setWidgetResizable(true);
    m_list = new SidebarSectionList(scroll);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    m_version = new QLabel(QStringLiteral(CORVANE_VERSION), this);
    m_version->setObjectName(QStringLiteral("versionBadge"));
    m_version->setAccessibleName(QStringLiteral("Version ") + QStringLiteral(CORVANE_VERSION));
    m_version->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium, true,
                                                  CVDesignTokens::shared().zoom()));
    m_version->setContentsMargins(18, 6, 18, 6);
    layout->addWidget(m_version);

    // Both lookups cache their answer for the life of the process.
    m_list->setUsageVisible(AppState::visibleSections().contains(SidebarSection::usage));

    // Picking a main section first clears the Git sub-selection, so no Git row stays selected next
    // to it.
    connect(m_list, &SidebarSectionList::sectionClicked, this, [this](SidebarSection section) {
        m_appState.setSelectedGitSection(std::nullopt);
        m_appState.setSelectedSection(section);
    });
    connect(m_list, &SidebarSectionList::gitSectionClicked, this,
            [this](GitSection section) { m_appState.setSelectedGitSection(section); });
    connect(m_list, &SidebarSectionList::repoChipClicked, this, &SidebarView::showRepoMenu);
    connect(m_list, &SidebarSectionList::settingsClicked, this, [] { SettingsWindow::open(std::nullopt); });
    connect(m_card, &QAbstractButton::clicked, this, &SidebarView::accountCardClicked);
    // The card follows the one sign-in state; the profile is loaded when it changes, or when
    // this sidebar asked for a fresh look-up.
    GitHubAuth &auth = GitHubAuth::shared();
    // Auth changes only set a flag. The fetch waits for settled, and std::exchange reads and
    // clears the flag, so several changes before one settle give a single fetch.
    connect(&auth, &GitHubAuth::changed, this, [this] { m_profileWanted = true; });
    connect(&auth, &GitHubAuth::settled, this, [this] {
        if (std::exchange(m_profileWanted, false))
            fetchGitHubProfile();
    });
    connect(m_list, &SidebarSectionList::branchesMenuRequested, this, &SidebarView::showBranchesMenu);
    connect(&m_appState, &AppState::selectedSectionChanged, this, &SidebarView::refreshSelection);
    connect(&m_appState, &AppState::selectedGitSectionChanged, this, &SidebarView::refreshSelection);
    connect(&m_appState, &AppState::currentRepoPathChanged, m_list, &SidebarSectionList::setCurrentRepoPath);
    connect(&m_appState, &AppState::currentThemeChanged, this, &SidebarView::applyTheme);
    // All five counts feed one refresh that resends the whole badge set.
    for (auto signal : {&AppState::gitChangeCountChanged, &AppState::gitAheadCountChanged,
                        &AppState::gitBehindCountChanged, &AppState::worktreeCountChanged,
                        &AppState::openPRCountChanged})
        connect(&m_appState, signal, this, &SidebarView::refreshBadges);
    // The compact threshold is measured at the zoom, so a zoom change also re-runs applyCompact
    // after re-laying the list, the card and the version font.
    connect(&CVDesignTokens::shared(), &CVDesignTokens::zoomChanged, this, [this] {
        m_list->applyZoom();
        m_card->updateGeometry();
        m_card->update();
        m_version->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium, true,
                                                      CVDesignTokens::shared().zoom()));
        applyCompact();
    });

    // Syncs the current state once, because the signals above fire only on later changes.
    m_list->setCurrentRepoPath(m_appState.currentRepoPath());
    refreshSelection();
    refreshBadges();
    applyTheme();
    // Done last because it needs m_list's presence slot. Until then refreshPresenceList returns
    // early on a null m_presenceList.
    installPresenceList();
}

void SidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows triggered by the app, not spontaneous ones from the window system, ask for a
    // fresh look-up. The flag makes the following settle fetch the profile even if the sign-in
    // state did not change.
    if (!event->spontaneous()) {
        m_profileWanted = true;
        GitHubAuth::shared().refresh();
    }
}

void SidebarView::fetchGitHubProfile()
{
    // Every call bumps the counter. apply checks it against the current value, so a slower reply
    // from an earlier call is dropped and never overwrites a newer one.
    const quint64 load = ++m_profileLoad;
    using MaybeUser = std::optional<GitHubUser>;
    // The sign-in state is captured now and used when the result arrives, even if auth changes in
    // between.
    const bool signedIn = GitHubAuth::shared().isSignedIn();
    const auto apply = [this, load, signedIn](const MaybeUser &user, const QByteArray &avatarData) {
        if (load != m_profileLoad)
            return;
        QPixmap avatar;
        if (!avatarData.isEmpty())
            avatar.loadFromData(avatarData);
        m_card->setProfile(signedIn, user, avatar);
        Q_EMIT profileLoaded();
    };
    // Signed out: the card is cleared at once and profileLoaded fires without any network call.
    if (!signedIn)
        return apply(std::nullopt, {});
    // The profile can take its whole deadline on a bad network: the card says signed in meanwhile,
    // as the Git screens already do.
    if (!m_card->isLoggedIn())
        m_card->setProfile(true, std::nullopt, {});
    GitHubService::fetchCurrentUser().then(
        MainThread::anchor(), MainThread::guarded(this, [this, apply](const MaybeUser &user) {
            // A missing avatar URL becomes an empty QUrl, which is invalid. A failed user fetch
            // (no user) still applies, so the card shows its signed-in fallback texts.
            QUrl avatar(user && user->avatarUrl ? *user->avatarUrl : QString(), QUrl::StrictMode);
            const QString scheme = avatar.scheme().toLower();
            // Only http and https avatar URLs are downloaded. Anything else keeps the placeholder
            // disc.
            if (!user || !avatar.isValid() ||
                (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
                return apply(user, {});
            // The avatar service's size parameter: a 64-pixel image.
            QUrlQuery query(avatar);
            // Existing s items are removed first, so the final URL carries exactly one s=64.
            query.removeAllQueryItems(QStringLiteral("s"));
            query.addQueryItem(QStringLiteral("s"), QStringLiteral("64"));
            avatar.setQuery(query);
            HttpClient client;
            // The avatar request waits up to 15 seconds. A failed reply gives an empty body, and
            // apply still runs, so the card shows the user without a picture and profileLoaded
            // still fires.
            client.setTimeoutMs(15000);
            client.send("GET", avatar.toString())
                .then(MainThread::anchor(),
                      MainThread::guarded(this, [apply, user](const HttpResult<HttpResponse> &reply) {
                          apply(user, reply ? reply->body : QByteArray());
                      }));
        }));
}

void SidebarView::accountCardClicked()
{
    // Signed out: opens the sign-in sheet, or raises the one already open instead of opening a
    // second. m_loginSheet is a QPointer and turns null once the delete-on-close sheet is
    // destroyed.
    if (!m_card->isLoggedIn()) {
        if (m_loginSheet)
            return m_loginSheet->raise();
        auto *sheet = new SidebarLoginSheet(m_appState.currentTheme(), this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // On success the sheet closes itself and the profile is fetched straight away rather than
        // waiting for an auth signal.
        connect(sheet, &SidebarLoginSheet::completed, this, [this, sheet] {
            sheet->close();
            fetchGitHubProfile();
        });
        m_loginSheet = sheet;
        sheet->open();
        return;
    }
    // The signed-in card opens the settings window on its hosted-Git tab.
    SettingsWindow::open(QStringLiteral("github"));
}

bool SidebarView::isCompactWidth(double width, double zoom)
{
    // Divides by the zoom to compare in unzoomed units, treating a zoom of zero or less as 1. For
    // example, 300 px at zoom 2.0 gives 150, which is below 180, so the sidebar is compact; 200 px
    // at zoom 1 is not.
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
    // Returns early when the mode is unchanged, so most resizes do nothing.
    if (compact == m_list->isCompact())
        return;
    m_list->setCompact(compact);
    m_card->setCompact(compact);
    m_version->setVisible(!compact);
    // Item 1 is the divider box (card 0, divider box 1, scroll 2, version 3). Its side margins
    // narrow from 16 to 8 in compact mode.
    layout()->itemAt(1)->layout()->setContentsMargins(compact ? 8 : 16, 8, compact ? 8 : 16, 8);
    // The presence slot is hidden in compact mode, so its visibility is recomputed.
    refreshPresenceList();
}

void SidebarView::applyTheme()
{
    const AppTheme &theme = m_appState.currentTheme();
    m_list->setTheme(theme);
    m_card->setTheme(theme);
    // The divider draws only its auto-filled background, so its colour goes into the Window role;
    // the label's text uses WindowText.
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
    // A copy is kept so badges() reports exactly what was last sent to the list.
    m_badges = {m_appState.gitChangeCount(), m_appState.gitAheadCount(), m_appState.gitBehindCount(),
                m_appState.worktreeCount(), m_appState.openPRCount()};
    m_list->setBadges(m_badges);
}

void SidebarView::showRepoMenu()
{
    // A new popup is built on every click from the current open tabs. m_repoMenu tracks it through
    // a QPointer.
    auto *menu = new RepoMenuPopup(m_appState.openRepoTabs(), m_appState.currentRepoPath(),
                                   m_appState.currentTheme(), this);
    connect(menu, &RepoMenuPopup::tabChosen, this,
            [this](const RecentRepo &tab) { m_appState.switchToRepoTab(tab); });
    m_repoMenu = menu;
    QAbstractButton *chip = m_list->repoChip();
    menu->adjustSize();
    // Placed 4 pixels below the repository chip.
    menu->move(PopupPlacement::belowAnchor(menu, chip) + QPoint(0, 4));
    menu->show();
}

void SidebarView::showBranchesMenu(const QPoint &globalPos)
{
    const auto vm = m_appState.gitVM();
    // Without a Git view model there is no menu at all.
    if (!vm)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("branchesMenu"));
    menu.setAccessibleName(QStringLiteral("Branches"));
    QAction *pull = menu.addAction(SymbolIcon::icon(QStringLiteral("arrow.down.circle"), palette().color(QPalette::Text)),
                                   QStringLiteral("Pull (fast-forward if possible)"));
    pull->setObjectName(QStringLiteral("pullAction"));
    // Pull is offered only when the branch is at least one commit behind, has a remote and no pull
    // is already running.
    pull->setEnabled(vm->behindCount() >= 1 && vm->hasRemote() && !vm->isPulling());
    // exec blocks until the menu closes, so the stack-allocated menu outlives the check.
    if (menu.exec(globalPos) == pull)
        vm->pull();
}

} // namespace corvane
