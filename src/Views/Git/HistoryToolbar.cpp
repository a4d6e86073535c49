/*
 * Builds the History screen's two-row header. The top bar has the Full/Solo scope toggle, branch
 * and base menus, an author menu, the list/graph toggle, a commit count and a refresh button with
 * an overlaid loader. The lower row has the search field, match count and clear button. Clicks and
 * edits only emit signals. The owner then shows the resulting state by calling the setters, which
 * restyle the toggles, rebuild the menus and set the labels. m_theme holds the latest theme, kept
 * current by the first bound hook. styleToggle, the menus and the avatars read it, so later hooks
 * and setters draw in the new colours.
 */
#include "Views/Git/HistoryToolbar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitPalette.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Draws at a fixed pixel ratio of 2, so a size of 16 gives a 32×32-pixel image shown as 16 logical
// points. The fill colour comes from the author's e-mail and the dark flag; an empty e-mail shows
// "?".
QPixmap avatarPixmap(const QString &email, int size, bool isDark)
{
    const qreal ratio = 2;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(GitPalette::colorForAuthor(email, isDark));
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.setPen(Qt::white);
    painter.setFont(CVDesignTokens::zoomedFont(size * 0.5, W::bold));
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter,
                     email.isEmpty() ? QStringLiteral("?") : email.left(1).toUpper());
    return pixmap;
}

// The sheet is rebuilt on each theme change. The content margins give the capsule its padding
// around the text.
QLabel *badge(const QString &name, const AppTheme &theme, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(CVDesignTokens::zoomedFont(10, W::medium));
    label->setContentsMargins(6, 2, 6, 2);
    ThemeHooks::bind(label, theme, [label](const AppTheme &t) {
        label->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:8px;color:%2;}")
                                 .arg(GitColors::cssColor(t.badgeBackground()),
                                      GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary,
                                                                                    t.isDark))));
    });
    return label;
}

} // namespace

// Keeps one entry per author name, with the e-mail of that name's first commit in the list.
// Sorting ignores case and is stable, so names equal apart from case keep commit order. For
// example, commits by "bob", "Alice", "bob" give [Alice, bob].
QList<HistoryToolbar::Author> HistoryToolbar::graphAuthors(const GitCommitHistory &commits)
{
    QList<Author> authors;
    QSet<QString> seen;
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const GitGraphCommit commit = commits.at(i);
        if (seen.contains(commit.author))
            continue;
        seen.insert(commit.author);
        authors.append({commit.author, commit.email});
    }
    std::stable_sort(authors.begin(), authors.end(),
                     [](const Author &a, const Author &b) { return a.name.toLower() < b.name.toLower(); });
    return authors;
}

QString HistoryToolbar::matchText(qsizetype count)
{
    // A count of 1 gives "1 match"; 0 gives "0 matches" and 3 gives "3 matches".
    return QStringLiteral("%1 match%2").arg(count).arg(count == 1 ? "" : "es");
}

HistoryToolbar::HistoryToolbar(const AppTheme &theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("historyToolbar"));
    // First of the toolbar's bindings: the ones below and the toggles read the new theme.
    ThemeHooks::bind(this, theme, [this](const AppTheme &t) { m_theme = t; });
    const auto secondary = [](const AppTheme &t) {
        return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, t.isDark);
    };
    const auto tertiary = [](const AppTheme &t) {
        return CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, t.isDark);
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("historyHeaderBar"));
    ThemeHooks::bind(bar, theme, [bar](const AppTheme &t) {
        const auto background = t.barBackgroundColor();
        QPalette pal = bar->palette();
        // A theme with no bar colour falls back to the default window colour and switches
        // auto-fill off, leaving the bar unfilled.
        pal.setColor(QPalette::Window, background.value_or(QPalette().color(QPalette::Window)));
        bar->setPalette(pal);
        bar->setAutoFillBackground(background.has_value());
    });
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *icon = new QLabel(bar);
    ThemeHooks::bind(icon, theme, [icon](const AppTheme &t) {
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("clock.arrow.circlepath"), t.accentColor.color()).pixmap(12, 12));
    });
    row->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("History"), bar);
    title->setFont(CVDesignTokens::zoomedFont(13, W::medium));
    row->addWidget(title);
    m_full = toggle(QStringLiteral("historyScopeFull"), QStringLiteral("Full"),
                    QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("Full"));
    m_solo = toggle(QStringLiteral("historyScopeSolo"), QStringLiteral("Solo"), QStringLiteral("person"),
                    QStringLiteral("Solo"));
    // A checkable button flips its own checked state on click. The matching look for both halves
    // comes when the owner calls setFullGraph.
    connect(m_full, &QToolButton::clicked, this, [this] { Q_EMIT fullGraphChosen(true); });
    connect(m_solo, &QToolButton::clicked, this, [this] { Q_EMIT fullGraphChosen(false); });
    auto *scope = new QWidget(bar);
    scope->setObjectName(QStringLiteral("historyScopeToggle"));
    auto *scopeRow = new QHBoxLayout(scope);
    scopeRow->setContentsMargins(0, 0, 0, 0);
    scopeRow->setSpacing(0);
    scopeRow->addWidget(m_full);
    scopeRow->addWidget(m_solo);
    row->addWidget(scope);
    m_branchMenu = menuButton(QStringLiteral("historyBranchMenu"), QStringLiteral("Branch"), QStringLiteral("Branch"));
    m_baseMenu = menuButton(QStringLiteral("historyBaseMenu"), QStringLiteral("Base"), QStringLiteral("Base"));
    // The branch icon comes from the asset set and the base icon from the symbol set, both
    // recoloured with each theme.
    ThemeHooks::bind(this, theme, [this, secondary](const AppTheme &t) {
        m_branchMenu->setIcon(SymbolIcon::asset(QStringLiteral("branch"), secondary(t)));
        m_baseMenu->setIcon(SymbolIcon::icon(QStringLiteral("house"), secondary(t)));
    });
    row->addWidget(m_branchMenu);
    row->addWidget(m_baseMenu);
    row->addStretch(1);
    m_authorMenu = menuButton(QStringLiteral("historyAuthorMenu"), QStringLiteral("Filter by author"),
                              QStringLiteral("Filter by author"));
    row->addWidget(m_authorMenu);
    // Empty text makes these icon-only toggles: 11-point icons in a fixed 26×20 button.
    m_list = toggle(QStringLiteral("historyListMode"), QStringLiteral("List"), QStringLiteral("list.bullet"), {});
    m_graph = toggle(QStringLiteral("historyGraphMode"), QStringLiteral("Graph"),
                     QStringLiteral("point.3.connected.trianglepath.dotted"), {});
    m_list->setToolTip(QStringLiteral("List"));
    m_graph->setToolTip(QStringLiteral("Graph"));
    connect(m_list, &QToolButton::clicked, this, [this] { Q_EMIT graphModeChosen(false); });
    connect(m_graph, &QToolButton::clicked, this, [this] { Q_EMIT graphModeChosen(true); });
    auto *layoutToggle = new QWidget(bar);
    layoutToggle->setObjectName(QStringLiteral("historyLayoutToggle"));
    auto *layoutRow = new QHBoxLayout(layoutToggle);
    layoutRow->setContentsMargins(0, 0, 0, 0);
    layoutRow->setSpacing(0);
    layoutRow->addWidget(m_list);
    layoutRow->addWidget(m_graph);
    row->addWidget(layoutToggle);
    m_count = badge(QStringLiteral("historyCount"), theme, bar);
    m_count->setAccessibleName(QStringLiteral("Loaded commits"));
    row->addWidget(m_count);
    m_refresh = new QToolButton(bar);
    m_refresh->setObjectName(QStringLiteral("historyRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), secondary(theme)));
    m_refresh->setIconSize(QSize(11, 11));
    m_refresh->setFixedSize(22, 20);
    // A 12-point spinner inside the 22×20 button, placed at (5, 4) to centre it: (22 − 12) / 2 = 5
    // and (20 − 12) / 2 = 4. It lets mouse events through, so clicks still reach the button.
    m_refreshLoader = new AnimationLoaderView(std::nullopt, 12, false, m_refresh);
    m_refreshLoader->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_refreshLoader->move(5, 4);
    m_refreshLoader->hide();
    connect(m_refresh, &QToolButton::clicked, this, &HistoryToolbar::refreshRequested);
    row->addWidget(m_refresh);
    column->addWidget(bar);

    auto *searchBar = new QWidget(this);
    searchBar->setObjectName(QStringLiteral("historySearchBar"));
    auto *searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(12, 8, 12, 8);
    searchRow->setSpacing(6);
    auto *glass = new QLabel(searchBar);
    ThemeHooks::bind(glass, theme, [glass, tertiary](const AppTheme &t) {
        glass->setPixmap(SymbolIcon::icon(QStringLiteral("magnifyingglass"), tertiary(t)).pixmap(11, 11));
    });
    searchRow->addWidget(glass);
    m_search = new QLineEdit(searchBar);
    m_search->setObjectName(QStringLiteral("historySearchField"));
    m_search->setAccessibleName(QStringLiteral("Search commits"));
    m_search->setFrame(false);
    m_search->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    // The text colour in the sheet: a styled widget keeps the palette of its first polish.
    ThemeHooks::bind(m_search, theme, [this](const AppTheme &t) {
        m_search->setStyleSheet(
            QStringLiteral("QLineEdit{background:transparent;color:%1;}")
                .arg(GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, t.isDark))));
    });
    // textEdited fires only for user input, so setSearchQuery's own setText does not echo back as
    // a new query.
    connect(m_search, &QLineEdit::textEdited, this, &HistoryToolbar::searchQueryEdited);
    searchRow->addWidget(m_search, 1);
    m_match = badge(QStringLiteral("historyMatchCount"), theme, searchBar);
    m_match->setAccessibleName(QStringLiteral("Matching commits"));
    m_match->hide();
    searchRow->addWidget(m_match);
    m_clear = new QToolButton(searchBar);
    m_clear->setObjectName(QStringLiteral("historySearchClear"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setAutoRaise(true);
    ThemeHooks::bind(m_clear, theme, [this, tertiary](const AppTheme &t) {
        m_clear->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), tertiary(t)));
    });
    m_clear->setIconSize(QSize(11, 11));
    m_clear->hide();
    // Only emits an empty query. The field and this button change when the owner calls
    // setSearchQuery back.
    connect(m_clear, &QToolButton::clicked, this, [this] { Q_EMIT searchQueryEdited(QString()); });
    searchRow->addWidget(m_clear);
    column->addWidget(searchBar);
    // Starts in graph mode. Neither scope toggle is checked yet, so this also selects the full
    // graph.
    setGraphMode(true);
    // The toggles, the refresh sign and the menus' marks follow the theme in place.
    ThemeHooks::bind(this, theme, [this](const AppTheme &) {
        // Restyles each toggle from its current checked state with the new m_theme, and redraws
        // the refresh icon in the new colour unless the loader is showing.
        for (QToolButton *button : {m_full, m_solo, m_list, m_graph})
            styleToggle(button, button->isChecked());
        setLoading(isRefreshLoading());
    });
}

// The symbol is kept as a property so styleToggle can recolour it later. Toggles with text get
// 9-point icons beside the text; icon-only ones get 11-point icons and a fixed size.
QToolButton *HistoryToolbar::toggle(const QString &name, const QString &accessible, const QString &symbol,
                                    const QString &text)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setProperty("symbol", symbol);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setIconSize(QSize(text.isEmpty() ? 11 : 9, text.isEmpty() ? 11 : 9));
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(CVDesignTokens::zoomedFont(11, W::medium));
    } else {
        button->setFixedSize(26, 20);
    }
    styleToggle(button, false);
    return button;
}

// Sets the checked state as well, so after any call the look and the checked state agree. Active
// means accent ink on a 15 % accent fill; inactive means secondary ink on no fill.
void HistoryToolbar::styleToggle(QToolButton *button, bool active)
{
    const QColor colour = active ? m_theme.accentColor.color()
                                 : CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    button->setChecked(active);
    button->setIcon(SymbolIcon::icon(button->property("symbol").toString(), colour));
    button->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:5px;padding:4px 8px;}")
                              .arg(GitColors::cssColor(colour),
                                   active ? GitColors::cssColor(GitColors::withOpacity(m_theme.accentColor.color(), 0.15))
                                          : QStringLiteral("transparent")));
}

// InstantPopup opens the menu on any click, and the sheet hides the drop-down arrow. The menu is
// named after the button plus "Items", as in "historyBranchMenuItems".
QToolButton *HistoryToolbar::menuButton(const QString &name, const QString &accessible, const QString &tooltip)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setToolTip(tooltip);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(CVDesignTokens::zoomedFont(11, W::medium));
    button->setIconSize(QSize(12, 12));
    button->setMenu(new QMenu(button));
    button->menu()->setObjectName(name + QStringLiteral("Items"));
    ThemeHooks::bind(button, m_theme, [button](const AppTheme &t) {
        button->setStyleSheet(
            QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:6px;padding:4px 8px;}"
                           "QToolButton::menu-indicator{image:none;width:0;}")
                .arg(GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, t.isDark)),
                     GitColors::cssColor(t.surfaceSecondary())));
    });
    return button;
}

void HistoryToolbar::setGraphMode(bool graphMode)
{
    m_graphMode = graphMode;
    styleToggle(m_list, !graphMode);
    styleToggle(m_graph, graphMode);
    // The scope toggle's container and the author menu exist only in graph mode.
    m_full->parentWidget()->setVisible(graphMode);
    m_authorMenu->setVisible(graphMode);
    m_search->setPlaceholderText(graphMode ? QStringLiteral("Search commits, SHA, tags...")
                                           : QStringLiteral("Search commits..."));
    // Full unless only Solo is checked. With both unchecked, as at start, this gives the full
    // graph.
    setFullGraph(m_full->isChecked() || !m_solo->isChecked());
}

void HistoryToolbar::setFullGraph(bool fullGraph)
{
    styleToggle(m_full, fullGraph);
    styleToggle(m_solo, !fullGraph);
    // The branch and base menus show only for the solo graph.
    m_branchMenu->setVisible(m_graphMode && !fullGraph);
    m_baseMenu->setVisible(m_graphMode && !fullGraph);
}

void HistoryToolbar::fillRefMenu(QMenu *menu, const QStringList &options, const QString &current,
                                 const QString &selection, bool base)
{
    menu->clear();
    const QColor ink = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark);
    for (const QString &option : options) {
        // The checked-out branch is marked with its laptop sign.
        QAction *item = menu->addAction(option == current ? option + QString::fromUtf8("  \xF0\x9F\x92\xBB") : option);
        item->setObjectName(option);
        if (option == selection)
            item->setIcon(SymbolIcon::icon(QStringLiteral("checkmark"), ink));
        // One lambda serves both menus; `base` picks which signal carries the chosen name.
        connect(item, &QAction::triggered, this,
                [this, option, base] { base ? Q_EMIT graphBaseChosen(option) : Q_EMIT graphBranchChosen(option); });
    }
}

void HistoryToolbar::setRefs(const QStringList &branchOptions, const QString &currentBranch, const QString &graphBranch,
                             const QString &graphBase)
{
    // An empty selection shows the generic label. A base of "main" reads "base: main".
    m_branchMenu->setText(graphBranch.isEmpty() ? QStringLiteral("Branch") : graphBranch);
    m_baseMenu->setText(graphBase.isEmpty() ? QStringLiteral("Base") : QStringLiteral("base: ") + graphBase);
    fillRefMenu(m_branchMenu->menu(), branchOptions, currentBranch, graphBranch, false);
    fillRefMenu(m_baseMenu->menu(), branchOptions, currentBranch, graphBase, true);
}

// Rebuilds the menu from scratch. "All authors" is checked when no filter is set. Authors are
// matched to the filter by name, not by e-mail.
void HistoryToolbar::setAuthors(const QList<Author> &authors, const std::optional<QString> &authorFilter)
{
    QMenu *menu = m_authorMenu->menu();
    menu->clear();
    const QColor ink = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark);
    QAction *all = menu->addAction(QStringLiteral("All authors"));
    all->setObjectName(QStringLiteral("allAuthors"));
    if (!authorFilter)
        all->setIcon(SymbolIcon::icon(QStringLiteral("checkmark"), ink));
    connect(all, &QAction::triggered, this, [this] { Q_EMIT authorFilterChosen(std::nullopt); });
    menu->addSeparator();
    const Author *chosen = nullptr;
    for (const Author &author : authors) {
        // Menu rows carry 16-point avatars; the button shows a 14-point one for the chosen author.
        QAction *item = menu->addAction(QIcon(avatarPixmap(author.email, 16, m_theme.isDark)), author.name);
        item->setObjectName(author.name);
        connect(item, &QAction::triggered, this, [this, name = author.name] { Q_EMIT authorFilterChosen(name); });
        if (authorFilter && author.name == *authorFilter)
            chosen = &author;
    }
    if (chosen) {
        m_authorMenu->setIcon(QIcon(avatarPixmap(chosen->email, 14, m_theme.isDark)));
        m_authorMenu->setText(chosen->name);
    } else {
        // Also while the chosen author has no row in this graph: the filter stays in force.
        m_authorMenu->setIcon(SymbolIcon::icon(QStringLiteral("person.2"),
                                               CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary,
                                                                         m_theme.isDark)));
        m_authorMenu->setText(QStringLiteral("All"));
    }
}

void HistoryToolbar::setCount(qsizetype count)
{
    m_count->setText(QString::number(count));
}

void HistoryToolbar::setLoading(bool loading)
{
    m_refreshLoader->setVisible(loading);
    // The icon is cleared while the spinner shows, so the two never overlap in the button.
    m_refresh->setIcon(loading ? QIcon()
                               : SymbolIcon::icon(QStringLiteral("arrow.clockwise"),
                                                  CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary,
                                                                            m_theme.isDark)));
}

bool HistoryToolbar::isRefreshLoading() const
{
    // isHidden reflects only the loader's own state, so the answer stays right while the toolbar
    // itself is not on screen.
    return !m_refreshLoader->isHidden();
}

void HistoryToolbar::setSearchQuery(const QString &query)
{
    // setText only when the text differs, which keeps the cursor in place when the owner echoes
    // back the query just typed.
    if (m_search->text() != query)
        m_search->setText(query);
    m_clear->setVisible(!query.isEmpty());
}

void HistoryToolbar::setMatchCount(std::optional<qsizetype> count)
{
    // No count hides the badge. Its old text is kept but stays out of sight.
    m_match->setVisible(count.has_value());
    if (count)
        m_match->setText(matchText(*count));
}

} // namespace corvane
