/*
 * Builds the panel once: a tool bar and a divider on top, then a stacked body holding the
 * rows-look list, the empty state and, if a host adds one, a page. The list's own model carries
 * the items and the search text, and after each change to either, updateEmptyState picks which
 * body page is current. Hosts extend the panel through the stored tool row and column layouts, and
 * the insert methods depend on the positions those layouts have after construction.
 */
#include "Views/Toolkit/CustomItemListPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Toolkit/CustomItemListView.h"

namespace corvane {

CustomItemListPanel::CustomItemListPanel(CustomItem::ItemType type, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_type(type)
{
    const QString raw = CustomItem::rawValue(type);
    setObjectName(raw + QStringLiteral("ListPanel"));
    setAccessibleName(CustomItem::pluralLabel(type));
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QColor accent = theme.accentColor.color();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    ThemeStyle::setBarBackground(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    row->setSpacing(t.px(8));
    auto *icon = new QLabel(bar);
    icon->setPixmap(SymbolIcon::icon(CustomItem::icon(type), accent).pixmap(t.px(12), t.px(12)));
    row->addWidget(icon);
    auto *title = new QLabel(CustomItem::pluralLabel(type), bar);
    title->setObjectName(raw + QStringLiteral("ListTitle"));
    title->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::medium, false, t.zoom()));
    row->addWidget(title);
    row->addStretch(1);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(raw + QStringLiteral("SearchField"));
    m_search->setAccessibleName(QStringLiteral("Search %1").arg(CustomItem::pluralLabel(type)));
    m_search->setPlaceholderText(QStringLiteral("Search..."));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(t.px(150));
    m_search->addAction(SymbolIcon::icon(QStringLiteral("magnifyingglass"),
                                         CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark)),
                        QLineEdit::LeadingPosition);
    // The field's own buttons (the magnifier, the clear button) get names for tests and screen readers.
    for (QToolButton *inner : m_search->findChildren<QToolButton *>()) {
        // This loop has to come after addAction and setClearButtonEnabled, because the field's
        // tool buttons exist only once those are added. The clear button is recognised by its
        // action's object name, and every other button is taken to be the magnifier.
        const bool clears = inner->defaultAction() && inner->defaultAction()->objectName().contains(u"clear");
        inner->setObjectName(raw + (clears ? QStringLiteral("SearchClearButton") : QStringLiteral("SearchIcon")));
        inner->setAccessibleName(clears ? QStringLiteral("Clear search") : QStringLiteral("Search"));
    }
    row->addWidget(m_search);
    const QString newText = QStringLiteral("New ") + CustomItem::label(type);
    auto *create = new QPushButton(SymbolIcon::icon(QStringLiteral("plus"), accent), newText, bar);
    // The button and both layouts are kept so that addToolWidget and addBarBelowTools can insert
    // relative to them later.
    m_create = create;
    m_toolRow = row;
    m_column = column;
    create->setObjectName(raw + QStringLiteral("NewButton"));
    create->setAccessibleName(newText);
    create->setFlat(true);
    ThemeStyle::setTextColor(create, accent);
    row->addWidget(create);
    column->addWidget(bar);
    column->addWidget(ThemeStyle::divider(this));

    // Stack order: the list first, then the empty state; showPageInsteadOfList appends any host
    // page after both.
    m_body = new QStackedWidget(this);
    m_list = new CustomItemListView(CustomItemListView::Look::rows, theme, raw + QStringLiteral("List"),
                                    CustomItem::pluralLabel(type), m_body);
    m_body->addWidget(m_list);
    m_empty = new QWidget(m_body);
    m_empty->setObjectName(raw + QStringLiteral("EmptyState"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setSpacing(t.px(16));
    empty->addStretch(1);
    auto *bigIcon = new QLabel(m_empty);
    bigIcon->setPixmap(SymbolIcon::icon(CustomItem::icon(type), theme.mutedIcon()).pixmap(t.px(36), t.px(36)));
    bigIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(bigIcon);
    auto *emptyTitle = new QLabel(QStringLiteral("No ") + CustomItem::pluralLabel(type).toLower()
                                      + QStringLiteral(" yet"),
                                  m_empty);
    emptyTitle->setObjectName(raw + QStringLiteral("EmptyTitle"));
    emptyTitle->setFont(CVDesignTokens::systemFont(14, CVDesignTokens::Weight::medium, false, t.zoom()));
    emptyTitle->setAlignment(Qt::AlignCenter);
    ThemeStyle::setTextColor(emptyTitle, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    empty->addWidget(emptyTitle);
    // For an item type without a description, this hint label stays empty.
    auto *hint = new QLabel(emptyStateDescription(type), m_empty);
    hint->setObjectName(raw + QStringLiteral("EmptyDescription"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setMaximumWidth(t.px(300));
    hint->setFont(CVFont::small());
    ThemeStyle::setTextColor(hint, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark));
    // In a row of its own: a wrapped label placed with an alignment gets its narrow size hint as
    // width but the column's height for the full width, and its lines are cut off.
    auto *hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->addWidget(hint);
    empty->addLayout(hintRow);
    const QString createText = QStringLiteral("Create ") + CustomItem::label(type);
    auto *emptyCreate = new QPushButton(SymbolIcon::icon(QStringLiteral("plus"), Qt::white), createText, m_empty);
    emptyCreate->setObjectName(raw + QStringLiteral("EmptyCreateButton"));
    emptyCreate->setAccessibleName(createText);
    // The palette sets the accent as the button colour and white as its text, matching the white
    // plus symbol.
    QPalette filled = emptyCreate->palette();
    filled.setColor(QPalette::Button, accent);
    filled.setColor(QPalette::ButtonText, Qt::white);
    emptyCreate->setPalette(filled);
    empty->addWidget(emptyCreate, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    // Every text change, whether typed, cleared with the field's button or set through setQuery,
    // first filters the model. It then picks the body page from the new row count, and only after
    // that tells listeners.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_list->itemModel().setQuery(text);
        updateEmptyState();
        Q_EMIT queryChanged(text);
    });
    // Activation and both create buttons are forwarded as they are, so hosts listen on the panel
    // rather than on its children.
    connect(m_list, &CustomItemListView::itemActivated, this, &CustomItemListPanel::itemActivated);
    connect(create, &QPushButton::clicked, this, &CustomItemListPanel::createRequested);
    connect(emptyCreate, &QPushButton::clicked, this, &CustomItemListPanel::createRequested);
    updateEmptyState();
}

QString CustomItemListPanel::emptyStateDescription(CustomItem::ItemType type)
{
    switch (type) {
    case CustomItem::ItemType::agent:
        return QStringLiteral("Agents are specialized Claude instances with custom roles, tools, and models.");
    case CustomItem::ItemType::skill:
        return QStringLiteral("Skills teach Claude repeatable tasks it can use when they fit the request.");
    default:
        return {};
    }
}

void CustomItemListPanel::setItems(const QList<CustomItem> &items)
{
    // Setting items does not pass through the search field, so the empty state is rechecked here.
    m_list->itemModel().setItems(items);
    updateEmptyState();
}

QString CustomItemListPanel::query() const
{
    return m_search->text();
}

void CustomItemListPanel::setQuery(const QString &query)
{
    m_search->setText(query);
}

bool CustomItemListPanel::showsEmptyState() const
{
    return m_body->currentWidget() == m_empty;
}

void CustomItemListPanel::setTheme(const AppTheme &theme)
{
    // Only the list is re-themed; the tool bar and empty-state colours set at construction stay as
    // they were.
    m_list->setTheme(theme);
}

void CustomItemListPanel::addToolWidget(QWidget *widget)
{
    // Inserting at the New button's current index puts each widget just before it, so several
    // widgets keep the order in which they were added.
    m_toolRow->insertWidget(m_toolRow->indexOf(m_create), widget);
}

void CustomItemListPanel::addBarBelowTools(QWidget *bar)
{
    // After the tool row and its divider.
    m_column->insertWidget(2, bar);
    // Indices 0 and 1 are the tool bar and its divider. A second call inserts at 2 again, so the
    // newer bar and divider sit above the earlier ones.
    m_column->insertWidget(3, ThemeStyle::divider(this));
}

void CustomItemListPanel::showPageInsteadOfList(QWidget *page)
{
    // A page is added to the stack only once. A null page clears m_page and returns the body to
    // the list or the empty state, while an earlier page stays in the stack unseen.
    if (page && m_body->indexOf(page) < 0)
        m_body->addWidget(page);
    m_page = page;
    updateEmptyState();
}

void CustomItemListPanel::updateEmptyState()
{
    if (m_page) {
        m_body->setCurrentWidget(m_page);
        return;
    }
    // rowCount includes header rows, so a collapsed section still keeps the list shown. The empty
    // state appears only when no items are set, none matches the search, or the scope filter
    // leaves none.
    m_body->setCurrentWidget(m_list->itemModel().rowCount() == 0 ? m_empty : static_cast<QWidget *>(m_list));
}

} // namespace corvane
