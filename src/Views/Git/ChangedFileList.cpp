/*
 * Shows one list of changed files, either staged or unstaged, under a header with an icon, title,
 * count badge and a Stage All or Unstage All button that can show a spinner. ChangedFileModel
 * holds the file statuses and a path-to-row index. ChangedFileDelegate paints the visible rows
 * from the section's theme and its selected and hovered keys. The list view has no selection of
 * its own. An event filter on its viewport turns mouse input into section signals for hover,
 * stage-icon clicks, row clicks and context menus. Rows are identified by a key of the path plus
 * the staged flag.
 */
#include "Views/Git/ChangedFileList.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Git/GitColors.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Sets both label and button text roles, so labels and tool buttons alike pick up the colour.
void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}

// The four-iterator std::equal also requires equal lengths. Only path, both statuses and the
// original path count, so changes in any other field do not reset the model.
bool sameEntries(const QList<GitFileStatus> &a, const QList<GitFileStatus> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const GitFileStatus &x, const GitFileStatus &y) {
        return x.path == y.path && x.indexStatus == y.indexStatus && x.workingStatus == y.workingStatus &&
               x.originalPath == y.originalPath;
    });
}

} // namespace

// A standalone 16 px badge showing the status letter in its status colour, on a 15 % tint of it.
QLabel *statusBadge(GitFileStatusType type, QWidget *parent)
{
    const QColor color = GitColors::statusColor(type);
    auto *badge = new QLabel(gitFileStatusTypeRawValue(type), parent);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badge->setFixedSize(16, 16);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(CVDesignTokens::zoomedFont(9, W::bold, true));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 3px; }")
                             .arg(color.name(), GitColors::cssColor(GitColors::withOpacity(color, 0.15))));
    badge->setAccessibleName(QStringLiteral("Status ") + badge->text());
    return badge;
}

// ---- Model ----

ChangedFileModel::ChangedFileModel(bool isStaged, QObject *parent) : QAbstractListModel(parent), m_isStaged(isStaged)
{
}

// A flat list, so any valid parent has no children.
int ChangedFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant ChangedFileModel::data(const QModelIndex &index, int role) const
{
    // Indexes past the end, which can happen after a shrinking reset, yield an empty value.
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    const GitFileStatus &file = m_files[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return file.filename();
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
    case pathRole:
        return file.path;
    // The status shown depends on which side this model lists, so one file can show differently in
    // the staged and unstaged lists.
    case statusRole:
        return gitFileStatusTypeRawValue(file.displayStatus(m_isStaged));
    case typeRole:
        return int(file.displayStatus(m_isStaged));
    default:
        return {};
    }
}

// Equal entries leave the model untouched and return false, so the view keeps its rows. Otherwise
// the model is reset and the path-to-row index is rebuilt for rowOf.
bool ChangedFileModel::setFiles(const QList<GitFileStatus> &files)
{
    if (sameEntries(files, m_files))
        return false;
    beginResetModel();
    m_files = files;
    m_rowOfPath.clear();
    m_rowOfPath.reserve(files.size());
    for (int i = 0; i < int(files.size()); ++i)
        m_rowOfPath.insert(files[i].path, i);
    endResetModel();
    return true;
}

// ---- Drawing ----

namespace {

// Example: a 30 px row gives side max(16, 20) = 20, placed 6 px in from the left and 5 px down.
QRect badgeRect(const QRect &row)
{
    // Two thirds of the row: the badge grows with the zoomed row and its letter.
    const int side = std::max(16, row.height() * 2 / 3);
    return QRect(row.left() + 6, row.top() + (row.height() - side) / 2, side, side);
}

// A 22 px square ending 6 px inside the row's right edge and centred vertically. Painting,
// stageRect and the click test all use it, so the icon and its hit area match.
QRect stageRectIn(const QRect &row)
{
    return QRect(row.right() - 27, row.top() + (row.height() - 22) / 2, 22, 22);
}

} // namespace

// Paints a row as the row widget did (badge, name, stage control), for the rows in sight only.
class ChangedFileDelegate : public QStyledItemDelegate
{
public:
    // The stage icon is chosen and tinted once: minus for staged rows, plus for unstaged, in the
    // accent colour at 70 %.
    explicit ChangedFileDelegate(ChangedFileSection *section)
        : QStyledItemDelegate(section), m_section(section)
    {
        rezoom(CVDesignTokens::shared().zoom());
        const QColor stage = GitColors::withOpacity(section->m_theme.accentColor.color(), 0.7);
        m_stageIcon = SymbolIcon::icon(section->isStaged() ? QStringLiteral("minus.circle") : QStringLiteral("plus.circle"),
                                       stage);
    }

    // Called at construction and on every zoom change, so fonts and the row height grow together.
    void rezoom(double zoom)
    {
        m_badgeFont = CVDesignTokens::systemFont(9, W::bold, true, zoom);
        m_nameFont = CVDesignTokens::systemFont(12, W::regular, false, zoom);
        m_rowHeight = ZoomHooks::scaled(ChangedFileSection::kRowHeight, zoom);
    }
    const QFont &nameFont() const { return m_nameFont; }

    // Every row has the same height, which matches the list's uniform-item-size setting.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, m_rowHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The 1 px inset above and below leaves a gap between highlighted rows. The click test
        // applies the same inset.
        const QRect row = option.rect.adjusted(0, 1, 0, -1);
        const QString key = ChangedFileSection::rowKey(index.data(ChangedFileModel::pathRole).toString(),
                                                       m_section->isStaged());
        // Highlighting comes from the section's keys rather than list selection, since the list
        // has none.
        const bool selected = m_section->m_selectedKey == key;
        const bool hovered = m_section->m_hoveredKey == key;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (selected || hovered) {
            p->setPen(Qt::NoPen);
            p->setBrush(selected ? GitColors::withOpacity(m_section->m_theme.accentColor.color(), 0.15)
                                 : GitColors::withOpacity(GitColors::gray(), 0.12));
            p->drawRoundedRect(row, 6, 6);
        }
        const QString status = index.data(ChangedFileModel::statusRole).toString();
        const QColor color = GitColors::statusColor(GitFileStatusType(index.data(ChangedFileModel::typeRole).toInt()));
        const QRect badge = badgeRect(row);
        p->setPen(Qt::NoPen);
        p->setBrush(GitColors::withOpacity(color, 0.15));
        p->drawRoundedRect(badge, 3, 3);
        p->setPen(color);
        p->setFont(m_badgeFont);
        p->drawText(badge, Qt::AlignCenter, status);
        const QRect stage = stageRectIn(row);
        // The name fills the space between the badge and the stage icon. Example: a 300 px row
        // starting at 0 with a 20 px badge gives x = 32 and width 272 − 6 − 25 − 7 = 234.
        const QRect name(badge.right() + 7, row.top(), stage.left() - 6 - badge.right() - 7, row.height());
        p->setFont(m_nameFont);
        p->setPen(option.palette.color(QPalette::WindowText));
        p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(m_nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        std::max(0, name.width())));
        m_stageIcon.paint(p, stage.adjusted(4, 4, -4, -4));
        p->restore();
    }

private:
    ChangedFileSection *m_section;
    QFont m_badgeFont;
    QFont m_nameFont;
    int m_rowHeight = ChangedFileSection::kRowHeight;
    QIcon m_stageIcon;
};

// ---- Section ----

ChangedFileSection::ChangedFileSection(bool isStaged, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_isStaged(isStaged), m_theme(theme)
{
    setObjectName(isStaged ? QStringLiteral("stagedSection") : QStringLiteral("unstagedSection"));
    const QColor iconColor = isStaged ? GitColors::green() : GitColors::orange();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::icon(isStaged ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("changes"),
                                     iconColor)
                        .pixmap(12, 12));
    header->addWidget(icon);
    auto *title = new QLabel(isStaged ? QStringLiteral("Staged") : QStringLiteral("Changes"), this);
    title->setFont(CVDesignTokens::zoomedFont(11, W::semibold));
    ThemeHooks::bind(title, theme, [title](const AppTheme &t) {
        setTextColor(title, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, t.isDark));
    });
    header->addWidget(title);
    m_count = new QLabel(this);
    m_count->setObjectName(isStaged ? QStringLiteral("stagedCount") : QStringLiteral("unstagedCount"));
    m_count->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_all = new QToolButton(this);
    m_all->setObjectName(isStaged ? QStringLiteral("unstageAllButton") : QStringLiteral("stageAllButton"));
    m_all->setText(isStaged ? QStringLiteral("Unstage All") : QStringLiteral("Stage All"));
    m_all->setAccessibleName(m_all->text());
    m_all->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_all->setFont(CVDesignTokens::zoomedFont(12, W::medium));
    m_all->setFixedWidth(110);
    m_all->setCursor(Qt::PointingHandCursor);
    connect(m_all, &QToolButton::clicked, this, &ChangedFileSection::allClicked);
    // The spinner is a child of the button and hidden until setBusy(true).
    auto *loader = new AnimationLoaderView(std::nullopt, 12, false, m_all);
    loader->setObjectName(QStringLiteral("allButtonLoader"));
    loader->move(10, 0);
    loader->hide();
    header->addWidget(m_all);
    column->addLayout(header);
    m_model = new ChangedFileModel(isStaged, this);
    m_list = new QListView(this);
    m_list->setObjectName(isStaged ? QStringLiteral("stagedFileList") : QStringLiteral("unstagedFileList"));
    m_list->setAccessibleName(isStaged ? QStringLiteral("Staged files") : QStringLiteral("Changed files"));
    m_list->setModel(m_model);
    m_delegate = new ChangedFileDelegate(this);
    m_list->setItemDelegate(m_delegate);
    // Zoom changes only rezoom the delegate; its next sizeHint and paint use the new values.
    ZoomHooks::bind(this, [this](double zoom) { m_delegate->rezoom(zoom); });
    m_list->setUniformItemSizes(true);
    // Clicks and hovers are handled by the event filter, so the view's own selection and focus are
    // turned off.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Needed so the viewport gets MouseMove without a button held, which drives the hover state.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    m_empty = new QLabel(isStaged ? QStringLiteral("No staged changes") : QStringLiteral("No unstaged changes"), this);
    m_empty->setObjectName(QStringLiteral("emptyListText"));
    m_empty->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    m_empty->setContentsMargins(18, 2, 0, 2);
    ThemeHooks::bind(m_empty, theme, [this](const AppTheme &t) {
        setTextColor(m_empty, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, t.isDark));
    });
    column->addWidget(m_empty);
    // When the list is hidden, this spacer takes its stretch, so the header and the empty text
    // stay at the top.
    m_emptyStretch = new QWidget(this);
    column->addWidget(m_emptyStretch, 1);
    // The rows are painted from the theme kept here: a repaint shows the new one.
    ThemeHooks::bind(this, theme, [this](const AppTheme &t) {
        m_theme = t;
        updateHeader();
        // The names are drawn in the list's text colour; the sheet goes on again so that the
        // list and its scroll bar are polished in the new palette.
        setTextColor(m_list, CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, t.isDark));
        m_list->setStyleSheet(QStringLiteral("QListView { color: %1; background: transparent; }")
                                  .arg(GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary,
                                                                                     t.isDark))));
        m_list->viewport()->update();
    });
}

void ChangedFileSection::setFiles(const QList<GitFileStatus> &files)
{
    // An unchanged list keeps the hover and the header as they are.
    if (!m_model->setFiles(files))
        return;
    // Row numbers may now point at other files, so the remembered hover row is dropped.
    m_hoveredRow = -1;
    updateHeader();
}

QFont ChangedFileSection::nameFont() const
{
    return m_delegate->nameFont();
}

// Example: "src/a.c" gives "src/a.c:true" in the staged list and "src/a.c:false" in the unstaged
// one.
QString ChangedFileSection::rowKey(const QString &path, bool isStaged)
{
    return path + (isStaged ? QStringLiteral(":true") : QStringLiteral(":false"));
}

QRect ChangedFileSection::rowRect(const QString &path) const
{
    const int row = m_model->rowOf(path);
    // An unlisted path gives an empty rect, which stageRect passes on.
    return row < 0 ? QRect() : m_list->visualRect(m_model->index(row));
}

QRect ChangedFileSection::stageRect(const QString &path) const
{
    const QRect row = rowRect(path);
    return row.isEmpty() ? QRect() : stageRectIn(row.adjusted(0, 1, 0, -1));
}

// Emits a leave for the old row, then an enter for the new one. The old row is bounds-checked
// because a reset may have shortened the list; -1 means no row.
void ChangedFileSection::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int was = m_hoveredRow;
    m_hoveredRow = row;
    if (was >= 0 && was < m_model->files().size())
        Q_EMIT rowHoverChanged(rowKey(m_model->files()[was].path, m_isStaged), false);
    if (row >= 0)
        Q_EMIT rowHoverChanged(rowKey(m_model->files()[row].path, m_isStaged), true);
}

bool ChangedFileSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    const auto rowAt = [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        return index.isValid() ? index.row() : -1;
    };
    switch (event->type()) {
    case QEvent::MouseMove:
        // indexAt returns an invalid index below the last row, so hovering empty space clears the
        // hover.
        setHoveredRow(rowAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
        break;
    case QEvent::Leave:
        setHoveredRow(-1);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        const int row = rowAt(pos);
        // Only a left press acts. It counts as a stage click when it lands in the stage square,
        // and as a row click otherwise. Double clicks and other buttons are swallowed, and right
        // clicks arrive as ContextMenu.
        if (row >= 0 && mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress) {
            const GitFileStatus file = m_model->files()[row];
            if (stageRectIn(m_list->visualRect(m_model->index(row)).adjusted(0, 1, 0, -1)).contains(pos))
                Q_EMIT rowStageClicked(file);
            else
                Q_EMIT rowClicked(file);
        }
        // Presses and releases are consumed so the view runs none of its own click handling.
        return true;
    }
    case QEvent::MouseButtonRelease:
        return true;
    // Menus on empty space are consumed without a signal.
    case QEvent::ContextMenu: {
        auto *menu = static_cast<QContextMenuEvent *>(event);
        const int row = rowAt(menu->pos());
        if (row >= 0)
            Q_EMIT rowMenuRequested(m_model->files()[row], menu->globalPos());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChangedFileSection::setBusy(bool busy)
{
    // The header is rebuilt only on a real change.
    if (busy == m_busy)
        return;
    m_busy = busy;
    updateHeader();
}

void ChangedFileSection::setHighlight(const std::optional<QString> &selectedKey,
                                      const std::optional<QString> &hoveredKey)
{
    // Repaints only when a key changed; the delegate reads both keys at paint time.
    if (selectedKey == m_selectedKey && hoveredKey == m_hoveredKey)
        return;
    m_selectedKey = selectedKey;
    m_hoveredKey = hoveredKey;
    m_list->viewport()->update();
}

void ChangedFileSection::updateHeader()
{
    const QColor iconColor = m_isStaged ? GitColors::green() : GitColors::orange();
    const bool any = !m_model->files().isEmpty();
    m_count->setText(QString::number(m_model->files().size()));
    m_count->setStyleSheet(any ? QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 5px; }")
                                     .arg(iconColor.name(), GitColors::cssColor(GitColors::withOpacity(iconColor, 0.15)))
                               : QStringLiteral("QLabel { color: %1; padding: 1px 5px; }")
                                     .arg(GitColors::cssColor(m_theme.mutedIcon())));
    // An empty list shows its message instead of the rows.
    m_empty->setVisible(!any);
    m_list->setVisible(any);
    m_emptyStretch->setVisible(!any);
    // Stage All and Unstage All are disabled with nothing to act on, or while an operation runs.
    const bool disabled = !any || m_busy;
    m_all->setEnabled(!disabled);
    const QColor label = disabled ? m_theme.mutedIcon() : m_theme.editorText.color();
    // Hovering Unstage All shows red and hovering Stage All shows the accent colour.
    const QColor hoverFill = m_isStaged ? GitColors::withOpacity(GitColors::red(), 0.8) : m_theme.accentColor.color();
    const QColor fill = disabled ? GitColors::withOpacity(m_theme.surfaceSecondary(), 0.4) : m_theme.surfaceSecondary();
    m_all->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                        " padding: 6px 0px; }"
                                        " QToolButton:hover:enabled { color: white; background: %3; }")
                             .arg(GitColors::cssColor(label), GitColors::cssColor(fill), GitColors::cssColor(hoverFill)));
    auto *loader = m_all->findChild<AnimationLoaderView *>(QStringLiteral("allButtonLoader"));
    // While busy, the icon is removed and the spinner is centred vertically at x 10. When idle,
    // the icon returns in the label colour.
    if (m_busy) {
        m_all->setIcon(QIcon());
        loader->move(10, (m_all->height() - loader->height()) / 2);
        loader->show();
    } else {
        loader->hide();
        m_all->setIcon(SymbolIcon::icon(m_isStaged ? QStringLiteral("minus.circle") : QStringLiteral("plus.circle"), label));
    }
}

} // namespace corvane
