#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitHubModels.h"

class QLabel;
class QToolButton;

namespace corvane {

// One pull request of the list: state icon, number and title over author, age and state
// badge; at the trailing edge the draft or approval badge, comments, CI dot, a chevron while
// hovered and a button that opens the page. A click anywhere else opens the detail.
class PullRequestRow : public QWidget
{
    Q_OBJECT
public:
    struct Badges
    {
        std::optional<QString> reviewDecision;
        std::optional<QString> checkRollup;
        std::optional<qint64> commentCount;
        bool operator==(const Badges &) const = default;
    };

    PullRequestRow(const GitHubPullRequest &pullRequest, const AppTheme &theme, QWidget *parent = nullptr);

    const GitHubPullRequest &pullRequest() const { return m_pr; }
    void setBadges(const Badges &badges);
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

    // The CI dot's colour for a rollup state, ignoring case; none for no dot.
    static std::optional<QColor> checkDotColor(const std::optional<QString> &state);
    // "1 comment", "12 comments".
    static QString commentTooltip(qint64 count);
    // "CI: Success".
    static QString checkTooltip(const QString &state);

    QLabel *trailingBadge() const { return m_trailingBadge; }
    QLabel *stateBadge() const { return m_stateBadge; }
    QWidget *commentItem() const { return m_comments; }
    QLabel *checkDot() const { return m_dot; }
    QLabel *chevron() const { return m_chevron; }
    QToolButton *openButton() const { return m_open; }
    QColor iconTint() const { return m_tint; }

Q_SIGNALS:
    void clicked(const GitHubPullRequest &pullRequest);
    void hoverChanged(qint64 number, bool hovered);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    GitHubPullRequest m_pr;
    AppTheme m_theme;
    QColor m_tint;
    bool m_hovered = false;
    QLabel *m_trailingBadge = nullptr;
    QLabel *m_stateBadge = nullptr;
    QWidget *m_comments = nullptr;
    QLabel *m_commentCount = nullptr;
    QLabel *m_dot = nullptr;
    QLabel *m_chevron = nullptr;
    QToolButton *m_open = nullptr;
};

} // namespace corvane
