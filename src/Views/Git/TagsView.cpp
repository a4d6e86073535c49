/*
 * Implements the tag screen: a header with the tag count, New Tag and refresh buttons, a filter
 * row, and a stacked area showing either a LazyRowList of TagRow widgets or an empty state.
 * rebuildRows takes the view model's richTags, filters them by the search query into m_shown, and
 * hands the list a row count, a height function and a row factory, while the recycler rebinds
 * pooled rows through setTag. Row heights are cached in two slots that a zoom step clears, and a
 * theme change recolours built and pooled rows in place. Showing the view reloads the tags, and
 * every richTagsChanged rebuilds the list.
 */
#include "Views/Git/TagsView.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitScreenParts.h"
#include "Views/Git/TagsCreateSheet.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
namespace Parts = GitScreenParts;

} // namespace

// ---- Row ----

TagRow::TagRow(const GitTag &tag, const AppTheme &theme, QWidget *parent) : ListRow(parent)
{
    // Lays out icon, a name-and-hash line over an elided message, the age, the pushed mark and the
    // Push button; the contents come from the final setTag call, the same path a reused row takes.
    setObjectName(QStringLiteral("tagRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("tagIcon"));
    m_icon->setFixedSize(14, 14);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("tagName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(CVDesignTokens::zoomedFont(12, W::medium, true));
    first->addWidget(m_name);
    m_hash = new QLabel(this);
    m_hash->setObjectName(QStringLiteral("tagHash"));
    m_hash->setTextFormat(Qt::PlainText);
    m_hash->setFont(CVDesignTokens::zoomedFont(10, W::regular, true));
    first->addWidget(m_hash);
    first->addStretch(1);
    lines->addLayout(first);
    m_message = new ElidedLabel(Qt::ElideRight, this);
    m_message->setObjectName(QStringLiteral("tagMessage"));
    m_message->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    // An Ignored horizontal policy lets the message narrow below its text width, so the label
    // elides instead of widening the row.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(m_message);
    row->addLayout(lines, 1);
    m_age = new QLabel(this);
    m_age->setObjectName(QStringLiteral("tagAge"));
    m_age->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    row->addWidget(m_age);
    m_pushed = new QLabel(this);
    m_pushed->setObjectName(QStringLiteral("tagPushedMark"));
    m_pushed->setFixedSize(14, 14);
    m_pushed->setAlignment(Qt::AlignCenter);
    m_pushed->setToolTip(QStringLiteral("Pushed to remote"));
    m_pushed->setAccessibleName(QStringLiteral("Pushed to remote"));
    // The pushed mark's pixmap is fixed here; setTag only toggles its visibility.
    m_pushed->setPixmap(
        SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), GitColors::withOpacity(GitColors::green(), 0.6))
            .pixmap(14, 14));
    row->addWidget(m_pushed);
    m_push = Parts::plainButton(QStringLiteral("tagPush"), QStringLiteral("Push"), QStringLiteral("arrow.up.circle"),
                                theme.accentColor.color(), GitColors::withOpacity(theme.accentColor.color(), 0.12),
                                this);
    row->addWidget(m_push);
    setTag(tag, theme);
}

void TagRow::setTag(const GitTag &tag, const AppTheme &theme)
{
    m_tag = tag;
    setAccessibleName(tag.name);
    m_name->setText(tag.name);
    m_hash->setText(tag.shortHash);
    m_message->setFullText(tag.message);
    m_message->setVisible(!tag.message.isEmpty());
    // The age is computed against the current time when setTag runs and stays as is until the next
    // setTag, such as a reuse or a theme change.
    m_age->setText(RelativeDate::named(tag.date, QDateTime::currentDateTime()));
    m_pushed->setVisible(tag.isPushed);
    // Exactly one of the pushed mark and the Push button is visible.
    m_push->setVisible(!tag.isPushed);
    m_push->setAccessibleName(QStringLiteral("Push ") + tag.name);
    // The Push button is restyled only when a theme was recorded by an earlier call and differs;
    // on the first call it already carries the constructor's styling.
    if (m_iconsTheme && *m_iconsTheme != theme)
        Parts::styleButton(m_push, QStringLiteral("arrow.up.circle"), theme.accentColor.color(),
                           GitColors::withOpacity(theme.accentColor.color(), 0.12));
    // Text colours are applied on the first call and on every theme change; reusing a row under
    // the same theme skips them.
    if (m_iconsTheme != theme) {
        Parts::setTextColor(m_hash, Parts::tertiaryText(theme));
        Parts::setTextColor(m_message, Parts::secondaryText(theme));
        Parts::setTextColor(m_age, Parts::tertiaryText(theme));
    }
    // The icon is drawn again only when the pushed state changes: most reused rows keep theirs.
    if (m_iconsPushed != tag.isPushed) {
        m_icon->setPixmap(SymbolIcon::icon(QStringLiteral("tag.fill"), tag.isPushed ? GitColors::green() : GitColors::orange())
                              .pixmap(14, 14));
        m_icon->setAccessibleName(tag.isPushed ? QStringLiteral("Pushed") : QStringLiteral("Not pushed"));
        m_iconsPushed = tag.isPushed;
    }
    m_iconsTheme = theme;
}

void TagRow::setHovered(bool hovered)
{
    // Unchanged hover state returns early, so no repaint is queued.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

// The hover fill is painted, not a style sheet: a sheet on the row restyles it and every child,
// which made each row built while scrolling cost several times its drawing.
void TagRow::paintEvent(QPaintEvent *event)
{
    if (m_hovered) {
        QPainter p(this);
        // The 8% gray fill is drawn first, under whatever ListRow paints.
        p.fillRect(rect(), GitColors::withOpacity(GitColors::gray(), 0.08));
    }
    ListRow::paintEvent(event);
}

// ---- Screen ----

TagsView::TagsView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_theme(appState.currentTheme())
{
    setObjectName(QStringLiteral("tagsView"));
    // A theme change recolours the rows in place (built and kept ones): scroll and filter stay.
    ThemeHooks::bind(this, m_theme, [this](const AppTheme &t) {
        m_theme = t;
        // m_list is created further down this constructor, so the hook can run before there is a
        // list to recolour.
        if (!m_list)
            return;
        for (QWidget *row : m_list->builtRows() + m_list->pooledRows()) {
            // The cast relies on every row in the list having been made by makeRow.
            auto *tagRow = static_cast<TagRow *>(row);
            tagRow->setTag(tagRow->tag(), t);
        }
    });
    // A zoom step measures the rows again; the rows themselves took the new fonts.
    ZoomHooks::bind(this, [this](double) {
        // Both cached heights are cleared so the next rowHeight call probes a row built with the
        // new fonts.
        for (std::optional<int> &height : m_heights)
            height.reset();
        if (m_list)
            m_list->relayout();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(Parts::divider(this));
    column->addWidget(makeFilterRow());
    column->addWidget(Parts::divider(this));
    m_content = new QStackedWidget(this);
    m_list = new LazyRowList(QStringLiteral("tagList"), QStringLiteral("Tags"), 0, m_content);
    m_list->setDividers(36, GitColors::withOpacity(GitColors::gray(), 0.3));
    // The recycler reads m_shown at call time, so it binds index i against the list passed to the
    // latest setRows.
    m_list->setRecycler([this](int i, QWidget *row) { reuseRow(static_cast<TagRow *>(row), m_shown[i]); });
    m_content->addWidget(m_list);
    m_content->addWidget(makeEmptyState());
    column->addWidget(m_content, 1);

    // Each change of the tag list rebuilds the rows from scratch, which also drops the hover
    // record.
    connect(m_gitVM.get(), &GitViewModel::richTagsChanged, this, &TagsView::rebuildRows);
    rebuildRows();
}

TagsView::~TagsView() = default;

QWidget *TagsView::makeHeader()
{
    QHBoxLayout *row = nullptr;
    QWidget *bar = Parts::headerBar(QStringLiteral("tagsHeader"), 12, 10, 8, &row, this);
    row->addWidget(Parts::themedSymbolLabel(QStringLiteral("tag"), m_theme, Parts::accent, 14, bar));
    auto *title = new QLabel(QStringLiteral("Tags"), bar);
    title->setFont(CVDesignTokens::zoomedFont(13, W::medium));
    row->addWidget(title);
    row->addStretch(1);
    m_count = Parts::countBadge(QStringLiteral("tagCount"), m_theme, bar);
    m_count->setAccessibleName(QStringLiteral("Tag count"));
    row->addWidget(m_count);
    m_newTag = Parts::themedButton(QStringLiteral("newTag"), QStringLiteral("New Tag"), QStringLiteral("plus"), m_theme,
                                   Parts::accent, 0.12, bar);
    connect(m_newTag, &QToolButton::clicked, this, &TagsView::openCreateSheet);
    row->addWidget(m_newTag);
    m_refresh = Parts::themedButton(QStringLiteral("tagsRefresh"), QString(), QStringLiteral("arrow.clockwise"), m_theme,
                                    Parts::secondaryText, 0, bar);
    m_refresh->setAccessibleName(QStringLiteral("Refresh tags"));
    // Refresh only requests a reload; the list updates when richTagsChanged arrives.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_gitVM->loadTags(); });
    row->addWidget(m_refresh);
    return bar;
}

QWidget *TagsView::makeFilterRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tagsFilterRow"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    row->addWidget(Parts::themedSymbolLabel(QStringLiteral("magnifyingglass"), m_theme, Parts::tertiaryText, 12, bar));
    m_filter = new QLineEdit(bar);
    m_filter->setObjectName(QStringLiteral("tagsFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter tags"));
    m_filter->setPlaceholderText(QStringLiteral("Filter tags..."));
    m_filter->setFrame(false);
    // A style-sheeted field keeps the palette of its first polish: its text colour goes in the sheet.
    ThemeHooks::bind(m_filter, m_theme, [this](const AppTheme &t) {
        m_filter->setStyleSheet(
            QStringLiteral("QLineEdit { color: %1; background: transparent; }")
                .arg(GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, t.isDark))));
    });
    row->addWidget(m_filter, 1);
    m_clearFilter = Parts::themedButton(QStringLiteral("tagsClearFilter"), QString(), QStringLiteral("xmark.circle.fill"),
                                        m_theme, Parts::tertiaryText, 0, bar);
    m_clearFilter->setAccessibleName(QStringLiteral("Clear filter"));
    // Hidden until the query is non-empty; setSearchQuery toggles it.
    m_clearFilter->hide();
    row->addWidget(m_clearFilter);
    connect(m_filter, &QLineEdit::textChanged, this, &TagsView::setSearchQuery);
    // Clearing goes through setSearchQuery with an empty string: it empties the field, textChanged
    // re-enters setSearchQuery, and that inner call rebuilds the rows.
    connect(m_clearFilter, &QToolButton::clicked, this, [this] { setSearchQuery(QString()); });
    return bar;
}

QWidget *TagsView::makeEmptyState()
{
    m_emptyState = new QWidget(m_content);
    m_emptyState->setObjectName(QStringLiteral("tagsEmptyState"));
    auto *column = new QVBoxLayout(m_emptyState);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(Parts::themedSymbolLabel(QStringLiteral("tag"), m_theme, Parts::tertiaryText, 40, m_emptyState), 0,
                      Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("No tags yet"), m_emptyState);
    text->setFont(CVDesignTokens::zoomedFont(13, W::regular));
    Parts::themeTextColor(text, m_theme, Parts::secondaryText);
    column->addWidget(text, 0, Qt::AlignHCenter);
    m_emptyCreate = Parts::themedButton(QStringLiteral("tagsEmptyCreate"), QStringLiteral("Create Tag"), QString(),
                                        m_theme, Parts::accent, 0, m_emptyState);
    connect(m_emptyCreate, &QToolButton::clicked, this, &TagsView::openCreateSheet);
    column->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return m_emptyState;
}

QList<GitTag> TagsView::filteredTags(const QList<GitTag> &tags, const QString &query)
{
    // An empty query returns every tag unchanged.
    if (query.isEmpty())
        return tags;
    // Case-insensitive substring match on the name or the message, not the hash; e.g. "V1" matches
    // "v1.0.0".
    const QString q = query.toLower();
    QList<GitTag> result;
    for (const GitTag &tag : tags) {
        if (tag.name.toLower().contains(q) || tag.message.toLower().contains(q))
            result << tag;
    }
    return result;
}

void TagsView::setSearchQuery(const QString &query)
{
    if (m_filter->text() != query)
        m_filter->setText(query); // comes back here through textChanged
    // After the inner call from textChanged has stored the query, the outer call returns here, so
    // a clear rebuilds the rows only once.
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    m_clearFilter->setVisible(!query.isEmpty());
    rebuildRows();
}

QList<TagRow *> TagsView::rows() const
{
    QList<TagRow *> rows;
    // Only built rows are listed, not pooled ones, so row(name) returns null for a tag scrolled
    // far out of view.
    for (QWidget *built : m_list->builtRows())
        rows << static_cast<TagRow *>(built);
    return rows;
}

TagRow *TagsView::row(const QString &name) const
{
    // Linear search over the built rows returning the first row whose tag has this name.
    for (TagRow *candidate : rows()) {
        if (candidate->tag().name == name)
            return candidate;
    }
    return nullptr;
}

int TagsView::rowHeight(const GitTag &tag)
{
    // Rows differ only by the message line, so two probes give every height.
    std::optional<int> &height = m_heights[tag.message.isEmpty() ? 0 : 1];
    if (!height) {
        GitTag probe = tag;
        // The probe keeps the tag's other fields but replaces the message with one short word or
        // nothing, so it measures a single message line; e.g. the first tag with a message probes
        // slot 1 and every later one reuses it.
        probe.message = tag.message.isEmpty() ? QString() : QStringLiteral("m");
        TagRow row(probe, m_theme);
        // Polishing before sizeHint applies the style so the measured height matches a shown row;
        // the probe has no parent and is destroyed on return.
        row.ensurePolished();
        height = row.sizeHint().height();
    }
    return *height;
}

// The row's signals read the tag it shows when they fire: a reused row shows another one.
TagRow *TagsView::makeRow(const GitTag &tag, QWidget *parent)
{
    auto *row = new TagRow(tag, m_theme, parent);
    // Hover is recorded by tag name; leaving clears it only while the record still names this
    // row's tag, so a hover already moved to another row is kept.
    connect(row, &TagRow::hoverChanged, this, [this, row](bool hovering) {
        if (hovering)
            m_hoveredTagID = row->tag().name;
        else if (m_hoveredTagID == row->tag().name)
            m_hoveredTagID.reset();
        row->setHovered(hovering);
    });
    connect(row, &TagRow::menuRequested, this, [this, row](const QPoint &at) {
        QMenu *menu = rowMenu(row->tag(), this);
        // The menu deletes itself once closed; popup returns at once without blocking.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    // The Push button is found by the id given to plainButton in the row's constructor.
    connect(row->findChild<QToolButton *>(QStringLiteral("tagPush")), &QToolButton::clicked, this,
            [this, row] { m_gitVM->pushTag(row->tag()); });
    return row;
}

void TagsView::reuseRow(TagRow *row, const GitTag &tag)
{
    // A reused row will show another tag, so a hover record pointing at its old tag is dropped
    // before rebinding.
    if (m_hoveredTagID == row->tag().name && row->isHovered())
        m_hoveredTagID.reset();
    row->setHovered(false);
    row->setTag(tag, m_theme);
}

void TagsView::rebuildRows()
{
    const QList<GitTag> all = m_gitVM->richTags();
    // The badge counts all tags, not just the ones the filter keeps.
    m_count->setText(QString::number(all.size()));
    // Rows are rebuilt, so any recorded hover no longer matches a row.
    m_hoveredTagID.reset();
    m_shown = filteredTags(all, m_searchQuery);
    m_list->setRows(
        int(m_shown.size()), [this](int i) { return rowHeight(m_shown[i]); },
        [this](int i, QWidget *parent) { return makeRow(m_shown[i], parent); });
    // The empty state appears only when the repository has no tags; a filter that matches nothing
    // shows an empty list instead.
    m_content->setCurrentWidget(all.isEmpty() ? m_emptyState : m_list);
}

void TagsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show of the view requests a fresh tag list.
    m_gitVM->loadTags();
}

TagsCreateSheet *TagsView::createSheet() const
{
    return m_sheet;
}

void TagsView::openCreateSheet()
{
    // While m_sheet is set, another New Tag click does nothing.
    if (m_sheet)
        return;
    // A new sheet each time: its fields always start empty.
    m_sheet = new TagsCreateSheet(m_gitVM, m_theme, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open shows the sheet window-modal and returns at once.
    m_sheet->open();
}

void TagsView::deleteLocalAndRemote(const GitTag &tag)
{
    // The local tag goes only once the remote one is gone: a failed remote deletion keeps both.
    m_gitVM->deleteRemoteTag(tag, [weak = std::weak_ptr<GitViewModel>(m_gitVM), tag](bool deleted) {
        // The weak pointer lets the view model be gone by the time the remote deletion finishes;
        // the tag was copied into the callback.
        if (const auto vm = weak.lock(); vm && deleted)
            vm->deleteTag(tag);
    });
}

QMenu *TagsView::rowMenu(const GitTag &tag, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tagRowMenu"));
    // Icons use this view's window text colour; destructive entries use red instead.
    const QColor iconColor = palette().color(QPalette::WindowText);
    const auto add = [&](const QString &id, const QString &text, const QString &symbol, auto &&action,
                         bool destructive = false) {
        QAction *item =
            menu->addAction(SymbolIcon::icon(symbol, destructive ? GitColors::red() : iconColor), text);
        item->setObjectName(id);
        // The view is the connection's context, so the actions stop firing once the view is
        // destroyed.
        connect(item, &QAction::triggered, this, action);
    };
    add(QStringLiteral("tagMenuCopyName"), QStringLiteral("Copy Tag Name"), QStringLiteral("doc.on.doc"),
        [name = tag.name] { QApplication::clipboard()->setText(name); });
    add(QStringLiteral("tagMenuCopySHA"), QStringLiteral("Copy SHA"), QStringLiteral("number"),
        [hash = tag.shortHash] { QApplication::clipboard()->setText(hash); });
    menu->addSeparator();
    add(QStringLiteral("tagMenuCheckout"), QStringLiteral("Checkout Tag"), QStringLiteral("arrow.left.arrow.right"),
        [this, name = tag.name] { m_gitVM->checkoutTag(name); });
    // Push is offered only for unpushed tags, and the combined local and remote deletion only for
    // pushed ones.
    if (!tag.isPushed)
        add(QStringLiteral("tagMenuPush"), QStringLiteral("Push to Remote"), QStringLiteral("arrow.up.circle"),
            [this, tag] { m_gitVM->pushTag(tag); });
    menu->addSeparator();
    add(QStringLiteral("tagMenuDelete"), QStringLiteral("Delete Local Tag"), QStringLiteral("trash"),
        [this, tag] { m_gitVM->deleteTag(tag); }, true);
    if (tag.isPushed)
        add(QStringLiteral("tagMenuDeleteBoth"), QStringLiteral("Delete Local + Remote"), QStringLiteral("trash.circle"),
            [this, tag] { deleteLocalAndRemote(tag); }, true);
    return menu;
}

} // namespace corvane
