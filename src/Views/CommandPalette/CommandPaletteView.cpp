/*
 * Builds the command palette panel: a search bar with a clear button above a stack that shows
 * either the ranked list or a "No results" label. Each text change calls requery, which asks
 * CommandPalette::filterIndexes for positions into m_allItems, hands a pointer to that position
 * list to CommandResultsModel and selects the first row. The model and ResultDelegate reach items
 * only through those positions, so m_allItems must stay unchanged for the panel's life. While the
 * panel is shown, an application-wide event filter takes Return, Enter, Escape, Up and Down before
 * other widgets, so the list never needs focus.
 */
#include "Views/CommandPalette/CommandPaletteView.h"
#include "Views/Components/ThemeStyle.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"

namespace corvane {

// The ranked rows: positions into the palette's list, no copies.
class CommandResultsModel : public QAbstractListModel
{
public:
    enum Role
    {
        subtitleRole = Qt::UserRole + 1,
        shortcutRole,
        categoryRole
    };

    // Keeps a reference to the palette's item list, which must outlive the model; until setResults
    // is called the model has no rows.
    CommandResultsModel(const QList<CommandItem> &items, QObject *parent) : QAbstractListModel(parent), m_items(items) {}

    // Stores a pointer, not a copy: the caller keeps the list alive and calls this again after
    // replacing its contents, and the reset makes the view drop its cached rows.
    void setResults(const QList<qsizetype> *results)
    {
        beginResetModel();
        m_results = results;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: children of a valid index have no rows, and before the first setResults
        // there are none at all.
        return parent.isValid() || !m_results ? 0 : int(m_results->size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // An index past the end or from before a reset yields an empty value instead of reading
        // outside the list.
        if (!index.isValid() || !m_results || index.row() >= m_results->size())
            return {};
        // Maps the row to its ranked position, then to the item: with results {4, 0}, row 1 shows
        // item 0.
        const CommandItem &item = m_items.at(m_results->at(index.row()));
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return item.title;
        case subtitleRole:
            return item.subtitle.value_or(QString());
        case shortcutRole:
            return item.shortcut ? item.shortcut->glyphs() : QString();
        case categoryRole:
            return rawValue(item.category);
        default:
            return {};
        }
    }

private:
    const QList<CommandItem> &m_items;
    const QList<qsizetype> *m_results = nullptr;
};

namespace {

class ResultDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One line of the list font plus 16 pixels of padding, the same for every row, which matches
    // the list's uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), option.fontMetrics.height() + 16};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Insets by 8 pixels at each side and 1 above and below, so adjacent rounded highlights
        // keep a gap.
        QRect row = option.rect.adjusted(8, 1, -8, -1);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.highlight());
            painter->drawRoundedRect(row, 8, 8);
        }
        // Text starts 10 pixels inside the highlight on both sides.
        row.adjust(10, 0, -10, 0);
        const QColor primary = selected ? palette.highlightedText().color() : palette.text().color();
        QColor secondary = primary;
        secondary.setAlphaF(0.7f);
        QFont titleFont = option.font;
        titleFont.setWeight(QFont::Medium);
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.85);

        const QString category = index.data(CommandResultsModel::categoryRole).toString();
        const QString shortcut = index.data(CommandResultsModel::shortcutRole).toString();
        const QFontMetrics smallMetrics(small);
        const int categoryWidth = smallMetrics.horizontalAdvance(category);
        // The extra 12 pixels is the gap between shortcut and category; a row with no shortcut
        // reserves no space for it.
        const int shortcutWidth = shortcut.isEmpty() ? 0 : smallMetrics.horizontalAdvance(shortcut) + 12;
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(row, Qt::AlignRight | Qt::AlignVCenter, category);
        // The shortcut sits right-aligned just left of the category, 12 pixels away from it.
        QRect shortcutRect = row.adjusted(0, 0, -categoryWidth - 12, 0);
        if (!shortcut.isEmpty())
            painter->drawText(shortcutRect, Qt::AlignRight | Qt::AlignVCenter, shortcut);

        // The title gets what is left: a 500-pixel row with a 60-pixel category and a 40-pixel
        // shortcut (52 with its gap) leaves 500 - 60 - 52 - 16 = 372 pixels.
        QRect text = row.adjusted(0, 0, -categoryWidth - shortcutWidth - 16, 0);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QFontMetrics titleMetrics(titleFont);
        const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, text.width());
        painter->setFont(titleFont);
        painter->setPen(primary);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
        // The subtitle starts 10 pixels after the drawn, possibly elided, title and is drawn only
        // if room remains, elided in the middle to fit.
        const int used = titleMetrics.horizontalAdvance(shownTitle) + 10;
        const QString subtitle = index.data(CommandResultsModel::subtitleRole).toString();
        if (!subtitle.isEmpty() && used < text.width()) {
            painter->setFont(small);
            painter->setPen(secondary);
            painter->drawText(text.adjusted(used, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              smallMetrics.elidedText(subtitle, Qt::ElideMiddle, text.width() - used));
        }
        painter->restore();
    }
};

} // namespace

// The item list is built once here, before the model takes its reference to it.
CommandPaletteView::CommandPaletteView(AppState &appState, const KeybindingStore &store, QWidget *parent)
    : QWidget(parent), m_allItems(CommandPalette::items(appState, store))
{
    setObjectName(QStringLiteral("commandPalette"));
    setAccessibleName(QStringLiteral("Command palette"));
    setFixedSize(kSize);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 16, 0);
    barLayout->setSpacing(10);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("paletteSearch"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setPlaceholderText(QStringLiteral("Search sections, repos, files…"));
    m_search->setFrame(false);
    QFont searchFont = m_search->font();
    searchFont.setPointSizeF(searchFont.pointSizeF() * 1.15);
    m_search->setFont(searchFont);
    m_clear = new QToolButton(bar);
    m_clear->setObjectName(QStringLiteral("paletteClear"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setAutoRaise(true);
    m_clear->hide();
    barLayout->addWidget(m_search, 1);
    barLayout->addWidget(m_clear);
    layout->addWidget(bar);
    layout->addWidget(ThemeStyle::divider(this));

    m_body = new QStackedWidget(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("paletteResults"));
    m_list->setAccessibleName(QStringLiteral("Results"));
    m_list->setUniformItemSizes(true);
    // The list never takes focus, so typing stays in the search field and the selection is moved
    // from code.
    m_list->setFocusPolicy(Qt::NoFocus);
    // Mouse tracking makes entered fire on hover, which moves the selection without scrolling.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setItemDelegate(new ResultDelegate(m_list));
    // Owned by the list; it refers to m_allItems, which is already built at this point.
    m_model = new CommandResultsModel(m_allItems, m_list);
    m_list->setModel(m_model);
    auto *empty = new QLabel(QStringLiteral("No results"), m_body);
    empty->setObjectName(QStringLiteral("paletteNoResults"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setEnabled(false);
    m_body->addWidget(m_list);
    m_body->addWidget(empty);
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CommandPaletteView::requery);
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) { select(index.row(), false); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        select(index.row(), false);
        runSelected();
    });
    // Fills the list with the results for the empty query.
    requery();
}

CommandPaletteView::~CommandPaletteView()
{
    // The filter sits on the application, not on this widget, so it must come off if the panel is
    // destroyed while still shown.
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
}

QString CommandPaletteView::query() const
{
    return m_search->text();
}

void CommandPaletteView::setQuery(const QString &query)
{
    m_search->setText(query);
}

QList<const CommandItem *> CommandPaletteView::results() const
{
    QList<const CommandItem *> items;
    // Resolves each ranked position to its item; the pointers stay valid only while m_allItems is
    // left unchanged.
    for (const qsizetype i : m_results)
        items.append(&m_allItems.at(i));
    return items;
}

void CommandPaletteView::requery()
{
    // m_results is replaced in place and the same pointer is handed over, so the model resets over
    // the new contents.
    m_results = CommandPalette::filterIndexes(m_allItems, m_search->text());
    m_model->setResults(&m_results);
    m_clear->setVisible(!m_search->text().isEmpty());
    // Page 1 is the "No results" label, page 0 the list.
    m_body->setCurrentIndex(m_results.isEmpty() ? 1 : 0);
    // Moves the selection back to the top; with no results m_selectedIndex becomes 0 while no row
    // is current, which runSelected's bounds check handles.
    select(0, false);
}

void CommandPaletteView::select(int index, bool scroll)
{
    // The index is stored even when it names no row; the callers clamp it.
    m_selectedIndex = index;
    const QModelIndex row = m_model->index(index);
    if (!row.isValid())
        return;
    m_list->setCurrentIndex(row);
    if (scroll)
        m_list->scrollTo(row, QAbstractItemView::PositionAtCenter);
}

void CommandPaletteView::runSelected()
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_results.size())
        return;
    // The callable is copied out before closeRequested, since the host removes the panel in
    // response and the lambda must not depend on it.
    const std::function<void()> run = m_allItems.at(m_results.at(m_selectedIndex)).run;
    Q_EMIT closeRequested();
    // After this key has been handled and the panel has gone.
    QTimer::singleShot(0, qApp, [run] {
        // An entry with an empty function does nothing.
        if (run)
            run();
    });
}

void CommandPaletteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag keeps a second show from installing the filter twice.
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    // Each time the panel appears, typing goes straight to the search field.
    m_search->setFocus();
}

void CommandPaletteView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
}

bool CommandPaletteView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only key presses and shortcut overrides aimed at widgets are considered; everything else
    // passes through.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    // The key code alone decides: Shift+Return runs like Return.
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool ours = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Down
        || key == Qt::Key_Up;
    if (!ours)
        return false;
    // Accepting ShortcutOverride and consuming it stops application shortcuts on these keys from
    // firing, so the following KeyPress reaches this filter and does the work.
    event->accept();
    if (type == QEvent::ShortcutOverride)
        return true;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        runSelected();
        break;
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        break;
    case Qt::Key_Down:
        // Down stops at the last row: with 3 results at index 2, min(3, 2) keeps 2.
        if (!m_results.isEmpty())
            select(std::min(m_selectedIndex + 1, int(m_results.size()) - 1), true);
        break;
    default:
        // Up is the default branch and stops at row 0; with no results select finds no valid row
        // and changes nothing in the list.
        select(std::max(m_selectedIndex - 1, 0), true);
        break;
    }
    return true;
}

} // namespace corvane
