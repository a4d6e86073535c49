#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitCommitHistory.h"

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace corvane {

class AnimationLoaderView;

// The two bars above the history: title, scope toggle with branch and base menus, author
// filter, List/Graph toggle, count and Refresh; then the search field with its match count.
// It shows what the screen hands it and reports the user's choices; it decides nothing.
class HistoryToolbar : public QWidget
{
    Q_OBJECT
public:
    struct Author
    {
        QString name;
        QString email;
        bool operator==(const Author &) const = default;
    };

    explicit HistoryToolbar(const AppTheme &theme, QWidget *parent = nullptr);

    // First row of each author name in graph order, then sorted by the lower-cased name.
    static QList<Author> graphAuthors(const GitCommitHistory &commits);
    // "0 matches", "1 match", "12 matches".
    static QString matchText(qsizetype count);

    void setGraphMode(bool graphMode);
    void setFullGraph(bool fullGraph);
    void setRefs(const QStringList &branchOptions, const QString &currentBranch, const QString &graphBranch,
                 const QString &graphBase);
    void setAuthors(const QList<Author> &authors, const std::optional<QString> &authorFilter);
    void setCount(qsizetype count);
    void setLoading(bool loading);
    void setSearchQuery(const QString &query);
    void setMatchCount(std::optional<qsizetype> count);

    QToolButton *fullButton() const { return m_full; }
    QToolButton *soloButton() const { return m_solo; }
    QToolButton *branchMenuButton() const { return m_branchMenu; }
    QToolButton *baseMenuButton() const { return m_baseMenu; }
    QToolButton *authorMenuButton() const { return m_authorMenu; }
    QToolButton *listButton() const { return m_list; }
    QToolButton *graphButton() const { return m_graph; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *clearButton() const { return m_clear; }
    QLabel *countBadge() const { return m_count; }
    QLabel *matchBadge() const { return m_match; }
    QLineEdit *searchField() const { return m_search; }
    bool isRefreshLoading() const;

Q_SIGNALS:
    void graphModeChosen(bool graphMode);
    void fullGraphChosen(bool fullGraph);
    void graphBranchChosen(const QString &branch);
    void graphBaseChosen(const QString &base);
    void authorFilterChosen(const std::optional<QString> &author);
    void refreshRequested();
    void searchQueryEdited(const QString &query);

private:
    QToolButton *toggle(const QString &name, const QString &accessible, const QString &symbol, const QString &text);
    QToolButton *menuButton(const QString &name, const QString &accessible, const QString &tooltip);
    void fillRefMenu(QMenu *menu, const QStringList &options, const QString &current, const QString &selection,
                     bool base);
    void styleToggle(QToolButton *button, bool active);

    AppTheme m_theme;
    bool m_graphMode = true;
    QToolButton *m_full = nullptr;
    QToolButton *m_solo = nullptr;
    QToolButton *m_branchMenu = nullptr;
    QToolButton *m_baseMenu = nullptr;
    QToolButton *m_authorMenu = nullptr;
    QToolButton *m_list = nullptr;
    QToolButton *m_graph = nullptr;
    QToolButton *m_refresh = nullptr;
    AnimationLoaderView *m_refreshLoader = nullptr;
    QLabel *m_count = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_match = nullptr;
    QToolButton *m_clear = nullptr;
};

} // namespace corvane
