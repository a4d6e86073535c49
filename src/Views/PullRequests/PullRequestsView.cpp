/*
 * Shows the current repository's GitHub pull requests in a header with search, New PR and refresh,
 * a row of state, Mine and author filters, and a stack of pages: loader, sign-in gate, error,
 * empty state, lazily built list and detail screen. refresh() is the one place that picks the page
 * and restyles the filters, from the sign-in state, the loading flag, the error, the filtered
 * list, a forced number and a clicked selection; nearly every change ends by calling it. Loading
 * runs checkAuthAndLoad, then loadPullRequests, which resolves the origin off the GUI thread, then
 * startLoad, which fetches the list and then three badge maps in turn. Every reply checks the
 * generation taken when its load began, so a newer load, filter change or repository switch makes
 * older replies drop out. Pending create and open requests set on AppState are taken once, either
 * when signalled or when the view is shown.
 */
#include "Views/PullRequests/PullRequestsView.h"

#include <functional>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/PullRequests/CreatePRSheet.h"
#include "Views/PullRequests/PRDetailView.h"
#include "Views/PullRequests/PullRequestRow.h"
#include "Views/Settings/SettingsWindow.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// A thin plain horizontal rule. Its colour is a fixed translucent grey set through a style sheet,
// so it looks the same in light and dark themes and needs no theme hook.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.25);"));
    return line;
}

using ColourOf = std::function<QColor(const AppTheme &)>;

// Returns a function rather than a colour, so the theme hooks below can work out the text colour
// again on each theme change. The opacity scales the style's own alpha instead of replacing it.
ColourOf textColour(CVDesignTokens::TextStyle style, double opacity = 1)
{
    return [style, opacity](const AppTheme &t) {
        QColor colour = CVDesignTokens::textColor(style, t.isDark);
        // Multiplying keeps any translucency the style already has: a style colour at alpha 0.5
        // with opacity 0.6 comes out at 0.3, and a fully opaque one at 0.6.
        colour.setAlphaF(colour.alphaF() * opacity);
        return colour;
    };
}

// A centred caption whose colour follows the theme.
QLabel *caption(const QString &text, double points, W weight, const AppTheme &theme, ColourOf colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::zoomedFont(points, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The label's WindowText palette entry is set again from the colour function each time the
    // hook runs, so the caption follows the theme without being rebuilt.
    ThemeHooks::bind(label, theme, [label, colour = std::move(colour)](const AppTheme &t) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour(t));
        label->setPalette(palette);
    });
    return label;
}

// A symbol whose tint follows the theme.
QLabel *symbol(const QString &name, const AppTheme &theme, ColourOf colour, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // The pixmap is drawn again at size by size pixels in the theme's tint each time the hook
    // runs; name and size are captured by value.
    ThemeHooks::bind(label, theme, [label, name, size, colour = std::move(colour)](const AppTheme &t) {
        label->setPixmap(SymbolIcon::icon(name, colour(t)).pixmap(QSize(size, size)));
    });
    return label;
}

// Upper-cases only the first character: "open" gives "Open". An empty string stays empty, since
// both left(1) and mid(1) of it are empty.
QString capitalised(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace

// Lays out the header, a divider, the filter row and the page stack, connects to AppState and the
// notification hub, then calls refresh() so the first page matches the current state before any
// load.
PullRequestsView::PullRequestsView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("pullRequestsView"));
    setAccessibleName(QStringLiteral("Pull Requests"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = headerBar();
    column->addWidget(m_header);
    column->addWidget(divider(this));
    m_filters = filterRow();
    column->addWidget(m_filters);

    // The first widget added to a QStackedWidget becomes current, so the loader shows until
    // refresh() picks a page.
    m_pages = new QStackedWidget(this);
    m_loader = new AnimationLoaderView(std::nullopt, 80, true, m_pages);
    m_gate = signInGate();
    m_error = errorView();
    m_empty = emptyView();
    // Only the rows in view are built: a list of hundreds stays quick to show and to filter.
    m_list = new LazyRowList(QStringLiteral("prList"), QStringLiteral("Pull requests"), 0, m_pages);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDividers(0, QColor(128, 128, 128, 64));
    m_detail = detailView();
    // The static_cast gives the braced list one element type; without it m_list, a LazyRowList
    // pointer, would not deduce with the plain QWidget pointers.
    for (QWidget *page : {m_loader, m_gate, m_error, m_empty, static_cast<QWidget *>(m_list), m_detail})
        m_pages->addWidget(page);
    column->addWidget(m_pages, 1);

    // A repository switch clears the list and detail and loads again through repositoryChanged.
    connect(&m_appState, &AppState::currentRepoPathChanged, this, &PullRequestsView::repositoryChanged);
    connect(&m_appState, &AppState::pendingCreatePRChanged, this, &PullRequestsView::consumePendingCreatePR);
    connect(&m_appState, &AppState::pendingOpenPRNumberChanged, this, &PullRequestsView::consumePendingOpenPR);
    // Any part of the app can post pullRequestsChanged to make this view fetch its list again;
    // other notification names are ignored.
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        if (name == AppNotifications::pullRequestsChanged)
            loadPullRequests();
    });
    refresh();
    // The rows in view are built again in the new colours and the pills restyled; the filters,
    // the search, the selection and the scroll position stay.
    ThemeHooks::bind(this, m_appState.currentTheme(), [this, first = true](const AppTheme &) mutable {
        // The first call is skipped, so only a later theme change bumps the style generation and
        // rebuilds rows.
        if (std::exchange(first, false))
            return;
        // The style generation is part of every row key in rebuildRows, so bumping it makes the
        // list build every row again instead of keeping old-coloured ones.
        ++m_styleGeneration;
        rebuildRows();
        refresh();
    });
    // A zoom step measures a row again; the rows took the new fonts where they stand.
    ZoomHooks::bind(this, [this](double) {
        // Clearing the cached height is what lets measureRow probe again; it measures only while
        // no height is stored and the shown list is not empty.
        m_rowHeight.reset();
        measureRow();
        m_list->relayout();
    });
}

// A flat button with a pointing cursor; its colours and font are set later by stylePill each time
// refresh() runs.
QPushButton *PullRequestsView::pillButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

// An active pill gets white text on the theme accent; an inactive one gets the secondary text
// colour on a faint grey. The font is made again at each call, so a zoom change reaches the pills
// on the next refresh.
void PullRequestsView::stylePill(QAbstractButton *button, bool active)
{
    const QColor accent = m_appState.currentTheme().accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_appState.currentTheme().isDark);
    // The author menu keeps regular weight even when active, while the state pills and Mine turn
    // semibold.
    button->setFont(CVDesignTokens::zoomedFont(11, active && button != m_authorMenu ? W::semibold : W::regular));
    button->setStyleSheet(QStringLiteral("QPushButton, QToolButton { color: %1; background: %2; border: none; "
                                         "border-radius: 10px; padding: 4px 10px; }")
                              .arg(active ? QStringLiteral("white") : secondary.name(QColor::HexArgb),
                                   active ? accent.name() : QStringLiteral("rgba(128, 128, 128, 0.1)")));
}

// The header holds the icon, title and a controls group. The search box, New PR and refresh
// buttons sit together in m_headerControls, so refresh() can hide them all at once until sign-in
// is ready.
QWidget *PullRequestsView::headerBar()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("prHeader"));
    ThemeHooks::bind(bar, theme, [bar](const AppTheme &t) {
        const auto background = t.barBackgroundColor();
        // A theme without a bar background turns auto-fill off, so the widget behind the bar shows
        // through instead of a stale colour.
        bar->setAutoFillBackground(background.has_value());
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, background.value_or(palette.color(QPalette::Window)));
        bar->setPalette(palette);
    });
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(symbol(QStringLiteral("pr"), theme, [](const AppTheme &t) { return t.accentColor.color(); }, 14, bar));
    auto *title = new QLabel(QStringLiteral("Pull Requests"), bar);
    title->setFont(CVDesignTokens::zoomedFont(13, W::medium));
    row->addWidget(title);
    row->addStretch(1);

    m_headerControls = new QWidget(bar);
    auto *controls = new QHBoxLayout(m_headerControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    auto *searchBox = new QWidget(m_headerControls);
    searchBox->setObjectName(QStringLiteral("prSearchBox"));
    ThemeHooks::bind(searchBox, theme, [searchBox](const AppTheme &t) {
        searchBox->setStyleSheet(QStringLiteral("#prSearchBox { background: %1; border-radius: 11px; }")
                                     .arg(t.surfaceSecondary().name(QColor::HexArgb)));
    });
    auto *search = new QHBoxLayout(searchBox);
    search->setContentsMargins(8, 4, 8, 4);
    search->setSpacing(4);
    search->addWidget(
        symbol(QStringLiteral("magnifyingglass"), theme, textColour(CVDesignTokens::TextStyle::secondary), 10, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("prSearchField"));
    m_search->setAccessibleName(QStringLiteral("Search pull requests"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setFrame(false);
    m_search->setFixedWidth(130);
    m_search->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    // A style-sheeted field keeps the palette of its first polish: its text colour goes in the sheet.
    ThemeHooks::bind(m_search, theme, [this](const AppTheme &t) {
        m_search->setStyleSheet(
            QStringLiteral("QLineEdit { color: %1; background: transparent; }")
                .arg(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, t.isDark).name(QColor::HexArgb)));
    });
    // Each keystroke goes to setSearchText, which refilters the loaded list locally; no fetch is
    // made.
    connect(m_search, &QLineEdit::textChanged, this, &PullRequestsView::setSearchText);
    search->addWidget(m_search);
    m_clearSearch = new QToolButton(searchBox);
    m_clearSearch->setObjectName(QStringLiteral("prClearSearch"));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    m_clearSearch->setAutoRaise(true);
    ThemeHooks::bind(m_clearSearch, theme, [this](const AppTheme &t) {
        m_clearSearch->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), t.mutedIcon()));
    });
    m_clearSearch->setIconSize(QSize(11, 11));
    // Hidden at first; setSearchText shows it only while the search text is not empty.
    m_clearSearch->hide();
    // Clearing the field emits textChanged with an empty string, so setSearchText hides this
    // button and restores the unfiltered rows.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_search->clear(); });
    search->addWidget(m_clearSearch);
    controls->addWidget(searchBox);

    auto *newPR = new QPushButton(QStringLiteral("New PR"), m_headerControls);
    newPR->setObjectName(QStringLiteral("prNewButton"));
    newPR->setAccessibleName(QStringLiteral("New PR"));
    newPR->setIcon(SymbolIcon::icon(QStringLiteral("plus"), Qt::white));
    newPR->setIconSize(QSize(9, 9));
    ThemeHooks::bind(newPR, theme, [newPR](const AppTheme &t) { cvPrimaryButton(newPR, t, false); });
    connect(newPR, &QPushButton::clicked, this, &PullRequestsView::openCreateSheet);
    controls->addWidget(newPR);

    auto *reload = new QToolButton(m_headerControls);
    reload->setObjectName(QStringLiteral("prRefreshButton"));
    reload->setAccessibleName(QStringLiteral("Refresh"));
    reload->setAutoRaise(true);
    ThemeHooks::bind(reload, theme, [reload](const AppTheme &t) {
        reload->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"),
                                         CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, t.isDark)));
    });
    reload->setIconSize(QSize(11, 11));
    // Reloads through loadPullRequests, which starts a new generation and so drops any replies
    // still on their way.
    connect(reload, &QToolButton::clicked, this, &PullRequestsView::loadPullRequests);
    controls->addWidget(reload);
    row->addWidget(m_headerControls);
    return bar;
}

// Builds one pill per state, named "prFilter-open", "prFilter-closed" and "prFilter-all";
// refresh() marks the active one by matching this name against m_prFilter. Mine and the author
// menu filter the loaded list locally.
QWidget *PullRequestsView::filterRow()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("prFilters"));
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    for (const QString &state : {QStringLiteral("open"), QStringLiteral("closed"), QStringLiteral("all")}) {
        auto *button = pillButton(QStringLiteral("prFilter-") + state, capitalised(state), panel);
        connect(button, &QPushButton::clicked, this, [this, state] { setPRFilter(state); });
        m_stateButtons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    m_mine = pillButton(QStringLiteral("prMineToggle"), QStringLiteral("Mine"), panel);
    m_mine->setIcon(SymbolIcon::icon(QStringLiteral("person.fill"), Qt::gray));
    m_mine->setIconSize(QSize(9, 9));
    connect(m_mine, &QPushButton::clicked, this, [this] {
        // Mine toggles between mine and everyone; if an author filter is active, a click switches
        // to mine rather than clearing it.
        setAuthorFilter(m_authorFilter.kind == PRAuthorFilter::Kind::mine ? PRAuthorFilter::everyone()
                                                                          : PRAuthorFilter::mine());
    });
    row->addWidget(m_mine);
    m_authorMenu = new QToolButton(panel);
    m_authorMenu->setObjectName(QStringLiteral("prAuthorMenu"));
    m_authorMenu->setAccessibleName(QStringLiteral("Author"));
    // InstantPopup opens the menu on any click of the button, with no separate arrow.
    m_authorMenu->setPopupMode(QToolButton::InstantPopup);
    m_authorMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_authorMenu->setIcon(SymbolIcon::icon(QStringLiteral("person.2"), Qt::gray));
    m_authorMenu->setIconSize(QSize(10, 10));
    m_authorMenu->setMenu(new QMenu(m_authorMenu));
    // The menu is built again each time it opens, so the author counts and the check mark follow
    // the current list and filter.
    connect(m_authorMenu->menu(), &QMenu::aboutToShow, this, &PullRequestsView::rebuildAuthorMenu);
    row->addWidget(m_authorMenu);
    outer->addLayout(row);
    outer->addWidget(divider(panel));
    return panel;
}

// Page shown when the account is known to be signed out. Login opens the settings window at its
// github page, and Check Again runs the sign-in check and load again.
QWidget *PullRequestsView::signInGate()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("prSignInGate"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(symbol(QStringLiteral("person.crop.circle.badge.questionmark"), theme,
                             textColour(CVDesignTokens::TextStyle::tertiary), 40, panel));
    column->addWidget(caption(QStringLiteral("GitHub Login Required"), 13, W::semibold, theme,
                              textColour(CVDesignTokens::TextStyle::primary), panel));
    auto *explain = caption(QStringLiteral("Connect your GitHub account to view and manage pull requests."), 12,
                            W::regular, theme, textColour(CVDesignTokens::TextStyle::secondary), panel);
    explain->setMaximumWidth(360);
    column->addWidget(explain, 0, Qt::AlignHCenter);
    auto *login = new QPushButton(QStringLiteral("Login with GitHub"), panel);
    login->setObjectName(QStringLiteral("prLoginButton"));
    login->setAccessibleName(QStringLiteral("Login with GitHub"));
    login->setIcon(SymbolIcon::icon(QStringLiteral("person.fill"), Qt::white));
    ThemeHooks::bind(login, theme, [login](const AppTheme &t) { cvPrimaryButton(login, t, false); });
    connect(login, &QPushButton::clicked, this, [] { SettingsWindow::open(QStringLiteral("github")); });
    column->addWidget(login, 0, Qt::AlignHCenter);
    auto *again = new QPushButton(QStringLiteral("Check Again"), panel);
    again->setObjectName(QStringLiteral("prCheckAgain"));
    again->setAccessibleName(QStringLiteral("Check Again"));
    again->setFlat(true);
    connect(again, &QPushButton::clicked, this, &PullRequestsView::checkAuthAndLoad);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return panel;
}

// Page shown when a load reports an error; refresh() puts the message in m_errorText. The message
// can be selected with the mouse, so it can be copied.
QWidget *PullRequestsView::errorView()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("prErrorView"));
    auto *column = new QVBoxLayout(panel);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(symbol(QStringLiteral("exclamationmark.triangle"), theme,
                             [](const AppTheme &) { return QColor(255, 149, 0); }, 28, panel));
    m_errorText = caption({}, 11, W::regular, theme, textColour(CVDesignTokens::TextStyle::secondary), panel);
    m_errorText->setObjectName(QStringLiteral("prErrorText"));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_errorText);
    auto *retry = new QPushButton(QStringLiteral("Retry"), panel);
    retry->setObjectName(QStringLiteral("prRetry"));
    retry->setAccessibleName(QStringLiteral("Retry"));
    connect(retry, &QPushButton::clicked, this, &PullRequestsView::loadPullRequests);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return panel;
}

// Page shown when the filtered list is empty; refresh() fills the text from the current state and
// author filters.
QWidget *PullRequestsView::emptyView()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("prEmptyView"));
    auto *column = new QVBoxLayout(panel);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(symbol(QStringLiteral("pr"), theme, textColour(CVDesignTokens::TextStyle::tertiary, 0.6), 32, panel));
    m_emptyText = caption({}, 11, W::regular, theme, textColour(CVDesignTokens::TextStyle::secondary), panel);
    m_emptyText->setObjectName(QStringLiteral("prEmptyText"));
    column->addWidget(m_emptyText);
    m_clearFilter = new QPushButton(QStringLiteral("Clear filter"), panel);
    m_clearFilter->setObjectName(QStringLiteral("prClearFilter"));
    m_clearFilter->setAccessibleName(QStringLiteral("Clear filter"));
    m_clearFilter->setFlat(true);
    // Only the author filter goes back to everyone; the state filter and the search text stay as
    // they are.
    connect(m_clearFilter, &QPushButton::clicked, this, [this] { setAuthorFilter(PRAuthorFilter::everyone()); });
    column->addWidget(m_clearFilter, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return panel;
}

// The page that holds the open pull request's detail screen, made when one opens.
QWidget *PullRequestsView::detailView()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("prDetail"));
    // This column holds at most one PRDetailView: showDetailScreen drops the old screen before
    // adding a new one.
    m_detailColumn = new QVBoxLayout(panel);
    m_detailColumn->setContentsMargins(0, 0, 0, 0);
    m_detailColumn->setSpacing(0);
    return panel;
}

PRDetailView *PullRequestsView::detailScreen() const
{
    return m_detailScreen;
}

void PullRequestsView::showDetailScreen(qint64 number, const QString &title)
{
    // A screen keeps the repository it was made for: another repository or number gets a new one.
    const QString repo = m_appState.currentRepoPath();
    if (m_detailScreen && m_detailScreen->prNumber() == number && m_detailScreen->repoPath() == repo)
        return;
    dropDetailScreen();
    // The screen's close callback is closeDetail, which clears both the forced number and the
    // selection so refresh() goes back to the list.
    m_detailScreen = new PRDetailView(m_appState, repo, number, title, [this] { closeDetail(); }, m_detail);
    m_detailColumn->addWidget(m_detailScreen);
}

void PullRequestsView::dropDetailScreen()
{
    if (!m_detailScreen)
        return;
    // Later: the screen may be in the middle of its own back button's click.
    PRDetailView *screen = m_detailScreen;
    // The member is cleared before the widget is removed, so m_detailScreen never points at a
    // screen that is being torn down.
    m_detailScreen = nullptr;
    m_detailColumn->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
}

// Clearing both the forced number and the selection is what stops refresh() from choosing the
// detail page again; the list is then fetched again and refresh() shows it.
void PullRequestsView::closeDetail()
{
    m_forcedPRNumber.reset();
    m_selectedPR.reset();
    dropDetailScreen();
    loadPullRequests();
    refresh();
}

QList<GitHubPullRequest> PullRequestsView::filteredPRs() const
{
    // Applies the author filter, the signed-in login and the search text to the loaded list. It is
    // worked out again on every call, and refresh() calls it each time.
    return PullRequestListFilter::filtered(m_pullRequests, m_authorFilter, m_currentUserLogin, m_searchText);
}

QList<QPair<QString, int>> PullRequestsView::otherAuthors() const
{
    // Pairs of login and pull request count for the author menu, worked out from the loaded list
    // and the signed-in login.
    return PullRequestListFilter::otherAuthors(m_pullRequests, m_currentUserLogin);
}

QString PullRequestsView::emptyStateText() const
{
    return PullRequestListFilter::emptyStateText(m_prFilter, m_authorFilter);
}

// Returns a number only while the detail page is current, and a forced number wins over a clicked
// one. refresh() shows the detail page only when one of the two is set, which is what makes
// reading m_selectedPR here valid.
std::optional<qint64> PullRequestsView::shownDetailNumber() const
{
    if (m_pages->currentWidget() != m_detail)
        return std::nullopt;
    return m_forcedPRNumber ? m_forcedPRNumber : std::optional<qint64>(m_selectedPR->number);
}

QWidget *PullRequestsView::currentContent() const
{
    return m_pages->currentWidget();
}

// The state filter is part of the server request, so a change fetches again; the author and search
// filters only rebuild rows.
void PullRequestsView::setPRFilter(const QString &state)
{
    m_prFilter = state;
    loadPullRequests();
    refresh();
}

void PullRequestsView::setAuthorFilter(const PRAuthorFilter &filter)
{
    m_authorFilter = filter;
    rebuildRows();
    refresh();
}

void PullRequestsView::setSearchText(const QString &text)
{
    // Keeps the field in step when the text comes from code. Setting it emits textChanged, which
    // calls back here with the same text; the field then already matches and m_searchText is
    // unchanged, so the second call stops early.
    if (m_search->text() != text)
        m_search->setText(text);
    m_clearSearch->setVisible(!text.isEmpty());
    // The clear button is updated before this check, so it stays right even when the text is
    // unchanged.
    if (m_searchText == text)
        return;
    m_searchText = text;
    rebuildRows();
    refresh();
}

// Each time the view is shown it checks sign-in and loads again, then takes any create or open
// request left pending while it was hidden.
void PullRequestsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    checkAuthAndLoad();
    consumePendingCreatePR();
    consumePendingOpenPR();
}

void PullRequestsView::checkAuthAndLoad()
{
    m_authState = PRAuthState::checking;
    GitHubAuth &auth = GitHubAuth::shared();
    if (!auth.isKnown()) {
        // The one sign-in answer is still being looked up off the GUI thread: ask again then.
        connect(&auth, &GitHubAuth::settled, this, &PullRequestsView::checkAuthAndLoad, Qt::SingleShotConnection);
        // A lookup already running is not started twice.
        if (!auth.isRefreshing())
            auth.refresh();
        refresh();
        return;
    }
    if (!auth.isSignedIn()) {
        m_authState = PRAuthState::notLoggedIn;
        refresh();
        return;
    }
    m_authState = PRAuthState::ready;
    loadPullRequests();
    // The signed-in login is fetched once per view; m_fetchingUser keeps repeated checks from
    // starting more requests while one is out.
    if (!m_currentUserLogin && !m_fetchingUser) {
        m_fetchingUser = true;
        GitHubService::fetchCurrentUser().then(
            MainThread::anchor(), MainThread::guarded(this, [this](const std::optional<GitHubUser> &user) {
                m_fetchingUser = false;
                // A login that is already set is kept. Rows are rebuilt either way, because the
                // Mine filter and the author list depend on the login.
                if (user && !m_currentUserLogin)
                    m_currentUserLogin = user->login;
                rebuildRows();
                refresh();
            }));
    }
    refresh();
}

void PullRequestsView::loadPullRequests()
{
    // Without a repository nothing is fetched and the current state stays.
    if (!m_appState.hasRepo())
        return;
    const QString repo = m_appState.currentRepoPath();
    // Taking a new generation makes every reply from earlier loads stale: each callback compares
    // its own generation with m_generation and returns if they differ.
    const quint64 generation = ++m_generation;
    m_checkingOrigin = true;
    // The origin is tested first, off the GUI thread; a repository without one keeps what it shows.
    GitService::async([repo] { return GitHubService::repoInfo(repo); })
        .then(MainThread::anchor(), MainThread::guarded(this, [this, generation](
                                                                  const std::optional<GitHubService::RepositoryName> &origin) {
                  if (generation != m_generation)
                      return;
                  m_checkingOrigin = false;
                  if (!origin) {
                      // No badge fetch will run for this load, so the pending count goes to zero
                      // and refresh() shows the error page.
                      m_badgesPending = 0;
                      m_loadError = QStringLiteral("Could not determine repository info \u2014 check your git remote");
                      refresh();
                      return;
                  }
                  startLoad(generation, *origin);
              }));
}

// The repository path and state filter are read once here and captured, so every reply in the
// chain is tied to the request that started it. m_badgesPending starts at 3, one for each badge
// map, and each arriving map takes one off.
void PullRequestsView::startLoad(quint64 generation, const GitHubService::RepositoryName &origin)
{
    const QString repo = m_appState.currentRepoPath();
    const QString state = m_prFilter;
    m_isLoading = true;
    m_loadError.reset();
    m_badgesPending = 3;
    refresh();
    // Every callback below asks this before touching state. If a reload or filter change raised
    // the generation meanwhile, say from 4 to 5, the generation-4 list or badge reply is dropped
    // and the chain stops there.
    const auto current = [this, generation] { return generation == m_generation; };
    GitHubService::fetchPullRequestsResult(origin, state)
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, current, repo, state](const GitHubService::PRFetchResult &result) {
                  if (!current())
                      return;
                  // The error message replaces any earlier one, so a successful reply clears the
                  // error page.
                  m_pullRequests = result.pullRequests;
                  m_loadError = result.errorMessage;
                  m_isLoading = false;
                  rebuildRows();
                  refresh();
                  // The badges one after another, each applied as it comes.
                  GitHubService::fetchReviewDecisions(repo, state)
                      .then(MainThread::anchor(),
                            MainThread::guarded(this, [this, current, repo, state](const QHash<qint64, QString> &map) {
                                if (!current())
                                    return;
                                // Each map is keyed by pull request number. applyBadges pushes it
                                // to the rows already built; rows built later read it through
                                // badgesFor.
                                m_reviewDecisions = map;
                                --m_badgesPending;
                                applyBadges();
                                GitHubService::fetchCheckRollups(repo, state)
                                    .then(MainThread::anchor(),
                                          MainThread::guarded(this, [this, current, repo, state](
                                                                        const QHash<qint64, QString> &rollups) {
                                              if (!current())
                                                  return;
                                              m_checkRollups = rollups;
                                              --m_badgesPending;
                                              applyBadges();
                                              GitHubService::fetchCommentCounts(repo, state)
                                                  .then(MainThread::anchor(),
                                                        MainThread::guarded(
                                                            this, [this, current](const QHash<qint64, qint64> &counts) {
                                                                if (!current())
                                                                    return;
                                                                m_commentCounts = counts;
                                                                --m_badgesPending;
                                                                applyBadges();
                                                            }));
                                          }));
                            }));
              }));
}

void PullRequestsView::repositoryChanged()
{
    // The open pull request belongs to the repository left behind.
    m_selectedPR.reset();
    m_forcedPRNumber.reset();
    dropDetailScreen();
    // The list is cleared and the rows rebuilt, so rows from the old repository do not stay on
    // screen while the new one loads; the signed-in login is kept.
    m_pullRequests.clear();
    m_loadError.reset();
    rebuildRows();
    checkAuthAndLoad();
}

void PullRequestsView::consumePendingCreatePR()
{
    if (!m_appState.pendingCreatePR())
        return;
    // The flag is cleared before the sheet opens. If the setter emits the signal connected to this
    // slot, the re-entered call then finds it false and returns, so only one sheet opens.
    m_appState.setPendingCreatePR(false);
    openCreateSheet();
}

void PullRequestsView::consumePendingOpenPR()
{
    const std::optional<int> number = m_appState.pendingOpenPRNumber();
    if (!number)
        return;
    // As with the create flag, the request is cleared first. The forced number then replaces any
    // clicked selection; refresh() shows its detail only once sign-in is ready, loading is done
    // and the filtered list is not empty, and until then it stays in m_forcedPRNumber.
    m_appState.setPendingOpenPRNumber(std::nullopt);
    m_selectedPR.reset();
    m_forcedPRNumber = *number;
    refresh();
}

void PullRequestsView::openCreateSheet()
{
    // The sheet is parented to the top-level window and deleted when it closes. Its success
    // callback reloads through a QPointer, so it does nothing if this view is gone by then.
    auto *sheet = new CreatePRSheet(
        m_appState,
        [view = QPointer<PullRequestsView>(this)](const QString &) {
            if (view)
                view->loadPullRequests();
        },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    // Listeners receive the sheet itself, while it is open.
    Q_EMIT createRequested(sheet);
}

void PullRequestsView::measureRow()
{
    // One row is measured and its height is used for every row. A probe row is built from the
    // first shown pull request and polished, so style sheet sizes are in place before sizeHint; an
    // empty list measures nothing and rows report 0.
    if (!m_shownPRs.isEmpty() && !m_rowHeight) {
        PullRequestRow probe(m_shownPRs.first(), m_appState.currentTheme());
        probe.ensurePolished();
        m_rowHeight = probe.sizeHint().height();
    }
}

void PullRequestsView::rebuildRows()
{
    // m_shownPRs is what the builder and hover code index into, so it must be replaced before
    // setRows asks for rows.
    m_shownPRs = filteredPRs();
    measureRow();
    m_list->setRows(
        int(m_shownPRs.size()), [this](int) { return m_rowHeight.value_or(0); },
        [this](int index, QWidget *parent) {
            auto *row = new PullRequestRow(m_shownPRs.at(index), m_appState.currentTheme(), parent);
            connect(row, &PullRequestRow::clicked, this, [this](const GitHubPullRequest &clicked) {
                // The clicked pull request is stored by value; refresh() then opens its detail and
                // hides the header and filters.
                m_selectedPR = clicked;
                refresh();
            });
            connect(row, &PullRequestRow::hoverChanged, this, [this](qint64 number, bool hovered) {
                // Only one row is hovered at a time: a leave event clears the stored number only
                // if it is the row that left, then every built row is updated.
                if (hovered)
                    m_hoveredPRId = number;
                else if (m_hoveredPRId == number)
                    m_hoveredPRId.reset();
                for (PullRequestRow *each : rows())
                    each->setHovered(m_hoveredPRId == each->pullRequest().number);
            });
            // The hovered number outlives rebuilds, so a newly built row under the pointer comes
            // back highlighted.
            row->setHovered(m_hoveredPRId == m_shownPRs.at(index).number);
            row->setBadges(badgesFor(m_shownPRs.at(index).number));
            return row;
        },
        // A row is kept while the pull request it shows is unchanged. The list asks the keys of
        // the previous layout too: each key function keeps the list it was made for.
        // A row of another theme is never kept.
        [shown = m_shownPRs, style = m_styleGeneration](int index) {
            const GitHubPullRequest &pr = shown.at(index);
            // The fields are joined with the unit separator, so adjacent fields cannot run
            // together into the same key. A change in title, state, author, draft flag, branches,
            // creation or merge time, or style generation gives a new key, so that row is built
            // again.
            return QStringList{QString::number(pr.number), pr.title, pr.state, pr.user.login,
                               pr.draft ? QStringLiteral("draft") : QString(), pr.headRefName, pr.baseRefName,
                               QString::number(pr.createdAt.toSecsSinceEpoch()),
                               pr.mergedAt ? QString::number(pr.mergedAt->toSecsSinceEpoch()) : QString(),
                               QString::number(style)}
                .join(u'\x1f');
        });
    // Rows kept by key still carry the badges they were built with, so the current maps are
    // applied again.
    applyBadges();
}

QList<PullRequestRow *> PullRequestsView::rows() const
{
    QList<PullRequestRow *> out;
    for (QWidget *row : m_list->builtRows())
        out.append(static_cast<PullRequestRow *>(row));
    return out;
}

PullRequestRow::Badges PullRequestsView::badgesFor(qint64 number) const
{
    // A number missing from a map leaves that badge at its default: a pull request with a review
    // decision but no comment count yet gets only the review badge.
    PullRequestRow::Badges badges;
    if (m_reviewDecisions.contains(number))
        badges.reviewDecision = m_reviewDecisions.value(number);
    if (m_checkRollups.contains(number))
        badges.checkRollup = m_checkRollups.value(number);
    if (m_commentCounts.contains(number))
        badges.commentCount = m_commentCounts.value(number);
    return badges;
}

void PullRequestsView::applyBadges()
{
    for (PullRequestRow *row : rows())
        row->setBadges(badgesFor(row->pullRequest().number));
    // Emitted after every badge pass, including the one from each rebuild.
    Q_EMIT contentChanged();
}

void PullRequestsView::rebuildAuthorMenu()
{
    QMenu *menu = m_authorMenu->menu();
    // The menu is emptied and built from scratch; the old actions and their connections go with
    // it.
    menu->clear();
    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"), Qt::gray);
    QAction *everyone = menu->addAction(QStringLiteral("Everyone"));
    everyone->setObjectName(QStringLiteral("prAuthorEveryone"));
    if (m_authorFilter.kind == PRAuthorFilter::Kind::all)
        everyone->setIcon(check);
    connect(everyone, &QAction::triggered, this, [this] { setAuthorFilter(PRAuthorFilter::everyone()); });
    const QList<QPair<QString, int>> authors = otherAuthors();
    // The separator appears only when there is at least one other author to list.
    if (!authors.isEmpty())
        menu->addSeparator();
    for (const auto &[login, count] : authors) {
        // Each item reads as the login and its count, such as "login (3)"; the check mark goes on
        // the item whose login matches an active author filter.
        QAction *item = menu->addAction(QStringLiteral("%1 (%2)").arg(login).arg(count));
        if (m_authorFilter.kind == PRAuthorFilter::Kind::author && m_authorFilter.login == login)
            item->setIcon(check);
        connect(item, &QAction::triggered, this, [this, login] { setAuthorFilter(PRAuthorFilter::byAuthor(login)); });
    }
}

void PullRequestsView::refresh()
{
    // The header controls and filters need sign-in; before that only the title bar shows.
    const bool ready = m_authState == PRAuthState::ready;
    m_header->setVisible(!m_selectedPR || m_pages->currentWidget() != m_detail);
    m_headerControls->setVisible(ready);
    m_filters->setVisible(ready);

    for (QPushButton *button : std::as_const(m_stateButtons))
        stylePill(button, button->objectName() == QStringLiteral("prFilter-") + m_prFilter);
    stylePill(m_mine, m_authorFilter.kind == PRAuthorFilter::Kind::mine);
    // Mine stays disabled until the signed-in login is known, since the filter needs it.
    m_mine->setEnabled(m_currentUserLogin.has_value());
    m_mine->setToolTip(m_currentUserLogin ? QStringLiteral("Show only your pull requests")
                                          : QStringLiteral("Loading your account\u2026"));
    const bool authorActive = m_authorFilter.kind == PRAuthorFilter::Kind::author;
    m_authorMenu->setText(authorActive ? m_authorFilter.login : QStringLiteral("Author"));
    stylePill(m_authorMenu, authorActive);

    QWidget *page = nullptr;
    // The pages are tried in this order, so an earlier one wins: with an error set and an empty
    // list, the error page shows. m_isLoading counts only once sign-in is ready.
    if (m_authState == PRAuthState::checking || (ready && m_isLoading)) {
        page = m_loader;
    } else if (m_authState == PRAuthState::notLoggedIn) {
        page = m_gate;
    } else if (m_loadError) {
        m_errorText->setText(*m_loadError);
        page = m_error;
    } else if (filteredPRs().isEmpty()) {
        m_emptyText->setText(emptyStateText());
        m_clearFilter->setVisible(m_authorFilter.kind != PRAuthorFilter::Kind::all);
        page = m_empty;
    } else if (m_forcedPRNumber) {
        QString title;
        // The title comes from the loaded list; if no loaded pull request has the number, the
        // screen gets an empty title.
        for (const GitHubPullRequest &pr : std::as_const(m_pullRequests))
            if (pr.number == *m_forcedPRNumber)
                title = pr.title;
        // showDetailScreen keeps the current screen when number and repository match, so repeated
        // refreshes do not rebuild it.
        showDetailScreen(*m_forcedPRNumber, title);
        page = m_detail;
    } else if (m_selectedPR) {
        showDetailScreen(m_selectedPR->number, m_selectedPR->title);
        page = m_detail;
    } else {
        page = m_list;
    }
    m_pages->setCurrentWidget(page);
    // A detail opened by a click hides the header and the filters.
    const bool clickedDetail = page == m_detail && !m_forcedPRNumber;
    m_header->setVisible(!clickedDetail);
    m_filters->setVisible(ready && !clickedDetail);
    // Emitted on every refresh, whether or not the page changed.
    Q_EMIT contentChanged();
}

} // namespace corvane
