#include "Views/Git/ChangedFileList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}

bool sameEntries(const QList<GitFileStatus> &a, const QList<GitFileStatus> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const GitFileStatus &x, const GitFileStatus &y) {
        return x.path == y.path && x.indexStatus == y.indexStatus && x.workingStatus == y.workingStatus &&
               x.originalPath == y.originalPath;
    });
}

} // namespace

QLabel *statusBadge(GitFileStatusType type, QWidget *parent)
{
    const QColor color = GitColors::statusColor(type);
    auto *badge = new QLabel(gitFileStatusTypeRawValue(type), parent);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badge->setFixedSize(16, 16);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(CVDesignTokens::systemFont(9, W::bold, true));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 3px; }")
                             .arg(color.name(), GitColors::cssColor(GitColors::withOpacity(color, 0.15))));
    badge->setAccessibleName(QStringLiteral("Status ") + badge->text());
    return badge;
}

// ---- Row ----

ChangedFileRow::ChangedFileRow(const GitFileStatus &file, bool isStaged, const AppTheme &theme, QWidget *parent)
    : ListRow(parent), m_file(file), m_isStaged(isStaged), m_theme(theme)
{
    setObjectName(QStringLiteral("changedFileRow"));
    setAccessibleName(file.path);
    setToolTip(file.path);
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    row->addWidget(statusBadge(file.displayStatus(isStaged), this));
    auto *name = new QLabel(file.filename(), this);
    name->setObjectName(QStringLiteral("changedFileName"));
    name->setFont(CVDesignTokens::systemFont(12, W::regular));
    name->setTextFormat(Qt::PlainText);
    name->setMinimumWidth(20);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    m_stage = new QToolButton(this);
    m_stage->setObjectName(QStringLiteral("changedFileStage"));
    const QString help = isStaged ? QStringLiteral("Unstage") : QStringLiteral("Stage");
    m_stage->setToolTip(help);
    m_stage->setAccessibleName(help + QLatin1Char(' ') + file.path);
    m_stage->setAutoRaise(true);
    m_stage->setIcon(SymbolIcon::icon(isStaged ? QStringLiteral("minus.circle") : QStringLiteral("plus.circle"),
                                      GitColors::withOpacity(theme.accentColor.color(), 0.7)));
    m_stage->setIconSize(QSize(14, 14));
    connect(m_stage, &QToolButton::clicked, this, &ChangedFileRow::stageClicked);
    row->addWidget(m_stage);
    setHighlight(false, false);
}

QString ChangedFileRow::rowKey() const
{
    return rowKey(m_file.path, m_isStaged);
}

QString ChangedFileRow::rowKey(const QString &path, bool isStaged)
{
    return path + (isStaged ? QStringLiteral(":true") : QStringLiteral(":false"));
}

void ChangedFileRow::setHighlight(bool selected, bool hovered)
{
    if (selected == m_selected && hovered == m_hovered && !styleSheet().isEmpty())
        return;
    m_selected = selected;
    m_hovered = hovered;
    const QColor fill = selected  ? GitColors::withOpacity(m_theme.accentColor.color(), 0.15)
                        : hovered ? GitColors::withOpacity(GitColors::gray(), 0.12)
                                  : QColor(Qt::transparent);
    setStyleSheet(QStringLiteral("#changedFileRow { background: %1; border-radius: 6px; }")
                      .arg(GitColors::cssColor(fill)));
}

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
    title->setFont(CVDesignTokens::systemFont(11, W::semibold));
    setTextColor(title, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    header->addWidget(title);
    m_count = new QLabel(this);
    m_count->setObjectName(isStaged ? QStringLiteral("stagedCount") : QStringLiteral("unstagedCount"));
    m_count->setFont(CVDesignTokens::systemFont(10, W::regular));
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_all = new QToolButton(this);
    m_all->setObjectName(isStaged ? QStringLiteral("unstageAllButton") : QStringLiteral("stageAllButton"));
    m_all->setText(isStaged ? QStringLiteral("Unstage All") : QStringLiteral("Stage All"));
    m_all->setAccessibleName(m_all->text());
    m_all->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_all->setFont(CVDesignTokens::systemFont(12, W::medium));
    m_all->setFixedWidth(110);
    m_all->setCursor(Qt::PointingHandCursor);
    connect(m_all, &QToolButton::clicked, this, &ChangedFileSection::allClicked);
    auto *loader = new AnimationLoaderView(std::nullopt, 12, false, m_all);
    loader->setObjectName(QStringLiteral("allButtonLoader"));
    loader->move(10, 0);
    loader->hide();
    header->addWidget(m_all);
    column->addLayout(header);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(2);
    column->addLayout(m_rowLayout);
    m_empty = new QLabel(isStaged ? QStringLiteral("No staged changes") : QStringLiteral("No unstaged changes"), this);
    m_empty->setObjectName(QStringLiteral("emptyListText"));
    m_empty->setFont(CVDesignTokens::systemFont(10, W::regular));
    m_empty->setContentsMargins(18, 2, 0, 2);
    setTextColor(m_empty, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark));
    column->addWidget(m_empty);
    column->addStretch(1);
    updateHeader();
}

void ChangedFileSection::setFiles(const QList<GitFileStatus> &files)
{
    if (m_hasRows && sameEntries(files, m_files))
        return;
    m_hasRows = true;
    m_files = files;
    for (ChangedFileRow *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (const GitFileStatus &file : files) {
        auto *row = new ChangedFileRow(file, m_isStaged, m_theme, this);
        connect(row, &ChangedFileRow::clicked, this, [this, file] { Q_EMIT rowClicked(file); });
        connect(row, &ChangedFileRow::stageClicked, this, [this, file] { Q_EMIT rowStageClicked(file); });
        connect(row, &ChangedFileRow::hoverChanged, this,
                [this, key = row->rowKey()](bool hovering) { Q_EMIT rowHoverChanged(key, hovering); });
        connect(row, &ChangedFileRow::menuRequested, this,
                [this, file](const QPoint &pos) { Q_EMIT rowMenuRequested(file, pos); });
        m_rowLayout->addWidget(row);
        m_rows << row;
    }
    updateHeader();
}

void ChangedFileSection::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    updateHeader();
}

void ChangedFileSection::setHighlight(const std::optional<QString> &selectedKey,
                                      const std::optional<QString> &hoveredKey)
{
    for (ChangedFileRow *row : std::as_const(m_rows)) {
        const QString key = row->rowKey();
        row->setHighlight(selectedKey == key, hoveredKey == key);
    }
}

void ChangedFileSection::updateHeader()
{
    const QColor iconColor = m_isStaged ? GitColors::green() : GitColors::orange();
    const bool any = !m_files.isEmpty();
    m_count->setText(QString::number(m_files.size()));
    m_count->setStyleSheet(any ? QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 5px; }")
                                     .arg(iconColor.name(), GitColors::cssColor(GitColors::withOpacity(iconColor, 0.15)))
                               : QStringLiteral("QLabel { color: %1; padding: 1px 5px; }")
                                     .arg(GitColors::cssColor(m_theme.mutedIcon())));
    m_empty->setVisible(!any);
    const bool disabled = !any || m_busy;
    m_all->setEnabled(!disabled);
    const QColor label = disabled ? m_theme.mutedIcon() : m_theme.editorText.color();
    const QColor hoverFill = m_isStaged ? GitColors::withOpacity(GitColors::red(), 0.8) : m_theme.accentColor.color();
    const QColor fill = disabled ? GitColors::withOpacity(m_theme.surfaceSecondary(), 0.4) : m_theme.surfaceSecondary();
    m_all->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                        " padding: 6px 0px; }"
                                        " QToolButton:hover:enabled { color: white; background: %3; }")
                             .arg(GitColors::cssColor(label), GitColors::cssColor(fill), GitColors::cssColor(hoverFill)));
    auto *loader = m_all->findChild<AnimationLoaderView *>(QStringLiteral("allButtonLoader"));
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
