#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QSet>

#include "Models/CustomItem.h"

namespace corvane {

// The rows of a list of skills or agents: the items as given, optionally filtered by a search
// text and split into "Project" and "Global" sections with a header row each. Rows are keyed
// by the file, since item ids can repeat.
class CustomItemListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        DescriptionRole = Qt::UserRole + 1,
        ScopeRole,
        IsHeaderRole,
        CountRole,
        IconRole,
        UrlRole
    };

    explicit CustomItemListModel(bool sections, QObject *parent = nullptr);

    void setItems(const QList<CustomItem> &items);
    // Case ignored; the text is not trimmed.
    void setQuery(const QString &query);
    // Only one scope's items (and its header); none shows both.
    void setScopeFilter(std::optional<CustomItem::Scope> scope);
    std::optional<CustomItem::Scope> scopeFilter() const { return m_scopeFilter; }
    // A collapsed section keeps its header row and hides its items.
    void toggleSection(CustomItem::Scope scope);
    bool isCollapsed(CustomItem::Scope scope) const { return m_collapsed.contains(int(scope)); }
    const QList<CustomItem> &items() const { return m_items; }
    // The items shown (after the search), in order.
    QList<CustomItem> filteredItems() const;
    int projectCount() const { return m_projectCount; }
    int globalCount() const { return m_globalCount; }

    std::optional<CustomItem> itemAt(int row) const;
    int rowOfUrl(const QString &url) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static bool matches(const CustomItem &item, const QString &query);

private:
    struct Row
    {
        int item = -1; // -1: a section header
        CustomItem::Scope scope = CustomItem::Scope::project;
    };
    void rebuild();

    bool m_sections = false;
    QList<CustomItem> m_items;
    QString m_query;
    std::optional<CustomItem::Scope> m_scopeFilter;
    QSet<int> m_collapsed;
    QList<Row> m_rows;
    int m_projectCount = 0;
    int m_globalCount = 0;
};

} // namespace corvane
