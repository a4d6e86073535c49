/*
 * Lists commits in a view whose model exposes only the row count and each commit's message. A
 * friend delegate reads the commit, theme, selection and hover straight from the owner and paints
 * every row. Commits change only through setCommits, which resets the model. Selection, hover and
 * theme changes just repaint the viewport, since the rows stay the same. The delegate's fonts and
 * row height follow the zoom through rezoom, and context menus come from a factory the owner sets.
 */
#include "Views/Git/CommitRowList.h"

#include <QAbstractListModel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Git/CommitDates.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitPalette.h"
#include "Views/Git/HistoryWidgets.h"

namespace corvane {

class CommitRowListModel : public QAbstractListModel
{
public:
    explicit CommitRowListModel(CommitRowList *owner) : QAbstractListModel(owner), m_owner(owner) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: a valid parent has no child rows.
        return parent.isValid() ? 0 : int(m_owner->commits().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The message serves both display and accessibility. Other roles are empty because the
        // delegate paints everything else from the commit.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_owner->commits().at(index.row()).message;
        return {};
    }
    void reset()
    {
        // Called after m_commits has been replaced as a whole, so views drop their old indexes and
        // ask rowCount again.
        beginResetModel();
        endResetModel();
    }

private:
    CommitRowList *m_owner;
};

class CommitRowDelegate : public QStyledItemDelegate
{
public:
    explicit CommitRowDelegate(CommitRowList *owner) : QStyledItemDelegate(owner), m_owner(owner)
    {
        rezoom(CVDesignTokens::shared().zoom());
    }
    // Fonts and their metrics are rebuilt together, so text is measured with the fonts it is
    // painted in. The row height is scaled from kRowHeight with the same zoom.
    void rezoom(double zoom)
    {
        using W = CVDesignTokens::Weight;
        m_mono = CVDesignTokens::systemFont(10, W::regular, true, zoom);
        m_message = CVDesignTokens::systemFont(12, W::regular, false, zoom);
        m_small = CVDesignTokens::systemFont(10, W::regular, false, zoom);
        m_monoMetrics = QFontMetricsF(m_mono);
        m_messageMetrics = QFontMetricsF(m_message);
        m_smallMetrics = QFontMetricsF(m_small);
        m_rowHeight = ZoomHooks::scaled(CommitRowList::kRowHeight, zoom);
    }
    const QFont &messageFont() const { return m_message; }
    // Every row reports the same height, m_rowHeight, so rows stay uniform at any zoom.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, m_rowHeight}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const GitCommitLog &commit = m_owner->m_commits.at(index.row());
        const AppTheme &theme = m_owner->m_theme;
        const QColor author = GitPalette::colorForAuthor(commit.author, theme.isDark);
        // Insets the row by 4 on each side, so the rounded background does not touch the view's
        // edges.
        const QRectF rect = QRectF(option.rect).adjusted(4, 0, -4, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = m_owner->m_selectedID == commit.id;
        const bool hovered = m_owner->m_hoveredID == commit.id;
        // Selection wins over hover: it uses the accent at 12% opacity, while hover uses gray at
        // 8%.
        if (selected || hovered) {
            QPainterPath background;
            background.addRoundedRect(rect, 6, 6);
            painter->fillPath(background, selected ? GitColors::withOpacity(theme.accentColor.color(), 0.12)
                                                   : GitColors::withOpacity(GitColors::gray(), 0.08));
        }
        // Marker column: the line through all rows and the author's dot.
        const qreal markerX = rect.left() + 8 + 7;
        painter->fillRect(QRectF(markerX - 0.5, rect.top(), 1, rect.height()),
                          GitColors::withOpacity(theme.editorText.color(), theme.isDark ? 0.12 : 0.15));
        // An 8×8 dot centred on the marker line and on the row's vertical middle.
        const QRectF dot(markerX - 4, rect.center().y() - 4, 8, 8);
        painter->setPen(QPen(GitColors::withOpacity(author, 0.5), 1.5));
        painter->setBrush(author);
        painter->drawEllipse(dot);

        // Text starts past 8 of padding, the 14-wide marker column and a 6 gap, so 28 from the
        // row's left edge.
        const qreal textX = rect.left() + 8 + 14 + 6;
        const qreal textW = rect.right() - 8 - textX;
        const qreal line1 = m_messageMetrics.height();
        const qreal line2 = m_smallMetrics.height();
        // Centres the two lines and the 2 gap between them. With line heights of 16 and 13 in a 42
        // row, the first line starts 5.5 below the row top.
        const qreal top = rect.top() + (rect.height() - line1 - 2 - line2) / 2;
        painter->setFont(m_mono);
        painter->setPen(author);
        const qreal hashW = m_monoMetrics.horizontalAdvance(commit.shortHash);
        painter->drawText(QRectF(textX, top, hashW, line1), Qt::AlignLeft | Qt::AlignVCenter, commit.shortHash);
        painter->setFont(m_message);
        painter->setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark));
        // The subject gets what is left after the hash and a 6 gap. It is clamped at 0 so a narrow
        // row never gets a negative width, and it is elided on the right.
        const qreal messageW = std::max<qreal>(0, textW - hashW - 6);
        painter->drawText(QRectF(textX + hashW + 6, top, messageW, line1), Qt::AlignLeft | Qt::AlignVCenter,
                          m_messageMetrics.elidedText(commit.message, Qt::ElideRight, messageW));
        painter->setFont(m_small);
        painter->setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark));
        // The author is drawn at full width, and the relative date takes whatever remains after
        // it.
        const qreal authorW = m_smallMetrics.horizontalAdvance(commit.author);
        painter->drawText(QRectF(textX, top + line1 + 2, authorW, line2), Qt::AlignLeft | Qt::AlignVCenter,
                          commit.author);
        painter->setPen(GitColors::withOpacity(CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark), 0.7));
        painter->drawText(QRectF(textX + authorW + 6, top + line1 + 2, std::max<qreal>(0, textW - authorW - 6), line2),
                          Qt::AlignLeft | Qt::AlignVCenter, CommitDates::relative(commit.date));
        // Restores the font, pen, brush and antialiasing, so the next item starts from the view's
        // state.
        painter->restore();
    }

private:
    CommitRowList *m_owner;
    QFont m_mono;
    QFont m_message;
    QFont m_small;
    QFontMetricsF m_monoMetrics{m_mono};
    QFontMetricsF m_messageMetrics{m_message};
    QFontMetricsF m_smallMetrics{m_small};
    int m_rowHeight = CommitRowList::kRowHeight;
};

CommitRowList::CommitRowList(const AppTheme &theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("commitRowList"));
    // Keeps m_theme current when the app theme changes.
    ThemeHooks::bind(this, theme, [this](const AppTheme &t) { m_theme = t; });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // HoverListView supplies onLeave, which clears the hover below.
    auto *list = new HoverListView(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("commitRows"));
    m_list->setAccessibleName(QStringLiteral("Commits"));
    m_model = new CommitRowListModel(this);
    m_list->setModel(m_model);
    m_delegate = new CommitRowDelegate(this);
    m_list->setItemDelegate(m_delegate);
    // A zoom change refreshes the delegate's fonts and row height.
    ZoomHooks::bind(this, [this](double zoom) { m_delegate->rezoom(zoom); });
    column->addWidget(m_list);
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) {
        // Hover is stored as a commit id, like selection, so paint compares ids rather than rows.
        m_hoveredID = m_commits.at(index.row()).id;
        m_list->viewport()->update();
    });
    list->onLeave = [this] {
        m_hoveredID.reset();
        m_list->viewport()->update();
    };
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT commitClicked(m_commits.at(index.row())); });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            return;
        if (QMenu *menu = menuFor(index.row(), this)) {
            // The list owns the menu it shows: it is deleted once closed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(pos));
        }
    });
}

void CommitRowList::setCommits(const QList<GitCommitLog> &commits)
{
    // An identical list skips the reset, so the view keeps its indexes.
    if (m_commits == commits)
        return;
    m_commits = commits;
    m_model->reset();
}

void CommitRowList::setSelectedID(const std::optional<QString> &id)
{
    m_selectedID = id;
    m_list->viewport()->update();
}

void CommitRowList::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    m_list->viewport()->update();
}

QFont CommitRowList::messageFont() const
{
    return m_delegate->messageFont();
}

QMenu *CommitRowList::menuFor(int row, QWidget *parent)
{
    // Returns null when no factory is set or the row is out of range, and then no menu is shown.
    if (!m_menuFactory || row < 0 || row >= m_commits.size())
        return nullptr;
    return m_menuFactory(m_commits.at(row), parent);
}

} // namespace corvane
