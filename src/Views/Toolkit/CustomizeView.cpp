/*
 * Builds the Toolkit screen: a fixed-width left panel with one checkable row and count badge per
 * category above a stacked area (blank, "No agents yet" or the agent list), and a stacked detail
 * area on the right that shows the category's page or an item editor. reloadAndCount queues a
 * listing and then a count on the one file worker, and a shared ListedSize lets the count reuse
 * the listing's size. Separate generation counters make listings, counts and drift checks that
 * return late drop themselves. Edits go into m_pending and a restarted single-shot timer.
 * flushPendingSave writes them before selection, category or repository changes, deletion, hiding
 * and destruction.
 */
#include "Views/Toolkit/CustomizeView.h"

#include <atomic>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Models/InstalledPlugin.h"
#include "Platform/MainThread.h"
#include "Services/ClaudeCustomizeService.h"
#include "Services/DriftDetectionService.h"
#include "Services/MCPService.h"
#include "Services/MemoryService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/DriftView.h"
#include "Views/Memory/MemoryView.h"
#include "Views/Skills/SkillsHubView.h"
#include "Views/Toolkit/CreateAgentSheet.h"
#include "Views/Toolkit/CreateSkillSheet.h"
#include "Views/Toolkit/CustomItemEditorView.h"
#include "Views/Toolkit/CustomItemListPanel.h"
#include "Views/Toolkit/CustomItemListView.h"
#include "Views/Toolkit/ToolkitWork.h"
#include "Views/MCP/MCPConnectionsView.h"
#include "Views/MCP/PluginsView.h"

namespace corvane {

namespace {

// Upper-cases only the first character for object names, e.g. "agent" gives "Agent"; an empty
// string stays empty.
QString capitalised(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

// One counting pass carried from the worker to the GUI thread; health has no field because its
// number is the drift report's issue count.
struct Counts
{
    int skills = 0;
    int agents = 0;
    int mcp = 0;
    int plugins = 0;
    int memory = 0;
};

} // namespace

// How many items a listing made on the worker found, for a count queued behind it; -1 until then.
struct CustomizeView::ListedSize
{
    // The category the listing was made for; count uses the size only when this matches the
    // category it is counting.
    Category category;
    // Written by the listing job and read by the count job queued after it. It stays -1 when no
    // listing stored a size, e.g. for categories that are not listed.
    std::atomic<int> size{-1};
};

CustomizeView::CustomizeView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("customizeView"));
    setAccessibleName(QStringLiteral("Toolkit"));
    // Each edit restarts this single-shot timer, so the write happens one interval after the last
    // keystroke, not once per keystroke.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(1000);
    connect(&m_saveTimer, &QTimer::timeout, this, &CustomizeView::flushPendingSave);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("customizeSplit"));
    split->setChildrenCollapsible(false);
    outer->addWidget(split);
    // Must come first: it creates m_agentSidebar and m_sidebarBelow, which the connect below and
    // updateCategoryRows use.
    split->addWidget(buildCategoryPanel());

    const AppTheme &theme = appState.currentTheme();
    m_detail = new QStackedWidget(split);
    m_detail->setObjectName(QStringLiteral("customizeDetail"));
    m_detail->setMinimumWidth(CVDesignTokens::shared().px(400));
    // The hub's callbacks open an item, start creation in the current category, or relist and
    // recount.
    m_skillsHub = new SkillsHubView(
        appState, {}, [this](const CustomItem &item) { selectItem(item); }, [this] { requestCreate(); },
        [this] { reloadAndCount(); }, m_detail);
    m_detail->addWidget(m_skillsHub);
    m_agentPanel = new CustomItemListPanel(Category::agent, theme, m_detail);
    m_detail->addWidget(m_agentPanel);
    auto *mcp = new MCPConnectionsView(appState, m_detail);
    connect(mcp, &MCPConnectionsView::changed, this, &CustomizeView::refreshCounts);
    m_mcpPage = mcp;
    m_detail->addWidget(m_mcpPage);
    auto *plugins = new PluginsView(appState, m_detail);
    connect(plugins, &PluginsView::reloaded, this, &CustomizeView::refreshCounts);
    m_pluginPage = plugins;
    m_detail->addWidget(m_pluginPage);
    m_healthPage = new QWidget(m_detail);
    m_healthPage->setObjectName(QStringLiteral("customizeHealthPage"));
    m_healthLayout = new QVBoxLayout(m_healthPage);
    m_healthLayout->setContentsMargins(0, 0, 0, 0);
    m_detail->addWidget(m_healthPage);
    split->addWidget(m_detail);
    split->setStretchFactor(1, 1);

    connect(m_agentPanel, &CustomItemListPanel::itemActivated, this, &CustomizeView::selectItem);
    connect(m_agentPanel, &CustomItemListPanel::createRequested, this, &CustomizeView::requestCreate);
    connect(m_agentSidebar, &CustomItemListView::itemActivated, this, &CustomizeView::selectItem);
    // The pending edit is flushed before the selection is cleared, so it is still written through
    // its own item rather than lost.
    connect(&appState, &AppState::currentRepoPathChanged, this, [this] {
        flushPendingSave();
        m_selectedItem.reset();
        showDetail();
        reloadAndCount();
        runDriftCheck();
    });
    // Creates the first drift view with the empty report; m_healthLayout has to exist by now.
    rebuildDriftView();
    updateCategoryRows();
    showDetail();
}

CustomizeView::~CustomizeView()
{
    // The debounce timer dies with the view: a pending edit is written now.
    flushPendingSave();
}

// Page order in m_sidebarBelow matters: index 0 is a blank widget, 1 the "No agents yet"
// placeholder, 2 the agent sidebar list, as chosen at the end of updateCategoryRows.
QWidget *CustomizeView::buildCategoryPanel()
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    const AppTheme &theme = m_appState.currentTheme();
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("customizeCategoryPanel"));
    panel->setMinimumWidth(t.px(160));
    panel->setMaximumWidth(t.px(200));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(panel);
    ThemeStyle::setBarBackground(header);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(t.px(12), t.px(10), t.px(12), t.px(10));
    auto *icon = new QLabel(header);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("slider.horizontal.3"), theme.accentColor.color())
                        .pixmap(t.px(13), t.px(13)));
    headerRow->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Toolkit"), header);
    title->setObjectName(QStringLiteral("customizeTitle"));
    title->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::semibold, false, t.zoom()));
    headerRow->addWidget(title, 1);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(panel));
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(t.px(6), t.px(6), t.px(6), t.px(6));
    rows->setSpacing(t.px(2));
    // Each row registers itself in m_categoryRows and m_countLabels at int(category), both fixed
    // arrays of six.
    for (Category category : CustomItem::allTypes())
        rows->addWidget(categoryRow(category));
    column->addLayout(rows);
    column->addWidget(ThemeStyle::divider(panel));

    m_sidebarBelow = new QStackedWidget(panel);
    m_sidebarBelow->addWidget(new QWidget(m_sidebarBelow));
    auto *noAgents = new QWidget(m_sidebarBelow);
    noAgents->setObjectName(QStringLiteral("customizeNoAgents"));
    auto *noAgentsColumn = new QVBoxLayout(noAgents);
    noAgentsColumn->setSpacing(t.px(12));
    noAgentsColumn->addStretch(1);
    auto *noAgentsIcon = new QLabel(noAgents);
    noAgentsIcon->setPixmap(
        SymbolIcon::icon(CustomItem::icon(Category::agent), theme.mutedIcon()).pixmap(t.px(28), t.px(28)));
    noAgentsIcon->setAlignment(Qt::AlignCenter);
    noAgentsColumn->addWidget(noAgentsIcon);
    auto *noAgentsText = new QLabel(QStringLiteral("No agents yet"), noAgents);
    noAgentsText->setAlignment(Qt::AlignCenter);
    noAgentsText->setFont(CVFont::small());
    ThemeStyle::setTextColor(noAgentsText,
                             CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    noAgentsColumn->addWidget(noAgentsText);
    noAgentsColumn->addStretch(1);
    m_sidebarBelow->addWidget(noAgents);
    m_agentSidebar = new CustomItemListView(CustomItemListView::Look::sidebar, theme,
                                            QStringLiteral("customizeAgentSidebar"), QStringLiteral("Agents"),
                                            m_sidebarBelow);
    m_sidebarBelow->addWidget(m_agentSidebar);
    column->addWidget(m_sidebarBelow, 1);
    return panel;
}

// The labels ignore mouse events so a click anywhere on the row reaches the button. Their object
// names are what updateCategoryRows finds them by, and the badge stays hidden until a count is
// known.
QWidget *CustomizeView::categoryRow(Category category)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QString label = CustomItem::pluralLabel(category);
    auto *row = new QPushButton(this);
    row->setObjectName(QStringLiteral("customize%1Category").arg(capitalised(CustomItem::rawValue(category))));
    row->setAccessibleName(label);
    row->setCheckable(true);
    row->setFlat(true);
    row->setMinimumHeight(t.px(28));
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(t.px(8), t.px(4), t.px(8), t.px(4));
    layout->setSpacing(t.px(6));
    auto *icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("categoryIcon"));
    icon->setFixedWidth(t.px(18));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto *text = new QLabel(label, row);
    text->setObjectName(QStringLiteral("categoryLabel"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text, 1);
    auto *count = new QLabel(row);
    count->setObjectName(QStringLiteral("customize%1Count").arg(capitalised(CustomItem::rawValue(category))));
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    count->setFont(CVFont::tiny());
    count->hide();
    layout->addWidget(count);
    m_categoryRows[int(category)] = row;
    m_countLabels[int(category)] = count;
    // Clicking the checked row toggles it off; setCategory checks it again for an unchanged
    // category.
    connect(row, &QPushButton::clicked, this, [this, category] { setCategory(category); });
    return row;
}

// Restyles every row from m_category and the current theme, refreshes badges and accessible
// descriptions, then picks the sidebar page. It has to run after any change to the selection,
// counts, items or drift report.
void CustomizeView::updateCategoryRows()
{
    const AppTheme &theme = m_appState.currentTheme();
    const QColor accent = theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark);
    const CVDesignTokens &t = CVDesignTokens::shared();
    for (Category category : CustomItem::allTypes()) {
        QPushButton *row = m_categoryRows[int(category)];
        const bool selected = category == m_category;
        row->setChecked(selected);
        // Selected rows use the same tinted background for normal and hover, so hovering changes
        // nothing; other rows are transparent and turn light grey on hover.
        ThemeStyle::setStyleSheet(
            row, QStringLiteral("QPushButton { border: none; border-radius: %1px; background: %2; text-align: left; }"
                                "QPushButton:hover { background: %3; }")
                     .arg(t.px(6))
                     .arg(selected ? CVDesignTokens::withOpacity(accent, 0.12).name(QColor::HexArgb)
                                   : QStringLiteral("transparent"),
                          selected ? CVDesignTokens::withOpacity(accent, 0.12).name(QColor::HexArgb)
                                   : QColor(128, 128, 128, 26).name(QColor::HexArgb)));
        auto *icon = row->findChild<QLabel *>(QStringLiteral("categoryIcon"));
        icon->setPixmap(SymbolIcon::icon(CustomItem::icon(category), selected ? accent : secondary)
                            .pixmap(t.px(12), t.px(12)));
        auto *text = row->findChild<QLabel *>(QStringLiteral("categoryLabel"));
        text->setFont(CVDesignTokens::systemFont(12, selected ? CVDesignTokens::Weight::semibold
                                                              : CVDesignTokens::Weight::regular,
                                                 false, t.zoom()));
        ThemeStyle::setTextColor(text, selected ? accent : primary);
        QLabel *count = m_countLabels[int(category)];
        const int n = countFor(category);
        // A zero count hides the badge; e.g. 3 shows "3" and describes the row as "3 items", 1 as
        // "1 item", 0 with no description.
        count->setVisible(n > 0);
        count->setText(QString::number(n));
        // The badge is drawn inside the button: a screen reader hears it with the category.
        row->setAccessibleDescription(n == 0 ? QString()
                                      : n == 1 ? QStringLiteral("1 item")
                                               : QStringLiteral("%1 items").arg(n));
        ThemeStyle::setStyleSheet(count, QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; "
                                                        "padding: 1px %4px; }")
                                             .arg(secondary.name(QColor::HexArgb),
                                                  theme.badgeBackground().name(QColor::HexArgb))
                                             .arg(t.px(7))
                                             .arg(t.px(6)));
    }
    // Non-agent category gives page 0; agents with no items give 1; otherwise 2, e.g. agents with
    // four items shows the sidebar list.
    m_sidebarBelow->setCurrentIndex(m_category != Category::agent ? 0 : m_items.isEmpty() ? 1 : 2);
}

// Health reads the last drift report; the rest read m_counts, which stay 0 until the first count
// returns.
int CustomizeView::countFor(Category category) const
{
    if (category == Category::health)
        return int(m_driftReport.issues.size());
    return m_counts[int(category)];
}

void CustomizeView::setCategory(Category category)
{
    // Re-selecting the current category only restores the row's check and reloads nothing.
    if (category == m_category) {
        m_categoryRows[int(category)]->setChecked(true);
        return;
    }
    // Flushed first so the pending edit is written before the selection it belongs to is dropped.
    flushPendingSave();
    m_category = category;
    m_selectedItem.reset();
    m_items.clear();
    m_agentPanel->setQuery(QString());
    m_skillsHub->localSkills()->setQuery(QString());
    // Empties the lists at once so the previous category's items are not shown while the new
    // listing runs.
    applyItems({});
    showDetail();
    reloadAndCount();
}

void CustomizeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading starts on the first show only, not in the constructor; later shows keep the loaded
    // state.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    reloadAndCount();
    runDriftCheck();
}

void CustomizeView::hideEvent(QHideEvent *event)
{
    flushPendingSave();
    QWidget::hideEvent(event);
}

void CustomizeView::reload()
{
    // No ListedSize: only the list is refreshed, counts are left as they are.
    listCurrent(nullptr);
}

void CustomizeView::reloadAndCount()
{
    // The listing is queued before the count on the serial worker, so the count can take its size.
    // E.g. agents listing 4 files stores 4, and the count uses 4 instead of reading the agent
    // files again.
    auto listed = std::make_shared<ListedSize>();
    listed->category = m_category;
    listCurrent(listed);
    count(listed);
}

void CustomizeView::listCurrent(const std::shared_ptr<ListedSize> &listed)
{
    // Bumped on every call, even for categories that are not listed, so a listing still in flight
    // for a previous category is dropped when it returns.
    const quint64 generation = ++m_listGeneration;
    const Category category = m_category;
    // Only skills and agents have a list here. Other categories get an empty list and
    // itemsReloaded at once, synchronously.
    if (category != Category::skill && category != Category::agent) {
        applyItems({});
        Q_EMIT itemsReloaded();
        return;
    }
    const QString repo = m_appState.currentRepoPath();
    ToolkitWork::run(
        this,
        [category, repo, listed] {
            QList<CustomItem> items = category == Category::skill ? ClaudeCustomizeService::listSkills(repo)
                                                                  : ClaudeCustomizeService::listAgents(repo);
            if (listed)
                listed->size = int(items.size());
            return items;
        },
        [this, generation](const QList<CustomItem> &items) {
            // A newer listing was started since this one; its result is stale.
            if (generation != m_listGeneration)
                return;
            applyItems(items);
            Q_EMIT itemsReloaded();
        });
}

// Stores the items and forwards them to whichever views belong to the current category; for other
// categories they are only kept in m_items.
void CustomizeView::applyItems(const QList<CustomItem> &items)
{
    m_items = items;
    if (m_category == Category::skill)
        m_skillsHub->setLocalItems(items);
    if (m_category == Category::agent) {
        m_agentPanel->setItems(items);
        m_agentSidebar->itemModel().setItems(items);
    }
    updateCategoryRows();
}

void CustomizeView::refreshCounts()
{
    // No listing to reuse: every category is read from its files.
    count(nullptr);
}

void CustomizeView::count(const std::shared_ptr<const ListedSize> &listed)
{
    // Only the newest count's result is applied; an older one may be of another repository.
    const quint64 generation = ++m_countGeneration;
    const QString repo = m_appState.currentRepoPath();
    ToolkitWork::run(
        this,
        [repo, listed] {
            // The one worker runs the listing queued before this first; without its size (none
            // asked, or it has not run) the category is listed here.
            const auto itemCount = [&](Category category, QList<CustomItem> (*list)(const QString &)) {
                if (listed && listed->category == category && listed->size >= 0)
                    return int(listed->size);
                return int(list(repo).size());
            };
            Counts counts;
            counts.skills = itemCount(Category::skill, &ClaudeCustomizeService::listSkills);
            counts.agents = itemCount(Category::agent, &ClaudeCustomizeService::listAgents);
            counts.mcp = int(MCPService::listServers(repo).size());
            counts.plugins = int(InstalledPlugin::loadAll().size());
            // Without a repository, memory counts 0; MCP servers and plug-ins are still counted.
            counts.memory = repo.isEmpty() ? 0 : int(MemoryService::loadFiles(repo).size());
            return counts;
        },
        [this, generation](const Counts &counts) {
            if (generation != m_countGeneration)
                return;
            // The health slot of m_counts is never written; countFor takes health from the drift
            // report.
            m_counts[int(Category::skill)] = counts.skills;
            m_counts[int(Category::agent)] = counts.agents;
            m_counts[int(Category::mcp)] = counts.mcp;
            m_counts[int(Category::plugin)] = counts.plugins;
            m_counts[int(Category::memory)] = counts.memory;
            updateCategoryRows();
            Q_EMIT countsChanged();
        });
}

void CustomizeView::runDriftCheck()
{
    const QString repo = m_appState.currentRepoPath();
    // Without a repository nothing runs, and the running flag and previous report stay as they
    // were.
    if (repo.isEmpty())
        return;
    const quint64 generation = ++m_driftGeneration;
    m_isDriftRunning = true;
    // Rebuilt before the check so the health page shows the running state. The check uses the
    // global pool, not the serial file worker, so it does not wait behind queued writes.
    rebuildDriftView();
    QtConcurrent::run(QThreadPool::globalInstance(), [repo] {
        return DriftDetectionService::check(repo);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const DriftReport &report) {
                // Only the newest check counts: an older one may be of the previous repository.
                if (generation != m_driftGeneration)
                    return;
                m_driftReport = report;
                m_isDriftRunning = false;
                rebuildDriftView();
                updateCategoryRows();
                Q_EMIT driftCheckFinished();
            }));
}

// DriftView takes the report and running flag when built, so each change of either replaces the
// whole view.
void CustomizeView::rebuildDriftView()
{
    if (m_driftView) {
        // Its re-check button may be the sender.
        m_driftView->hide();
        // Detached from the health page so only the new view is laid out; deletion waits for the
        // event loop.
        m_driftView->setParent(nullptr);
        m_driftView->deleteLater();
    }
    m_driftView = new DriftView(
        m_appState, m_driftReport, m_isDriftRunning, [this] { runDriftCheck(); }, m_healthPage);
    m_healthLayout->addWidget(m_driftView);
}

void CustomizeView::showDetail()
{
    // The editor survives only while it shows the selected item's url; otherwise it is discarded
    // and a new one built below.
    if (m_editorView && (!m_selectedItem || m_editorView->item().url != m_selectedItem->url)) {
        m_editorView->hide();
        m_editorView->deleteLater();
        m_editorView = nullptr;
    }
    // An empty url clears the sidebar's highlight.
    m_agentSidebar->setCurrentUrl(m_selectedItem ? m_selectedItem->url : QString());
    if (m_selectedItem) {
        if (!m_editorView) {
            m_editorView = new CustomItemEditorView(*m_selectedItem, m_selectedItem->content,
                                                    m_appState.currentTheme(), m_detail);
            m_detail->addWidget(m_editorView);
            connect(m_editorView, &CustomItemEditorView::contentEdited, this, [this](const QString &text) {
                if (!m_selectedItem)
                    return;
                // Each edit replaces the pending text with the full current text, so only the last
                // one is written; the item is the one open at edit time.
                m_pending = PendingSave{*m_selectedItem, text};
                m_saveTimer.start();
            });
            connect(m_editorView, &CustomItemEditorView::backRequested, this, &CustomizeView::closeItem);
            connect(m_editorView, &CustomItemEditorView::deleteRequested, this, &CustomizeView::confirmDelete);
        }
        m_detail->setCurrentWidget(m_editorView);
        return;
    }
    switch (m_category) {
    case Category::skill:
        m_detail->setCurrentWidget(m_skillsHub);
        break;
    case Category::agent:
        m_detail->setCurrentWidget(m_agentPanel);
        break;
    case Category::mcp:
        m_detail->setCurrentWidget(m_mcpPage);
        break;
    case Category::plugin:
        m_detail->setCurrentWidget(m_pluginPage);
        break;
    case Category::health:
        m_detail->setCurrentWidget(m_healthPage);
        break;
    case Category::memory:
        // The memory view is built the first time its category is shown and kept afterwards.
        if (!m_memoryView) {
            m_memoryView = new MemoryView(m_appState, m_detail);
            m_detail->addWidget(m_memoryView);
            connect(m_memoryView, &MemoryView::filesChanged, this, &CustomizeView::refreshCounts);
        }
        m_detail->setCurrentWidget(m_memoryView);
        break;
    }
}

void CustomizeView::flushPendingSave()
{
    // Stopped first so the timer cannot fire a second write for the same edit.
    m_saveTimer.stop();
    if (!m_pending)
        return;
    // m_pending is emptied before the write is queued, so a later flush finds nothing.
    const PendingSave pending = *std::exchange(m_pending, std::nullopt);
    writeItem(pending.item, pending.text);
}

// The in-memory copies are updated before the write is queued. The write runs on the serial worker
// ahead of any listing queued later, and a failure shows a toast through ToolkitWork::change.
void CustomizeView::writeItem(const CustomItem &item, const QString &text)
{
    // The text written is the item's text from now on: reopening shows it.
    for (CustomItem &listed : m_items) {
        if (listed.url == item.url)
            listed.content = text;
    }
    if (m_selectedItem && m_selectedItem->url == item.url)
        m_selectedItem->content = text;
    const QString url = item.url;
    ToolkitWork::change(
        this, QStringLiteral("Could not save %1").arg(item.name),
        [item, text] { return ClaudeCustomizeService::saveItem(item, text); },
        [this, url](const std::expected<void, StateFile::Error> &result) {
            // itemSaved is emitted only on success; the counts are refreshed either way.
            if (result)
                Q_EMIT itemSaved(url);
            refreshCounts();
        });
}

// Flushes the previously open item's edit first, so that text is in m_items before it is read
// below.
void CustomizeView::selectItem(const CustomItem &item)
{
    flushPendingSave();
    CustomItem current = item;
    // Lists built before the last write still carry the older text.
    for (const CustomItem &listed : std::as_const(m_items)) {
        // E.g. after writing text T for an agent, the sidebar's copy still has the old text;
        // taking m_items' copy opens T.
        if (listed.url == item.url)
            current.content = listed.content;
    }
    m_selectedItem = current;
    showDetail();
}

void CustomizeView::closeItem()
{
    flushPendingSave();
    m_selectedItem.reset();
    showDetail();
}

// Only one sheet at a time, and only skills and agents can be created.
void CustomizeView::requestCreate()
{
    if (m_sheet || (m_category != Category::skill && m_category != Category::agent))
        return;
    // The created item is opened at once, before the relisting returns, using the text the sheet
    // passed.
    const auto onCreated = [this](const CustomItem &item) {
        closeSheet();
        reloadAndCount();
        selectItem(item);
    };
    const auto onDismiss = [this] { closeSheet(); };
    if (m_category == Category::agent)
        m_sheet = new CreateAgentSheet(m_appState, onCreated, onDismiss, this);
    else
        m_sheet = new CreateSkillSheet(m_appState, onCreated, onDismiss, this);
    m_sheet->open();
}

void CustomizeView::closeSheet()
{
    if (!m_sheet)
        return;
    QDialog *sheet = m_sheet;
    // Cleared before hiding, so any nested closeSheet call during hide returns at the guard.
    m_sheet = nullptr;
    sheet->hide();
    sheet->deleteLater();
}

void CustomizeView::confirmDelete()
{
    if (!m_selectedItem)
        return;
    // The dialog names the item open now; on confirmation, deleteOpenItem acts on whatever item is
    // open when the answer arrives.
    ConfirmationBox::open(this, QStringLiteral("deleteItem"), QStringLiteral("Delete Item"),
                          QStringLiteral("Are you sure you want to delete \"%1\"? This cannot be undone.")
                              .arg(m_selectedItem->name),
                          QStringLiteral("Delete"), [this](bool confirmed) {
                              if (confirmed)
                                  deleteOpenItem();
                          });
}

void CustomizeView::deleteOpenItem()
{
    if (!m_selectedItem)
        return;
    const CustomItem item = *m_selectedItem;
    // A pending edit of this item would write the file back after the deletion.
    if (m_pending && m_pending->item.url == item.url) {
        m_pending.reset();
        m_saveTimer.stop();
    }
    // Any other pending edit is still written, queued before the deletion on the serial worker.
    flushPendingSave();
    m_selectedItem.reset();
    // The editor closes before the file is gone.
    showDetail();
    ToolkitWork::change(
        this, QStringLiteral("Could not delete %1").arg(item.name),
        [url = item.url] { return ClaudeCustomizeService::deleteItem(url); },
        [this, url = item.url](const std::expected<void, StateFile::Error> &result) {
            if (result)
                Q_EMIT itemDeleted(url);
            // Relists and recounts whether or not the deletion succeeded; a failure has already
            // shown its toast.
            reloadAndCount();
        });
}

} // namespace corvane
