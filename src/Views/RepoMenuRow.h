#pragma once

#include <QFrame>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"
#include "Views/Components/HoverButton.h"

namespace corvane {

// One row of the repository switcher's menu: a check mark for the current
// repository (its space kept when hidden) and the name, cut in the middle.
class RepoMenuRow : public HoverButton
{
    Q_OBJECT
public:
    RepoMenuRow(const QString &name, bool isCurrent, const AppTheme &theme, QWidget *parent = nullptr);

    bool isCurrent() const { return m_isCurrent; }
    // The name as drawn in the given width: one line, shortened in the middle.
    QString displayedName(int width) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isCurrent;
    AppTheme m_theme;
};

// The popover of the repository chip: one row per open repository tab.
class RepoMenuPopup : public QFrame
{
    Q_OBJECT
public:
    RepoMenuPopup(const QList<RecentRepo> &tabs, const QString &currentRepoPath, const AppTheme &theme,
                  QWidget *parent = nullptr);

    // A row's name: the tab's name, else its folder's name.
    static QString rowName(const RecentRepo &tab);

Q_SIGNALS:
    void tabChosen(const corvane::RecentRepo &tab);
};

} // namespace corvane
