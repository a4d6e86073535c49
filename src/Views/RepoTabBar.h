#pragma once

#include <functional>

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"

class QHBoxLayout;
class QScrollArea;

namespace corvane {

class AnimationLoaderView;
class RepoTab;

// The strip of open repository tabs with a "+" button. It keeps no list of its
// own: it shows what it is given and reports clicks.
class RepoTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kMaxTabWidth = 220;

    explicit RepoTabBar(QWidget *parent = nullptr);

    void setTabs(const QList<RecentRepo> &tabs);
    void setCurrentRepoPath(const QString &path);
    void setLoadingRepoPath(const QString &path);
    // Repositories whose folder or git does not answer: their tabs carry a warning mark.
    void setUnresponsivePaths(const QStringList &paths);
    void setTheme(const AppTheme &theme);
    // The folder dialog; tests replace it. Returns the chosen folder or "" when cancelled.
    void setFolderPicker(std::function<QString(QWidget *)> picker) { m_folderPicker = std::move(picker); }

    QList<RepoTab *> tabWidgets() const { return m_tabs; }
    QAbstractButton *addButton() const { return m_add; }
    // The tab under the pointer, or "" (a late leave of one tab never clears another's hover).
    QString hoveredPath() const { return m_hoveredPath; }

Q_SIGNALS:
    void tabClicked(const corvane::RecentRepo &tab);
    void closeClicked(const corvane::RecentRepo &tab);
    void folderChosen(const QString &folder);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class RepoTab;
    void rebuild();
    void restyle();
    void setHovered(const QString &path, bool entered);
    void openFolderPicker();

    QList<RecentRepo> m_tabData;
    QString m_currentPath;
    QString m_loadingPath;
    QStringList m_unresponsivePaths;
    QString m_hoveredPath;
    AppTheme m_theme = AppTheme::nord();
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_row = nullptr;
    QList<RepoTab *> m_tabs;
    QAbstractButton *m_add = nullptr;
    std::function<QString(QWidget *)> m_folderPicker;
};

// One tab: folder symbol (or a loading animation), name, close button.
class RepoTab : public QAbstractButton
{
    Q_OBJECT
public:
    RepoTab(const RecentRepo &repo, RepoTabBar *bar);

    const RecentRepo &repo() const { return m_repo; }
    bool isCurrent() const;
    bool isEmphasised() const;
    bool isLoading() const;
    bool isUnresponsive() const;
    QAbstractButton *closeButton() const { return m_close; }
    void restyle();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    RecentRepo m_repo;
    RepoTabBar *m_bar;
    QAbstractButton *m_close = nullptr;
    AnimationLoaderView *m_loader = nullptr;
};

} // namespace corvane
