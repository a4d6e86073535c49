/*
 * Keeps the given items and derives a flat row list from them. The row list is rebuilt from
 * scratch whenever the items, the search text, the scope filter or a collapsed section changes.
 * Each row holds an index into the items, or -1 for a section header, so data, itemAt and rowOfUrl
 * all resolve through m_rows into m_items. The scope filter and collapsing only take effect with
 * sections on; the search applies in both modes.
 */
#include "Views/Toolkit/CustomItemListModel.h"

namespace corvane {

CustomItemListModel::CustomItemListModel(bool sections, QObject *parent)
    : QAbstractListModel(parent), m_sections(sections)
{
}

// Unlike setQuery and setScopeFilter there is no equality check, so every call resets the model.
void CustomItemListModel::setItems(const QList<CustomItem> &items)
{
    m_items = items;
    rebuild();
}

void CustomItemListModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void CustomItemListModel::setScopeFilter(std::optional<CustomItem::Scope> scope)
{
    if (scope == m_scopeFilter)
        return;
    m_scopeFilter = scope;
    rebuild();
}

void CustomItemListModel::toggleSection(CustomItem::Scope scope)
{
    // QSet::remove reports whether the scope was present, so one call expands a collapsed section
    // and collapses an open one.
    if (!m_collapsed.remove(int(scope)))
        m_collapsed.insert(int(scope));
    rebuild();
}

bool CustomItemListModel::matches(const CustomItem &item, const QString &query)
{
    if (query.isEmpty())
        return true;
    // Lower-casing both sides makes the match case-insensitive: the query "PDF" finds a
    // description containing "pdf".
    const QString needle = query.toLower();
    return item.name.toLower().contains(needle) || item.description.toLower().contains(needle);
}

QList<CustomItem> CustomItemListModel::filteredItems() const
{
    QList<CustomItem> shown;
    // Walks the rows, not the items, so header rows, items in a collapsed section and items
    // outside the scope filter are all left out.
    for (const Row &row : m_rows) {
        if (row.item >= 0)
            shown << m_items.at(row.item);
    }
    return shown;
}

void CustomItemListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    // The per-scope lists and counts depend on the search alone; the scope filter and collapsed
    // sections never change m_projectCount or m_globalCount.
    QList<int> project;
    QList<int> global;
    for (int i = 0; i < m_items.size(); ++i) {
        if (!matches(m_items.at(i), m_query))
            continue;
        (m_items.at(i).scope == CustomItem::Scope::project ? project : global) << i;
    }
    m_projectCount = int(project.size());
    m_globalCount = int(global.size());
    if (!m_sections) {
        for (int i = 0; i < m_items.size(); ++i) {
            if (matches(m_items.at(i), m_query))
                m_rows << Row{i, m_items.at(i).scope};
        }
    } else {
        // Project always comes first, and a scope gets a header only if some item of it matched:
        // three global matches and no project ones give four rows, the global header and its three
        // items.
        for (CustomItem::Scope scope : {CustomItem::Scope::project, CustomItem::Scope::global}) {
            const QList<int> &part = scope == CustomItem::Scope::project ? project : global;
            if (part.isEmpty() || (m_scopeFilter && *m_scopeFilter != scope))
                continue;
            m_rows << Row{-1, scope};
            if (m_collapsed.contains(int(scope)))
                continue;
            for (int i : part)
                m_rows << Row{i, scope};
        }
    }
    endResetModel();
}

std::optional<CustomItem> CustomItemListModel::itemAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).item < 0)
        return std::nullopt;
    return m_items.at(m_rows.at(row).item);
}

int CustomItemListModel::rowOfUrl(const QString &url) const
{
    // Returns the first item row with that file; a file hidden by collapse or the filter gives -1
    // even though it is in items().
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).item >= 0 && m_items.at(m_rows.at(row).item).url == url)
            return row;
    }
    return -1;
}

int CustomItemListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CustomItemListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (row.item < 0) {
        const bool project = row.scope == CustomItem::Scope::project;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return CustomItem::label(row.scope);
        case IsHeaderRole:
            return true;
        case CountRole:
            // The number of search matches in that scope, so a collapsed header still shows how
            // many items it hides.
            return project ? m_projectCount : m_globalCount;
        case IconRole:
            return project ? QStringLiteral("folder") : QStringLiteral("globe");
        case ScopeRole:
            return int(row.scope);
        default:
            return {};
        }
    }
    const CustomItem &item = m_items.at(row.item);
    switch (role) {
    case Qt::DisplayRole:
        return item.name;
    case Qt::AccessibleTextRole:
        return QString(item.name + QStringLiteral(", ") + CustomItem::label(item.scope));
    case Qt::ToolTipRole:
        return item.url;
    case DescriptionRole:
        return item.description;
    case ScopeRole:
        return int(item.scope);
    case IsHeaderRole:
        return false;
    case IconRole:
        return CustomItem::icon(item.type);
    case UrlRole:
        return item.url;
    default:
        return {};
    }
}

} // namespace corvane
