/*
 * Shows the plug-in catalog as a searchable list with category chips and installs or removes a
 * plug-in from its row. MarketplaceModel holds the whole catalog plus the indices of the plug-ins
 * that pass the search text and category. MarketplaceDelegate paints each row and turns a left
 * click on its action area into actionClicked. MarketplaceTab owns both, feeds search and chip
 * choices into the model's filter, and switches between the list and an empty page by row count.
 * While a command runs it marks that plug-in busy in the model, and results come back as
 * pluginsChanged or pluginFailed, followed by commandFinished.
 */
#include "Views/MCP/MarketplaceTab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QAction>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Platform/MainThread.h"
#include "Services/MCPService.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {
// Fixed colours for the category tile, the Installed badge and the Remove action.
const QColor kPurple(175, 82, 222);
const QColor kGreen(52, 199, 89);
const QColor kRed(255, 59, 48);

void fillRounded(QPainter *painter, const QRectF &rect, double radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, color);
}
} // namespace

// ---- model ----

void MarketplaceModel::setCatalog(const QList<MarketplacePlugin> &catalog)
{
    // A full reset rather than row signals, because refiltering can change any row.
    beginResetModel();
    m_catalog = catalog;
    refilter();
    endResetModel();
}

void MarketplaceModel::setFilter(const QString &query, const std::optional<QString> &category)
{
    beginResetModel();
    m_query = query;
    m_category = category;
    refilter();
    endResetModel();
}

void MarketplaceModel::setBusy(const QSet<QString> &busy)
{
    m_busy = busy;
    // Busy state only changes how rows look, so it is announced as a BusyRole data change over
    // every row instead of a reset. With no rows there is no range to announce.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {BusyRole});
}

void MarketplaceModel::refilter()
{
    // m_rows holds indices into m_catalog, in catalog order. A plug-in passes when its category
    // equals the selected one exactly, or any category when none is set. With a non-empty query,
    // its name or description must also contain the query ignoring case, so "Git" keeps a plug-in
    // named GitHub.
    m_rows.clear();
    const QString query = m_query.toLower();
    for (qsizetype i = 0; i < m_catalog.size(); ++i) {
        const MarketplacePlugin &plugin = m_catalog.at(i);
        if (m_category && plugin.category != *m_category)
            continue;
        if (!query.isEmpty() && !plugin.name.toLower().contains(query) &&
            !plugin.description.toLower().contains(query))
            continue;
        m_rows << i;
    }
}

int MarketplaceModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MarketplaceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Rows map through m_rows, so row 0 is the first plug-in that passes, not the catalog's first.
    const MarketplacePlugin &plugin = m_catalog.at(m_rows.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return plugin.name;
    case Qt::AccessibleDescriptionRole:
        return plugin.isInstalled ? QStringLiteral("Installed. ") + plugin.description : plugin.description;
    case BusyRole:
        // Busy state is keyed by plug-in name.
        return m_busy.contains(plugin.name);
    default:
        return {};
    }
}

// ---- delegate ----

MarketplaceDelegate::MarketplaceDelegate(const QColor &accent, bool dark, QObject *parent)
    : QStyledItemDelegate(parent), m_accent(accent), m_dark(dark)
{}

// Returns the 64 by 22 action area, right-aligned 18 units inside the row and centred vertically,
// all scaled by px. paint and editorEvent both derive it from option.rect, so the area clicked is
// the area drawn.
QRect MarketplaceDelegate::actionRect(const QRect &row)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QRect inner = row.adjusted(t.px(18), 0, -t.px(18), 0);
    return QRect(inner.right() - t.px(64), inner.center().y() - t.px(11), t.px(64), t.px(22));
}

QSize MarketplaceDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A fixed row height, matching setUniformItemSizes on the list.
    return QSize(option.rect.width(), CVDesignTokens::shared().px(56));
}

void MarketplaceDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // Painting needs the model's pluginAt, so rows from any other model draw nothing.
    const auto *model = qobject_cast<const MarketplaceModel *>(index.model());
    if (!model)
        return;
    const CVDesignTokens &t = CVDesignTokens::shared();
    const MarketplacePlugin plugin = model->pluginAt(index.row());
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool busy = index.data(MarketplaceModel::BusyRole).toBool();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_dark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_dark);
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_dark);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(t.px(8), 0, -t.px(8), 0);
    if (hovered)
        fillRounded(painter, row, t.px(8), QColor(128, 128, 128, 15));
    const QRect inner = row.adjusted(t.px(10), t.px(8), -t.px(10), -t.px(8));

    const QRect tile(inner.left(), inner.center().y() - t.px(18), t.px(36), t.px(36));
    fillRounded(painter, tile, t.px(6), CVDesignTokens::withOpacity(kPurple, 0.12));
    const int glyph = t.px(14);
    SymbolIcon::icon(plugin.categoryIcon(), kPurple)
        .paint(painter, QRect(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph));

    const QRect action = actionRect(option.rect);
    // The right column: category capsule over the install count.
    const QFont tiny = CVDesignTokens::systemFont(9, CVDesignTokens::Weight::medium, false, t.zoom());
    painter->setFont(tiny);
    const QString category = MarketplaceTab::capitalised(plugin.category);
    // The capsule is the category's text width plus 10 units wide and ends 10 units left of the
    // action area.
    const int categoryWidth = painter->fontMetrics().horizontalAdvance(category) + t.px(10);
    const int rightEdge = action.left() - t.px(10);
    const QRect capsule(rightEdge - categoryWidth, inner.top() + t.px(4), categoryWidth, t.px(16));
    fillRounded(painter, capsule, capsule.height() / 2.0, QColor(128, 128, 128, 26));
    painter->setPen(secondary);
    painter->drawText(capsule, Qt::AlignCenter, category);
    if (plugin.installs > 0) {
        painter->setPen(tertiary);
        // The install count sits under the capsule in a box that extends 30 units further left,
        // right-aligned, so a count wider than the capsule still fits.
        const QRect installs(capsule.left() - t.px(30), capsule.bottom() + t.px(2),
                             capsule.width() + t.px(30), t.px(14));
        painter->drawText(installs, Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("↓ ") + plugin.formattedInstalls());
    }

    // Name, badge and description.
    const int textLeft = tile.right() + t.px(10);
    // Name and description get the space between the tile and the capsule; qMax keeps that width
    // from going negative on a narrow row.
    const int textWidth = qMax(0, capsule.left() - t.px(8) - textLeft);
    const QFont nameFont = CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, false, t.zoom());
    painter->setFont(nameFont);
    painter->setPen(primary);
    const QString name = painter->fontMetrics().elidedText(plugin.name, Qt::ElideRight, textWidth);
    const QRect nameRect(textLeft, inner.top(), textWidth, painter->fontMetrics().height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (plugin.isInstalled) {
        // The badge starts after the elided name's own width, so it follows a short name closely.
        const int nameWidth = painter->fontMetrics().horizontalAdvance(name);
        painter->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::semibold, false, t.zoom()));
        const QString installed = QStringLiteral("Installed");
        const QRect badge(textLeft + nameWidth + t.px(6), nameRect.center().y() - t.px(7),
                          painter->fontMetrics().horizontalAdvance(installed) + t.px(10), t.px(14));
        fillRounded(painter, badge, badge.height() / 2.0, CVDesignTokens::withOpacity(kGreen, 0.12));
        painter->setPen(kGreen);
        painter->drawText(badge, Qt::AlignCenter, installed);
    }
    painter->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, false, t.zoom()));
    painter->setPen(secondary);
    const QRect description(textLeft, nameRect.bottom() + t.px(2), textWidth,
                            inner.bottom() - nameRect.bottom());
    painter->drawText(description, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      painter->fontMetrics().elidedText(plugin.description, Qt::ElideRight, textWidth * 2));

    // The action: busy, Remove (on hover) or Install.
    painter->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium, false, t.zoom()));
    // Busy takes precedence over the installed state. An installed plug-in shows Remove only on
    // hover, and one not installed always shows Install in the accent colour.
    if (busy) {
        painter->setPen(tertiary);
        painter->drawText(action, Qt::AlignCenter, QStringLiteral("Working…"));
    } else if (plugin.isInstalled) {
        if (hovered) {
            fillRounded(painter, action, t.px(5), CVDesignTokens::withOpacity(kRed, 0.1));
            painter->setPen(kRed);
            painter->drawText(action, Qt::AlignCenter, QStringLiteral("Remove"));
        }
    } else {
        fillRounded(painter, action, t.px(5), m_accent);
        painter->setPen(Qt::white);
        painter->drawText(action, Qt::AlignCenter, QStringLiteral("Install"));
    }
    painter->restore();
}

bool MarketplaceDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only a left-button release inside the action area of a row that is not busy emits
    // actionClicked and consumes the event; everything else goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            actionRect(option.rect).contains(mouse->position().toPoint()) &&
            !index.data(MarketplaceModel::BusyRole).toBool()) {
            Q_EMIT actionClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- tab ----

QString MarketplaceTab::capitalised(const QString &category)
{
    // Lower-cases everything, then upper-cases each letter at the start or right after white
    // space, so "web SEARCH" gives "Web Search". A letter after other punctuation stays lower, so
    // "a-b" gives "A-b".
    QString text = category.toLower();
    bool start = true;
    for (QChar &c : text) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = c.isSpace();
    }
    return text;
}

MarketplaceTab::MarketplaceTab(AppState &appState, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("marketplaceTab"));
    setAccessibleName(QStringLiteral("Marketplace"));
    const CVDesignTokens &t = CVDesignTokens::shared();
    const AppTheme &theme = appState.currentTheme();
    m_accent = theme.accentColor.color();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(t.px(12), t.px(6), t.px(12), t.px(6));
    searchRow->setSpacing(t.px(8));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("marketplaceSearchField"));
    m_search->setAccessibleName(QStringLiteral("Search plugins"));
    m_search->setPlaceholderText(QStringLiteral("Search plugins..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(
        SymbolIcon::icon(QStringLiteral("magnifyingglass"),
                         CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark)),
        QLineEdit::LeadingPosition);
    // Runs after addAction so the leading icon's button exists. The button whose action's object
    // name contains "clear" is named as the clear button, and any other as the search icon.
    for (QToolButton *inner : m_search->findChildren<QToolButton *>()) {
        const bool clears = inner->defaultAction() && inner->defaultAction()->objectName().contains(u"clear");
        inner->setObjectName(clears ? QStringLiteral("marketplaceSearchClear")
                                    : QStringLiteral("marketplaceSearchIcon"));
        inner->setAccessibleName(clears ? QStringLiteral("Clear search") : QStringLiteral("Search"));
    }
    connect(m_search, &QLineEdit::textChanged, this, &MarketplaceTab::setSearchQuery);
    searchRow->addWidget(m_search, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("marketplaceCount"));
    m_count->setFont(CVFont::tiny());
    searchRow->addWidget(m_count);
    column->addLayout(searchRow);

    auto *chipScroll = new QScrollArea(this);
    chipScroll->setObjectName(QStringLiteral("marketplaceChips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(t.px(30));
    m_chipBox = new QWidget(chipScroll);
    m_chips = new QHBoxLayout(m_chipBox);
    m_chips->setContentsMargins(t.px(12), t.px(4), t.px(12), t.px(4));
    m_chips->setSpacing(t.px(4));
    chipScroll->setWidget(m_chipBox);
    column->addWidget(chipScroll);
    column->addWidget(ThemeStyle::divider(this));

    m_body = new QStackedWidget(this);
    // The empty page is added first, as stack index 0, and the list second, as index 1; updateView
    // depends on that order.
    auto *empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("marketplaceEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto *glass = new QLabel(empty);
    glass->setPixmap(
        SymbolIcon::icon(QStringLiteral("magnifyingglass"), theme.mutedIcon()).pixmap(t.px(28), t.px(28)));
    glass->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(glass);
    auto *none = new QLabel(QStringLiteral("No plugins found"), empty);
    none->setAlignment(Qt::AlignCenter);
    none->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::medium, false, t.zoom()));
    emptyColumn->addWidget(none);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    m_model = new MarketplaceModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("marketplaceList"));
    m_list->setAccessibleName(QStringLiteral("Plugins"));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    // Mouse tracking lets hover reach the delegate as State_MouseOver, which paints the hover fill
    // and the Remove action.
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto *delegate = new MarketplaceDelegate(m_accent, theme.isDark, m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &MarketplaceDelegate::actionClicked, this, [this](const QModelIndex &index) {
        // The model is read again at click time, so the action follows the plug-in's current
        // isInstalled.
        const MarketplacePlugin plugin = m_model->pluginAt(index.row());
        if (plugin.isInstalled)
            uninstall(plugin);
        else
            install(plugin);
    });
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    updateView();
}

void MarketplaceTab::setCatalog(const QList<MarketplacePlugin> &catalog)
{
    // Chips are rebuilt because the categories come from the new catalog.
    m_model->setCatalog(catalog);
    rebuildChips();
    updateView();
}

void MarketplaceTab::setSearchQuery(const QString &query)
{
    // The early return on an unchanged query stops a loop: setText below fires textChanged, which
    // calls this method again with the same text.
    if (query == m_query)
        return;
    m_query = query;
    // Needed only when the call comes from outside; a call from the field's own textChanged
    // already matches.
    if (m_search->text() != query)
        m_search->setText(query);
    m_model->setFilter(m_query, m_category);
    updateView();
}

void MarketplaceTab::setSelectedCategory(const std::optional<QString> &category)
{
    // No early return here: a chip click always refilters and also resets the checked state of
    // every chip.
    m_category = category;
    m_model->setFilter(m_query, m_category);
    updateChips();
    updateView();
}

QStringList MarketplaceTab::allCategories() const
{
    QStringList categories;
    // Collects distinct categories in the order met, then sorts them. Comparison is
    // case-sensitive, so differently cased spellings become separate chips.
    for (const MarketplacePlugin &plugin : m_model->catalog()) {
        if (!categories.contains(plugin.category))
            categories << plugin.category;
    }
    std::sort(categories.begin(), categories.end());
    return categories;
}

QStringList MarketplaceTab::filteredNames() const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row)
        names << m_model->pluginAt(row).name;
    return names;
}

void MarketplaceTab::rebuildChips()
{
    // Removes every item, the trailing stretch included; the stretch has no widget, so only its
    // layout item is deleted.
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto chip = [this](const QString &label, const std::optional<QString> &category) {
        auto *button = new QPushButton(label, m_chipBox);
        button->setObjectName(QStringLiteral("marketplaceChip-") +
                              (category ? *category : QStringLiteral("All")));
        button->setAccessibleName(label);
        button->setCheckable(true);
        button->setFlat(true);
        // Only category chips carry this property; its absence marks the All chip in updateChips.
        if (category)
            button->setProperty("category", *category);
        connect(button, &QPushButton::clicked, this, [this, category] { setSelectedCategory(category); });
        m_chips->addWidget(button);
    };
    chip(QStringLiteral("All"), std::nullopt);
    for (const QString &category : allCategories())
        chip(capitalised(category), category);
    m_chips->addStretch(1);
    updateChips();
}

void MarketplaceTab::updateChips()
{
    // A chip is on when its category is the selected one ("All" when none is).
    for (QPushButton *button : m_chipBox->findChildren<QPushButton *>()) {
        const QVariant category = button->property("category");
        const bool on = category.isValid() ? m_category == category.toString() : !m_category;
        // Setting the checked state here overrides the toggle that a click made on the checkable
        // chip, so only the selected chip stays on.
        button->setChecked(on);
        button->setFont(CVDesignTokens::systemFont(
            10, on ? CVDesignTokens::Weight::semibold : CVDesignTokens::Weight::regular, false,
            CVDesignTokens::shared().zoom()));
    }
}

void MarketplaceTab::updateView()
{
    const int count = m_model->rowCount();
    // Counts filtered rows, not the whole catalog.
    m_count->setText(QStringLiteral("%1 plugins").arg(count));
    m_body->setCurrentIndex(count > 0 ? 1 : 0);
}

void MarketplaceTab::install(const MarketplacePlugin &plugin)
{
    run(plugin, true);
}

void MarketplaceTab::uninstall(const MarketplacePlugin &plugin)
{
    run(plugin, false);
}

void MarketplaceTab::run(const MarketplacePlugin &plugin, bool install)
{
    // One command per plug-in at a time: two on one plug-in would race on the agent's registry.
    if (m_busy.contains(plugin.name))
        return;
    // The name is marked busy before the command starts, so the row shows Working… at once and
    // editorEvent ignores further clicks on it.
    m_busy.insert(plugin.name);
    m_model->setBusy(m_busy);
    // Copied by value for the continuation, which runs after this call has returned.
    const QString name = plugin.name;
    QFuture<MCPService::PluginActionResult> future =
        install ? MCPService::installPlugin(name) : MCPService::uninstallPlugin(name);
    (void)future.then(
        MainThread::anchor(),
        MainThread::guarded(this, [this, name, install](const MCPService::PluginActionResult &result) {
            // The busy mark is cleared on success and failure alike, before any signal is emitted,
            // so listeners already see the row usable again.
            m_busy.remove(name);
            m_model->setBusy(m_busy);
            if (result.success) {
                Q_EMIT pluginsChanged();
            } else {
                // On failure, the title names the action and the plug-in, and the detail is the
                // service's message, or "Unknown error." when it gives none.
                Q_EMIT pluginFailed(
                    (install ? QStringLiteral("Couldn't install ") : QStringLiteral("Couldn't remove ")) +
                        name,
                    result.errorMessage.value_or(QStringLiteral("Unknown error.")));
            }
            // Emitted after either outcome.
            Q_EMIT commandFinished();
        }));
}

} // namespace corvane
