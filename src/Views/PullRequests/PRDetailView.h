#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "Models/PRConversation.h"
#include "Models/PRDetailModels.h"
#include "Models/PREditDraft.h"

class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;
class QDialog;

namespace corvane {

class AppState;
class ConfettiOverlay;
class PRBodyMarkdownView;
class PRFilesChangedView;
class PRTimelineView;

// One pull request of one repository: header with labels and actions, the conversation
// (description, timeline, checks, composer, merge) and the "Files changed" tab. The screen
// keeps the repository it was opened for: actions never follow a later switch.
class PRDetailView : public QWidget
{
    Q_OBJECT
public:
    enum class Tab
    {
        conversation,
        files,
    };

    PRDetailView(AppState &appState, const QString &repoPath, qint64 prNumber, const QString &prTitle,
                 std::function<void()> onBack, QWidget *parent = nullptr);
    ~PRDetailView() override;

    QString repoPath() const { return m_repoPath; }
    qint64 prNumber() const { return m_prNumber; }
    const std::optional<PRDetail> &detail() const { return m_detail; }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }
    std::optional<QString> mergeError() const { return m_mergeError; }
    MergeStrategy selectedMergeStrategy() const { return m_strategy; }
    void setSelectedMergeStrategy(MergeStrategy strategy);
    QString commentText() const;
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    PRTimelineView *timeline() const { return m_timeline; }
    // The changed-files review of the "Files changed" tab, once that tab has been shown.
    PRFilesChangedView *filesReview() const;
    QHash<qint64, PRReviewThread::ResolveState> resolveStates() const { return m_resolveStates; }
    bool isBusy() const;

    void loadDetail();
    void refreshDetail();
    void postComment();
    void performMerge();
    void performClose(const QString &comment);
    void performEnableAutoMerge(const QString &subject, const QString &body, std::function<void(bool)> done = {});
    void performUpdateBranch();
    void toggleLabel(const PRLabel &label, bool isOn);
    void handleCommentAction(const PRCommentAction &action);

signals:
    // Every change of what the screen shows (tests wait for it).
    void stateChanged();
    // Emitted with the "Files changed" slot when that tab opens, its review screen filled.
    void filesTabShown(QWidget *slot);

private:
    void startLoad(bool isRefresh);
    void applyDetail(const std::optional<PRDetail> &detail);
    void fillFilesTab();
    // Scrolls the conversation to `value` now, or once the column has grown to allow it.
    void holdScroll(int value);
    void rebuildHeader();
    void rebuildConversation();
    void reloadResolveStates();
    void openOnSite(const QString &suffix);
    void showTagsPopover(QWidget *anchor);
    void fillTagsPopover();
    void sendReply(const PRReviewThread &thread, const QString &body, std::function<void(bool)> done);
    void toggleResolve(const PRReviewThread &thread, std::function<void()> done);
    void saveCommentEdit(qint64 id, const QString &body, std::function<void(bool)> done);
    void deleteComment(qint64 id);
    void convertDraft(bool toDraft);
    void savePREdit();
    void openCloseSheet();
    void openAutoMergeSheet();
    void confirmMerge();
    void playConfetti();
    void emitChanged();
    QWidget *infoSection();
    QWidget *checksSection();
    QWidget *composerSection();
    QWidget *mergeSection();
    QWidget *card(QWidget *content);
    QPushButton *button(const QString &objectName, const QString &text, const QString &accessible, QWidget *parent);

    AppState &m_appState;
    const QString m_repoPath;
    const qint64 m_prNumber;
    QString m_prTitle;
    std::function<void()> m_onBack;

    std::optional<PRDetail> m_detail;
    bool m_isLoading = true;
    bool m_isRefreshing = false;
    bool m_isSendingComment = false;
    MergeStrategy m_strategy = MergeStrategy::squash;
    bool m_isMerging = false;
    std::optional<QString> m_mergeError;
    bool m_isClosing = false;
    bool m_isConvertingDraft = false;
    bool m_isMarkingReady = false;
    bool m_isEnablingAutoMerge = false;
    QString m_autoMergeSubject;
    QString m_autoMergeBody;
    std::optional<GitHubUser> m_currentUser;
    QHash<qint64, PRReviewThread::ResolveState> m_resolveStates;
    QList<PRLabel> m_repoLabels;
    bool m_isUpdatingLabels = false;
    std::optional<PREditDraft> m_prDraft;
    QLineEdit *m_titleEdit = nullptr;
    QPlainTextEdit *m_bodyEdit = nullptr;
    bool m_isSavingPR = false;
    Tab m_tab = Tab::conversation;
    // The newest started load wins: older answers are dropped.
    quint64 m_loadGeneration = 0;

    QWidget *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loader = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_loaded = nullptr;
    QHBoxLayout *m_tabRow = nullptr;
    QPushButton *m_conversationTab = nullptr;
    QPushButton *m_filesTab = nullptr;
    QStackedWidget *m_tabPages = nullptr;
    QScrollArea *m_scroll = nullptr;
    // A scroll position waiting for the rebuilt column to grow tall enough.
    std::optional<int> m_heldScroll;
    quint64 m_holdGeneration = 0;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_filesSlot = nullptr;
    QPointer<PRFilesChangedView> m_filesReview;
    PRTimelineView *m_timeline = nullptr;
    PRBodyMarkdownView *m_body = nullptr;
    QWidget *m_composer = nullptr;
    QPlainTextEdit *m_commentEdit = nullptr;
    QPushButton *m_commentButton = nullptr;
    QWidget *m_tagsPopover = nullptr;
    QVBoxLayout *m_tagsList = nullptr;
    ConfettiOverlay *m_confetti = nullptr;
};

} // namespace corvane
