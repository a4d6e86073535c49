#pragma once

#include <memory>
#include <optional>
#include <tuple>

#include <QPointer>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Views/Git/DiffContentView.h"

class QLabel;
class QMenu;
class QStackedWidget;

namespace corvane {

class AppState;
class BranchHeader;
class ChangedFileSection;
class CommitComposer;
class PublishPrompt;
class PublishRepositorySheet;
class GitViewModel;

// The working-tree screen of the Git section: the unstaged and staged lists with the commit
// composer on the left, the selected file's diff on the right, the branch header above.
// Holds only view state; repository data and actions are the view model's.
class ChangesView : public QWidget
{
    Q_OBJECT
public:
    enum class DiffState
    {
        noSelection,
        loading,
        patch,
        noChanges,
        failed
    };

    ChangesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);
    ~ChangesView() override;

    GitViewModel &gitVM() const { return *m_gitVM; }
    std::optional<GitFileStatus> selectedFile() const { return m_selectedFile; }
    bool selectedFileIsStaged() const { return m_selectedFileIsStaged; }
    std::optional<QString> hoveredFilePath() const { return m_hoveredFilePath; }
    bool isStagingAll() const { return m_isStagingAll; }
    bool isUnstagingAll() const { return m_isUnstagingAll; }
    std::optional<QString> currentDiff() const { return m_currentDiff; }
    bool isDiffLoading() const { return m_isDiffLoading; }
    DiffState diffState() const;
    QString diffMessage() const;

    ChangedFileSection *unstagedSection() const { return m_unstaged; }
    ChangedFileSection *stagedSection() const { return m_staged; }
    CommitComposer *composer() const { return m_composer; }
    BranchHeader *header() const { return m_header; }
    // The renderer while a patch is shown.
    DiffContentView *diffView() const { return m_diffView; }

    // What a row click, a row's stage button and the section controls do.
    void selectFile(const GitFileStatus &file, bool isStaged);
    void toggleStage(const GitFileStatus &file, bool isStaged);
    void stageAll();
    void unstageAll();
    // The context menu of a row (the caller owns it).
    QMenu *fileMenu(const GitFileStatus &file, bool isStaged, QWidget *parent = nullptr);
    // The card shown while the repository has no remote, and the sheet it and the header open.
    PublishPrompt *publishPrompt() const { return m_publishPrompt; }
    PublishRepositorySheet *publishSheet() const;
    void openPublishSheet();

Q_SIGNALS:
    // A diff load ended and its result is on screen.
    void diffLoaded();

private:
    using EntrySignature = std::tuple<std::optional<GitFileStatusType>, std::optional<GitFileStatusType>, QString>;

    QWidget *makeChangesPanel();
    QWidget *makeDiffPanel();
    void loadDiff();
    void updateDiffPanel();
    void updateHighlights();
    void updateBusy();
    void onListsChanged();
    std::optional<EntrySignature> selectedEntrySignature() const;

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    AppTheme m_theme;

    std::optional<GitFileStatus> m_selectedFile;
    bool m_selectedFileIsStaged = false;
    std::optional<QString> m_hoveredFilePath;
    bool m_isStagingAll = false;
    bool m_isUnstagingAll = false;
    std::optional<QString> m_currentDiff;
    std::optional<QString> m_diffError;
    bool m_isDiffLoading = false;
    quint64 m_diffGeneration = 0;
    // The selected path's entry as the last load saw it: a change of it loads again.
    std::optional<EntrySignature> m_loadedSignature;

    BranchHeader *m_header = nullptr;
    ChangedFileSection *m_unstaged = nullptr;
    ChangedFileSection *m_staged = nullptr;
    CommitComposer *m_composer = nullptr;
    QStackedWidget *m_diffStack = nullptr;
    QWidget *m_placeholder = nullptr;
    QLabel *m_placeholderIcon = nullptr;
    QLabel *m_placeholderText = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_diffPage = nullptr;
    QWidget *m_diffHeader = nullptr;
    QPointer<DiffContentView> m_diffView;
    PublishPrompt *m_publishPrompt = nullptr;
    QPointer<PublishRepositorySheet> m_publishSheet;
};

} // namespace corvane
