#pragma once

#include <functional>

#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/CustomItem.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace corvane {

class CustomItemListView;

// One category's files: a tool row (symbol, title, search box, "New <type>"), then the items
// by scope or, when none is left after the search, the empty state with a create button.
class CustomItemListPanel : public QWidget
{
    Q_OBJECT
public:
    CustomItemListPanel(CustomItem::ItemType type, const AppTheme &theme, QWidget *parent = nullptr);

    void setItems(const QList<CustomItem> &items);
    QString query() const;
    void setQuery(const QString &query);
    CustomItemListView *list() const { return m_list; }
    bool showsEmptyState() const;
    void setTheme(const AppTheme &theme);
    // A host's own controls: a tool button before "New …", a bar between the tool row and the
    // list, and a page shown in place of the list while set.
    void addToolWidget(QWidget *widget);
    void addBarBelowTools(QWidget *bar);
    void showPageInsteadOfList(QWidget *page);
    QPushButton *newButton() const { return m_create; }

    static QString emptyStateDescription(CustomItem::ItemType type);

Q_SIGNALS:
    void itemActivated(const corvane::CustomItem &item);
    void createRequested();
    void queryChanged(const QString &query);

private:
    void updateEmptyState();

    CustomItem::ItemType m_type;
    QLineEdit *m_search = nullptr;
    CustomItemListView *m_list = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_page = nullptr;
    QPushButton *m_create = nullptr;
    QHBoxLayout *m_toolRow = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace corvane
