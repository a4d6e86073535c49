#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <QPointer>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Services/GitService.h"
#include "Views/Git/DiffContentView.h"

class QLabel;
class QStackedWidget;

namespace corvane {

class AppState;
class DiffViewModeToggle;

// The frame of the two auxiliary windows: a 44-point title bar (title on the left, controls on
// the right) above the content; never smaller than 720 × 460.
class DiffWindowChrome : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{720, 460};
    DiffWindowChrome(QWidget *titleBar, QWidget *trailing, QWidget *content, QWidget *parent = nullptr);
};

// A file of a commit.
struct CommitFileTarget
{
    GitCommitLog commit;
    QString path;
    QString repo;
};

// What the diff window shows.
struct DiffWindowRequest
{
    struct CommitFile
    {
        CommitFileTarget target;
    };
    struct WorktreeFile
    {
        QString worktreePath;
        GitFileStatus file;
    };
    struct WorktreeCommit
    {
        QString worktreePath;
        GitCommitLog commit;
    };
    std::variant<CommitFile, WorktreeFile, WorktreeCommit> value;

    // Two requests with the same id show the same diff.
    QString id() const;
};

// The last request of the diff window, kept for the life of the process. Main thread.
class DiffWindowStore : public QObject
{
    Q_OBJECT
public:
    static DiffWindowStore &shared();
    const std::optional<DiffWindowRequest> &request() const { return m_request; }
    void show(const DiffWindowRequest &request);

Q_SIGNALS:
    void requestChanged();

private:
    DiffWindowStore() = default;
    std::optional<DiffWindowRequest> m_request;
};

// One diff loaded off the GUI thread and drawn in the frame with the layout toggle; the layout
// follows the "diffViewMode" preference.
class DiffSheet : public QWidget
{
    Q_OBJECT
public:
    using Loader = std::function<GitResult<QString>()>;
    // titleContent replaces the plain title in the title row; emptyMessage shows for an empty patch.
    DiffSheet(const QString &title, const QString &fileExtension, Loader loader, const AppTheme &theme,
              QWidget *parent = nullptr, QWidget *titleContent = nullptr,
              const QString &emptyMessage = QStringLiteral("No changes to display"));

    QString title() const { return m_title; }
    const AppTheme &theme() const { return m_theme; }
    bool isLoading() const { return m_loading; }
    DiffContentView *diffView() const { return m_diffView; }
    DiffViewModeToggle *toggle() const { return m_toggle; }
    QString message() const;

Q_SIGNALS:
    void loaded();

private:
    QString m_title;
    QString m_fileExtension;
    AppTheme m_theme;
    bool m_loading = true;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_message = nullptr;
    QPointer<DiffContentView> m_diffView;
    DiffViewModeToggle *m_toggle = nullptr;
};

// The "diff-viewer" window: the store's request, or a placeholder before the first one.
class DiffWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1100, 720};
    // Stores the request, then shows the one window (made on first use) and raises it.
    static DiffWindow *open(AppState &appState, const DiffWindowRequest &request);
    static DiffWindow *instance();

    explicit DiffWindow(AppState &appState, QWidget *parent = nullptr);
    DiffSheet *sheet() const { return m_sheet; }

private:
    void showRequest();

    AppState &m_appState;
    QString m_shownId;
    QPointer<DiffSheet> m_sheet;
    QWidget *m_placeholder = nullptr;
};

} // namespace corvane
