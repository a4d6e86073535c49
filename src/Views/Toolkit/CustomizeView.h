#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Models/CustomItem.h"
#include "Models/DriftModels.h"
#include "Views/DriftView.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class AppState;
class CustomItemEditorView;
class CustomItemListPanel;
class CustomItemListView;
class MemoryView;
class SkillsHubView;

// The "Toolkit" section: six categories with their counts on the left (skills, agents, MCP,
// plug-ins, the context files' health, memory), the chosen category's view or the open item's
// editor on the right. Skills and agents of the project and global scopes are listed, edited
// (written 1 s after the last change, and at once whenever the editor closes or another item
// opens), created through two sheets and deleted. Listing, counting, writing and the drift check
// run off the GUI thread; each result carries a generation and a stale one is dropped.
class CustomizeView : public QWidget
{
    Q_OBJECT
public:
    using Category = CustomItem::ItemType;

    explicit CustomizeView(AppState &appState, QWidget *parent = nullptr);
    ~CustomizeView() override;

    Category category() const { return m_category; }
    void setCategory(Category category);
    const QList<CustomItem> &items() const { return m_items; }
    const std::optional<CustomItem> &selectedItem() const { return m_selectedItem; }
    // The number on a category's row; the counts are cached and recomputed off the GUI thread.
    int countFor(Category category) const;
    void setSaveDelay(int milliseconds) { m_saveTimer.setInterval(milliseconds); }

    void reload();
    void refreshCounts();
    void runDriftCheck();
    // Writes a pending edit, then opens the item with its current text.
    void selectItem(const CustomItem &item);
    // "Back": writes a pending edit and shows the category again.
    void closeItem();
    // "New Skill" / "New Agent": the category's create sheet.
    void requestCreate();
    // The delete alert's "Delete": the open item's file goes, a pending edit of it is dropped.
    void deleteOpenItem();

    const DriftReport &driftReport() const { return m_driftReport; }
    bool isDriftRunning() const { return m_isDriftRunning; }
    DriftView *driftView() const { return m_driftView; }
    SkillsHubView *skillsHubView() const { return m_skillsHub; }
    CustomItemListPanel *agentPanel() const { return m_agentPanel; }
    CustomItemListView *agentSidebar() const { return m_agentSidebar; }
    CustomItemEditorView *editorView() const { return m_editorView; }
    MemoryView *memoryView() const { return m_memoryView; }
    QDialog *createSheet() const { return m_sheet; }

Q_SIGNALS:
    void driftCheckFinished();
    void itemsReloaded();
    void countsChanged();
    void itemSaved(const QString &path);
    void itemDeleted(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct PendingSave
    {
        CustomItem item;
        QString text;
    };

    struct ListedSize;
    // Lists the category again and recounts every category, the listed one from that listing
    // rather than from a second reading of its files.
    void reloadAndCount();
    void listCurrent(const std::shared_ptr<ListedSize> &listed);
    void count(const std::shared_ptr<const ListedSize> &listed);

    QWidget *buildCategoryPanel();
    QWidget *categoryRow(Category category);
    void applyItems(const QList<CustomItem> &items);
    void updateCategoryRows();
    void showDetail();
    void rebuildDriftView();
    void flushPendingSave();
    void writeItem(const CustomItem &item, const QString &text);
    void confirmDelete();
    void closeSheet();

    AppState &m_appState;
    Category m_category = Category::skill;
    QList<CustomItem> m_items;
    std::optional<CustomItem> m_selectedItem;
    std::array<int, 6> m_counts{};
    DriftReport m_driftReport;
    bool m_isDriftRunning = false;
    bool m_shownOnce = false;
    quint64 m_driftGeneration = 0;
    quint64 m_listGeneration = 0;
    quint64 m_countGeneration = 0;
    std::optional<PendingSave> m_pending;
    QTimer m_saveTimer;

    std::array<QPushButton *, 6> m_categoryRows{};
    std::array<QLabel *, 6> m_countLabels{};
    QStackedWidget *m_sidebarBelow = nullptr;
    CustomItemListView *m_agentSidebar = nullptr;
    QStackedWidget *m_detail = nullptr;
    SkillsHubView *m_skillsHub = nullptr;
    CustomItemListPanel *m_agentPanel = nullptr;
    QWidget *m_mcpPage = nullptr;
    QWidget *m_pluginPage = nullptr;
    QWidget *m_healthPage = nullptr;
    QVBoxLayout *m_healthLayout = nullptr;
    QPointer<DriftView> m_driftView;
    MemoryView *m_memoryView = nullptr;
    CustomItemEditorView *m_editorView = nullptr;
    QPointer<QDialog> m_sheet;
};

} // namespace corvane
