#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"

class QListView;
class QMenu;

namespace corvane {

class CommitRowDelegate;
class CommitRowListModel;

// A virtualised list of commit rows: a dot and hash in the author's colour, the subject, the
// author and a relative date; selected and hovered backgrounds. Clicks and the context menu are
// the owner's. The history list and the file history sheet both use it.
class CommitRowList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 42;

    explicit CommitRowList(const AppTheme &theme, QWidget *parent = nullptr);

    void setCommits(const QList<GitCommitLog> &commits);
    const QList<GitCommitLog> &commits() const { return m_commits; }
    void setSelectedID(const std::optional<QString> &id);
    std::optional<QString> hoveredID() const { return m_hoveredID; }
    void setTheme(const AppTheme &theme);
    // Builds the menu of a row (the list owns and shows it).
    void setMenuFactory(std::function<QMenu *(const GitCommitLog &, QWidget *)> factory)
    {
        m_menuFactory = std::move(factory);
    }
    QMenu *menuFor(int row, QWidget *parent);

    QListView *list() const { return m_list; }
    // The font of the rows' subjects, at the zoom the rows are painted at.
    QFont messageFont() const;

Q_SIGNALS:
    void commitClicked(const corvane::GitCommitLog &commit);

private:
    friend class CommitRowDelegate;
    AppTheme m_theme;
    QList<GitCommitLog> m_commits;
    std::optional<QString> m_selectedID;
    std::optional<QString> m_hoveredID;
    std::function<QMenu *(const GitCommitLog &, QWidget *)> m_menuFactory;
    QListView *m_list = nullptr;
    CommitRowListModel *m_model = nullptr;
    CommitRowDelegate *m_delegate = nullptr;
};

} // namespace corvane
