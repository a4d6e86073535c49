/*
 * Runs the stash screen: a header with a count and a Stash button, a fixed-width list that is
 * either a "No stashes" placeholder or a lazily built list of StashRow widgets, and a
 * StashDetailPanel. Selecting a stash loads its file list in the background, and selecting a file
 * loads its diff. Generation counters discard any result that a newer selection has overtaken.
 * Background work finds a stash by commit, not by number, because numbers shift when other stashes
 * are popped or dropped. Selection, hover and busy commits are kept on the view, so rows can be
 * rebuilt at any time and restyled from that state through highlight. Apply, Pop and Drop mark the
 * stash's commit busy until the view model's callback runs.
 */
#include "Views/Git/StashesView.h"

#include <algorithm>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Components/LiteralText.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitScreenParts.h"
#include "Views/Git/StashDetailPanel.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
namespace Parts = GitScreenParts;

// The stash's number now: the list is read again, since pops and drops elsewhere renumber it.
std::optional<int> currentIndex(const GitStashEntry &entry, const QString &repo)
{
    // Without a commit hash there is nothing to look up, so the stored number is used unchanged.
    if (entry.commit.isEmpty())
        return entry.index;
    const auto list = GitService::stashList(repo);
    // A failed read of the list gives nullopt; callers then show an empty file list or an empty
    // diff.
    if (!list)
        return std::nullopt;
    // For example, an entry stored at index 2 with commit X, after stash@{0} is dropped, is found
    // again at index 1.
    for (const GitStashEntry &candidate : *list) {
        if (candidate.commit == entry.commit)
            return candidate.index;
    }
    // The stash is no longer in the list.
    return std::nullopt;
}

QString pathExtension(const QString &path)
{
    // The suffix is what follows the last dot of the file name, so "a.tar.gz" gives "gz" and
    // "Makefile" gives an empty string.
    return QFileInfo(path).suffix();
}

} // namespace

// ---- Row ----

StashRow::StashRow(const GitStashEntry &entry, const AppTheme &theme, QWidget *parent)
    : ListRow(parent), m_entry(entry), m_theme(theme)
{
    setObjectName(QStringLiteral("stashRow"));
    const QString reference = QStringLiteral("stash@{%1}").arg(entry.index);
    setAccessibleName(reference);
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(14, 14);
    outer->addWidget(m_icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *ref = new QLabel(reference, this);
    ref->setObjectName(QStringLiteral("stashReference"));
    ref->setFont(CVDesignTokens::zoomedFont(10, W::regular, true));
    Parts::setTextColor(ref, Parts::tertiaryText(theme));
    text->addWidget(ref);
    auto *message = new ElidedLabel(Qt::ElideRight, this);
    message->setObjectName(QStringLiteral("stashMessage"));
    message->setFullText(entry.message);
    message->setToolTip(entry.message);
    message->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(message);
    outer->addLayout(text, 1);
    const QColor accent = theme.accentColor.color();
    // The Apply label uses the theme's accent; Pop is green, and Drop is a trash icon in 70 % red.
    m_apply = Parts::plainButton(QStringLiteral("stashApply"), QStringLiteral("Apply"), QString(), accent, Qt::transparent, this);
    m_apply->setAccessibleName(QStringLiteral("Apply ") + reference);
    m_pop = Parts::plainButton(QStringLiteral("stashPop"), QStringLiteral("Pop"), QString(), GitColors::green(),
                               Qt::transparent, this);
    m_pop->setAccessibleName(QStringLiteral("Pop ") + reference);
    m_drop = Parts::plainButton(QStringLiteral("stashDrop"), QString(), QStringLiteral("trash"),
                                GitColors::withOpacity(GitColors::red(), 0.7), Qt::transparent, this);
    m_drop->setAccessibleName(QStringLiteral("Drop ") + reference);
    for (QToolButton *button : {m_apply, m_pop, m_drop})
        outer->addWidget(button);
    // The first call always styles the row, because m_styled is still false.
    setHighlight(false, false);
}

void StashRow::setHighlight(bool selected, bool hovered)
{
    // Repeated calls with the same state return here, so hover events do not reset the style sheet
    // each time.
    if (m_styled && selected == m_selected && hovered == m_hovered)
        return;
    m_styled = true;
    m_selected = selected;
    m_hovered = hovered;
    const QColor accent = m_theme.accentColor.color();
    // The tray icon takes the accent when the row is selected and the secondary text colour
    // otherwise.
    m_icon->setPixmap(SymbolIcon::icon(QStringLiteral("tray"), selected ? accent : Parts::secondaryText(m_theme))
                          .pixmap(14, 14));
    // Selection wins over hover: a selected, hovered row gets the 12 % accent fill, not the 8 %
    // gray one.
    const QColor fill = selected  ? GitColors::withOpacity(accent, 0.12)
                        : hovered ? GitColors::withOpacity(GitColors::gray(), 0.08)
                                  : QColor(Qt::transparent);
    setStyleSheet(QStringLiteral("#stashRow { background: %1; border-radius: 6px; }").arg(GitColors::cssColor(fill)));
}

void StashRow::setBusy(bool busy)
{
    // Every button of the row is disabled together while its stash's action is running.
    for (QToolButton *button : {m_apply, m_pop, m_drop})
        button->setEnabled(!busy);
}

// ---- Screen ----

StashesView::StashesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_theme(appState.currentTheme())
{
    setObjectName(QStringLiteral("stashesView"));
    // A theme change builds the rows in view again in the new colours; the selection, the
    // hovered row and the scroll position are the view's and stay.
    ThemeHooks::bind(this, m_theme, [this](const AppTheme &t) {
        // There is no equality check here, unlike in the detail panel; each notification rebuilds
        // the built rows.
        m_theme = t;
        // The hook is bound before makeListPanel creates m_list, so this guard covers a call
        // before the list exists.
        if (m_list)
            rebuildRows();
    });
    // A zoom step measures a row again; the rows took the new fonts where they stand.
    ZoomHooks::bind(this, [this](double) {
        // Dropping the cached height makes measureRow probe a row again in the zoomed fonts.
        m_rowHeight.reset();
        measureRow();
        if (m_list)
            m_list->relayout();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(Parts::divider(this));
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(makeListPanel());
    body->addWidget(Parts::separatorLine(this));
    // The panel receives the theme as it stands now; it keeps its own copy and binds its own theme
    // hook.
    m_detail = new StashDetailPanel(m_theme, this);
    body->addWidget(m_detail, 1);
    column->addLayout(body, 1);

    // A file clicked in the panel comes back here, which resolves the stash's current number and
    // loads the diff.
    connect(m_detail, &StashDetailPanel::fileClicked, this, &StashesView::selectFile);
    GitViewModel *vm = m_gitVM.get();
    connect(vm, &GitViewModel::stashesChanged, this, &StashesView::onStashesChanged);
    for (auto signal : {&GitViewModel::stagedFilesChanged, &GitViewModel::unstagedFilesChanged})
        connect(vm, signal, this, [this] { m_stashButton->setEnabled(m_gitVM->hasChanges()); });
    // This sets the button's state once, for changes that exist before either signal fires.
    m_stashButton->setEnabled(vm->hasChanges());
    // The first fill of the list; m_count and m_list both exist by now, because the header and
    // list panel were built above.
    rebuildRows();
}

StashesView::~StashesView() = default;

QWidget *StashesView::makeHeader()
{
    QHBoxLayout *row = nullptr;
    QWidget *bar = Parts::headerBar(QStringLiteral("stashesHeader"), 12, 10, 8, &row, this);
    row->addWidget(Parts::themedSymbolLabel(QStringLiteral("tray.and.arrow.down"), m_theme, Parts::accent, 14, bar));
    auto *title = new QLabel(QStringLiteral("Stashes"), bar);
    title->setFont(CVDesignTokens::zoomedFont(13, W::medium));
    row->addWidget(title);
    row->addStretch(1);
    m_count = Parts::countBadge(QStringLiteral("stashCount"), m_theme, bar);
    m_count->setAccessibleName(QStringLiteral("Stash count"));
    row->addWidget(m_count);
    m_stashButton = Parts::themedButton(QStringLiteral("stashCreate"), QStringLiteral("Stash"), QStringLiteral("plus"),
                                        m_theme, Parts::accent, 0, bar);
    // This sends the request to the view model with std::nullopt; the list refreshes later through
    // stashesChanged.
    connect(m_stashButton, &QToolButton::clicked, this, [this] { m_gitVM->stash(std::nullopt); });
    row->addWidget(m_stashButton);
    return bar;
}

QWidget *StashesView::makeListPanel()
{
    m_listStack = new QStackedWidget(this);
    m_listStack->setObjectName(QStringLiteral("stashListPanel"));
    // The list column keeps 350 pixels, and the detail panel takes the rest through its stretch of
    // 1.
    m_listStack->setFixedWidth(350);

    m_empty = new QWidget(m_listStack);
    m_empty->setObjectName(QStringLiteral("stashListEmpty"));
    auto *column = new QVBoxLayout(m_empty);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(Parts::themedSymbolLabel(QStringLiteral("tray"), m_theme, Parts::tertiaryText, 32, m_empty), 0,
                      Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("No stashes"), m_empty);
    text->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    Parts::themeTextColor(text, m_theme, Parts::secondaryText);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The placeholder is page 0 and the list page 1; rebuildRows switches between them by those
    // indices.
    m_listStack->addWidget(m_empty);

    m_list = new LazyRowList(QStringLiteral("stashList"), QStringLiteral("Stashes"), 4, m_listStack);
    m_listStack->addWidget(m_list);
    return m_listStack;
}

QList<StashRow *> StashesView::rows() const
{
    QList<StashRow *> rows;
    // Only rows the lazy list has actually built are returned, so row() gives nullptr for a stash
    // whose row is not built.
    for (QWidget *built : m_list->builtRows())
        rows << static_cast<StashRow *>(built);
    return rows;
}

StashRow *StashesView::row(int index) const
{
    for (StashRow *candidate : rows()) {
        if (candidate->entry().index == index)
            return candidate;
    }
    return nullptr;
}

StashRow *StashesView::makeRow(const GitStashEntry &entry, QWidget *parent)
{
    auto *row = new StashRow(entry, m_theme, parent);
    // Each callback captures the entry as it was when the row was built; a rebuild after
    // stashesChanged makes rows with new entries.
    connect(row, &StashRow::clicked, this, [this, entry] { selectStash(entry); });
    connect(row, &StashRow::hoverChanged, this, [this, index = entry.index](bool hovering) {
        // Leaving a row clears the hover only if that row is still the hovered one, so entering
        // the next row before leaving this one keeps the new hover.
        if (hovering)
            m_hoveredStashIndex = index;
        else if (m_hoveredStashIndex == index)
            m_hoveredStashIndex.reset();
        updateHighlights();
    });
    connect(row, &StashRow::menuRequested, this, [this, entry](const QPoint &at) {
        // A fresh menu is made for each request and deleted when it closes.
        QMenu *menu = rowMenu(entry, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(row->applyButton(), &QToolButton::clicked, this, [this, entry] { run(entry, Action::apply); });
    connect(row->popButton(), &QToolButton::clicked, this, [this, entry] { run(entry, Action::pop); });
    connect(row->dropButton(), &QToolButton::clicked, this, [this, entry] { run(entry, Action::drop); });
    // A newly built row takes the current selection, hover and busy state at once, without waiting
    // for updateHighlights.
    highlight(row);
    return row;
}

void StashesView::measureRow()
{
    // The probe runs only when no height is cached and at least one stash is shown; with no
    // stashes the height stays unset, and setRows is given 0 rows.
    if (!m_rowHeight && !m_shown.isEmpty()) {
        // Every row has the same two lines, so one probe gives every height.
        StashRow probe(m_shown.first(), m_theme);
        probe.ensurePolished();
        m_rowHeight = probe.sizeHint().height();
    }
}

void StashesView::rebuildRows()
{
    // m_shown is the snapshot the row factory reads by index, so it has to be set before setRows.
    m_shown = m_gitVM->stashes();
    m_count->setText(QString::number(m_shown.size()));
    // A hovered index that no shown stash carries any more is dropped, so it cannot highlight a
    // different stash that later takes that number.
    if (m_hoveredStashIndex && std::none_of(m_shown.begin(), m_shown.end(), [this](const GitStashEntry &e) {
            return e.index == *m_hoveredStashIndex;
        }))
        m_hoveredStashIndex.reset();
    measureRow();
    m_list->setRows(
        int(m_shown.size()), [this](int) { return *m_rowHeight; },
        [this](int i, QWidget *parent) { return makeRow(m_shown[i], parent); });
    // Page 1 (the list) is shown when there are stashes, and page 0 (the "No stashes" placeholder)
    // otherwise.
    m_listStack->setCurrentIndex(m_shown.isEmpty() ? 0 : 1);
}

void StashesView::highlight(StashRow *row) const
{
    const GitStashEntry &entry = row->entry();
    // Selection and hover are matched by stash number, but busy state by commit.
    row->setHighlight(m_selectedStash && m_selectedStash->index == entry.index,
                      m_hoveredStashIndex == entry.index);
    row->setBusy(m_busyCommits.contains(entry.commit));
}

void StashesView::updateHighlights()
{
    for (StashRow *row : rows())
        highlight(row);
}

void StashesView::onStashesChanged()
{
    // The selected stash is looked up by commit, because its number may have changed.
    if (m_selectedStash) {
        const QList<GitStashEntry> stashes = m_gitVM->stashes();
        const auto same = std::find_if(stashes.begin(), stashes.end(), [this](const GitStashEntry &entry) {
            return entry.commit == m_selectedStash->commit;
        });
        if (same == stashes.end()) {
            // The stash is gone: nothing of it stays on screen, and no late load brings it back.
            m_selectedStash.reset();
            m_stashFiles.clear();
            m_selectedStashFile.reset();
            m_stashFileDiff.clear();
            // Bumping both generations makes any file or diff load still running return without
            // effect.
            ++m_filesGeneration;
            ++m_diffGeneration;
            m_detail->showStash(std::nullopt, {});
        } else if (*same != *m_selectedStash) {
            m_selectedStash = *same;
            m_detail->updateEntry(*same);
        }
    }
    // The rows are rebuilt in every case, whether or not anything was selected.
    rebuildRows();
}

void StashesView::selectStash(const GitStashEntry &entry)
{
    m_selectedStash = entry;
    m_stashFiles.clear();
    m_selectedStashFile.reset();
    m_stashFileDiff.clear();
    // The diff generation is bumped before the file load starts, so a diff still loading from the
    // previous stash is dropped.
    ++m_diffGeneration;
    updateHighlights();
    // The file load is tagged with this generation; a later click or a vanished stash raises
    // m_filesGeneration and the result is ignored.
    const quint64 generation = ++m_filesGeneration;
    const QString repo = m_gitVM->repoURL();
    // Without a repository the panel opens at once with no files, and filesLoaded fires
    // synchronously.
    if (repo.isEmpty()) {
        m_detail->showStash(entry, {});
        Q_EMIT filesLoaded();
        return;
    }
    // The panel opens with the complete list; a later click supersedes this one.
    GitService::async([entry, repo] {
        // The stash's current number is resolved inside the background task; a stash that can no
        // longer be found yields an empty list.
        const std::optional<int> index = currentIndex(entry, repo);
        return index ? GitService::stashShowFiles(*index, repo) : QList<GitService::ChangedFile>();
    })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation](QList<GitService::ChangedFile> files) {
                  // The result is dropped if a newer selection came in, or if the selection has
                  // been cleared since this load started.
                  if (generation != m_filesGeneration || !m_selectedStash)
                      return;
                  m_stashFiles = files;
                  // The panel receives m_selectedStash as it is now, which onStashesChanged may
                  // have updated with a new number while the load ran.
                  m_detail->showStash(m_selectedStash, files);
                  Q_EMIT filesLoaded();
              }));
}

void StashesView::selectFile(const QString &path)
{
    // A file click with no stash selected does nothing.
    if (!m_selectedStash)
        return;
    m_selectedStashFile = path;
    m_detail->setSelectedFile(path);
    // The diff load is tagged, so only the latest file click shows its patch.
    const quint64 generation = ++m_diffGeneration;
    const QString repo = m_gitVM->repoURL();
    // show serves both the no-repository path and the async result. The extension comes from the
    // selected file; for example "src/main.cpp" gives "cpp".
    const auto show = [this](const QString &patch) {
        m_stashFileDiff = patch;
        m_detail->setDiff(patch, pathExtension(m_selectedStashFile.value_or(QString())));
        Q_EMIT diffLoaded();
    };
    if (repo.isEmpty()) {
        show(QString());
        return;
    }
    GitService::async([entry = *m_selectedStash, path, repo] {
        const std::optional<int> index = currentIndex(entry, repo);
        // A stash that is gone, or a failed diff, gives an empty patch, and the panel then shows
        // its "Select a file" placeholder.
        return index ? GitService::stashShowFileDiff(*index, path, repo).value_or(QString()) : QString();
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation, show](QString patch) {
                if (generation == m_diffGeneration)
                    show(patch);
            }));
}

void StashesView::run(const GitStashEntry &entry, Action action)
{
    // A second Apply, Pop or Drop on a commit that is already busy is ignored.
    if (m_busyCommits.contains(entry.commit))
        return;
    m_busyCommits.insert(entry.commit);
    updateHighlights();
    QPointer<StashesView> self(this);
    // The QPointer lets a callback that arrives after the view is destroyed do nothing.
    auto finished = [self, commit = entry.commit] {
        if (!self)
            return;
        self->m_busyCommits.remove(commit);
        self->updateHighlights();
    };
    switch (action) {
    case Action::apply:
        // The view model is given the number stored in the entry when its row or menu was built.
        m_gitVM->stashApply(entry.index, finished);
        break;
    case Action::pop:
        m_gitVM->stashPop(entry.index, finished);
        break;
    case Action::drop:
        m_gitVM->stashDrop(entry.index, finished);
        break;
    }
}

QMenu *StashesView::rowMenu(const GitStashEntry &entry, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("stashRowMenu"));
    // Ordinary items use the window text colour, and Drop is drawn in red.
    const QColor iconColor = palette().color(QPalette::WindowText);
    const bool busy = m_busyCommits.contains(entry.commit);
    const auto add = [&](const QString &id, const QString &text, const QString &symbol, Action action,
                         bool destructive) {
        QAction *item =
            menu->addAction(SymbolIcon::icon(symbol, destructive ? GitColors::red() : iconColor), text);
        item->setObjectName(id);
        // Items are disabled if the commit was already busy when the menu was built; the menu is
        // not updated while it is open.
        item->setEnabled(!busy);
        connect(item, &QAction::triggered, this, [this, entry, action] { run(entry, action); });
    };
    add(QStringLiteral("stashMenuApply"), QStringLiteral("Apply (keep in list)"), QStringLiteral("arrow.uturn.backward"),
        Action::apply, false);
    // The text contains an ampersand, which QAction would otherwise treat as a mnemonic marker; it
    // is passed through literalText.
    add(QStringLiteral("stashMenuPop"), literalText(QStringLiteral("Pop (apply & remove)")), QStringLiteral("tray.and.arrow.up"),
        Action::pop, false);
    menu->addSeparator();
    add(QStringLiteral("stashMenuDrop"), QStringLiteral("Drop"), QStringLiteral("trash"), Action::drop, true);
    return menu;
}

} // namespace corvane
