/*
 * Shows the files of one commit as a side pane owned by a BranchesView. setFiles() rebuilds a
 * standard item model in which each row displays the file name and stores the status and the full
 * path in custom roles. A private delegate paints each row as a coloured status letter plus an
 * elided name. The body switches between a "No files changed" label and the list. A row click
 * passes the row's full path to the screen's openCommitFile, and the close button calls the
 * screen's closeCommitFiles.
 */
#include "Views/Git/CommitFilesPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/BranchBadges.h"
#include "Views/Git/BranchesView.h"
#include "Views/Git/GitColors.h"

namespace corvane {

namespace {

using Weight = CVDesignTokens::Weight;
using Style = CVDesignTokens::TextStyle;

// The custom roles sit above Qt::UserRole so they cannot clash with Qt's own item roles.
constexpr int kStatusRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;

// Returns the last path component: "src/a/b.cpp" gives "b.cpp", a path with no slash comes back
// whole, and a trailing slash gives an empty name.
QString fileName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Status letter in its colour in a 16-point slot, then the file name shortened in the middle.
class FileRowDelegate : public QStyledItemDelegate
{
public:
    FileRowDelegate(const AppTheme &theme, QObject *parent) : QStyledItemDelegate(parent), m_theme(theme) {}

    // Every row has the same height: the 12-point font's line height plus 10 px of padding plus 2
    // px for the 1 px insets in paint(). The width of 200 is nominal because the list shows a
    // single column.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, QFontMetrics(CVDesignTokens::zoomedFont(12, Weight::regular)).height() + 10 + 2};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Insetting the row by 1 px top and bottom leaves a 2 px gap between hovered highlights.
        const QRect row = option.rect.adjusted(0, 1, 0, -1);
        // Hover state reaches the delegate only because the list enables mouse tracking and
        // WA_Hover on its viewport.
        if (option.state & QStyle::State_MouseOver) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row), 6, 6);
            painter->fillPath(path, m_theme.surfaceSecondary());
        }
        const QString status = index.data(kStatusRole).toString();
        const QColor secondary = CVDesignTokens::textColor(Style::secondary, m_theme.isDark);
        const QRect inner = row.adjusted(8, 0, -8, 0);
        painter->setFont(CVDesignTokens::zoomedFont(10, Weight::bold, true));
        painter->setPen(CommitFilesPane::fileStatusColor(status, secondary));
        painter->drawText(QRect(inner.left(), inner.top(), 16, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          status);
        const QFont nameFont = CVDesignTokens::zoomedFont(12, Weight::regular);
        painter->setFont(nameFont);
        painter->setPen(CVDesignTokens::textColor(Style::primary, m_theme.isDark));
        // The name starts 24 px into the inner rect: the 16 px status slot plus an 8 px gap.
        const QRect nameRect(inner.left() + 24, inner.top(), inner.width() - 24, inner.height());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                            nameRect.width()));
        painter->restore();
    }

private:
    // The theme is held by value, so rows paint with the theme given at construction.
    AppTheme m_theme;
};

} // namespace

QColor CommitFilesPane::fileStatusColor(const QString &status, const QColor &secondary)
{
    // Only the first character decides the colour, so a status such as "R100" is blue. An empty
    // status maps to NUL and falls to the secondary colour.
    switch (status.isEmpty() ? u'\0' : status.at(0).unicode()) {
    case u'A':
        return GitColors::green();
    case u'D':
        return GitColors::red();
    case u'M':
        return GitColors::orange();
    case u'R':
        return GitColors::blue();
    default:
        return secondary;
    }
}

CommitFilesPane::CommitFilesPane(BranchesView &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("commitFilesPane"));
    setAccessibleName(QStringLiteral("Files"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    const AppTheme &theme = screen.theme();
    const QColor secondary = CVDesignTokens::textColor(Style::secondary, theme.isDark);
    auto *column = new QVBoxLayout(this);
    // The 1 px left margin leaves room for the edge line drawn in paintEvent.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(44);
    ThemeStyle::setBarBackground(header);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(BranchBadges::icon(QStringLiteral("doc.on.doc"), theme.accentColor.color(), 12, header));
    row->addWidget(BranchBadges::text(QStringLiteral("Files"), 13, int(Weight::medium),
                                      CVDesignTokens::textColor(Style::primary, theme.isDark), header));
    row->addStretch(1);
    m_count = BranchBadges::text(QStringLiteral("0"), 10, int(Weight::regular), secondary, header);
    m_count->setObjectName(QStringLiteral("commitFilesCount"));
    m_count->setAttribute(Qt::WA_StyledBackground);
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 6px; }")
                               .arg(GitColors::cssColor(theme.badgeBackground())));
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("commitFilesClose"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), secondary));
    m_close->setIconSize(QSize(10, 10));
    connect(m_close, &QToolButton::clicked, &screen, &BranchesView::closeCommitFiles);
    row->addWidget(m_close);
    column->addWidget(header);
    column->addWidget(BranchBadges::divider(theme.borderSubtle(), this));

    m_body = new QStackedWidget(this);
    m_empty = BranchBadges::text(QStringLiteral("No files changed"), 13, int(Weight::regular), secondary, m_body);
    m_empty->setObjectName(QStringLiteral("commitFilesEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("commitFilesList"));
    m_list->setAccessibleName(QStringLiteral("Changed files"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection is kept, but a click still emits clicked, which drives clickRow.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setContentsMargins(8, 8, 8, 8);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 8px; }"));
    // The delegate is parented to the list, so it is destroyed along with it.
    m_list->setItemDelegate(new FileRowDelegate(theme, m_list));
    m_model = new QStandardItemModel(this);
    m_list->setModel(m_model);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { clickRow(index.row()); });
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
}

void CommitFilesPane::setFiles(const QList<std::pair<QString, QString>> &files)
{
    // clear() drops every previous row before the new list is added, so calling setFiles again
    // replaces the list rather than appending to it.
    m_model->clear();
    for (const auto &[status, path] : files) {
        auto *item = new QStandardItem(fileName(path));
        item->setData(status, kStatusRole);
        item->setData(path, kPathRole);
        item->setToolTip(path);
        // The accessible text carries the status and the full path, because the displayed file
        // name alone can repeat across folders.
        item->setData(QString(status + QLatin1Char(' ') + path), Qt::AccessibleTextRole);
        m_model->appendRow(item);
    }
    m_count->setText(QString::number(files.size()));
    // The cast is needed because the two operands of the conditional are different widget types.
    m_body->setCurrentWidget(files.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

void CommitFilesPane::paintEvent(QPaintEvent *event)
{
    // The styled background is painted first, and the 1 px edge line is drawn over it.
    QWidget::paintEvent(event);
    // The edge against the commit list beneath.
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, 1, height()), GitColors::withOpacity(GitColors::gray(), 0.3));
}

// Each entry reads status, name and path, for example "M main.cpp src/main.cpp".
QStringList CommitFilesPane::rowTexts() const
{
    QStringList out;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        out << index.data(kStatusRole).toString() + QLatin1Char(' ') + index.data(Qt::DisplayRole).toString() +
                   QLatin1Char(' ') + index.data(kPathRole).toString();
    }
    return out;
}

void CommitFilesPane::clickRow(int row)
{
    // Rejects the -1 row of an invalid index and any row beyond the model's count.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_screen.openCommitFile(m_model->index(row, 0).data(kPathRole).toString());
}

} // namespace corvane
