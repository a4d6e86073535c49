#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"

class QVBoxLayout;

namespace corvane {

// Shown in an agent pane that has no place to run yet: the recent
// repositories, a folder panel and running without a repository. Decides
// nothing itself; every choice goes to its owner.
class TerminalRepoSelectView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxRecents = 10;

    struct Actions
    {
        std::function<void(const QString &path)> onPick;
        std::function<void()> onOpen; // the folder panel, run by the owner
        std::function<void()> onSkip;
        std::function<void()> onFocus;
    };

    TerminalRepoSelectView(const AppTheme &theme, Actions actions, QWidget *parent = nullptr);

    void setRecents(const QList<RecentRepo> &recents);
    void setTheme(const AppTheme &theme);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    AppTheme m_theme;
    Actions m_actions;
    QList<RecentRepo> m_recents;
    QWidget *m_recentBox = nullptr;
    QVBoxLayout *m_recentRows = nullptr;
    QWidget *m_column = nullptr;
};

} // namespace corvane
