/*
 * Builds one clickable row for a pull request and keeps its trailing badges current. The
 * constructor fixes everything that depends only on the pull request: the tint, icon, title,
 * author, age and merged or closed badge. It then calls setBadges with no data. Later setBadges
 * calls change only the trailing badge, comment count and CI dot. enterEvent and leaveEvent only
 * emit hoverChanged. The row's own hover state, which drives the chevron and the rounded fill in
 * paintEvent, changes only when its owner calls setHovered.
 */
#include "Views/PullRequests/PullRequestRow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

const QColor kGreen(52, 199, 89);
const QColor kYellow(255, 204, 0);
const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);
const QColor kPurple(175, 82, 222);

QLabel *textLabel(const QString &text, double points, W weight, const QColor &colour, QWidget *parent,
                  bool monospaced = false)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::zoomedFont(points, weight, monospaced));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *iconLabel(const QIcon &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(QSize(size, size)));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

PullRequestRow::PullRequestRow(const GitHubPullRequest &pullRequest, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_pr(pullRequest), m_theme(theme)
{
    setObjectName(QStringLiteral("prRow-%1").arg(m_pr.number));
    setAccessibleName(QStringLiteral("#%1 %2").arg(m_pr.number).arg(m_pr.title));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const bool dark = theme.isDark;
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark);
    const bool closed = m_pr.state == QLatin1String("closed");
    // Merged wins over closed, and closed wins over draft, so a merged draft is tinted purple. Its
    // icon still comes from the draft flag alone.
    m_tint = m_pr.isMerged() ? kPurple : closed ? kRed : m_pr.draft ? secondary : kGreen;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    auto *stateIcon = iconLabel(SymbolIcon::icon(m_pr.draft ? QStringLiteral("beer-mug") : QStringLiteral("pr"), m_tint), 14, this);
    stateIcon->setObjectName(QStringLiteral("prStateIcon"));
    row->addWidget(stateIcon);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(textLabel(QStringLiteral("#%1").arg(m_pr.number), 11, W::regular, secondary, this, true));
    auto *title = new ElidedLabel(Qt::ElideRight, this);
    title->setFullText(m_pr.title);
    title->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    title->setObjectName(QStringLiteral("prTitle"));
    first->addWidget(title, 1);
    text->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(textLabel(m_pr.user.login, 10, W::regular, tertiary, this));
    second->addWidget(textLabel(RelativeDate::abbreviated(m_pr.createdAt, QDateTime::currentDateTime()), 10,
                                W::regular, tertiary, this));
    // An open pull request never gets a state badge, so m_stateBadge stays null and stateBadge()
    // returns nullptr for it.
    if (m_pr.isMerged() || closed) {
        const QColor colour = m_pr.isMerged() ? kPurple : kRed;
        m_stateBadge = textLabel(m_pr.isMerged() ? QStringLiteral("Merged") : QStringLiteral("Closed"), 9, W::medium,
                                 colour, this);
        m_stateBadge->setObjectName(QStringLiteral("prStateBadge"));
        m_stateBadge->setContentsMargins(5, 1, 5, 1);
        QColor fill = colour;
        // The fill is the badge colour at 10% alpha. HexArgb keeps that alpha in the style sheet's
        // colour string.
        fill.setAlphaF(0.1);
        m_stateBadge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; }")
                                        .arg(fill.name(QColor::HexArgb)));
        second->addWidget(m_stateBadge);
    }
    second->addStretch(1);
    text->addLayout(second);
    row->addLayout(text, 1);

    // Created empty. setBadges decides its text, and the colour is replaced only for "Approved".
    // Orange is what a draft row shows.
    m_trailingBadge = textLabel({}, 10, W::semibold, kOrange, this);
    m_trailingBadge->setObjectName(QStringLiteral("prTrailingBadge"));
    row->addWidget(m_trailingBadge);

    m_comments = new QWidget(this);
    m_comments->setObjectName(QStringLiteral("prCommentCount"));
    auto *comments = new QHBoxLayout(m_comments);
    comments->setContentsMargins(0, 0, 0, 0);
    comments->setSpacing(3);
    comments->addWidget(iconLabel(SymbolIcon::icon(QStringLiteral("bubble.left"), secondary), 10, m_comments));
    m_commentCount = textLabel({}, 10, W::medium, secondary, m_comments);
    comments->addWidget(m_commentCount);
    row->addWidget(m_comments);

    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("prCheckDot"));
    m_dot->setFixedSize(7, 7);
    row->addWidget(m_dot);

    m_chevron = iconLabel(SymbolIcon::icon(QStringLiteral("chevron.right"), tertiary), 10, this);
    m_chevron->setObjectName(QStringLiteral("prChevron"));
    m_chevron->setVisible(false);
    row->addWidget(m_chevron);

    m_open = new QToolButton(this);
    m_open->setObjectName(QStringLiteral("prOpenInBrowser"));
    m_open->setAccessibleName(QStringLiteral("Open #%1 on GitHub").arg(m_pr.number));
    m_open->setAutoRaise(true);
    m_open->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.right.square"), secondary));
    m_open->setIconSize(QSize(12, 12));
    // The URL is parsed in strict mode and opened only when it is valid with an http or https
    // scheme. Any other link does nothing on click.
    connect(m_open, &QToolButton::clicked, this, [this] {
        const QUrl url(m_pr.htmlUrl, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            QDesktopServices::openUrl(url);
    });
    row->addWidget(m_open);
    // With empty badges a draft row shows "Draft", while every other row hides the trailing badge,
    // the comment count and the CI dot.
    setBadges({});
}

void PullRequestRow::setBadges(const Badges &badges)
{
    // The draft flag is fixed for the row and takes precedence over any review decision. The
    // decision must match "APPROVED" exactly, including case, or the badge is cleared.
    if (m_pr.draft) {
        m_trailingBadge->setText(QStringLiteral("Draft"));
    } else if (badges.reviewDecision == QStringLiteral("APPROVED")) {
        m_trailingBadge->setText(QStringLiteral("Approved"));
        QPalette palette = m_trailingBadge->palette();
        palette.setColor(QPalette::WindowText, kGreen);
        m_trailingBadge->setPalette(palette);
    } else {
        m_trailingBadge->clear();
    }
    // Visibility follows the text, so a cleared badge takes no space in the row layout.
    m_trailingBadge->setVisible(!m_trailingBadge->text().isEmpty());

    // A missing count and a zero count both hide the comment item. The tooltip is only rewritten
    // when the item is shown.
    const bool hasComments = badges.commentCount && *badges.commentCount > 0;
    m_comments->setVisible(hasComments);
    if (hasComments) {
        m_commentCount->setText(QString::number(*badges.commentCount));
        m_comments->setToolTip(commentTooltip(*badges.commentCount));
    }

    // Unknown rollup states and a missing state both hide the dot, so checkTooltip is only reached
    // when checkRollup holds a value.
    const std::optional<QColor> dot = checkDotColor(badges.checkRollup);
    m_dot->setVisible(dot.has_value());
    if (dot) {
        m_dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 3px; }").arg(dot->name()));
        m_dot->setToolTip(checkTooltip(*badges.checkRollup));
    }
}

void PullRequestRow::setHovered(bool hovered)
{
    // Returning early avoids a repaint and a chevron toggle when the state is unchanged.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_chevron->setVisible(hovered);
    update();
}

std::optional<QColor> PullRequestRow::checkDotColor(const std::optional<QString> &state)
{
    if (!state)
        return std::nullopt;
    // Upper-casing makes the match ignore case, so "success" and "Success" both give green. A
    // state such as "NEUTRAL" falls through to no dot.
    const QString upper = state->toUpper();
    if (upper == QLatin1String("SUCCESS"))
        return kGreen;
    if (upper == QLatin1String("PENDING") || upper == QLatin1String("EXPECTED"))
        return kYellow;
    if (upper == QLatin1String("FAILURE") || upper == QLatin1String("ERROR"))
        return kRed;
    return std::nullopt;
}

QString PullRequestRow::commentTooltip(qint64 count)
{
    // A count of 1 gives "1 comment"; 0 gives "0 comments" and 12 gives "12 comments".
    return QStringLiteral("%1 comment%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString PullRequestRow::checkTooltip(const QString &state)
{
    // Only the first letter is upper-cased: "FAILURE" becomes "CI: Failure" and "pending" becomes
    // "CI: Pending". An empty state gives "CI: ".
    return QStringLiteral("CI: ") + state.left(1).toUpper() + state.mid(1).toLower();
}

void PullRequestRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // m_hovered is left untouched here. The receiver of hoverChanged has to call setHovered for
    // the chevron and the fill to appear.
    Q_EMIT hoverChanged(m_pr.number, true);
}

void PullRequestRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    Q_EMIT hoverChanged(m_pr.number, false);
}

void PullRequestRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The click is emitted only for a left-button release still inside the row, so pressing and
    // then dragging out cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_pr);
    QWidget::mouseReleaseEvent(event);
}

void PullRequestRow::paintEvent(QPaintEvent *event)
{
    // The base paint runs first and the fill is drawn over it. Child labels paint after their
    // parent, so the text stays above the 6-pixel rounded highlight.
    QWidget::paintEvent(event);
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, m_theme.surfacePrimary());
}

} // namespace corvane
