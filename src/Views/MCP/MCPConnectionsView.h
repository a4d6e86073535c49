#pragma once

#include <QPointer>
#include <QWidget>

#include "Models/MCPServer.h"
#include "Models/MarketplacePlugin.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class AppState;
class MarketplaceTab;
class MCPServerSheet;

// The MCP panel of the customisation hub: the server entries of the agent's files grouped by
// where they live (Installed), and the plug-in marketplace. Reads and writes run on the
// customisation worker; a stale listing is dropped.
class MCPConnectionsView : public QWidget
{
    Q_OBJECT
public:
    enum class Tab
    {
        installed,
        marketplace
    };

    explicit MCPConnectionsView(AppState &appState, QWidget *parent = nullptr);

    void reload();
    Tab selectedTab() const { return m_tab; }
    void setSelectedTab(Tab tab);
    const QList<MCPServer> &servers() const { return m_servers; }
    MarketplaceTab *marketplace() const { return m_marketplace; }
    MCPServerSheet *sheet() const;
    QMessageBox *alert() const;

    void openAddSheet();
    void openEditSheet(const MCPServer &server);
    void confirmDelete(const MCPServer &server);
    void moveToAgent(const MCPServer &server);

    static QString deleteMessage(const MCPServer &server);

Q_SIGNALS:
    void reloaded();
    // An entry or a plug-in changed: the hub recounts.
    void changed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyServers(const QList<MCPServer> &servers, const QList<MarketplacePlugin> &catalog);
    void rebuildList();
    QWidget *serverRow(const MCPServer &server);
    void showAlert(const QString &title, const QString &message);
    void save(const std::optional<MCPServer> &original, const MCPServer &server);
    void updateHeader();

    AppState &m_appState;
    Tab m_tab = Tab::installed;
    QList<MCPServer> m_servers;
    quint64 m_generation = 0;
    QPushButton *m_installedTab = nullptr;
    QPushButton *m_marketplaceTab = nullptr;
    QPushButton *m_addButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    QStackedWidget *m_installed = nullptr;
    QWidget *m_listBox = nullptr;
    QVBoxLayout *m_list = nullptr;
    MarketplaceTab *m_marketplace = nullptr;
    QPointer<MCPServerSheet> m_sheet;
    QPointer<QMessageBox> m_alert;
};

} // namespace corvane
