#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "Models/GitHubModels.h"
#include "Models/PullRequestListFilter.h"
#include "Services/GitHubService.h"
#include "Views/PullRequests/PullRequestRow.h"

class QAbstractButton;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class AppState;
class LazyRowList;
class PRDetailView;
class PullRequestRow;

// The Git section's pull-request screen: the connected repository's pull requests narrowed by
// state, author and a search text, each row with its review, CI and comment badges, which load
// after the list. A click opens the pull request's detail in place of the list.
class PullRequestsView : public QWidget
{
    Q_OBJECT
public:
    enum class PRAuthState
    {
        checking,
        notLoggedIn,
        ready,
    };

    explicit PullRequestsView(AppState &appState, QWidget *parent = nullptr);

    // What the screen shows; tests read it.
    PRAuthState authState() const { return m_authState; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> loadError() const { return m_loadError; }
    QString prFilter() const { return m_prFilter; }
    PRAuthorFilter authorFilter() const { return m_authorFilter; }
    std::optional<QString> currentUserLogin() const { return m_currentUserLogin; }
    QList<GitHubPullRequest> pullRequests() const { return m_pullRequests; }
    QList<GitHubPullRequest> filteredPRs() const;
    QList<QPair<QString, int>> otherAuthors() const;
    QString emptyStateText() const;
    QHash<qint64, QString> reviewDecisions() const { return m_reviewDecisions; }
    QHash<qint64, QString> checkRollups() const { return m_checkRollups; }
    QHash<qint64, qint64> commentCounts() const { return m_commentCounts; }
    std::optional<qint64> shownDetailNumber() const;
    // The open pull request's screen, when one is open.
    PRDetailView *detailScreen() const;
    // Whether the newest load has also brought its three badge maps.
    bool isSettled() const { return !m_isLoading && m_badgesPending == 0 && !m_checkingOrigin; }
    // The rows built now: those in and near the view.
    QList<PullRequestRow *> rows() const;
    QWidget *currentContent() const;

    void setPRFilter(const QString &state);
    void setAuthorFilter(const PRAuthorFilter &filter);
    void setSearchText(const QString &text);
    void loadPullRequests();
    void checkAuthAndLoad();

Q_SIGNALS:
    // Every change of what is shown (a load step, a filter).
    void contentChanged();
    // The create sheet was opened.
    void createRequested(QDialog *sheet);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *headerBar();
    QWidget *filterRow();
    QWidget *signInGate();
    QWidget *errorView();
    QWidget *emptyView();
    QWidget *detailView();
    void showDetailScreen(qint64 number, const QString &title);
    void dropDetailScreen();
    void closeDetail();
    QPushButton *pillButton(const QString &objectName, const QString &text, QWidget *parent);
    void stylePill(QAbstractButton *button, bool active);
    void startLoad(quint64 generation, const GitHubService::RepositoryName &origin);
    void consumePendingCreatePR();
    void consumePendingOpenPR();
    void openCreateSheet();
    void refresh();
    void rebuildRows();
    // One row probed for the height every row has, once per zoom.
    void measureRow();
    PullRequestRow::Badges badgesFor(qint64 number) const;
    void applyBadges();
    void rebuildAuthorMenu();
    void repositoryChanged();

    AppState &m_appState;
    QList<GitHubPullRequest> m_pullRequests;
    bool m_isLoading = false;
    PRAuthState m_authState = PRAuthState::checking;
    std::optional<GitHubPullRequest> m_selectedPR;
    std::optional<qint64> m_forcedPRNumber;
    QString m_prFilter = QStringLiteral("open");
    QHash<qint64, QString> m_reviewDecisions;
    QHash<qint64, QString> m_checkRollups;
    QHash<qint64, qint64> m_commentCounts;
    std::optional<QString> m_loadError;
    std::optional<QString> m_currentUserLogin;
    bool m_fetchingUser = false;
    PRAuthorFilter m_authorFilter;
    QString m_searchText;
    std::optional<qint64> m_hoveredPRId;
    // Only the newest load applies its results.
    quint64 m_generation = 0;
    int m_badgesPending = 0;
    bool m_checkingOrigin = false;

    QWidget *m_header = nullptr;
    QWidget *m_headerControls = nullptr;
    QWidget *m_filters = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QList<QPushButton *> m_stateButtons;
    QPushButton *m_mine = nullptr;
    QToolButton *m_authorMenu = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loader = nullptr;
    QWidget *m_gate = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_clearFilter = nullptr;
    LazyRowList *m_list = nullptr;
    QList<GitHubPullRequest> m_shownPRs;
    std::optional<int> m_rowHeight;
    // Counts theme changes: rows built for an earlier one are not reused.
    quint64 m_styleGeneration = 0;
    QWidget *m_detail = nullptr;
    QVBoxLayout *m_detailColumn = nullptr;
    QPointer<PRDetailView> m_detailScreen;
};

} // namespace corvane
