/*
 * Builds the read-only detail pane for one work item in the constructor. It is a vertical column
 * of blocks: header, signals (only when the item has any), metadata rows and action buttons, with
 * dividers between them. Every block reads from the copy m_item at build time and nothing rebuilds
 * it later, so showing a changed item takes a new view. Opening addresses and checking out
 * branches go through the replaceable members m_open and m_checkout, which default to the desktop
 * browser and a Git model made for the repository. The button lambdas read those members at click
 * time, so setters called after construction still take effect.
 */
#include "Views/WorkHub/WorkHubDetailView.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "Services/TrackerEndpoints.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {

// Plain-text format makes keys, titles and statuses that contain markup-like characters show
// literally instead of being parsed as rich text.
QLabel *text(const QString &value, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    ThemeStyle::setTextColor(label, color);
    return label;
}

} // namespace

// The defaults for m_open and m_checkout are set before any block is built. The buttons capture
// this and call the members only when clicked, so setUrlOpener and setCheckout can replace them at
// any time afterwards.
WorkHubDetailView::WorkHubDetailView(const WorkItem &item, const std::optional<QString> &repoPath,
                                     const AppTheme &theme, QWidget *parent)
    : QScrollArea(parent), m_item(item), m_repoPath(repoPath), m_theme(theme)
{
    setObjectName(QStringLiteral("workHubDetail"));
    setAccessibleName(QStringLiteral("Ticket details"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Each click makes a Git model for the given repository path and asks it to check out the
    // branch; nothing here keeps the model.
    m_checkout = [](const QString &branch, const QString &repo) { GitViewModel::create(repo)->checkoutBranch(branch); };

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("workHubDetailContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->addWidget(headerBlock());
    column->addWidget(ThemeStyle::divider(content));
    // An item with no signals gets neither the block nor its divider, so no bare heading appears.
    if (!m_item.signalList.isEmpty()) {
        column->addWidget(signalsBlock());
        column->addWidget(ThemeStyle::divider(content));
    }
    column->addWidget(metadataBlock());
    column->addWidget(ThemeStyle::divider(content));
    column->addWidget(actionsBlock());
    column->addStretch(1);
    // The content is handed over only after its layout is filled. widgetResizable makes it track
    // the viewport width, which is what lets the word-wrapped title and values wrap instead of
    // scrolling sideways.
    setWidget(content);
}

// Counts below 1 are left out. For example, ahead 3 and behind 1 gives " (↑3 ↓1)", ahead 0 and
// behind 2 gives " (↓2)", and both 0 gives an empty string. The leading space lets metadataBlock
// append the result straight to the branch name.
QString WorkHubDetailView::branchSuffix(const LocalBranchRef &branch)
{
    QStringList parts;
    if (branch.ahead >= 1)
        parts.append(QStringLiteral("↑%1").arg(branch.ahead));
    if (branch.behind >= 1)
        parts.append(QStringLiteral("↓%1").arg(branch.behind));
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" (") + parts.join(u' ') + u')';
}

QWidget *WorkHubDetailView::headerBlock()
{
    const bool dark = m_theme.isDark;
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark);
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("workHubDetailHeader"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Identity line: key, a tertiary-coloured dot, then the source label. The trailing stretch
    // keeps all three packed to the left.
    auto *identity = new QHBoxLayout;
    identity->setSpacing(6);
    QLabel *key = text(m_item.key, CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold, true), secondary, block);
    key->setObjectName(QStringLiteral("workHubDetailKey"));
    identity->addWidget(key);
    identity->addWidget(text(QStringLiteral("·"), CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular),
                             CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark), block));
    QLabel *source = text(m_item.sourceLabel(), CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular), secondary, block);
    source->setObjectName(QStringLiteral("workHubDetailSource"));
    identity->addWidget(source);
    identity->addStretch(1);
    layout->addLayout(identity);
    QLabel *title = text(m_item.title, CVDesignTokens::systemFont(14, CVDesignTokens::Weight::semibold),
                         m_theme.editorText.color(), block);
    title->setObjectName(QStringLiteral("workHubDetailTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    QLabel *status = text(m_item.statusLabel, CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular), secondary, block);
    status->setObjectName(QStringLiteral("workHubDetailStatus"));
    // The status pill's background is the secondary text colour at 12% opacity. HexArgb keeps the
    // alpha channel in the style-sheet colour string; the default name format would drop it and
    // give an opaque pill.
    ThemeStyle::setStyleSheet(status, QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 6px; }")
                                          .arg(CVDesignTokens::withOpacity(secondary, 0.12).name(QColor::HexArgb)));
    // Left alignment makes the pill only as wide as its text instead of filling the column.
    layout->addWidget(status, 0, Qt::AlignLeft);
    return block;
}

QWidget *WorkHubDetailView::signalsBlock()
{
    const bool dark = m_theme.isDark;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("workHubDetailSignals"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(text(QStringLiteral("SIGNALS"), CVDesignTokens::systemFont(10, CVDesignTokens::Weight::semibold),
                           CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark), block));
    const QColor color = m_theme.editorText.color();
    // One line per signal: an icon tinted with the editor text colour, then its label. The label's
    // object name carries the signal's raw value, so each line can be found by name.
    for (const WorkItemSignal signal : m_item.signalList) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        auto *icon = new QLabel(block);
        icon->setPixmap(SymbolIcon::icon(systemImage(signal), color).pixmap(11, 11));
        line->addWidget(icon);
        QLabel *name = text(label(signal), CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular), color, block);
        name->setObjectName(QStringLiteral("workHubSignal_") + rawValue(signal));
        line->addWidget(name);
        line->addStretch(1);
        layout->addLayout(line);
    }
    return block;
}

// One caption–value line. The caption is upper-cased and fixed at 90 px, so values in different
// rows start at the same x. The value wraps, can be selected with mouse or keyboard, is named name
// + "Value", and keeps the caption's original casing as its accessible name.
QWidget *WorkHubDetailView::row(const QString &label, const QString &value, const QString &name)
{
    auto *line = new QWidget;
    line->setObjectName(name);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *caption = text(label.toUpper(), CVDesignTokens::systemFont(10, CVDesignTokens::Weight::semibold),
                           CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark), line);
    caption->setFixedWidth(90);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(caption, 0, Qt::AlignTop);
    QLabel *shown = text(value, CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular), m_theme.editorText.color(), line);
    shown->setObjectName(name + QStringLiteral("Value"));
    shown->setAccessibleName(label);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(shown, 1);
    return line;
}

QWidget *WorkHubDetailView::metadataBlock()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("workHubDetailMetadata"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Rows appear only for fields the item has. A local branch wins over a suggested branch, and
    // an item with neither gets no branch row at all.
    if (m_item.priority)
        layout->addWidget(row(QStringLiteral("Priority"), *m_item.priority, QStringLiteral("workHubPriorityRow")));
    if (m_item.branch)
        layout->addWidget(row(QStringLiteral("Branch"), m_item.branch->name + branchSuffix(*m_item.branch),
                              QStringLiteral("workHubBranchRow")));
    else if (m_item.branchHint)
        layout->addWidget(row(QStringLiteral("Suggested branch"), *m_item.branchHint,
                              QStringLiteral("workHubSuggestedBranchRow")));
    if (m_item.pullRequest)
        layout->addWidget(row(QStringLiteral("PR"),
                              QStringLiteral("#%1 · %2").arg(m_item.pullRequest->number).arg(m_item.pullRequest->repoFullName),
                              QStringLiteral("workHubPRRow")));
    if (m_item.updatedAt)
        layout->addWidget(row(QStringLiteral("Updated"),
                              RelativeDate::named(*m_item.updatedAt, QDateTime::currentDateTimeUtc()),
                              QStringLiteral("workHubUpdatedRow")));
    return block;
}

QPushButton *WorkHubDetailView::actionButton(const QString &label, const QString &icon, const QString &name)
{
    auto *button = new QPushButton(SymbolIcon::icon(icon, m_theme.editorText.color()), label);
    button->setObjectName(name);
    button->setAccessibleName(label);
    return button;
}

QWidget *WorkHubDetailView::actionsBlock()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("workHubDetailActions"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QPushButton *ticket =
        actionButton(QStringLiteral("Open ticket"), QStringLiteral("arrow.up.right.square"), QStringLiteral("workHubOpenTicket"));
    // The ticket button is always present. Its address still passes the web-address check in
    // open() before anything opens.
    connect(ticket, &QPushButton::clicked, this, [this] { open(m_item.ticketURL); });
    layout->addWidget(ticket, 0, Qt::AlignLeft);
    if (m_item.pullRequest) {
        QPushButton *pr = actionButton(QStringLiteral("Open PR"), QStringLiteral("pr"), QStringLiteral("workHubOpenPR"));
        // This button exists only when pullRequest is set, and m_item is not reassigned after
        // construction, so the dereference sees the same value that was checked when the button
        // was made.
        connect(pr, &QPushButton::clicked, this, [this] { open(m_item.pullRequest->url); });
        layout->addWidget(pr, 0, Qt::AlignLeft);
    }
    // Checkout is offered only when the item has a local branch, a repository is open, and that
    // branch is not already the current one.
    if (m_item.branch && m_repoPath && !m_item.branch->isCurrent) {
        QPushButton *checkout = actionButton(QStringLiteral("Checkout ") + m_item.branch->name,
                                             QStringLiteral("arrow.triangle.branch"), QStringLiteral("workHubCheckout"));
        connect(checkout, &QPushButton::clicked, this, [this] {
            // m_checkout is tested at click time because setCheckout may have installed an empty
            // function, in which case the click does nothing.
            if (m_checkout)
                m_checkout(m_item.branch->name, *m_repoPath);
        });
        layout->addWidget(checkout, 0, Qt::AlignLeft);
    }
    return block;
}

void WorkHubDetailView::open(const QUrl &url)
{
    // Addresses come from the trackers' and the hosting service's replies: only web pages open.
    if (TrackerEndpoints::isWebUrl(url) && m_open)
        m_open(url);
}

} // namespace corvane
