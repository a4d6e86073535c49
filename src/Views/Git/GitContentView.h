#pragma once

#include <QWidget>

namespace corvane {

class AppState;
class RepoTabBar;

// The frame of a Git screen (and the file browser): the repository tab bar along the top,
// the screen's content below it, no gap.
class GitContentView : public QWidget
{
    Q_OBJECT
public:
    GitContentView(AppState &appState, QWidget *content, QWidget *parent = nullptr);

    RepoTabBar *tabBar() const { return m_tabs; }
    QWidget *content() const { return m_content; }

private:
    RepoTabBar *m_tabs = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace corvane
