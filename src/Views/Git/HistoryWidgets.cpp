/*
 * Builds the small widgets the history screens share: a list view that reports hover ending and
 * remembers where a click landed, a one-pixel rule, a centred empty-state panel, and the header
 * bar of the file history and blame sheets. The rule and the empty-state colours are set inside
 * ThemeHooks::bind callbacks that take the theme, while the sheet header reads the theme only
 * once, when it is built. A click handler on HoverListView can read clickPos() because the
 * position is stored before the base class emits its click signals.
 */
#include "Views/Git/HistoryWidgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitColors.h"

namespace corvane {

HoverListView::HoverListView(QWidget *parent) : QListView(parent)
{
    // Uniform item sizes let Qt take every row's height from one row. Mouse tracking sends move
    // events with no button held, which hover needs. Custom context menu policy turns right clicks
    // into customContextMenuRequested instead of a default menu. The viewport margins leave 4 px
    // above the first row and below the last.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setViewportMargins(0, 4, 0, 4);
}

void HoverListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The position is stored before the base handler runs, because that handler emits clicked()
    // and its receivers read clickPos() for this very release.
    m_clickPos = event->position().toPoint();
    QListView::mouseReleaseEvent(event);
}

void HoverListView::leaveEvent(QEvent *event)
{
    // onLeave is an optional std::function; when it is empty, only the base handling happens.
    QListView::leaveEvent(event);
    if (onLeave)
        onLeave();
}

QWidget *hairline(const AppTheme &theme, QWidget *parent, bool vertical)
{
    // Only one dimension is fixed at 1 px, so the layout stretches the rule along the other.
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("hairline"));
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    // The colour goes into the Window role, which only shows because of setAutoFillBackground
    // below; without it the rule would be transparent.
    ThemeHooks::bind(line, theme, [line](const AppTheme &t) {
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, t.borderSubtle());
        line->setPalette(pal);
    });
    line->setAutoFillBackground(true);
    return line;
}

QWidget *emptyState(const QString &objectName, const QString &symbol, const QString &caption, const AppTheme &theme,
                    QWidget *parent, QLabel **text)
{
    // The icon and the caption both take the secondary text colour for the given theme; the icon
    // is drawn at half its opacity.
    const auto secondary = [](const AppTheme &t) {
        return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, t.isDark);
    };
    auto *panel = new QWidget(parent);
    panel->setObjectName(objectName);
    auto *column = new QVBoxLayout(panel);
    column->setSpacing(8);
    // The stretches above and below the content centre the symbol and caption vertically in
    // whatever space the panel gets.
    column->addStretch(1);
    // An empty symbol name skips the icon, leaving only the caption.
    if (!symbol.isEmpty()) {
        auto *icon = new QLabel(panel);
        ThemeHooks::bind(icon, theme, [icon, symbol, secondary](const AppTheme &t) {
            icon->setPixmap(SymbolIcon::icon(symbol, GitColors::withOpacity(secondary(t), 0.5)).pixmap(32, 32));
        });
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
    }
    auto *label = new QLabel(caption, panel);
    // The caption label is named after the panel, so a panel called "graphEmpty" has a label
    // called "graphEmptyText".
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setFont(CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::regular));
    label->setAlignment(Qt::AlignCenter);
    ThemeHooks::bind(label, theme, [label, secondary](const AppTheme &t) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, secondary(t));
        label->setPalette(pal);
    });
    column->addWidget(label);
    column->addStretch(1);
    // The label is handed back so the caller can change the caption later without searching for
    // it.
    if (text)
        *text = label;
    return panel;
}

SheetHeader::SheetHeader(const AppTheme &theme, const QString &symbol, const QString &title, const QString &filePath,
                         QWidget *parent)
{
    using W = CVDesignTokens::Weight;
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("sheetHeader"));
    // The theme may supply no bar colour; then no background is filled and the parent shows
    // through.
    if (const auto background = theme.barBackgroundColor()) {
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, *background);
        bar->setPalette(pal);
        bar->setAutoFillBackground(true);
    }
    row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *icon = new QLabel(bar);
    icon->setPixmap(SymbolIcon::icon(symbol, theme.accentColor.color()).pixmap(14, 14));
    row->addWidget(icon);
    auto *heading = new QLabel(title, bar);
    heading->setFont(CVDesignTokens::zoomedFont(13, W::medium));
    row->addWidget(heading);
    // Only the file's name is shown; the full path is in the tooltip.
    auto *name = new QLabel(QFileInfo(filePath).fileName(), bar);
    name->setObjectName(QStringLiteral("sheetFileName"));
    name->setFont(CVDesignTokens::zoomedFont(12, W::regular, true));
    name->setToolTip(filePath);
    QPalette pal = name->palette();
    pal.setColor(QPalette::WindowText, secondary);
    name->setPalette(pal);
    row->addWidget(name);
    row->addStretch(1);
    // The badge starts empty; the caller sets its text, and its colours stay as they are at
    // construction.
    badge = new QLabel(bar);
    badge->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    badge->setContentsMargins(6, 2, 6, 2);
    badge->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:8px;color:%2;}")
                             .arg(GitColors::cssColor(theme.badgeBackground()), GitColors::cssColor(secondary)));
    row->addWidget(badge);
}

} // namespace corvane
