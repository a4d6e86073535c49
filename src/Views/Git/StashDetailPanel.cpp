/*
 * Builds the right-hand detail pane of the stash screen. An outer stack switches between a "Select
 * a stash" placeholder and the detail page. The detail page holds a header with the reference,
 * message and file count, a list of StashFileRow entries, and an inner stack that switches between
 * a diff placeholder and a DiffContentView. The owner calls showStash once a stash's files are
 * loaded; this rebuilds the rows and empties the diff. Row clicks come back out as fileClicked,
 * and the owner answers with setSelectedFile and then setDiff once the patch arrives. The selected
 * path and the shown patch are kept so a theme change can redraw both.
 */
#include "Views/Git/StashDetailPanel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitScreenParts.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
namespace Parts = GitScreenParts;

// Index 2 gives "stash@{2}".
QString stashReference(int index)
{
    return QStringLiteral("stash@{%1}").arg(index);
}

} // namespace

// ---- File row ----

StashFileRow::StashFileRow(const GitService::ChangedFile &file, QWidget *parent)
    : ListRow(parent), m_status(file.first), m_path(file.second)
{
    setObjectName(QStringLiteral("stashFileRow"));
    setAccessibleName(m_path);
    setToolTip(m_path);
    // Without this attribute the "#stashFileRow" style-sheet background set in setSelected would
    // not be painted for this widget.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    // The status text is shown literally, including a rename's score such as "R100".
    m_statusLabel = new QLabel(m_status, this);
    m_statusLabel->setObjectName(QStringLiteral("stashFileStatus"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(CVDesignTokens::zoomedFont(10, W::bold, true));
    // A minimum width of 14 gives each one-letter status the same column, so the file names line
    // up.
    m_statusLabel->setMinimumWidth(14);
    Parts::setTextColor(m_statusLabel, statusColor(m_status));
    row->addWidget(m_statusLabel);
    auto *name = new ElidedLabel(Qt::ElideRight, this);
    name->setObjectName(QStringLiteral("stashFileName"));
    // A rename lists "old<TAB>new": the name shown is the last component of that text.
    name->setFullText(QFileInfo(m_path).fileName());
    name->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    // An ignored horizontal policy stops a long name from widening the row; the label elides to
    // whatever width it is given.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    // This applies the unselected, transparent style at once; the accent is only read when
    // selected is true.
    setSelected(false, QColor());
}

QColor StashFileRow::statusColor(const QString &status)
{
    // Only exact "M" and "A" get their own colours; "D", "R100" or "C75" all fall through to red.
    if (status == QLatin1String("M"))
        return GitColors::orange();
    if (status == QLatin1String("A"))
        return GitColors::green();
    return GitColors::red();
}

void StashFileRow::setSelected(bool selected, const QColor &accent)
{
    // The state is set as a dynamic property as well as being baked into the style sheet below.
    setProperty("selected", selected);
    // A selected row is filled with the accent at 10 % opacity; otherwise the fill is transparent.
    setStyleSheet(QStringLiteral("#stashFileRow { background: %1; border-radius: 4px; }")
                      .arg(GitColors::cssColor(selected ? GitColors::withOpacity(accent, 0.10) : QColor(Qt::transparent))));
}

// ---- Panel ----

StashDetailPanel::StashDetailPanel(const AppTheme &theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("stashDetailPanel"));
    // The file selection and the shown diff are drawn again in the new colours, the diff at its
    // scroll position.
    ThemeHooks::bind(this, m_theme, [this](const AppTheme &t) {
        // An unchanged theme returns early, so the diff view is not rebuilt needlessly.
        if (t == m_theme)
            return;
        m_theme = t;
        // Re-applying the stored selection repaints the selected row's fill in the new accent.
        setSelectedFile(m_selectedPath);
        // The diff is only rebuilt when a view exists and is the visible page; the QPointer is
        // null once a replaced view has been deleted.
        if (m_diffView && m_diffStack->currentWidget() == m_diffView) {
            // The scroll value and geometry are read before setDiff, because setDiff schedules
            // this view for deletion and creates a new one.
            const int scrolled = m_diffView->verticalScrollBar()->value();
            const QRect place = static_cast<QWidget *>(m_diffView)->geometry();
            // This builds a fresh DiffContentView from the stored patch and extension under the
            // new m_theme.
            setDiff(m_patch, m_patchExtension);
            // Sized now, so that its scroll range holds the old position.
            static_cast<QWidget *>(m_diffView)->setGeometry(place);
            m_diffView->verticalScrollBar()->setValue(scrolled);
        }
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_noSelection = new QWidget(m_stack);
    m_noSelection->setObjectName(QStringLiteral("stashNoSelection"));
    auto *column = new QVBoxLayout(m_noSelection);
    column->setSpacing(16);
    column->addStretch(1);
    // The colour is picked through a function of the theme, so the tray icon can be recoloured
    // when the theme changes.
    column->addWidget(Parts::themedSymbolLabel(QStringLiteral("tray"), theme, [](const AppTheme &t) { return t.mutedIcon(); },
                                               48, m_noSelection),
                      0,
                      Qt::AlignHCenter);
    auto *hint = new QLabel(QStringLiteral("Select a stash to view details"), m_noSelection);
    hint->setObjectName(QStringLiteral("stashNoSelectionText"));
    hint->setFont(CVDesignTokens::zoomedFont(13, W::regular));
    Parts::themeTextColor(hint, theme, Parts::secondaryText);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_stack->addWidget(m_noSelection);

    // The placeholder goes in first and the detail page second; showStash and showsStash switch
    // between the two by widget pointer.
    m_detail = makeDetail();
    m_stack->addWidget(m_detail);
    m_stack->setCurrentWidget(m_noSelection);
}

QWidget *StashDetailPanel::makeDetail()
{
    auto *detail = new QWidget(m_stack);
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QHBoxLayout *row = nullptr;
    // headerBar hands back its inner row through the out parameter; the reference, message and
    // count below are added to that row.
    column->addWidget(Parts::headerBar(QStringLiteral("stashDetailHeader"), 12, 8, 8, &row, detail));
    m_reference = new QLabel(detail);
    m_reference->setObjectName(QStringLiteral("stashDetailReference"));
    m_reference->setFont(CVDesignTokens::zoomedFont(11, W::regular, true));
    Parts::themeTextColor(m_reference, m_theme, Parts::secondaryText);
    row->addWidget(m_reference);
    auto *message = new ElidedLabel(Qt::ElideRight, detail);
    // The label is kept as a plain QLabel pointer, but it is created as an ElidedLabel;
    // updateEntry relies on that when it casts back.
    m_message = message;
    m_message->setObjectName(QStringLiteral("stashDetailMessage"));
    m_message->setFont(CVDesignTokens::zoomedFont(12, W::medium));
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_message, 1);
    m_count = Parts::countBadge(QStringLiteral("stashFileCount"), m_theme, detail);
    row->addWidget(m_count);
    column->addWidget(Parts::divider(detail));

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    // m_filesLayout is filled out here; showStash inserts rows into it.
    QScrollArea *scroll =
        Parts::rowScrollArea(QStringLiteral("stashFileList"), QStringLiteral("Stashed files"), 6, &m_filesLayout, detail);
    // Ignored width: the stretch factors alone share the row, 30 % for the files.
    scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // The files take stretch 3 and the diff stack takes stretch 7, giving the 30/70 split of the
    // width.
    body->addWidget(scroll, 3);
    body->addWidget(Parts::separatorLine(detail));

    m_diffStack = new QStackedWidget(detail);
    m_diffStack->setObjectName(QStringLiteral("stashDiffArea"));
    // Like the file list, the diff stack ignores its width hint, so a wide diff cannot upset the
    // 3:7 split.
    m_diffStack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_diffPlaceholder = new QLabel(QStringLiteral("Select a file to view diff"), m_diffStack);
    m_diffPlaceholder->setObjectName(QStringLiteral("stashDiffPlaceholder"));
    m_diffPlaceholder->setAlignment(Qt::AlignCenter);
    m_diffPlaceholder->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    Parts::themeTextColor(m_diffPlaceholder, m_theme, Parts::tertiaryText);
    m_diffStack->addWidget(m_diffPlaceholder);
    body->addWidget(m_diffStack, 7);
    column->addLayout(body, 1);
    return detail;
}

void StashDetailPanel::showStash(const std::optional<GitStashEntry> &entry, const QList<GitService::ChangedFile> &files)
{
    // Old rows are deleted once control returns to the event loop. The list is cleared now, so
    // setSelectedFile no longer reaches them.
    for (StashFileRow *row : std::as_const(m_fileRows))
        row->deleteLater();
    m_fileRows.clear();
    // The diff is emptied on both paths, whether or not a stash follows.
    setDiff(QString(), QString());
    if (!entry) {
        m_stack->setCurrentWidget(m_noSelection);
        return;
    }
    // The header is filled before the rows are built and before the detail page is shown.
    updateEntry(*entry);
    // The count is the raw list size, so one file reads "1 files".
    m_count->setText(QStringLiteral("%1 files").arg(files.size()));
    for (const GitService::ChangedFile &file : files) {
        auto *row = new StashFileRow(file, m_filesLayout->parentWidget());
        // The path is captured by value for each row; a click emits it without reading the row
        // again.
        connect(row, &StashFileRow::clicked, this, [this, path = file.second] { Q_EMIT fileClicked(path); });
        // Inserting at count() − 1 keeps the layout's last item at the end; for example, with
        // three rows and that trailing item, count() is 4 and the new row goes to position 3.
        m_filesLayout->insertWidget(m_filesLayout->count() - 1, row);
        m_fileRows << row;
    }
    m_stack->setCurrentWidget(m_detail);
}

void StashDetailPanel::updateEntry(const GitStashEntry &entry)
{
    m_reference->setText(stashReference(entry.index));
    // The cast holds because makeDetail created m_message as an ElidedLabel.
    static_cast<ElidedLabel *>(m_message)->setFullText(entry.message);
    // The tooltip keeps the full message when the label has to elide it.
    m_message->setToolTip(entry.message);
}

void StashDetailPanel::setSelectedFile(const std::optional<QString> &path)
{
    // The path is stored even when no row matches it, so a later theme change can reapply the same
    // selection.
    m_selectedPath = path;
    for (StashFileRow *row : std::as_const(m_fileRows))
        row->setSelected(path && row->path() == *path, m_theme.accentColor.color());
}

void StashDetailPanel::setDiff(const QString &patch, const QString &fileExtension)
{
    if (patch.isEmpty()) {
        // The placeholder is shown before the old view is scheduled for deletion, so a dying view
        // is never the visible page.
        m_diffStack->setCurrentWidget(m_diffPlaceholder);
        if (m_diffView)
            m_diffView->deleteLater();
        return;
    }
    if (m_diffView)
        m_diffView->deleteLater();
    // The patch and extension are stored only for a non-empty patch, which is what the theme hook
    // redraws.
    m_patch = patch;
    m_patchExtension = fileExtension;
    // Always unified here, whatever the user chose for other diffs.
    m_diffView = new DiffContentView(patch, QString(), m_theme, fileExtension, DiffViewMode::unified, false, {},
                                     m_diffStack);
    m_diffView->setObjectName(QStringLiteral("stashDiffView"));
    // Each new view is added to the inner stack; replaced views leave it when their deferred
    // deletion runs.
    m_diffStack->addWidget(m_diffView);
    m_diffStack->setCurrentWidget(m_diffView);
}

DiffContentView *StashDetailPanel::diffView() const
{
    // This returns null when no diff has been made yet, or once the last view has been deleted.
    return m_diffView;
}

bool StashDetailPanel::showsStash() const
{
    // The result is true only while the detail page, not the placeholder, is the current page.
    return m_stack->currentWidget() == m_detail;
}

} // namespace corvane
