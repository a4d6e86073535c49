/*
 * Builds the side panel for one commit: a header with the short hash, the message, an
 * author-and-date line and a file-count badge, then a scrolling column of file rows or a "No
 * files" placeholder. setCommit stores the commit and its files, fills the header labels and calls
 * rebuildRows, which deletes the old FileRow widgets and makes one per file. A left click on a row
 * emits fileDiffRequested, and a right click pops up fileMenu. setSelectedFile and fileRow find
 * rows by the object name "commitFileRow" and match the path that each row keeps as its accessible
 * name. Colours follow the theme through ThemeHooks::bind callbacks, and the panel keeps its own
 * copy in m_theme for rows and menus built later.
 */
#include "Views/Git/CommitFilesPanel.h"

#include <functional>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/CommitDates.h"
#include "Views/Git/CommitMenus.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/HistoryWidgets.h"
#include "Views/Git/GitPalette.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

using Ink = std::function<QColor(const AppTheme &)>;

// Returns a function rather than a colour, so a label bound with it is recoloured from the new
// theme each time its hook runs instead of keeping the colour it had when it was built.
Ink textInk(CVDesignTokens::TextStyle style)
{
    return [style](const AppTheme &t) { return CVDesignTokens::textColor(style, t.isDark); };
}

// Creates a label in the zoomed font (monospace when mono is set) and binds its WindowText colour
// to ink. ink is moved into the hook, so the callback owns it after this returns.
QLabel *label(const QString &text, double points, W weight, const AppTheme &theme, Ink ink, QWidget *parent,
              bool mono = false)
{
    auto *l = new QLabel(text, parent);
    l->setFont(CVDesignTokens::zoomedFont(points, weight, mono));
    ThemeHooks::bind(l, theme, [l, ink = std::move(ink)](const AppTheme &t) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, ink(t));
        l->setPalette(pal);
    });
    return l;
}

// One changed file: status, name (full path as tooltip); the whole row takes clicks.
class FileRow : public QWidget
{
public:
    FileRow(const QString &status, const QString &path, const AppTheme &theme, QWidget *parent)
        : QWidget(parent), m_theme(theme)
    {
        setObjectName(QStringLiteral("commitFileRow"));
        // The full path is kept here. setSelectedFile and fileRow compare paths against the
        // accessible name, so it must stay equal to the path.
        setAccessibleName(path);
        setToolTip(path);
        setCursor(Qt::PointingHandCursor);
        // Makes a right click emit customContextMenuRequested, which rebuildRows connects to
        // fileMenu.
        setContextMenuPolicy(Qt::CustomContextMenu);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(6);
        // The badge colour is worked out again from the status on each theme change, because
        // fileStatusColor falls back to a theme-dependent text colour.
        auto *badge = label(status, 9, W::bold, theme,
                            [status](const AppTheme &t) { return CommitFilesPanel::fileStatusColor(status, t.isDark); },
                            this, true);
        badge->setObjectName(QStringLiteral("commitFileStatus"));
        // A fixed 14 px column keeps the file names lined up whatever the width of the status
        // letter.
        badge->setFixedWidth(14);
        row->addWidget(badge);
        auto *name = new ElidedLabel(Qt::ElideMiddle, this);
        // Only the last path component is shown, elided in the middle when the row is narrow. The
        // full path is in the tooltip.
        name->setFullText(QFileInfo(path).fileName());
        name->setFont(CVDesignTokens::zoomedFont(12, W::regular));
        row->addWidget(name, 1);
        // Keeps this row's copy of the theme current, so paintEvent uses the accent colour of the
        // present theme.
        ThemeHooks::bind(this, theme, [this](const AppTheme &t) { m_theme = t; });
    }
    // Set by setSelectedFile, which also calls update. Assigning it anywhere else needs a repaint
    // before it shows.
    bool selected = false;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An unselected row paints nothing, so the panel's background shows through.
        if (!selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, GitColors::withOpacity(m_theme.accentColor.color(), 0.12));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A row reacts on release only if the pointer is still inside it, so pressing and dragging
        // off the row does nothing. onClick may be empty and is checked first.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }

private:
    AppTheme m_theme;
};

} // namespace

CommitFilesPanel::CommitFilesPanel(const AppTheme &theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("commitFilesPanel"));
    setAccessibleName(QStringLiteral("Commit files"));
    // The panel has a fixed width of kWidth (320 px) whatever its layout offers.
    setFixedWidth(kWidth);
    // m_theme has to follow the theme because rebuildRows passes it to new rows and fileMenu reads
    // it for icon ink.
    ThemeHooks::bind(this, theme, [this](const AppTheme &t) { m_theme = t; });
    const Ink secondary = textInk(CVDesignTokens::TextStyle::secondary);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("commitFilesHeader"));
    // Uses the theme's bar colour when it has one. Otherwise the default window colour is set and
    // auto-fill is turned off, so the parent's background shows instead.
    ThemeHooks::bind(header, theme, [header](const AppTheme &t) {
        const auto bar = t.barBackgroundColor();
        QPalette pal = header->palette();
        pal.setColor(QPalette::Window, bar.value_or(QPalette().color(QPalette::Window)));
        header->setPalette(pal);
        header->setAutoFillBackground(bar.has_value());
    });
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(6);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    // Tinted by the commit's author once one is shown.
    m_hash = label({}, 12, W::regular, theme,
                   [this, secondary](const AppTheme &t) {
                       // An empty commit id means no commit has been set yet, so the hash uses
                       // secondary ink. After that it uses the author's colour.
                       return m_commit.id.isEmpty() ? secondary(t) : GitPalette::colorForAuthor(m_commit.author, t.isDark);
                   },
                   header, true);
    m_hash->setObjectName(QStringLiteral("commitFilesHash"));
    // The hash can be selected with the mouse so it can be copied.
    m_hash->setTextInteractionFlags(Qt::TextSelectableByMouse);
    first->addWidget(m_hash);
    first->addStretch(1);
    m_close = new QPushButton(header);
    m_close->setObjectName(QStringLiteral("commitFilesClose"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setFlat(true);
    ThemeHooks::bind(m_close, theme, [this, secondary](const AppTheme &t) {
        m_close->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), secondary(t)));
    });
    m_close->setIconSize(QSize(10, 10));
    // The button only emits closeRequested. Hiding or removing the panel is left to whoever
    // listens.
    connect(m_close, &QPushButton::clicked, this, &CommitFilesPanel::closeRequested);
    first->addWidget(m_close);
    lines->addLayout(first);
    m_message = label({}, 12, W::medium, theme, textInk(CVDesignTokens::TextStyle::primary), header);
    m_message->setObjectName(QStringLiteral("commitFilesMessage"));
    m_message->setWordWrap(true);
    // Caps the wrapped message at three line spacings, and anything longer is clipped. For
    // example, a line spacing of 16 px gives a maximum height of 48 px.
    m_message->setMaximumHeight(QFontMetrics(m_message->font()).lineSpacing() * 3);
    lines->addWidget(m_message);
    auto *third = new QHBoxLayout;
    third->setSpacing(10);
    m_meta = label({}, 10, W::regular, theme, secondary, header);
    third->addWidget(m_meta);
    m_count = label({}, 10, W::regular, theme, secondary, header);
    m_count->setObjectName(QStringLiteral("commitFilesCount"));
    m_count->setContentsMargins(6, 2, 6, 2);
    ThemeHooks::bind(m_count, theme, [this](const AppTheme &t) {
        // In the sheet, not the palette: a styled widget keeps the palette of its first polish.
        m_count->setStyleSheet(QStringLiteral("background:%1;border-radius:7px;color:%2;")
                                   .arg(GitColors::cssColor(GitColors::withOpacity(t.editorText.color(),
                                                                                   t.isDark ? 0.1 : 0.08)),
                                        GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary,
                                                                                      t.isDark))));
    });
    third->addWidget(m_count);
    third->addStretch(1);
    lines->addLayout(third);
    column->addWidget(header);
    column->addWidget(hairline(theme, this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("commitFilesList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // widgetResizable lets m_body follow the viewport's width. With the horizontal bar off, long
    // names are elided instead of scrolled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(6, 6, 6, 6);
    m_rows->setSpacing(0);
    // This stretch always stays the last item. rebuildRows inserts rows before it (at count() -
    // 1), so rows stack from the top.
    m_rows->addStretch(1);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);

    // The placeholder and the scroll area have the same stretch, and rebuildRows shows exactly one
    // of them.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("commitFilesEmpty"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto *icon = new QLabel(m_empty);
    ThemeHooks::bind(icon, theme, [icon, secondary](const AppTheme &t) {
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("doc"), GitColors::withOpacity(secondary(t), 0.6)).pixmap(24, 24));
    });
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    auto *none = label(QStringLiteral("No files"), 11, W::regular, theme, secondary, m_empty);
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    emptyColumn->addStretch(1);
    column->addWidget(m_empty, 1);
    // Hidden until the first rebuildRows, so before any setCommit the panel shows an empty scroll
    // area rather than "No files".
    m_empty->hide();
}

// Compares the whole string. Any status that is not exactly "A", "M", "D" or "R", including a
// longer one, gets the secondary text colour.
QColor CommitFilesPanel::fileStatusColor(const QString &status, bool isDark)
{
    if (status == QLatin1String("A"))
        return GitColors::green();
    if (status == QLatin1String("M"))
        return GitColors::orange();
    if (status == QLatin1String("D"))
        return GitColors::red();
    if (status == QLatin1String("R"))
        return GitColors::blue();
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, isDark);
}

QString CommitFilesPanel::fileCountText(qsizetype count)
{
    // 1 gives "1 file"; 0 gives "0 files"; 3 gives "3 files".
    return QStringLiteral("%1 file%2").arg(count).arg(count == 1 ? "" : "s");
}

void CommitFilesPanel::setCommit(const GitCommitLog &commit, const QList<ChangedFile> &files)
{
    m_commit = commit;
    m_files = files;
    // A new commit drops the old selection. The caller has to call setSelectedFile again to
    // highlight a row.
    m_selectedFile.reset();
    m_hash->setText(commit.shortHash);
    // The hash label's bound ink reads m_commit, but changing m_commit does not run that hook. So
    // the author colour is applied here directly.
    QPalette pal = m_hash->palette();
    pal.setColor(QPalette::WindowText, GitPalette::colorForAuthor(commit.author, m_theme.isDark));
    m_hash->setPalette(pal);
    m_message->setText(commit.message);
    // Author, three spaces, then the abbreviated date.
    m_meta->setText(commit.author + QStringLiteral("   ") + CommitDates::abbreviated(commit.date));
    m_count->setText(fileCountText(files.size()));
    rebuildRows();
}

void CommitFilesPanel::setSelectedFile(const std::optional<QString> &path)
{
    m_selectedFile = path;
    // Searches recursively by object name. The static_cast relies on every widget under m_body
    // with that name being a FileRow.
    for (auto *row : m_body->findChildren<QWidget *>(QStringLiteral("commitFileRow"))) {
        // An empty optional clears every row. If two rows had the same path, both would be marked.
        static_cast<FileRow *>(row)->selected = path && row->accessibleName() == *path;
        row->update();
    }
}

QWidget *CommitFilesPanel::fileRow(const QString &path) const
{
    // Returns the first row whose accessible name equals path, so this is a linear scan over the
    // rows.
    for (auto *row : m_body->findChildren<QWidget *>(QStringLiteral("commitFileRow")))
        if (row->accessibleName() == path)
            return row;
    return nullptr;
}

void CommitFilesPanel::rebuildRows()
{
    // Rows are direct children of m_body. Deleting a row also removes it from m_rows and drops its
    // context-menu connection, while the stretch item is left in place.
    for (auto *row : m_body->findChildren<QWidget *>(QStringLiteral("commitFileRow"), Qt::FindDirectChildrenOnly))
        delete row;
    for (const auto &[status, path] : m_files) {
        auto *row = new FileRow(status, path, m_theme, m_body);
        // path is captured by value, so the click still emits the right path after m_files is
        // replaced.
        row->onClick = [this, path] { Q_EMIT fileDiffRequested(path); };
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, path](const QPoint &pos) {
            // The menu is parented to the panel and deletes itself when it closes, so each right
            // click makes a new one.
            QMenu *menu = fileMenu(path, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(pos));
        });
        // Inserts before the trailing stretch, which keeps the rows in the same order as m_files.
        m_rows->insertWidget(m_rows->count() - 1, row);
    }
    // QScrollArea::setWidget places m_body inside the viewport. So the parent's parent is the
    // scroll area itself, and it is hidden as a whole when there are no files.
    m_body->parentWidget()->parentWidget()->setVisible(!m_files.isEmpty());
    m_empty->setVisible(m_files.isEmpty());
}

QMenu *CommitFilesPanel::fileMenu(const QString &path, QWidget *parent)
{
    // Icons are tinted once, from the theme current when the menu is built, and do not follow
    // later theme changes.
    const QColor ink = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark);
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("commitFileMenu"));
    menu->setAccessibleName(QStringLiteral("File actions"));
    // Captures menu and ink by reference, which is fine only because add is called within this
    // function. Each action is connected with the panel as context, so actions stop firing once
    // the panel is gone.
    const auto add = [&](const char *name, const QString &title, const char *icon, std::function<void()> action) {
        QAction *entry = menu->addAction(SymbolIcon::icon(QLatin1String(icon), ink), title);
        entry->setObjectName(QLatin1String(name));
        connect(entry, &QAction::triggered, this, std::move(action));
    };
    add("openDiff", QStringLiteral("Open Diff"), "doc.text.magnifyingglass", [this, path] { Q_EMIT fileDiffRequested(path); });
    add("fileHistory", QStringLiteral("File History"), "clock.arrow.circlepath",
        [this, path] { Q_EMIT fileHistoryRequested(path); });
    add("blame", QStringLiteral("Blame"), "person.text.rectangle", [this, path] { Q_EMIT blameRequested(path); });
    menu->addSeparator();
    // Copy Path emits no signal. It copies the path through CommitMenus at once.
    add("copyPath", QStringLiteral("Copy Path"), "doc.on.doc", [path] { CommitMenus::copyText(path); });
    return menu;
}

} // namespace corvane
