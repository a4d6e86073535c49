/*
 * Builds one fixed-height cockpit card for an agent from values handed in at construction. It
 * shows a title row, an activity line, optional CPU and memory chips, held files, recent tools,
 * the last handoff, and one row per pending permission request that belongs to this agent. The
 * content is fixed once built, so a new snapshot needs a new card. The static helpers make the
 * labels, icons and agent colour, and the cockpit view reuses them for its header and sections.
 * Permission buttons keep only the request's key and answer through the broker when clicked, and
 * the card frame is painted by hand in the agent's colour.
 */
#include "Views/CockpitAgentCard.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/Chat/SessionListView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/TextPreviewBlock.h"

namespace corvane {

namespace {
// Used for the permission shield icon and, at 12% opacity, for the permission row's background.
const QColor kOrange(255, 149, 0);

// Builds a system font at the zoom kept by CVDesignTokens, so card text scales with that shared
// zoom.
QFont sized(double points, CVDesignTokens::Weight weight, bool monospaced = false)
{
    return CVDesignTokens::systemFont(points, weight, monospaced, CVDesignTokens::shared().zoom());
}

// Spacing is given in design points and converted through px(), so gaps follow the zoom; margins
// are zero so nested rows line up with their parent.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(CVDesignTokens::shared().px(spacing));
    return layout;
}
} // namespace

// Plain text format keeps an agent label, file name or tool name from being read as rich text. The
// colour is set through the palette's WindowText role rather than a style sheet.
QLabel *CockpitAgentCard::textLabel(const QString &value, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The pixmap and the fixed size use the same px value, so the label never stretches or crops the
// icon.
QLabel *CockpitAgentCard::symbolLabel(const QString &symbol, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const int px = CVDesignTokens::shared().px(size);
    label->setPixmap(SymbolIcon::icon(symbol, color).pixmap(px, px));
    label->setFixedSize(px, px);
    return label;
}

// Sums the UTF-8 bytes of the id and takes that sum modulo the palette size, so the colour depends
// only on the id's bytes. For example, "ab" sums to 97 + 98 = 195, and a palette of 8 colours
// would then give index 195 % 8 = 3. Ids with the same bytes in a different order share a colour.
QColor CockpitAgentCard::agentColor(const QString &agentId)
{
    const QList<QColor> &palette = ClaudeTerminalSplitViewModel::tintPalette();
    quint64 sum = 0;
    for (const char byte : agentId.toUtf8())
        sum += quint8(byte);
    return palette.at(int(sum % quint64(palette.size())));
}

// Rounds to a whole percent, so 12.6 becomes "13%".
QString CockpitAgentCard::cpuText(double cpu)
{
    return QString::number(cpu, 'f', 0) + QLatin1Char('%');
}

// Rounds to whole megabytes, so 511.7 becomes "512 MB".
QString CockpitAgentCard::memoryText(double memMB)
{
    return QString::number(memMB, 'f', 0) + QStringLiteral(" MB");
}

CockpitAgentCard::CockpitAgentCard(const CockpitAgent &agent, const std::optional<ProcessStatsService::Stat> &stat,
                                   const QList<PermissionHookService::PermissionRequest> &requests,
                                   PermissionHookService *broker, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_agent(agent), m_theme(theme), m_color(agentColor(agent.id))
{
    setObjectName(QStringLiteral("cockpitAgentCard"));
    setAccessibleName(agent.label);
    // kHeight is in design points. The column is top-aligned and ends in a stretch, so content
    // taller than the card is cut at the bottom rather than growing it.
    setFixedHeight(CVDesignTokens::shared().px(kHeight));
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark);
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark);

    auto *column = new QVBoxLayout(this);
    const int pad = CVDesignTokens::shared().px(12);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(CVDesignTokens::shared().px(6));
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // Title row: colour dot, label, age.
    auto *title = row(6);
    auto *dot = new QWidget(this);
    dot->setFixedSize(CVDesignTokens::shared().px(9), CVDesignTokens::shared().px(9));
    // The radius is half the dot's width, which draws the square widget as a circle.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(m_color.name()).arg(dot->width() / 2));
    title->addWidget(dot);
    auto *label = textLabel(agent.label, CVFont::bodyMedium(), primary, this);
    label->setObjectName(QStringLiteral("cockpitAgentLabel"));
    title->addWidget(label);
    title->addStretch(1);
    // The age is measured against the current UTC time when the card is built, so it only advances
    // when the card is rebuilt.
    if (agent.updatedAt) {
        auto *age = textLabel(SessionListView::relativeDate(*agent.updatedAt, QDateTime::currentDateTimeUtc()), CVFont::tiny(),
                         tertiary, this);
        age->setObjectName(QStringLiteral("cockpitAgentAge"));
        title->addWidget(age);
    }
    column->addLayout(title);

    // Without an activity, the fallback text is shown in the fainter tertiary colour, so it reads
    // as a placeholder.
    auto *activity = textLabel(agent.activity.value_or(QStringLiteral("No current activity")), CVFont::caption(),
                          agent.activity ? secondary : tertiary, this);
    activity->setObjectName(QStringLiteral("cockpitAgentActivity"));
    activity->setWordWrap(true);
    // Caps the wrapped activity at two caption lines plus one pixel, so a long activity cannot
    // push the sections below it out of the fixed height.
    activity->setMaximumHeight(QFontMetrics(CVFont::caption()).lineSpacing() * 2 + 1);
    column->addWidget(activity);

    // Without a stat there is no chip row at all. With one, memory is always shown and CPU only
    // when a rate exists.
    if (stat) {
        auto *chips = row(4);
        // The first sample of an agent gives no rate: no figure rather than its whole-life time.
        if (stat->cpu)
            chips->addWidget(statChip(QStringLiteral("cpu"), cpuText(*stat->cpu), QStringLiteral("cockpitCpuChip")));
        chips->addWidget(statChip(QStringLiteral("memorychip"), memoryText(stat->memMB), QStringLiteral("cockpitMemoryChip")));
        chips->addStretch(1);
        column->addLayout(chips);
    }

    if (!agent.claims.isEmpty()) {
        auto *claims = new QVBoxLayout;
        claims->setSpacing(CVDesignTokens::shared().px(2));
        auto *heading = row(4);
        heading->addWidget(symbolLabel(QStringLiteral("lock.fill"), secondary, 9, this));
        const qsizetype n = agent.claims.size();
        // One claim reads "Holding 1 file" and three read "Holding 3 files". The count covers
        // every claim, but only the first four are listed below it.
        auto *count = textLabel(QStringLiteral("Holding %1 file%2").arg(n).arg(n == 1 ? "" : "s"), CVFont::tiny(), secondary, this);
        count->setObjectName(QStringLiteral("cockpitClaimsLabel"));
        heading->addWidget(count);
        heading->addStretch(1);
        claims->addLayout(heading);
        for (const CockpitClaim &claim : agent.claims.mid(0, 4)) {
            // Only the file name is shown, without its folder.
            auto *line = textLabel(QStringLiteral("• ") + QFileInfo(claim.filePath).fileName(), CVFont::tiny(), tertiary, this);
            line->setObjectName(QStringLiteral("cockpitClaimLine"));
            claims->addWidget(line);
        }
        column->addLayout(claims);
    }

    if (!agent.recentTools.isEmpty()) {
        auto *tools = new QVBoxLayout;
        tools->setSpacing(CVDesignTokens::shared().px(2));
        auto *heading = row(4);
        heading->addWidget(symbolLabel(QStringLiteral("wrench.and.screwdriver"), secondary, 9, this));
        heading->addWidget(textLabel(QStringLiteral("Recent tools"), CVFont::tiny(), secondary, this));
        heading->addStretch(1);
        tools->addLayout(heading);
        // At most the first five tools are listed. Each tool name sits beside a summary that takes
        // all the remaining width of the row.
        for (const CockpitToolActivity &tool : agent.recentTools.mid(0, 5)) {
            auto *line = row(4);
            auto *name = textLabel(tool.tool, sized(10, CVDesignTokens::Weight::medium), primary, this);
            name->setObjectName(QStringLiteral("cockpitToolName"));
            line->addWidget(name);
            // Middle elision keeps both the start and the end of a long summary visible.
            auto *summary = new ElidedLabel(Qt::ElideMiddle, this);
            summary->setFullText(tool.summary);
            summary->setFont(sized(10, CVDesignTokens::Weight::regular, true));
            QPalette palette = summary->palette();
            palette.setColor(QPalette::WindowText, tertiary);
            summary->setPalette(palette);
            line->addWidget(summary, 1);
            tools->addLayout(line);
        }
        column->addLayout(tools);
    }

    if (agent.lastHandoff) {
        column->addSpacing(CVDesignTokens::shared().px(2));
        auto *handoff = textLabel(*agent.lastHandoff, CVFont::tiny(), tertiary, this);
        handoff->setObjectName(QStringLiteral("cockpitHandoff"));
        handoff->setWordWrap(true);
        // Uses the same two-line cap as the activity line, here in the tiny font.
        handoff->setMaximumHeight(QFontMetrics(CVFont::tiny()).lineSpacing() * 2 + 1);
        column->addWidget(handoff);
    }

    // The caller passes every pending request of the broker, so this card keeps only those whose
    // agent id matches its own, ignoring case.
    QList<PermissionHookService::PermissionRequest> mine;
    for (const auto &request : requests)
        if (request.agentId.compare(agent.id, Qt::CaseInsensitive) == 0)
            mine.append(request);
    // The divider and the permission rows appear only when this agent has at least one request
    // waiting.
    if (!mine.isEmpty()) {
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(CVDesignTokens::withOpacity(secondary, 0.4).name(QColor::HexArgb)));
        column->addSpacing(CVDesignTokens::shared().px(2));
        column->addWidget(divider);
        column->addSpacing(CVDesignTokens::shared().px(2));
        for (const auto &request : mine)
            column->addWidget(permissionRow(request, broker));
    }
    column->addStretch(1);
}

// Builds a rounded pill on the theme's primary surface. The style sheet selects by object name, so
// only the chip gets the background and its child labels do not.
QWidget *CockpitAgentCard::statChip(const QString &symbol, const QString &value, const QString &objectName)
{
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    auto *chip = new QWidget(this);
    chip->setObjectName(objectName);
    chip->setAccessibleName(value);
    // A plain QWidget paints its style-sheet background only with WA_StyledBackground set.
    chip->setAttribute(Qt::WA_StyledBackground, true);
    chip->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 7px; }").arg(objectName, m_theme.surfacePrimary().name(QColor::HexArgb)));
    auto *layout = row(3);
    layout->setContentsMargins(CVDesignTokens::shared().px(6), CVDesignTokens::shared().px(2), CVDesignTokens::shared().px(6),
                               CVDesignTokens::shared().px(2));
    chip->setLayout(layout);
    layout->addWidget(symbolLabel(symbol, secondary, 8, chip));
    auto *label = textLabel(value, sized(10, CVDesignTokens::Weight::medium, true), secondary, chip);
    label->setObjectName(objectName + QStringLiteral("Text"));
    layout->addWidget(label);
    return chip;
}

QWidget *CockpitAgentCard::permissionRow(const PermissionHookService::PermissionRequest &request,
                                         PermissionHookService *broker)
{
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("cockpitPermissionRow"));
    box->setAccessibleName(request.toolName);
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The background is the orange at 12% opacity, which marks the row as waiting for an answer.
    box->setStyleSheet(QStringLiteral("#cockpitPermissionRow { background: %1; border-radius: 5px; }")
                           .arg(CVDesignTokens::withOpacity(kOrange, 0.12).name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(box);
    const int pad = CVDesignTokens::shared().px(8);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(CVDesignTokens::shared().px(4));

    auto *head = row(4);
    head->addWidget(symbolLabel(QStringLiteral("exclamationmark.shield.fill"), kOrange, 10, box));
    head->addWidget(textLabel(request.toolName, sized(11, CVDesignTokens::Weight::semibold), primary, box));
    head->addStretch(1);
    layout->addLayout(head);
    // A request with no input summary gets just the tool name and the buttons.
    if (const auto summary = request.inputSummary()) {
        // Three lines at most here; the whole text opens in a viewer.
        auto *block = new TextPreviewBlock(*summary, request.toolName + QStringLiteral(" details"), box, 3);
        QLabel *input = block->previewLabel();
        input->setObjectName(QStringLiteral("cockpitPermissionInput"));
        input->setFont(sized(10, CVDesignTokens::Weight::regular, true));
        QPalette palette = input->palette();
        palette.setColor(QPalette::WindowText, secondary);
        input->setPalette(palette);
        // Caps the preview at three monospaced lines, matching the line limit passed to the block.
        input->setMaximumHeight(QFontMetrics(input->font()).lineSpacing() * 3 + 1);
        layout->addWidget(block);
    }

    auto *buttons = row(6);
    // Creates one answer button. The click handler captures only the request key, the broker and
    // the decision, never the request itself.
    const auto addButton = [&](const QString &title, const QString &name, auto decide) {
        auto *button = new QPushButton(title, box);
        button->setObjectName(name);
        button->setAccessibleName(title);
        button->setFont(sized(10, CVDesignTokens::Weight::regular));
        button->setCursor(Qt::PointingHandCursor);
        const quint64 key = request.key;
        // When clicked, the handler looks the key up again among the broker's current pending
        // requests. If the request was already answered, or the broker is null, the click does
        // nothing.
        connect(button, &QPushButton::clicked, this, [broker, key, decide] {
            if (!broker)
                return;
            // Decide on the queued copy: the row may outlive the request.
            for (const auto &queued : broker->pendingRequests()) {
                if (queued.key == key) {
                    const auto copy = queued;
                    // Deciding on a copy keeps the argument valid even if the call changes the
                    // broker's pending list.
                    decide(broker, copy);
                    return;
                }
            }
        });
        buttons->addWidget(button);
        return button;
    };
    // Allow and Deny are always present. A third button, labelled by the request's own scope
    // label, appears only when that scope can be stored.
    auto *allow = addButton(QStringLiteral("Allow"), QStringLiteral("cockpitAllowButton"),
                            [](PermissionHookService *b, const auto &r) { b->approve(r); });
    addButton(QStringLiteral("Deny"), QStringLiteral("cockpitDenyButton"),
              [](PermissionHookService *b, const auto &r) { b->deny(r); });
    // A command that may run any program is only ever allowed once; the hover says why.
    if (request.alwaysScope().isStorable())
        addButton(request.alwaysScopeLabel(), QStringLiteral("cockpitAlwaysButton"),
                  [](PermissionHookService *b, const auto &r) { b->alwaysAllow(r); });
    else
        allow->setToolTip(request.alwaysScopeLinkLabel());
    // The stretch keeps the buttons packed to the left.
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return box;
}

// Paints the card background itself: a rounded rectangle filled with the secondary surface and
// outlined in the agent's colour at 35% opacity.
void CockpitAgentCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Shrinking the rect by half a pixel on each side puts the one-pixel pen on pixel centres, so
    // the outline stays sharp and is not clipped at the widget edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, m_theme.surfaceSecondary());
    painter.setPen(QPen(CVDesignTokens::withOpacity(m_color, 0.35), 1));
    painter.drawPath(path);
}

} // namespace corvane
