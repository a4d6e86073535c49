#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "Models/PRDetailModels.h"

namespace corvane {

class AppState;
class PRFilesChangedView;

// The review window's one request: which pull request of which repository, its files and the
// head commit they belong to. Main thread; kept in memory for the process.
class PRReviewWindowStore : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString repoPath;
        qint64 prNumber = 0;
        QString prTitle;
        QList<PRFile> files;
        QString commitId;
        // "<number>:<commit>": the review's identity; a new one builds a fresh review.
        QString id() const { return QString::number(prNumber) + u':' + commitId; }
    };

    static PRReviewWindowStore &shared();
    const std::optional<Request> &request() const { return m_request; }
    void show(const Request &request);

Q_SIGNALS:
    void requestChanged();

private:
    PRReviewWindowStore() = default;
    std::optional<Request> m_request;
};

// The "pr-review" window: one top-level window showing the changed-files review of the store's
// request, or an empty state before the first one. A request with the same id (and repository)
// keeps the shown review; any other builds a new one. Closing the window deletes it.
class PRReviewWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1000, 760};

    // Stores the request, then shows the one window (made on first use) and raises it.
    static PRReviewWindow *open(AppState &appState, const PRReviewWindowStore::Request &request);
    // Shows the window without a new request.
    static PRReviewWindow *show(AppState &appState);
    static PRReviewWindow *instance();

    explicit PRReviewWindow(AppState &appState, QWidget *parent = nullptr);
    PRFilesChangedView *review() const;
    QWidget *emptyState() const { return m_empty; }

private:
    void showRequest();
    void applyTheme();

    AppState &m_appState;
    QString m_shownKey;
    QPointer<PRFilesChangedView> m_review;
    QWidget *m_empty = nullptr;
};

} // namespace corvane
