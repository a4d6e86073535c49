#pragma once

#include <QPointer>
#include <QWidget>

namespace corvane {

class AppState;
class PullRequestPreviewView;

// The "View as PR" window ("pr-preview"): the branch preview of the shared preview request for
// the connected repository, or a placeholder. A new head or another repository builds a new
// preview; a new base for the same head leaves the shown one alone.
class PullRequestWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1300, 820};

    // Stores the request, then shows the one window (made on first use) and raises it.
    static PullRequestWindow *open(AppState &appState, const QString &head, const std::optional<QString> &base);
    static PullRequestWindow *instance();

    explicit PullRequestWindow(AppState &appState, QWidget *parent = nullptr);
    PullRequestPreviewView *preview() const;
    QWidget *placeholder() const { return m_placeholder; }

private:
    void showRequest();
    void applyTheme();

    AppState &m_appState;
    QString m_shownKey;
    QPointer<PullRequestPreviewView> m_preview;
    QWidget *m_placeholder = nullptr;
};

} // namespace corvane
