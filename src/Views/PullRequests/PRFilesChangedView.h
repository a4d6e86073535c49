#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/PRDetailModels.h"
#include "Models/PRReviewLines.h"
#include "Services/PRViewedStore.h"
#include "ViewModels/PRReviewSession.h"
#include "Views/Components/ConfettiOverlay.h"
#include "Views/Git/DiffContentView.h"
#include "Views/PullRequests/PRFinishReviewSheet.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class AppState;
class ConfettiOverlay;
class DiffContentView;
class FlatButton;
class LazyRowList;
class PRFileBlock;
class PRFileTreeSidebar;
class PRFinishReviewSheet;

// The review of one pull request's changed files at one head commit: a header, the file tree
// and one block per file with its diff, fold and viewed switches. Only the blocks in and near
// view exist: the list knows every block's height (measured once built, estimated from the
// patch before) and builds a block with its diff as it scrolls near. In the diffs the reviewer
// clicks or drags over line numbers to write pending comments, and the finish sheet sends them
// with the verdict as one review. Shown embedded in the detail screen and alone in the review
// window; viewed marks and the pending review live in shared stores, so both show one state.
// The screen keeps the repository it was made for.
class PRFilesChangedView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString showTreeKey = QStringLiteral("prShowFileTree");
    static constexpr QSize kMinimumAloneSize{900, 600};

    PRFilesChangedView(AppState &appState, const QString &repoPath, qint64 prNumber, const QString &prTitle,
                       const QList<PRFile> &files, const QString &commitId, bool embedded,
                       std::function<void()> onPopOut = {}, QWidget *parent = nullptr);
    ~PRFilesChangedView() override;

    // The same pull request and commit again: a new title and file list, the rest kept.
    void updateRequest(const QString &prTitle, const QList<PRFile> &files);

    QString repoPath() const { return m_repoPath; }
    qint64 prNumber() const { return m_prNumber; }
    QString prTitle() const { return m_prTitle; }
    QString commitId() const { return m_commitId; }
    QList<PRFile> files() const { return m_files; }
    bool isEmbedded() const { return m_embedded; }
    PRViewedKey viewedKey() const { return {m_repoPath, m_prNumber, m_commitId}; }
    PRReviewSession *session() const;

    // ---- Files ----
    bool showsTree() const;
    void setShowTree(bool show);
    PRFileTreeSidebar *sidebar() const { return m_sidebar; }
    QString treeQuery() const { return m_treeQuery; }
    bool isViewed(const QString &path) const;
    void setViewed(const QString &path, bool viewed);
    QSet<QString> collapsedFiles() const { return m_collapsedFiles; }
    void toggleCollapsed(const QString &path);
    // The tree's choice: unfolds the file and scrolls its block to the top.
    void selectFile(const QString &path);
    // The file's block while it is built (in or near view).
    PRFileBlock *block(const QString &path) const;
    QList<PRFileBlock *> builtBlocks() const;
    QScrollArea *diffList() const;
    // The list's content: the coordinate space of the row frames.
    QWidget *diffListContent() const { return m_content; }
    // The block's diff while it is built.
    DiffContentView *diffView(const QString &path) const;

    // ---- Line comments ----
    std::optional<PRCommentTarget> composing() const { return m_composing; }
    QString draft() const { return m_draft; }
    void setDraft(const QString &draft) { m_draft = draft; }
    std::optional<PRLineRef> hovered() const { return m_hovered; }
    std::optional<PRLineRef> dragAnchor() const { return m_dragAnchor; }
    std::optional<int> dragOver() const { return m_dragOver; }
    // Row frames of every diff in view, by "<path>|<side>|<line>", in diffListContent() coordinates.
    QHash<QString, QRect> lineFrames() const;
    bool isSelected(const QString &path, std::optional<int> line, const QString &side) const;
    std::optional<int> lineAt(int y, const QString &path, const QString &side) const;
    // The gesture on a line's "+" control, y in diffListContent() coordinates.
    void gestureChanged(const PRLineRef &row, int y);
    void gestureEnded(const PRLineRef &row, int y);
    void cancelComposer();
    // Adds the trimmed draft as a pending comment (nothing for a blank one) and closes the composer.
    void addComment();
    void deletePending(const QUuid &id);
    // The request's line comments, in the order they were added.
    static QJsonArray reviewComments(const QList<PRReviewSession::PendingComment> &pending);

    // ---- Finishing ----
    void openFinish();
    PRFinishReviewSheet *finishSheet() const { return m_finish; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool showsConfetti() const { return m_confetti != nullptr; }
    void submit();
    FlatButton *finishButton() const { return m_finishButton; }
    // How long an approval's confetti plays before a window closes (3 s).
    static void setConfettiDurationForTesting(int ms);

Q_SIGNALS:
    // Alone: the review was submitted and the window is to close.
    void dismissRequested();
    // A submission ended (success or not).
    void submitFinished(bool success);

private:
    friend class PRFileBlock;
    friend class PRCommentGutter;

    void attachSession();
    static int &confettiDuration();
    QWidget *commentGutter(const PRLineRef &row);
    QWidget *buildHeader();
    // Lays the list out again with the current files and heights; built blocks of files still
    // listed are kept, and the block at the top of the view stays where it is.
    void layoutBlocks();
    // Heights of built blocks may have changed (diff parsed, fold, comments): measured later.
    void scheduleRelayout();
    void relayoutIfMoved();
    int blockHeight(int index) const;
    static int estimatedBodyHeight(const PRFile &file);
    void refreshViewed();
    void refreshPendingCount();
    void refreshSelection();
    void reloadComments(const QString &path);
    void setHovered(const std::optional<PRLineRef> &hovered);
    void applyTheme();
    QWidget *commentContent(const QString &path, const QString &side, int line);
    QWidget *pendingCommentRow(const PRReviewSession::PendingComment &comment);
    QWidget *composer(const PRCommentTarget &target);
    void finishSubmit(bool success, const std::optional<QString> &error, const QString &event);

    AppState &m_appState;
    AppTheme m_theme;
    QString m_repoPath;
    qint64 m_prNumber;
    QString m_prTitle;
    QList<PRFile> m_files;
    QString m_commitId;
    bool m_embedded;
    std::function<void()> m_onPopOut;

    std::optional<PRCommentTarget> m_composing;
    QString m_draft;
    std::optional<PRLineRef> m_hovered;
    std::optional<PRLineRef> m_dragAnchor;
    std::optional<int> m_dragOver;
    QHash<QString, QHash<QString, QRect>> m_framesByFile;
    bool m_isSubmitting = false;
    QString m_treeQuery;
    QSet<QString> m_collapsedFiles;

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    FlatButton *m_treeButton = nullptr;
    FlatButton *m_finishButton = nullptr;
    QLabel *m_pendingCount = nullptr;
    QWidget *m_mainRow = nullptr;
    PRFileTreeSidebar *m_sidebar = nullptr;
    QWidget *m_sidebarDivider = nullptr;
    LazyRowList *m_list = nullptr;
    QWidget *m_content = nullptr;
    QHash<QString, int> m_indexByPath;
    // Body heights of unbuilt blocks from their patches, by index (counted once per file list).
    QList<int> m_estimatedBodies;
    // Measured heights of unfolded bodies by file, kept when a block is dropped.
    QHash<QString, int> m_bodyHeights;
    int m_headerHeight = 0;
    bool m_relayoutPending = false;
    QPointer<PRFinishReviewSheet> m_finish;
    QPointer<ConfettiOverlay> m_confetti;
    QPointer<PRReviewSession> m_session;
    QList<PRReviewSession::PendingComment> m_shownPending;
};

// One file of the review: its header (fold, status, name, counts, viewed) and, unfolded, its
// diff, built when it first comes near view.
class PRFileBlock : public QWidget
{
    Q_OBJECT
public:
    // The space below each block, part of its row.
    static constexpr int kGap = 12;

    PRFileBlock(PRFilesChangedView &screen, const PRFile &file, QWidget *parent);
    const PRFile &file() const { return m_file; }
    void setFile(const PRFile &file);
    bool isFolded() const;
    void refresh();
    // Builds the diff when unfolded and not built yet.
    void buildDiff();
    DiffContentView *diffView() const { return m_diff; }
    int headerHeight() const;
    // The unfolded body's height as laid out now.
    int bodyHeight() const;
    QWidget *viewedToggle() const;
    QWidget *foldButton() const;
    QLabel *statusBadge() const { return m_badge; }
    static QString statusLetter(const QString &status);
    static QColor statusColor(const QString &status);
    static QString fileExtension(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    PRFilesChangedView &m_screen;
    PRFile m_file;
    QWidget *m_header = nullptr;
    FlatButton *m_fold = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_additions = nullptr;
    QLabel *m_deletions = nullptr;
    FlatButton *m_viewed = nullptr;
    QWidget *m_body = nullptr;
    QPointer<DiffContentView> m_diff;
    QWidget *m_noDiff = nullptr;
};

} // namespace corvane
