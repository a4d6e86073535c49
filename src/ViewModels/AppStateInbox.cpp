/*
 * Opens a GitHub notification and marks it read. For a pull request, it searches the local
 * repositories for a clone of the notification's repository; if one is found, it connects it and
 * asks the Git pull request section to open that number. Other notifications, or a pull request
 * with no local clone, open the web page instead.
 */
#include "ViewModels/AppState.h"

#include <QDesktopServices>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/GitHubModels.h"
#include "Platform/MainThread.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "ViewModels/NotificationsStore.h"

namespace corvane {

namespace {

// The address comes from the hosted service: only a web page is opened, never a file or program.
void openWebPage(const std::optional<QUrl> &url)
{
    // Only valid http or https addresses with a host are opened; anything else is silently
    // ignored.
    if (!url || !url->isValid() || url->host().isEmpty())
        return;
    const QString scheme = url->scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        QDesktopServices::openUrl(*url);
}

} // namespace

void AppState::openNotification(const GitHubNotification &notification)
{
    m_notificationsStore->markRead(notification);
    // If another notification is opened while this one's clone search is still running, this one's
    // result is dropped.
    const quint64 generation = ++m_openNotificationGeneration;
    const std::optional<QUrl> page = notification.htmlURL(GitHubService::webBaseUrl());
    const std::optional<qint64> number = notification.number();
    if (notification.subjectType != GitHubNotificationSubjectType::pullRequest || !number) {
        openWebPage(page);
        return;
    }
    // Each candidate's origin is asked of git: never on the GUI thread.
    QtConcurrent::run(GitService::threadPool(), &AppState::localRepoPathAmong, localRepoCandidates(),
                      notification.repoFullName)
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation, page, number](const std::optional<QString> &folder) {
                  if (generation != m_openNotificationGeneration)
                      return;
                  if (!folder) {
                      openWebPage(page);
                      return;
                  }
                  connectRepo(*folder);
                  setSelectedGitSection(GitSection::pullRequests);
                  setPendingOpenPRNumber(int(*number));
              }));
}

} // namespace corvane
