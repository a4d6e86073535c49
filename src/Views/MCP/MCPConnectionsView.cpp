/*
 * The MCP panel: a header with two checkable tab buttons and Add Server, over a page stack holding
 * the installed list and the marketplace. reload() fetches the server listing and the plug-in
 * catalog in one ToolkitWork job and applies the result only if no newer reload has started since.
 * Add, edit, delete and move also go through MCPService in ToolkitWork jobs; each success or
 * finished change is followed by reload() and changed(). The view allows one server sheet at a
 * time, tracked by a QPointer, and sends alerts to that sheet while it is open.
 */
#include "Views/MCP/MCPConnectionsView.h"

#include <functional>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Services/MCPService.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/MCP/MCPServerSheet.h"
#include "Views/MCP/MCPViewParts.h"
#include "Views/MCP/MarketplaceTab.h"
#include "Views/Toolkit/ToolkitWork.h"

namespace corvane {

namespace {

// Badge and tile colours for sources whose badge word is not "accent". kRed tints the delete
// button.
const QColor kOrange(255, 149, 0);
const QColor kPurple(175, 82, 222);
const QColor kRed(255, 59, 48);

// Bundles both lists so a single job can return them together.
struct Listing
{
    QList<MCPServer> servers;
    QList<MarketplacePlugin> catalog;
};

using MCPViewParts::text;

} // namespace

QString MCPConnectionsView::deleteMessage(const MCPServer &server)
{
    // An entry the agent reads is described by its agent file name, and any other entry by its
    // source description.
    const QString file =
        server.readByAgent ? MCPServer::agentFile(server.source) : MCPServer::description(server.source);
    return QStringLiteral("Remove \"%1\" from %2?").arg(server.name, file);
}

MCPConnectionsView::MCPConnectionsView(AppState &appState, QWidget *parent)
    : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("mcpConnectionsView"));
    setAccessibleName(QStringLiteral("MCP"));
    const CVDesignTokens &t = CVDesignTokens::shared();
    const AppTheme &theme = appState.currentTheme();
    const QColor accent = theme.accentColor.color();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("mcpHeader"));
    ThemeStyle::setBarBackground(header);
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    bar->setSpacing(t.px(8));
    auto *icon = new QLabel(header);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("cable.connector"), accent).pixmap(t.px(12), t.px(12)));
    bar->addWidget(icon);
    bar->addWidget(text(QStringLiteral("MCP"), 13, CVDesignTokens::Weight::medium, {}, header));
    // Clicking a checkable button toggles it, including unchecking the current tab.
    // setSelectedTab() then calls updateHeader(), which re-sets both checks from m_tab.
    const auto tabButton = [&](const QString &name, const QString &text, Tab tab) {
        auto *button = new QPushButton(text, header);
        button->setObjectName(name);
        button->setAccessibleName(text);
        button->setCheckable(true);
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, tab] { setSelectedTab(tab); });
        bar->addWidget(button);
        return button;
    };
    m_installedTab =
        tabButton(QStringLiteral("mcpInstalledTab"), QStringLiteral("Installed"), Tab::installed);
    m_marketplaceTab =
        tabButton(QStringLiteral("mcpMarketplaceTab"), QStringLiteral("Marketplace"), Tab::marketplace);
    bar->addStretch(1);
    // updateHeader() hides this button on the marketplace tab.
    m_addButton = new QPushButton(SymbolIcon::icon(QStringLiteral("plus"), accent),
                                  QStringLiteral("Add Server"), header);
    m_addButton->setObjectName(QStringLiteral("mcpAddServerButton"));
    m_addButton->setAccessibleName(QStringLiteral("Add Server"));
    connect(m_addButton, &QPushButton::clicked, this, &MCPConnectionsView::openAddSheet);
    bar->addWidget(m_addButton);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(this));

    m_pages = new QStackedWidget(this);
    // Index 0 is the empty page and index 1 is the scrolling list. rebuildList() picks between
    // them by whether any server is listed.
    m_installed = new QStackedWidget(m_pages);
    // The empty state.
    auto *empty = new QWidget(m_installed);
    empty->setObjectName(QStringLiteral("mcpEmptyState"));
    QVBoxLayout *emptyColumn =
        MCPViewParts::emptyPage(empty, QStringLiteral("cable.connector"), 36, 16, theme.mutedIcon());
    QLabel *title =
        text(QStringLiteral("No MCP servers configured"), 14, CVDesignTokens::Weight::medium, {}, empty);
    title->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(title);
    QLabel *hint = text(QStringLiteral("Add a custom server or browse the plugin marketplace."), 12,
                        CVDesignTokens::Weight::regular,
                        CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark), empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyColumn->addWidget(hint);
    auto *emptyButtons = new QHBoxLayout;
    emptyButtons->setSpacing(t.px(12));
    emptyButtons->addStretch(1);
    auto *emptyAdd = new QPushButton(SymbolIcon::icon(QStringLiteral("plus"), Qt::white),
                                     QStringLiteral("Add Server"), empty);
    emptyAdd->setObjectName(QStringLiteral("mcpEmptyAddServer"));
    emptyAdd->setAccessibleName(QStringLiteral("Add Server"));
    connect(emptyAdd, &QPushButton::clicked, this, &MCPConnectionsView::openAddSheet);
    emptyButtons->addWidget(emptyAdd);
    auto *browse = new QPushButton(SymbolIcon::icon(QStringLiteral("magnifyingglass"), accent),
                                   QStringLiteral("Browse Plugins"), empty);
    browse->setObjectName(QStringLiteral("mcpBrowsePlugins"));
    browse->setAccessibleName(QStringLiteral("Browse Plugins"));
    // From the empty page, this jumps straight to the marketplace tab.
    connect(browse, &QPushButton::clicked, this, [this] { setSelectedTab(Tab::marketplace); });
    emptyButtons->addWidget(browse);
    emptyButtons->addStretch(1);
    emptyColumn->addLayout(emptyButtons);
    emptyColumn->addStretch(1);
    m_installed->addWidget(empty);

    auto *scroll = new QScrollArea(m_installed);
    scroll->setObjectName(QStringLiteral("mcpServerList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the list box take the scroll area's width and grow past its height.
    scroll->setWidgetResizable(true);
    m_listBox = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(0, t.px(4), 0, t.px(4));
    m_list->setSpacing(0);
    scroll->setWidget(m_listBox);
    m_installed->addWidget(scroll);
    // The installed stack is page 0 and the marketplace is page 1, the indices setSelectedTab()
    // uses.
    m_pages->addWidget(m_installed);

    m_marketplace = new MarketplaceTab(appState, m_pages);
    m_pages->addWidget(m_marketplace);
    column->addWidget(m_pages, 1);
    // Installing or removing a plug-in can change the server entries, so the list is reloaded and
    // the hub told.
    connect(m_marketplace, &MarketplaceTab::pluginsChanged, this, [this] {
        reload();
        Q_EMIT changed();
    });
    connect(m_marketplace, &MarketplaceTab::pluginFailed, this, &MCPConnectionsView::showAlert);
    // A hidden view skips this reload; showEvent() reloads it when it next appears.
    connect(&appState, &AppState::currentRepoPathChanged, this, [this] {
        if (isVisible())
            reload();
    });
    // Sets the tab checks and the label "Installed  0" before the first listing arrives.
    updateHeader();
}

MCPServerSheet *MCPConnectionsView::sheet() const
{
    return m_sheet;
}

QMessageBox *MCPConnectionsView::alert() const
{
    return m_alert;
}

void MCPConnectionsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing refetches, so the list reflects the files at that moment.
    reload();
}

void MCPConnectionsView::setSelectedTab(Tab tab)
{
    m_tab = tab;
    m_pages->setCurrentIndex(tab == Tab::installed ? 0 : 1);
    updateHeader();
}

void MCPConnectionsView::updateHeader()
{
    m_installedTab->setChecked(m_tab == Tab::installed);
    m_marketplaceTab->setChecked(m_tab == Tab::marketplace);
    // The count comes from the last applied listing. For example, three servers give "Installed
    // 3".
    m_installedTab->setText(QStringLiteral("Installed  %1").arg(m_servers.size()));
    m_installedTab->setAccessibleDescription(QStringLiteral("%1 servers").arg(m_servers.size()));
    m_addButton->setVisible(m_tab == Tab::installed);
}

void MCPConnectionsView::reload()
{
    const QString repo = m_appState.currentRepoPath();
    // Each reload bumps the generation before starting its job. If reload A (generation 1)
    // finishes after reload B (generation 2) started, 1 differs from 2, and A's result is dropped.
    const quint64 generation = ++m_generation;
    ToolkitWork::run(
        this,
        [repo] {
            // repo is captured by value, so the job does not read AppState.
            return Listing{MCPService::listServers(repo), MCPService::loadMarketplace()};
        },
        [this, generation](const Listing &listing) {
            if (generation == m_generation)
                applyServers(listing.servers, listing.catalog);
        });
}

void MCPConnectionsView::applyServers(const QList<MCPServer> &servers,
                                      const QList<MarketplacePlugin> &catalog)
{
    m_servers = servers;
    // The catalog is fetched in the same job as the servers, so both tabs update from one listing.
    m_marketplace->setCatalog(catalog);
    rebuildList();
    updateHeader();
    Q_EMIT reloaded();
}

void MCPConnectionsView::rebuildList()
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    const bool dark = m_appState.currentTheme().isDark;
    // takeAt(0) until null removes every item, including spacings and the stretch. A spacer item
    // has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With no servers, the empty page is shown. Header and info rows are still built into the
    // hidden list.
    m_installed->setCurrentIndex(m_servers.isEmpty() ? 0 : 1);
    bool first = true;
    // Groups appear in allSources() order. Sources with no servers are skipped.
    for (MCPSource source : MCPServer::allSources()) {
        QList<MCPServer> group;
        for (const MCPServer &server : std::as_const(m_servers)) {
            if (server.source == source)
                group << server;
        }
        if (group.isEmpty())
            continue;
        // std::exchange returns the old flag and clears it, so a divider goes before every group
        // except the first one shown. For example, with groups B and C shown, there is one
        // divider, between them.
        if (!std::exchange(first, false)) {
            QFrame *line = ThemeStyle::divider(m_listBox);
            line->setObjectName(QStringLiteral("mcpGroupDivider"));
            m_list->addSpacing(t.px(4));
            m_list->addWidget(line);
            m_list->addSpacing(t.px(4));
        }
        auto *head = new QWidget(m_listBox);
        head->setObjectName(QStringLiteral("mcpGroup-") + MCPServer::rawValue(source));
        head->setAccessibleName(MCPServer::rawValue(source));
        auto *row = new QHBoxLayout(head);
        row->setContentsMargins(t.px(12), t.px(6), t.px(12), t.px(6));
        row->setSpacing(t.px(6));
        const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark);
        auto *icon = new QLabel(head);
        icon->setPixmap(SymbolIcon::icon(MCPServer::icon(source), tertiary).pixmap(t.px(10), t.px(10)));
        row->addWidget(icon);
        row->addWidget(text(MCPServer::rawValue(source), 11, CVDesignTokens::Weight::semibold,
                            CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark), head));
        row->addWidget(
            text(QString::number(group.size()), 9, CVDesignTokens::Weight::regular, tertiary, head));
        row->addStretch(1);
        row->addWidget(
            text(MCPServer::description(source), 9, CVDesignTokens::Weight::regular, tertiary, head));
        m_list->addWidget(head);
        for (const MCPServer &server : std::as_const(group))
            m_list->addWidget(serverRow(server));
    }
    // Where the entries live.
    auto *info = new QWidget(m_listBox);
    info->setObjectName(QStringLiteral("mcpInfoSection"));
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(t.px(16), t.px(16), t.px(16), 0);
    infoColumn->setSpacing(t.px(8));
    // Fixed explanatory rows, each drawn as a tinted glyph followed by wrapped tertiary text.
    const struct
    {
        const char *icon;
        QColor color;
        const char *text;
    } rows[] = {
        {"folder", m_appState.currentTheme().accentColor.color(),
         "Project servers: .mcp.json (shared) and ~/.claude.json for this repository (personal)"},
        {"globe", kOrange, "Global servers: ~/.claude.json"},
        {"puzzlepiece.extension", kPurple, "Plugins are built-in MCP servers managed by Claude Code"}};
    for (const auto &r : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(t.px(6));
        auto *glyph = new QLabel(info);
        glyph->setPixmap(
            SymbolIcon::icon(QString::fromLatin1(r.icon), CVDesignTokens::withOpacity(r.color, 0.6))
                .pixmap(t.px(9), t.px(9)));
        glyph->setFixedWidth(t.px(14));
        line->addWidget(glyph);
        line->addWidget(text(QString::fromUtf8(r.text), 10, CVDesignTokens::Weight::regular,
                             CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark), info),
                        1);
        infoColumn->addLayout(line);
    }
    m_list->addWidget(info);
    m_list->addStretch(1);
}

QWidget *MCPConnectionsView::serverRow(const MCPServer &server)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    const bool dark = m_appState.currentTheme().isDark;
    // Rows of a non-editable source get no click handler and no edit or delete buttons.
    const bool editable = MCPServer::isEditable(server.source);
    const QString colorWord = MCPServer::badgeColor(server.source);
    // The badge word maps as follows: "accent" to the theme accent, "orange" to kOrange, and any
    // other word to kPurple.
    const QColor color = colorWord == QLatin1String("accent") ? m_appState.currentTheme().accentColor.color()
                         : colorWord == QLatin1String("orange") ? kOrange
                                                                : kPurple;
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark);
    auto *row = new MCPViewParts::HoverRow(m_listBox);
    // For editable sources, clicking anywhere on the row opens the edit sheet.
    if (editable)
        row->onClick = [this, server] { openEditSheet(server); };
    // Collects the buttons that show only while the pointer is over the row.
    QList<QWidget *> hoverOnly;
    row->setObjectName(QStringLiteral("mcpServerRow-") + server.id());
    row->setAccessibleName(server.name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(t.px(18), t.px(8), t.px(18), t.px(8));
    layout->setSpacing(t.px(10));
    auto *tile = new QLabel(row);
    tile->setFixedSize(t.px(36), t.px(36));
    tile->setAlignment(Qt::AlignCenter);
    // Plug-ins get a puzzle piece, URL servers a link, and the rest a terminal symbol.
    const QString symbol = server.source == MCPSource::plugin ? QStringLiteral("puzzlepiece.extension")
                           : server.isURLBased()              ? QStringLiteral("link")
                                                              : QStringLiteral("terminal");
    tile->setObjectName(QStringLiteral("mcpServerTile-") + symbol);
    tile->setPixmap(SymbolIcon::icon(symbol, color).pixmap(t.px(14), t.px(14)));
    // The tile background is the badge colour at alpha 38 of 255. For example, kOrange gives
    // rgba(255,149,0,38).
    ThemeStyle::setStyleSheet(tile, QStringLiteral("background: rgba(%1,%2,%3,38); border-radius: %4px;")
                                        .arg(color.red())
                                        .arg(color.green())
                                        .arg(color.blue())
                                        .arg(t.px(6)));
    layout->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(t.px(2));
    QLabel *name = text(server.name, 12, CVDesignTokens::Weight::medium, {}, row);
    name->setObjectName(QStringLiteral("mcpServerName"));
    texts->addWidget(name);
    QString detail;
    if (server.source == MCPSource::plugin)
        detail = QStringLiteral("Managed by Claude Code");
    else if (server.isURLBased())
        detail = *server.url;
    else
        detail = (QStringList{server.command} + server.args).join(QLatin1Char(' '));
    QLabel *detailLabel =
        text(detail, 11, CVDesignTokens::Weight::regular, secondary, row, server.source != MCPSource::plugin);
    detailLabel->setObjectName(QStringLiteral("mcpServerDetail"));
    texts->addWidget(detailLabel);
    // An entry the agent does not read gets an orange note here and a Move button further along
    // the row.
    if (!server.readByAgent) {
        QLabel *note = text(QStringLiteral("In %1, which Claude Code does not read MCP servers from")
                                .arg(MCPServer::description(server.source)),
                            10, CVDesignTokens::Weight::regular, kOrange, row);
        note->setObjectName(QStringLiteral("mcpServerNotRead"));
        texts->addWidget(note);
    }
    layout->addLayout(texts, 1);
    QLabel *type = text(server.displayType(), 10, CVDesignTokens::Weight::medium, secondary, row);
    type->setObjectName(QStringLiteral("mcpServerType"));
    layout->addWidget(type);
    QLabel *badge = text(MCPServer::rawValue(server.source), 10, CVDesignTokens::Weight::medium, color, row);
    badge->setObjectName(QStringLiteral("mcpServerSource"));
    layout->addWidget(badge);
    if (!server.readByAgent) {
        auto *move = new QPushButton(QStringLiteral("Move"), row);
        move->setObjectName(QStringLiteral("mcpServerMove"));
        move->setAccessibleName(QStringLiteral("Move to where Claude Code reads it"));
        move->setToolTip(QStringLiteral("Move to where Claude Code reads it"));
        connect(move, &QPushButton::clicked, this, [this, server] { moveToAgent(server); });
        layout->addWidget(move);
    }
    if (editable) {
        const auto iconButton = [&](const QString &objectName, const QString &symbolName, const QColor &tint,
                                    const QString &text) {
            auto *button = new QToolButton(row);
            button->setObjectName(objectName);
            button->setAccessibleName(text);
            button->setToolTip(text);
            button->setAutoRaise(true);
            button->setIcon(SymbolIcon::icon(symbolName, tint));
            // Starts hidden; onHover shows it.
            button->hide();
            hoverOnly << button;
            layout->addWidget(button);
            return button;
        };
        connect(iconButton(QStringLiteral("mcpServerEdit"), QStringLiteral("pencil"), secondary,
                           QStringLiteral("Edit")),
                &QToolButton::clicked, this, [this, server] { openEditSheet(server); });
        connect(iconButton(QStringLiteral("mcpServerDelete"), QStringLiteral("trash"),
                           CVDesignTokens::withOpacity(kRed, 0.8), QStringLiteral("Delete")),
                &QToolButton::clicked, this, [this, server] { confirmDelete(server); });
    }
    // The row is tinted, and its edit and delete buttons show, while the pointer is over it.
    row->onHover = [row, hoverOnly](bool on) {
        for (QWidget *widget : hoverOnly)
            widget->setVisible(on);
        row->setAutoFillBackground(on);
        QPalette p = row->palette();
        // While hovered, the row is filled with a faint grey at alpha 20; otherwise it is
        // transparent, with autofill off.
        p.setColor(QPalette::Window, on ? QColor(128, 128, 128, 20) : QColor(Qt::transparent));
        row->setPalette(p);
    };
    return row;
}

void MCPConnectionsView::openAddSheet()
{
    // Only one sheet at a time. WA_DeleteOnClose deletes a closed sheet, which clears the QPointer
    // and allows the next one.
    if (m_sheet)
        return;
    m_sheet = new MCPServerSheet(
        m_appState, std::nullopt, [this](const MCPServer &server) { save(std::nullopt, server); }, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void MCPConnectionsView::openEditSheet(const MCPServer &server)
{
    if (m_sheet)
        return;
    m_sheet = new MCPServerSheet(
        m_appState, server, [this, server](const MCPServer &edited) { save(server, edited); }, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void MCPConnectionsView::save(const std::optional<MCPServer> &original, const MCPServer &server)
{
    const QString repo = m_appState.currentRepoPath();
    ToolkitWork::run(
        this,
        [original, server, repo] {
            // An update is keyed on the original name. Without an original, the server is added.
            return original ? MCPService::updateServer(original->name, server, repo)
                            : MCPService::addServer(server, repo);
        },
        [this](const MCPService::Change &result) {
            // On failure, showAlert() parents the box to the open sheet, so the user can correct
            // the form.
            if (!result) {
                // The sheet stays open with its form.
                showAlert(QStringLiteral("Couldn't save the MCP server"), result.error().description());
                return;
            }
            if (m_sheet)
                m_sheet->accept();
            reload();
            Q_EMIT changed();
        });
}

void MCPConnectionsView::confirmDelete(const MCPServer &server)
{
    // m_alert holds the confirmation box until a later alert replaces it.
    m_alert = ConfirmationBox::open(
        this, QStringLiteral("mcpDelete"), QStringLiteral("Delete MCP Server"), deleteMessage(server),
        QStringLiteral("Delete"), [this, server](bool confirmed) {
            if (!confirmed)
                return;
            const QString repo = m_appState.currentRepoPath();
            ToolkitWork::run(
                this,
                [server, repo] {
                    // readByAgent is passed along with the name and source.
                    return MCPService::deleteServer(server.name, server.source, repo, server.readByAgent);
                },
                [this](const MCPService::Change &result) {
                    // Both a failure and a success are followed by a reload and changed().
                    if (!result)
                        showAlert(QStringLiteral("Couldn't delete the MCP server"),
                                  result.error().description());
                    reload();
                    Q_EMIT changed();
                });
        });
}

void MCPConnectionsView::moveToAgent(const MCPServer &server)
{
    const QString repo = m_appState.currentRepoPath();
    ToolkitWork::run(
        this, [server, repo] { return MCPService::moveToAgent(server, repo); },
        [this](const MCPService::Change &result) {
            // As with delete, the list is reloaded whether or not the move succeeded.
            if (!result)
                showAlert(QStringLiteral("Couldn't move the MCP server"), result.error().description());
            reload();
            Q_EMIT changed();
        });
}

void MCPConnectionsView::showAlert(const QString &title, const QString &message)
{
    auto *box =
        new QMessageBox(QMessageBox::Warning, title.isEmpty() ? QStringLiteral("Plugin error") : title,
                        message, QMessageBox::Ok, m_sheet ? static_cast<QWidget *>(m_sheet) : this);
    box->setObjectName(QStringLiteral("mcpAlert"));
    box->setAccessibleName(box->windowTitle());
    // The title is repeated as the main text, with the message as the informative text below it.
    box->setText(box->windowTitle());
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = box;
    // open() shows the box window-modally without blocking. WA_DeleteOnClose frees it when
    // dismissed, and m_alert then reads null.
    box->open();
}

} // namespace corvane
