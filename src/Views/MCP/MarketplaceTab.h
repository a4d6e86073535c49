#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include "Models/MarketplacePlugin.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace corvane {

class AppState;

// The catalogue rows that pass the category and search filters, in catalogue order.
class MarketplaceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        PluginRole = Qt::UserRole + 1,
        BusyRole
    };
    using QAbstractListModel::QAbstractListModel;

    void setCatalog(const QList<MarketplacePlugin> &catalog);
    void setFilter(const QString &query, const std::optional<QString> &category);
    void setBusy(const QSet<QString> &busy);
    const QList<MarketplacePlugin> &catalog() const { return m_catalog; }
    MarketplacePlugin pluginAt(int row) const { return m_catalog.at(m_rows.at(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void refilter();

    QList<MarketplacePlugin> m_catalog;
    QList<qsizetype> m_rows;
    QString m_query;
    std::optional<QString> m_category;
    QSet<QString> m_busy;
};

// Paints a catalogue row; a click on its action area asks for an install or a removal.
class MarketplaceDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    MarketplaceDelegate(const QColor &accent, bool dark, QObject *parent);
    static QRect actionRect(const QRect &row);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void actionClicked(const QModelIndex &index);

private:
    QColor m_accent;
    bool m_dark = false;
};

// The "Marketplace" tab: the official catalogue with search and category chips, and the
// install and remove commands. Several commands may run at once; each row stays busy until
// its own command ends.
class MarketplaceTab : public QWidget
{
    Q_OBJECT
public:
    explicit MarketplaceTab(AppState &appState, QWidget *parent = nullptr);

    void setCatalog(const QList<MarketplacePlugin> &catalog);
    void setSearchQuery(const QString &query);
    void setSelectedCategory(const std::optional<QString> &category);
    std::optional<QString> selectedCategory() const { return m_category; }
    // The distinct categories, plain string order.
    QStringList allCategories() const;
    QStringList filteredNames() const;
    bool isBusy(const QString &name) const { return m_busy.contains(name); }
    QListView *list() const { return m_list; }
    MarketplaceModel *model() const { return m_model; }

    void install(const MarketplacePlugin &plugin);
    void uninstall(const MarketplacePlugin &plugin);

    // "Couldn't install …" or "Couldn't remove …", capitalised like the chip labels.
    static QString capitalised(const QString &category);

Q_SIGNALS:
    // A command succeeded: the host reads the catalogue again.
    void pluginsChanged();
    void pluginFailed(const QString &title, const QString &message);
    void commandFinished();

private:
    void run(const MarketplacePlugin &plugin, bool install);
    void rebuildChips();
    void updateChips();
    void updateView();

    QString m_query;
    std::optional<QString> m_category;
    QSet<QString> m_busy;
    MarketplaceModel *m_model = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_chipBox = nullptr;
    QHBoxLayout *m_chips = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_list = nullptr;
    QColor m_accent;
};

} // namespace corvane
