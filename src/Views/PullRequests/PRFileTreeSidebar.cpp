/*
 * Builds the review's changed-files column: a filter field, a stack that shows either the folder
 * tree or a "No matching files" label, and a viewed count at the bottom. Each filter edit, and
 * each setFiles with a different list, clears the tree and refills it from PRFileTree::build over
 * the filtered files, then refreshes the count. Folders the user folds are kept by id in
 * m_collapsed, so they stay folded across rebuilds. The row delegate asks the isViewed callback at
 * paint time, so refreshViewed only needs a repaint and a new count text.
 */
#include "Views/PullRequests/PRFileTreeSidebar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Models/PRFileTree.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/GitColors.h"

namespace corvane {

namespace {

// Custom data roles start at Qt::UserRole so they never collide with Qt's own roles. idRole holds
// the node id, which for file rows is the path used in the tooltip and in fileSelected.
enum Role
{
    idRole = Qt::UserRole,
    directoryRole,
    additionsRole,
    deletionsRole,
};

// Every row has this height: sizeHint returns it, and the tree is told its rows are uniform.
constexpr int kRowHeight = 22;

// Draws a row: folder icon and name (start elided), or viewed mark, name (middle elided) and
// counts, the whole row dimmed when viewed. The marks are read at paint time.
class RowDelegate : public QStyledItemDelegate
{
public:
    // The callback may be empty; then no row is ever drawn as viewed.
    RowDelegate(const AppTheme &theme, std::function<bool(const QString &)> isViewed, QObject *parent)
        : QStyledItemDelegate(parent), m_theme(theme), m_isViewed(std::move(isViewed))
    {
    }

    // Keeps the base width and forces the fixed row height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }

    // save and restore bracket every opacity, font and pen change, so the next row starts from a
    // clean painter. The hover fill is drawn before any dimming, so hovered viewed rows still get
    // a full-strength background.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, m_theme.surfaceSecondary());
        const bool directory = index.data(directoryRole).toBool();
        const QString id = index.data(idRole).toString();
        // Folders are never viewed, and the callback is only called when one was given.
        const bool viewed = !directory && m_isViewed && m_isViewed(id);
        if (viewed)
            p->setOpacity(0.55);
        // Insets the content 2 px on the left and 8 px on the right.
        QRect r = option.rect.adjusted(2, 0, -8, 0);
        const QIcon icon = directory ? SymbolIcon::icon(QStringLiteral("folder.fill"),
                                                        GitColors::withOpacity(m_theme.accentColor.color(), 0.7))
                           : viewed  ? SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), GitColors::green())
                                     : SymbolIcon::icon(QStringLiteral("doc"), m_theme.mutedIcon());
        // The 10×10 icon is centred vertically; the name starts 16 px in, leaving a 6 px gap.
        icon.paint(p, QRect(r.left(), r.center().y() - 5, 10, 10));
        r.setLeft(r.left() + 16);
        const QFont font = CVFont::tiny();
        p->setFont(font);
        QString counts;
        int countsWidth = 0;
        const QFont mono = CVFont::monoTiny();
        const QFontMetrics monoMetrics(mono);
        const qint64 additions = index.data(additionsRole).toLongLong();
        const qint64 deletions = index.data(deletionsRole).toLongLong();
        // Only files get counts, and each part appears only when nonzero, so a file with 0
        // additions and 3 deletions shows just "-3".
        const QString plus = !directory && additions > 0 ? QStringLiteral("+%1").arg(additions) : QString();
        const QString minus = !directory && deletions > 0 ? QStringLiteral("-%1").arg(deletions) : QString();
        // Each count reserves its text width plus 4 px. For example, "+12" at 18 px and "-3" at 12
        // px give a countsWidth of 38.
        if (!plus.isEmpty())
            countsWidth += monoMetrics.horizontalAdvance(plus) + 4;
        if (!minus.isEmpty())
            countsWidth += monoMetrics.horizontalAdvance(minus) + 4;
        // The name gets what is left after the counts, minus a further 4 px gap. It is clamped at
        // 0 for very narrow rows.
        const QRect nameRect(r.left(), r.top(), std::max(0, r.width() - countsWidth - 4), r.height());
        // Folder names lose their start, keeping the deepest part visible; file names lose their
        // middle, keeping both the start and the extension.
        const QString name = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                           directory ? Qt::ElideLeft : Qt::ElideMiddle,
                                                           nameRect.width());
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
        p->setFont(mono);
        // The leading +4 cancels the gap reserved after the last count. With countsWidth 38, "+12"
        // starts at right−34 and "-3" at right−12, so the last count ends at the right edge of r.
        int x = r.right() - countsWidth + 4;
        if (!plus.isEmpty()) {
            p->setPen(GitColors::green());
            p->drawText(QRect(x, r.top(), monoMetrics.horizontalAdvance(plus), r.height()), Qt::AlignVCenter, plus);
            x += monoMetrics.horizontalAdvance(plus) + 4;
        }
        if (!minus.isEmpty()) {
            p->setPen(GitColors::red());
            p->drawText(QRect(x, r.top(), monoMetrics.horizontalAdvance(minus), r.height()), Qt::AlignVCenter, minus);
        }
        p->restore();
    }

private:
    AppTheme m_theme;
    std::function<bool(const QString &)> m_isViewed;
};

} // namespace

// The given query becomes the filter's starting text. The isViewed callback is copied both here
// and into the delegate.
PRFileTreeSidebar::PRFileTreeSidebar(const QList<PRFile> &files, const AppTheme &theme,
                                     std::function<bool(const QString &)> isViewed, const QString &query,
                                     QWidget *parent)
    : QWidget(parent), m_files(files), m_theme(theme), m_isViewed(std::move(isViewed))
{
    setObjectName(QStringLiteral("prFileTreeSidebar"));
    setAccessibleName(QStringLiteral("Changed files"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    // With auto-fill on, the Window colour paints the column background.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.surfacePrimary());
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *field = new QWidget(this);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(8, 6, 8, 6);
    fieldRow->setSpacing(4);
    auto *glass = new QLabel(field);
    glass->setPixmap(SymbolIcon::icon(QStringLiteral("magnifyingglass"), theme.mutedIcon()).pixmap(10, 10));
    fieldRow->addWidget(glass);
    m_filter = new QLineEdit(query, field);
    m_filter->setObjectName(QStringLiteral("prTreeFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter files"));
    m_filter->setPlaceholderText(QStringLiteral("Filter files\u2026"));
    m_filter->setFrame(false);
    m_filter->setFont(CVDesignTokens::zoomedFont(12, CVDesignTokens::Weight::regular));
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    fieldRow->addWidget(m_filter, 1);
    m_clear = new QToolButton(field);
    m_clear->setObjectName(QStringLiteral("prTreeFilterClear"));
    m_clear->setAccessibleName(QStringLiteral("Clear filter"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), theme.mutedIcon()));
    m_clear->setIconSize(QSize(11, 11));
    // The clear button is shown only while the filter has text, both here and in the textChanged
    // handler.
    m_clear->setVisible(!query.isEmpty());
    new HoverBrighten(0.08, 1.0, m_clear);
    fieldRow->addWidget(m_clear);
    layout->addWidget(field);
    layout->addWidget(ThemeStyle::divider(this));

    m_stack = new QStackedWidget(this);
    m_tree = new QTreeWidget(m_stack);
    m_tree->setObjectName(QStringLiteral("prFileTree"));
    m_tree->setAccessibleName(QStringLiteral("Changed file tree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIndentation(10);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setUniformRowHeights(true);
    m_tree->setMouseTracking(true);
    // The tree never takes keyboard focus; rows react to clicks only.
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setItemDelegate(new RowDelegate(theme, m_isViewed, m_tree));
    // Without viewport auto-fill and with a transparent style sheet, the column's own background
    // shows through the tree.
    m_tree->viewport()->setAutoFillBackground(false);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: transparent; }"));
    m_stack->addWidget(m_tree);
    m_empty = new QLabel(QStringLiteral("No matching files"), m_stack);
    m_empty->setObjectName(QStringLiteral("prTreeEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(CVFont::caption());
    m_stack->addWidget(m_empty);
    layout->addWidget(m_stack, 1);
    layout->addWidget(ThemeStyle::divider(this));

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("prTreeViewedCount"));
    m_count->setFont(CVFont::tiny());
    m_count->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_count);

    // This runs for typed edits, setQuery and the clear button alike. The tree is rebuilt before
    // queryChanged is emitted, so listeners see the rows that match the new text.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        rebuild();
        Q_EMIT queryChanged(text);
    });
    // Clearing goes through textChanged, which hides the button and rebuilds.
    connect(m_clear, &QToolButton::clicked, m_filter, &QLineEdit::clear);
    // Clicks on folder rows emit nothing.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (!item->data(0, directoryRole).toBool())
            Q_EMIT fileSelected(item->data(0, idRole).toString());
    });
    // rebuild sets expansion itself; the m_rebuilding guard keeps those changes out of
    // m_collapsed, so only folding by the user is recorded.
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!m_rebuilding)
            m_collapsed.insert(item->data(0, idRole).toString());
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (!m_rebuilding)
            m_collapsed.remove(item->data(0, idRole).toString());
    });
    rebuild();
}

QString PRFileTreeSidebar::query() const
{
    return m_filter->text();
}

// Unchanged text is skipped, so no rebuild or queryChanged fires for it.
void PRFileTreeSidebar::setQuery(const QString &query)
{
    if (query != m_filter->text())
        m_filter->setText(query);
}

// An equal list leaves the built tree as it is.
void PRFileTreeSidebar::setFiles(const QList<PRFile> &files)
{
    if (files == m_files)
        return;
    m_files = files;
    rebuild();
}

// Builds the tree from the filtered files only, but refreshViewed counts the full list. A filter
// therefore never changes the "n/m viewed" text.
void PRFileTreeSidebar::rebuild()
{
    m_rebuilding = true;
    m_tree->clear();
    const QList<PRFileTreeNode> nodes = PRFileTree::build(PRFileTree::filter(m_files, m_filter->text()));
    for (const PRFileTreeNode &node : nodes)
        addNode(node, nullptr);
    // Both operands are cast to QWidget * because the label and the tree differ in type.
    m_stack->setCurrentWidget(nodes.isEmpty() ? static_cast<QWidget *>(m_empty) : m_tree);
    m_rebuilding = false;
    refreshViewed();
}

// Recursive: top-level nodes hang off the tree, and the rest hang off their parent item.
void PRFileTreeSidebar::addNode(const PRFileTreeNode &node, QTreeWidgetItem *parent)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, node.name);
    item->setData(0, idRole, node.id);
    item->setData(0, directoryRole, node.isDirectory);
    item->setData(0, additionsRole, node.additions);
    item->setData(0, deletionsRole, node.deletions);
    // Only file rows get the full id as a tooltip, since the drawn name may be elided.
    if (!node.isDirectory)
        item->setToolTip(0, node.id);
    for (const PRFileTreeNode &child : node.children)
        addNode(child, item);
    // Expansion is set once the children exist. A folder not in m_collapsed, including one never
    // seen before, opens expanded.
    if (node.isDirectory)
        item->setExpanded(!m_collapsed.contains(node.id));
}

void PRFileTreeSidebar::refreshViewed()
{
    m_count->setText(countText());
    m_tree->viewport()->update();
}

// Counts every file in m_files by filename, whatever the filter shows. Without a callback the
// count is 0.
int PRFileTreeSidebar::viewedCount() const
{
    if (!m_isViewed)
        return 0;
    return int(std::count_if(m_files.cbegin(), m_files.cend(),
                             [this](const PRFile &file) { return m_isViewed(file.filename); }));
}

QString PRFileTreeSidebar::countText() const
{
    // For example, 3 viewed of 10 files gives "3/10 viewed".
    return QStringLiteral("%1/%2 viewed").arg(viewedCount()).arg(m_files.size());
}

// The NotHidden flag skips only items hidden with setHidden; rows under a folded folder are not
// hidden that way. Each item's ancestors are therefore checked, and a/b/c.txt is left out when a
// or b is folded.
QStringList PRFileTreeSidebar::shownFiles() const
{
    QStringList paths;
    for (QTreeWidgetItemIterator it(m_tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        QTreeWidgetItem *item = *it;
        bool hidden = false;
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            hidden = hidden || !up->isExpanded();
        if (!hidden && !item->data(0, directoryRole).toBool())
            paths << item->data(0, idRole).toString();
    }
    return paths;
}

// True when the current filter left no nodes to show.
bool PRFileTreeSidebar::showsEmptyText() const
{
    return m_stack->currentWidget() == m_empty;
}

} // namespace corvane
