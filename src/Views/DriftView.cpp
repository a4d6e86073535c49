/*
 * Renders a drift report as a widget tree built once in the constructor: a header bar with a
 * re-check button, a divider, then one body chosen from the app state and the report. That body is
 * a no-project state, a nothing-to-check state, or a scrolling report with a score ring, its band
 * label and counts, one row per issue with a fix button, and the list of checked files. The static
 * helpers map a score to a band name and colour and turn an issue into a chat request. A fix
 * button writes that request into the app state as a chat draft, marks it for sending and switches
 * the sidebar to chat.
 */
#include "Views/DriftView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Views/CockpitAgentCard.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {
// Fixed colours for the score bands, the severity icons and the chips; they do not follow the
// theme.
const QColor kGreen(52, 199, 89);
const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);

// Every font here goes through this so text follows the shared design-token zoom.
QFont sizedFont(double points, CVDesignTokens::Weight weight = CVDesignTokens::Weight::regular, bool mono = false)
{
    return CVDesignTokens::systemFont(points, weight, mono, CVDesignTokens::shared().zoom());
}

// Adds "s" for any count but one: plural(1, "file") gives "1 file", plural(0, "error") gives "0
// errors", plural(3, "warning") gives "3 warnings".
QString plural(qsizetype n, const QString &word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// The score as a ring that fills clockwise from twelve o'clock.
class ScoreRing : public QWidget
{
public:
    // Fixed at 64 scaled pixels square; the accessible name is the bare score number.
    ScoreRing(int score, const QColor &color, QWidget *parent) : QWidget(parent), m_score(score), m_color(color)
    {
        setObjectName(QStringLiteral("driftScoreRing"));
        setAccessibleName(QString::number(score));
        setFixedSize(CVDesignTokens::shared().px(64), CVDesignTokens::shared().px(64));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring rectangle is inset by half the stroke on each side, so the pen's outer edge
        // meets the widget's edge instead of being clipped.
        const double stroke = CVDesignTokens::shared().scaled(6);
        const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        // A faint track at 15% opacity is always drawn as a full circle; the coloured arc is
        // painted over it.
        p.setPen(QPen(CVDesignTokens::withOpacity(m_color, 0.15), stroke));
        p.drawEllipse(ring);
        // A score of zero or below draws only the track.
        if (m_score > 0) {
            p.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
            // QPainter angles are in sixteenths of a degree: 90 * 16 starts at twelve o'clock and
            // a negative span runs clockwise. For score 75 the span is -int(360 * 16 * 75 / 100) =
            // -4320, i.e. 270 degrees.
            p.drawArc(ring, 90 * 16, -int(360.0 * 16 * m_score / 100.0));
        }
        p.setPen(m_color);
        // The number is drawn in the band colour at 20 points bold, centred in the whole widget.
        p.setFont(sizedFont(20, CVDesignTokens::Weight::bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_score));
    }

private:
    int m_score;
    QColor m_color;
};
} // namespace

// Bands: 100 and above "Perfect", 90 to 99 "Healthy", 70 to 89 "Needs attention", below 70 "Out of
// sync"; a score of 85 gives "Needs attention".
QString DriftView::scoreLabel(int score)
{
    if (score >= 100)
        return QStringLiteral("Perfect");
    if (score >= 90)
        return QStringLiteral("Healthy");
    if (score >= 70)
        return QStringLiteral("Needs attention");
    return QStringLiteral("Out of sync");
}

// The colour bands have one fewer step than the labels: 90 and above, "Perfect" included, is
// green; 70 to 89 is orange; below 70 is red.
QColor DriftView::scoreColor(int score)
{
    return score >= 90 ? kGreen : score >= 70 ? kOrange : kRed;
}

QString DriftView::fixPrompt(const DriftIssue &issue)
{
    // The file name is wrapped in backticks in every prompt.
    const QString file = QLatin1Char('`') + issue.file + QLatin1Char('`');
    switch (issue.code) {
    case DriftCode::missingPath: {
        const QString linePart = issue.line ? QStringLiteral(" line ") + QString::number(*issue.line) : QString();
        return QStringLiteral("In ") + file + linePart +
               QStringLiteral(" there's a reference to a path that doesn't exist. Open the file, find the broken "
                              "reference") +
               (linePart.isEmpty() ? QString() : QStringLiteral(" on") + linePart) +
               QStringLiteral(", and either remove it or fix the path.");
    }
    case DriftCode::staleFile:
        return file + QStringLiteral(" is stale and out of sync with the codebase. Review the current project "
                                     "structure and update the file to accurately reflect what actually exists.");
    case DriftCode::unreadableFile:
        return file + QStringLiteral(" was not read by the drift check: it is not a regular file inside the "
                                     "repository, or it is too large. Replace it with a plain text file.");
    // Breaks out to the shared prompt below, which is also the result for any code the switch does
    // not list.
    case DriftCode::lineLimitExceeded:
        break;
    }
    return file + QStringLiteral(" is too long. Condense it to under 80 lines while keeping the most important context "
                                 "for Claude.");
}

DriftView::DriftView(AppState &appState, const DriftReport &report, bool isRunning, std::function<void()> onRecheck,
                     QWidget *parent)
    : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("driftView"));
    setAccessibleName(QStringLiteral("Health"));
    // Computed once and passed to the header, so the shield icon there takes the score band's
    // colour.
    const QColor color = scoreColor(report.score);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(color, isRunning, onRecheck));
    column->addWidget(ThemeStyle::divider(this));
    // The checks run in order: no open project wins even if a report exists; "Nothing to check"
    // needs both an empty file list and no check running; while a check runs, the report body is
    // shown even with no checked files yet.
    if (appState.currentRepoPath().isEmpty()) {
        column->addWidget(centredState(QStringLiteral("folder.badge.questionmark"), 32, QStringLiteral("No project open"), {}), 1);
    } else if (report.checkedFiles.isEmpty() && !isRunning) {
        column->addWidget(centredState(QStringLiteral("checkmark.shield"), 36, QStringLiteral("Nothing to check"),
                                       QStringLiteral("Add a CLAUDE.md to your project or context files at "
                                                      ".claude/context/*.md to enable drift detection.")),
                          1);
    } else {
        column->addWidget(reportContent(report, isRunning), 1);
    }
}

QWidget *DriftView::header(const QColor &color, bool isRunning, const std::function<void()> &onRecheck)
{
    // The theme is read once, when the bar is built.
    const bool dark = m_appState.currentTheme().isDark;
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(CVDesignTokens::shared().px(12), CVDesignTokens::shared().px(8),
                            CVDesignTokens::shared().px(12), CVDesignTokens::shared().px(8));
    row->setSpacing(CVDesignTokens::shared().px(8));
    row->addWidget(CockpitAgentCard::symbolLabel(QStringLiteral("checkmark.shield"), color, 12, bar));
    row->addWidget(CockpitAgentCard::textLabel(QStringLiteral("Health"), sizedFont(13, CVDesignTokens::Weight::medium),
                                               CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, dark), bar));
    row->addStretch(1);
    // The "Checking…" label exists only while a check runs.
    if (isRunning) {
        auto *running = CockpitAgentCard::textLabel(QStringLiteral("Checking…"), sizedFont(10),
                                                    CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark), bar);
        running->setObjectName(QStringLiteral("driftRunning"));
        row->addWidget(running);
    }
    auto *recheck = new QToolButton(bar);
    recheck->setObjectName(QStringLiteral("driftRecheckButton"));
    recheck->setAccessibleName(QStringLiteral("Re-run drift check"));
    recheck->setToolTip(QStringLiteral("Re-run drift check"));
    recheck->setAutoRaise(true);
    recheck->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"),
                                      CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark)));
    // Disabled while a check runs, so a second check cannot be started from this button.
    recheck->setEnabled(!isRunning);
    // onRecheck is copied into the lambda and tested before the call, so an empty callback leaves
    // the button doing nothing.
    connect(recheck, &QToolButton::clicked, this, [onRecheck] {
        if (onRecheck)
            onRecheck();
    });
    row->addWidget(recheck);
    return bar;
}

// Two looks keyed on whether a hint is given: with one, 16 px spacing and a 14-point medium title;
// without, 12 px and a 13-point regular title. The stretches above and below centre the block
// vertically.
QWidget *DriftView::centredState(const QString &symbol, int symbolSize, const QString &title, const QString &hint)
{
    const bool dark = m_appState.currentTheme().isDark;
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("driftEmptyState"));
    auto *column = new QVBoxLayout(box);
    column->setSpacing(CVDesignTokens::shared().px(hint.isEmpty() ? 12 : 16));
    column->addStretch(1);
    column->addWidget(CockpitAgentCard::symbolLabel(symbol, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark),
                                                    symbolSize, box),
                      0, Qt::AlignHCenter);
    auto *titleLabel = CockpitAgentCard::textLabel(title, sizedFont(hint.isEmpty() ? 13 : 14, hint.isEmpty() ? CVDesignTokens::Weight::regular : CVDesignTokens::Weight::medium),
                                                   CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark), box);
    titleLabel->setObjectName(QStringLiteral("driftStateTitle"));
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    if (!hint.isEmpty()) {
        auto *hintLabel = CockpitAgentCard::textLabel(hint, sizedFont(12), CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark), box);
        hintLabel->setWordWrap(true);
        hintLabel->setAlignment(Qt::AlignCenter);
        // A fixed size: a wrapped label centred by the layout is otherwise given too little height.
        hintLabel->setFixedWidth(CVDesignTokens::shared().px(320));
        // Asked after the width is fixed, so the height fits the text wrapped at 320 scaled
        // pixels.
        hintLabel->setFixedHeight(hintLabel->heightForWidth(hintLabel->width()));
        column->addWidget(hintLabel, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

QWidget *DriftView::reportContent(const DriftReport &report, bool isRunning)
{
    const bool dark = m_appState.currentTheme().isDark;
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark);
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, dark);
    const QColor color = scoreColor(report.score);
    // The content widget is made without a parent; setWidget at the end hands it to the scroll
    // area, and widgetResizable stretches it to the viewport's width.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("driftReport"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, CVDesignTokens::shared().px(8), 0, CVDesignTokens::shared().px(8));
    column->setSpacing(0);
    // One side margin used by every row and by the card's spacing, so all rows line up.
    const int side = CVDesignTokens::shared().px(16);

    auto *card = new QHBoxLayout;
    card->setContentsMargins(side, CVDesignTokens::shared().px(12), side, CVDesignTokens::shared().px(12));
    card->setSpacing(side);
    card->addWidget(new ScoreRing(report.score, color, content));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(CVDesignTokens::shared().px(4));
    auto *label = CockpitAgentCard::textLabel(scoreLabel(report.score), sizedFont(14, CVDesignTokens::Weight::semibold), color, content);
    label->setObjectName(QStringLiteral("driftScoreLabel"));
    lines->addWidget(label);
    auto *files = CockpitAgentCard::textLabel(plural(report.checkedFiles.size(), QStringLiteral("file")) + QStringLiteral(" checked"),
                                              sizedFont(11), secondary, content);
    files->setObjectName(QStringLiteral("driftFileCount"));
    lines->addWidget(files);
    // Chips appear only when there are issues, and each chip only when its own count is non-zero.
    if (!report.issues.isEmpty()) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(CVDesignTokens::shared().px(8));
        // The chip background is the chip colour at 12% opacity, written as #AARRGGBB so the style
        // sheet keeps the alpha.
        const auto chip = [&](qsizetype count, const QString &word, const QColor &chipColor, const QString &name) {
            auto *c = CockpitAgentCard::textLabel(plural(count, word), sizedFont(10, CVDesignTokens::Weight::medium), chipColor, content);
            c->setObjectName(name);
            c->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; padding: 2px 6px; }")
                                 .arg(CVDesignTokens::withOpacity(chipColor, 0.12).name(QColor::HexArgb)));
            chips->addWidget(c);
        };
        if (const qsizetype errors = report.errors().size())
            chip(errors, QStringLiteral("error"), kRed, QStringLiteral("driftErrorChip"));
        if (const qsizetype warnings = report.warnings().size())
            chip(warnings, QStringLiteral("warning"), kOrange, QStringLiteral("driftWarningChip"));
        chips->addStretch(1);
        lines->addLayout(chips);
    } else if (!isRunning) {
        auto *none = CockpitAgentCard::textLabel(QStringLiteral("No issues found"), sizedFont(11), kGreen, content);
        none->setObjectName(QStringLiteral("driftNoIssues"));
        lines->addWidget(none);
    }
    card->addLayout(lines);
    card->addStretch(1);
    column->addLayout(card);

    // The symbol is optional: "Checked Files" passes an empty one and gets none. The count follows
    // the title in smaller tertiary text.
    const auto sectionHeader = [&](const QString &title, const QString &symbol, qsizetype count) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(side, CVDesignTokens::shared().px(6), side, CVDesignTokens::shared().px(6));
        row->setSpacing(CVDesignTokens::shared().px(6));
        if (!symbol.isEmpty())
            row->addWidget(CockpitAgentCard::symbolLabel(symbol, tertiary, 10, content));
        row->addWidget(CockpitAgentCard::textLabel(title, sizedFont(11, CVDesignTokens::Weight::semibold), secondary, content));
        row->addWidget(CockpitAgentCard::textLabel(QString::number(count), sizedFont(9), tertiary, content));
        row->addStretch(1);
        column->addLayout(row);
    };

    if (!report.issues.isEmpty()) {
        sectionHeader(QStringLiteral("Issues"), QStringLiteral("exclamationmark.triangle"), report.issues.size());
        for (const DriftIssue &issue : report.issues) {
            auto *rowWidget = new QWidget(content);
            rowWidget->setObjectName(QStringLiteral("driftIssueRow"));
            rowWidget->setAccessibleName(issue.message);
            auto *row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(side, CVDesignTokens::shared().px(8), side, CVDesignTokens::shared().px(8));
            row->setSpacing(CVDesignTokens::shared().px(10));
            // Any severity other than error gets the orange warning triangle.
            const bool error = issue.severity == DriftSeverity::error;
            row->addWidget(CockpitAgentCard::symbolLabel(error ? QStringLiteral("xmark.circle.fill")
                                                               : QStringLiteral("exclamationmark.triangle.fill"),
                                                         error ? kRed : kOrange, 12, rowWidget),
                           0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(CVDesignTokens::shared().px(4));
            auto *message = CockpitAgentCard::textLabel(issue.message, sizedFont(12), primary, rowWidget);
            message->setWordWrap(true);
            texts->addWidget(message);
            // Reads like "CLAUDE.md:12", or just the file name when the issue has no line.
            const QString where = issue.file + (issue.line ? QLatin1Char(':') + QString::number(*issue.line) : QString());
            auto *location = CockpitAgentCard::textLabel(where, sizedFont(10, CVDesignTokens::Weight::regular, true), secondary, rowWidget);
            location->setObjectName(QStringLiteral("driftIssueLocation"));
            texts->addWidget(location);
            auto *fix = new QPushButton(QStringLiteral("Fix with Claude"), rowWidget);
            fix->setObjectName(QStringLiteral("driftFixButton"));
            fix->setAccessibleName(QStringLiteral("Fix with Claude"));
            fix->setFont(sizedFont(10, CVDesignTokens::Weight::medium));
            fix->setCursor(Qt::PointingHandCursor);
            // The accent is read from the current theme when the row is built; the button shows
            // accent text on the accent at 12% opacity.
            const QColor accent = m_appState.currentTheme().accentColor.color();
            fix->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 4px; padding: 3px 7px; }")
                                   .arg(accent.name(), CVDesignTokens::withOpacity(accent, 0.12).name(QColor::HexArgb)));
            // The issue is captured by value, so the button keeps its own copy after the report it
            // came from is gone.
            connect(fix, &QPushButton::clicked, this, [this, issue] { askClaudeToFix(issue); });
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(fix);
            buttons->addStretch(1);
            texts->addLayout(buttons);
            row->addLayout(texts, 1);
            column->addWidget(rowWidget);
        }
    }

    column->addSpacing(CVDesignTokens::shared().px(4));
    // This section is shown whenever the report body is, with a count of 0 if no files are listed.
    sectionHeader(QStringLiteral("Checked Files"), QString(), report.checkedFiles.size());
    for (const QString &path : report.checkedFiles) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(side, CVDesignTokens::shared().px(4), side, CVDesignTokens::shared().px(4));
        row->setSpacing(CVDesignTokens::shared().px(8));
        row->addWidget(CockpitAgentCard::symbolLabel(QStringLiteral("doc.text"), tertiary, 10, content));
        auto *name = CockpitAgentCard::textLabel(path, sizedFont(11, CVDesignTokens::Weight::regular, true), secondary, content);
        name->setObjectName(QStringLiteral("driftCheckedFile"));
        row->addWidget(name);
        row->addStretch(1);
        column->addLayout(row);
    }
    // The final stretch keeps short reports pinned to the top of the scroll area.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Stores the prompt as the chat draft, raises the pending-send flag and switches to the chat
// section; the view itself sends nothing.
void DriftView::askClaudeToFix(const DriftIssue &issue)
{
    m_appState.setChatInputDraft(fixPrompt(issue));
    m_appState.setPendingChatSend(true);
    m_appState.setSelectedSection(SidebarSection::chat);
}

} // namespace corvane
