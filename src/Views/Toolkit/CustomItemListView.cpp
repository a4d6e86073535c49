/*
 * Pairs a QListView with its own CustomItemListModel, which is built with sections only for the
 * rows look, and with a delegate that paints header rows, compact sidebar rows and full rows. The
 * delegate holds the view and reads its look, theme, current file and share flag on every paint,
 * which is why each setter for those repaints the viewport. All clicks go through one clicked
 * handler: a header toggles its section, and an item row either shares or activates, decided by
 * the position mouseReleaseEvent records before the base class emits clicked.
 */
#include "Views/Toolkit/CustomItemListView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

// Fill of the dot and the badge for global items; project items use the theme accent instead.
const QColor kGlobalColor(255, 149, 0);

class CustomItemDelegate : public QStyledItemDelegate
{
public:
    explicit CustomItemDelegate(CustomItemListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const CVDesignTokens &t = CVDesignTokens::shared();
        // Headers and every sidebar row share one short height; full rows grow from 34 to 46 units
        // when a description needs a second line.
        if (index.data(CustomItemListModel::IsHeaderRole).toBool())
            return {t.px(160), t.px(26)};
        if (m_view->look() == CustomItemListView::Look::sidebar)
            return {t.px(160), t.px(26)};
        return {t.px(300), t.px(index.data(CustomItemListModel::DescriptionRole).toString().isEmpty() ? 34 : 46)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CVDesignTokens &t = CVDesignTokens::shared();
        const AppTheme &theme = m_view->theme();
        const bool dark = theme.isDark;
        const QColor accent = theme.accentColor.color();
        const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, dark);
        const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark);
        const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark);
        // Saved once and restored on each of the three return paths, so the fonts, pens and
        // brushes set below do not carry over to the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRect r = option.rect;
        if (index.data(CustomItemListModel::IsHeaderRole).toBool()) {
            r.adjust(t.px(12), 0, -t.px(12), 0);
            const int icon = t.px(10);
            SymbolIcon::icon(index.data(CustomItemListModel::IconRole).toString(), tertiary)
                .paint(painter, QRect(r.left(), r.center().y() - icon / 2, icon, icon));
            painter->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold, false, t.zoom()));
            painter->setPen(secondary);
            const QString title = index.data().toString();
            const QRect titleRect = r.adjusted(icon + t.px(6), 0, 0, 0);
            painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, title);
            const int count = index.data(CustomItemListModel::CountRole).toInt();
            if (count > 0) {
                // Measured before the smaller font is set, so the gap is the title's width in its
                // own 11 pt font plus 6, and the count follows right after the title.
                const int after = painter->fontMetrics().horizontalAdvance(title) + t.px(6);
                painter->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::regular, false, t.zoom()));
                painter->setPen(tertiary);
                painter->drawText(titleRect.adjusted(after, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                  QString::number(count));
            }
            painter->restore();
            return;
        }
        const bool global = index.data(CustomItemListModel::ScopeRole).toInt() == int(CustomItem::Scope::global);
        const QColor scopeColor = global ? kGlobalColor : accent;
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        const QRect back = r.adjusted(t.px(4), 1, -t.px(4), -1);
        const QString url = index.data(CustomItemListModel::UrlRole).toString();
        if (m_view->look() == CustomItemListView::Look::sidebar) {
            QColor fill;
            // The empty check keeps rows with an empty file from being highlighted while nothing
            // is open; the open item's fill takes priority over the hover fill.
            if (!m_view->currentUrl().isEmpty() && url == m_view->currentUrl())
                fill = CVDesignTokens::withOpacity(accent, 0.12);
            else if (hovered)
                fill = QColor(128, 128, 128, 20);
            if (fill.isValid()) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(fill);
                painter->drawRoundedRect(back, t.px(5), t.px(5));
            }
            const int dot = t.px(6);
            painter->setPen(Qt::NoPen);
            painter->setBrush(scopeColor);
            painter->drawEllipse(QRect(back.left() + t.px(8), back.center().y() - dot / 2, dot, dot));
            painter->setPen(primary);
            painter->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, false, t.zoom()));
            // The name starts after the 8 unit inset, the dot and a 6 unit gap, and is elided so
            // it ends 8 units before the right edge.
            const QRect text = back.adjusted(t.px(8) + dot + t.px(6), 0, -t.px(8), 0);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
            painter->restore();
            return;
        }
        if (hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(128, 128, 128, 26));
            painter->drawRoundedRect(back, t.px(6), t.px(6));
        }
        QRect content = back.adjusted(t.px(8), t.px(6), -t.px(8), -t.px(6));
        const int icon = t.px(12);
        SymbolIcon::icon(index.data(CustomItemListModel::IconRole).toString(), CVDesignTokens::withOpacity(accent, 0.7))
            .paint(painter, QRect(content.left(), content.center().y() - icon / 2, icon, icon));
        // Text starts 26 units in: 18 are reserved for the symbol, though it is drawn at 12, plus
        // an 8 unit gap.
        content.setLeft(content.left() + t.px(18) + t.px(8));
        // Chevron and scope badge at the trailing edge.
        const int chevron = t.px(9);
        SymbolIcon::icon(QStringLiteral("chevron.right"), tertiary)
            .paint(painter, QRect(content.right() - chevron, content.center().y() - chevron / 2, chevron, chevron));
        const QFont badgeFont = CVDesignTokens::systemFont(10, CVDesignTokens::Weight::medium, false, t.zoom());
        const QString badge = CustomItem::label(global ? CustomItem::Scope::global : CustomItem::Scope::project);
        const QFontMetrics badgeMetrics(badgeFont);
        const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + t.px(12);
        const int badgeHeight = badgeMetrics.height() + t.px(4);
        // The badge width is the label's width plus 6 on each side, and a radius of half its
        // height rounds its ends fully.
        const QRect badgeRect(content.right() - chevron - t.px(8) - badgeWidth, content.center().y() - badgeHeight / 2,
                              badgeWidth, badgeHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(CVDesignTokens::withOpacity(scopeColor, 0.12));
        painter->drawRoundedRect(badgeRect, badgeHeight / 2.0, badgeHeight / 2.0);
        painter->setFont(badgeFont);
        painter->setPen(scopeColor);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        content.setRight(badgeRect.left() - t.px(8));
        // Drawn only while the row is hovered, at the same rectangle the click handler tests; the
        // text area shrinks further if that rectangle reaches into it.
        if (m_view->shareEnabled() && hovered) {
            const QRect share = CustomItemListView::shareButtonRect(option.rect);
            SymbolIcon::icon(QStringLiteral("square.and.arrow.up"), secondary).paint(painter, share.adjusted(2, 2, -2, -2));
            content.setRight(std::min(content.right(), share.left() - t.px(6)));
        }
        const QString description = index.data(CustomItemListModel::DescriptionRole).toString();
        const QFont nameFont = CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, false, t.zoom());
        const QFontMetrics nameMetrics(nameFont);
        painter->setFont(nameFont);
        painter->setPen(primary);
        if (description.isEmpty()) {
            painter->drawText(content, Qt::AlignVCenter | Qt::AlignLeft,
                              nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, content.width()));
        } else {
            const QRect nameRect(content.left(), content.top(), content.width(), nameMetrics.height());
            painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                              nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, content.width()));
            const QFont descFont = CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, false, t.zoom());
            painter->setFont(descFont);
            painter->setPen(secondary);
            const QRect descRect(content.left(), nameRect.bottom() + t.px(2), content.width(),
                                 QFontMetrics(descFont).height());
            // simplified() folds line breaks and runs of spaces into single spaces, so a
            // multi-line description fits its one line before eliding.
            painter->drawText(descRect, Qt::AlignVCenter | Qt::AlignLeft,
                              QFontMetrics(descFont).elidedText(description.simplified(), Qt::ElideRight,
                                                                content.width()));
        }
        painter->restore();
    }

private:
    CustomItemListView *m_view;
};

} // namespace

CustomItemListView::CustomItemListView(Look look, const AppTheme &theme, const QString &name,
                                       const QString &accessibleName, QWidget *parent)
    : QListView(parent), m_look(look), m_theme(theme),
      m_model(new CustomItemListModel(look == Look::rows, this))
{
    setObjectName(name);
    setAccessibleName(accessibleName);
    setModel(m_model);
    setItemDelegate(new CustomItemDelegate(this));
    // Mouse tracking and WA_Hover give the delegate State_MouseOver for the hover fill and the
    // share button.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // With no selection, the only highlight is the sidebar's current file.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Items are laid out 200 at a time rather than all at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // In the sidebar look a header click does nothing; with rows it collapses or expands that
        // scope, which resets the model.
        if (index.data(CustomItemListModel::IsHeaderRole).toBool()) {
            if (m_look == Look::rows)
                m_model->toggleSection(CustomItem::Scope(index.data(CustomItemListModel::ScopeRole).toInt()));
            return;
        }
        auto item = m_model->itemAt(index.row());
        if (!item)
            return;
        // The stored release position is tested against the same rectangle the delegate draws the
        // share symbol in; a click anywhere else on the row opens the item.
        if (m_shareEnabled && shareButtonRect(visualRect(index)).contains(m_clickPos))
            Q_EMIT shareRequested(*item);
        else
            Q_EMIT itemActivated(*item);
    });
}

void CustomItemListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Stored before calling the base class, which emits clicked from within this call; the handler
    // then reads m_clickPos.
    m_clickPos = event->position().toPoint();
    QListView::mouseReleaseEvent(event);
}

void CustomItemListView::setCurrentUrl(const QString &url)
{
    if (url == m_currentUrl)
        return;
    m_currentUrl = url;
    viewport()->update();
}

void CustomItemListView::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    viewport()->update();
}

void CustomItemListView::setShareEnabled(bool enabled)
{
    m_shareEnabled = enabled;
    viewport()->update();
}

QRect CustomItemListView::shareButtonRect(const QRect &rowRect)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    // Left of the scope badge and chevron, which take about 80 px at the trailing edge.
    const int size = t.px(18);
    // Anchored 100 units left of the row's right edge and centred vertically: if px(n) were n, a
    // row spanning x 0 to 299 would get the button at x 181 to 198.
    return {rowRect.right() - t.px(100) - size, rowRect.center().y() - size / 2, size, size};
}

bool CustomItemListView::shareUrl(const QString &url)
{
    const int row = m_model->rowOfUrl(url);
    // Fails when the file has no shown item row or sharing is off; otherwise it emits
    // shareRequested with no position check.
    if (row < 0 || !m_shareEnabled)
        return false;
    if (auto item = m_model->itemAt(row))
        Q_EMIT shareRequested(*item);
    return true;
}

bool CustomItemListView::activateUrl(const QString &url)
{
    const int row = m_model->rowOfUrl(url);
    if (row < 0)
        return false;
    // Runs the clicked handler as a real click would; rowOfUrl finds only item rows, so this never
    // toggles a header.
    Q_EMIT clicked(m_model->index(row));
    return true;
}

} // namespace corvane
