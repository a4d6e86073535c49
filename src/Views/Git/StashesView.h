#pragma once

#include <memory>
#include <optional>

#include <QFrame>
#include <QList>
#include <QSet>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Services/GitService.h"
#include "Views/Git/ListRow.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AppState;
class GitViewModel;
class LazyRowList;
class StashDetailPanel;

// One stash in the list: its reference and message, and its Apply, Pop and Drop buttons.
class StashRow : public ListRow
{
    Q_OBJECT
public:
    StashRow(const GitStashEntry &entry, const AppTheme &theme, QWidget *parent = nullptr);

    const GitStashEntry &entry() const { return m_entry; }
    QToolButton *applyButton() const { return m_apply; }
    QToolButton *popButton() const { return m_pop; }
    QToolButton *dropButton() const { return m_drop; }
    void setHighlight(bool selected, bool hovered);
    bool isSelected() const { return m_selected; }
    // The buttons are off while an action of this stash runs.
    void setBusy(bool busy);

private:
    GitStashEntry m_entry;
    AppTheme m_theme;
    QLabel *m_icon = nullptr;
    QToolButton *m_apply = nullptr;
    QToolButton *m_pop = nullptr;
    QToolButton *m_drop = nullptr;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_styled = false;
};

// The Git section's stash screen: the stash list on the left with the stash actions, the chosen
// stash's files and the diff of one of them on the right. The list is the view model's; the
// chosen stash is followed by its commit, so renumbering keeps it and its removal clears it.
class StashesView : public QWidget
{
    Q_OBJECT
public:
    StashesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);
    ~StashesView() override;

    GitViewModel &gitVM() const { return *m_gitVM; }
    std::optional<GitStashEntry> selectedStash() const { return m_selectedStash; }
    QList<GitService::ChangedFile> stashFiles() const { return m_stashFiles; }
    std::optional<QString> selectedStashFile() const { return m_selectedStashFile; }
    QString stashFileDiff() const { return m_stashFileDiff; }
    std::optional<int> hoveredStashIndex() const { return m_hoveredStashIndex; }

    // The rows built now: those in and near the view.
    QList<StashRow *> rows() const;
    LazyRowList *list() const { return m_list; }
    StashRow *row(int index) const;
    QToolButton *stashButton() const { return m_stashButton; }
    QLabel *countBadge() const { return m_count; }
    QWidget *emptyList() const { return m_empty; }
    StashDetailPanel *detailPanel() const { return m_detail; }

    // What a row click and a file click do.
    void selectStash(const GitStashEntry &entry);
    void selectFile(const QString &path);
    // The row's context menu (the caller owns it).
    QMenu *rowMenu(const GitStashEntry &entry, QWidget *parent = nullptr);

Q_SIGNALS:
    // The chosen stash's file list is on screen.
    void filesLoaded();
    // The chosen file's diff (or its absence) is on screen.
    void diffLoaded();

private:
    enum class Action
    {
        apply,
        pop,
        drop
    };
    QWidget *makeHeader();
    QWidget *makeListPanel();
    void run(const GitStashEntry &entry, Action action);
    void rebuildRows();
    // One row probed for the height every row has, once per zoom.
    void measureRow();
    StashRow *makeRow(const GitStashEntry &entry, QWidget *parent);
    void highlight(StashRow *row) const;
    void updateHighlights();
    void onStashesChanged();

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    AppTheme m_theme;

    std::optional<GitStashEntry> m_selectedStash;
    QList<GitService::ChangedFile> m_stashFiles;
    std::optional<QString> m_selectedStashFile;
    QString m_stashFileDiff;
    std::optional<int> m_hoveredStashIndex;
    // Stash commits whose action runs: their rows' buttons stay off.
    QSet<QString> m_busyCommits;
    quint64 m_filesGeneration = 0;
    quint64 m_diffGeneration = 0;

    QToolButton *m_stashButton = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QWidget *m_empty = nullptr;
    LazyRowList *m_list = nullptr;
    QList<GitStashEntry> m_shown;
    std::optional<int> m_rowHeight;
    StashDetailPanel *m_detail = nullptr;
};

} // namespace corvane
