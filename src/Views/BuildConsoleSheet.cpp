/*
 * Streams one build run's output into a popover and keeps its header in step with the run. Each
 * change of the BuildRunState only arms a single-shot frame timer. Each timeout runs sync, which
 * reconciles the text the document shows with the text the state still keeps, moves at most
 * kCharsPerTurn characters, and re-arms the timer until the two match. The title, status line,
 * badge and Run/Stop button are rewritten from the state on the same pass, and the button only
 * emits runRequested or stopRequested for the owner to act on.
 */
#include "Views/BuildConsoleSheet.h"
#include "Views/Components/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "ViewModels/BuildRunState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

// One frame at about 60 Hz: however many changed signals arrive, sync runs at most once per this
// interval.
constexpr int kFrameMs = 16;
// About a millisecond of text layout on an ordinary machine.
constexpr qint64 kCharsPerTurn = 16 * 1024;

} // namespace

// For repo "app": running gives "Running in app…", no exit code gives just "app", exit 0 gives
// "Build succeeded (exit 0) · app", exit 2 gives "Build failed (exit 2) · app". Running is checked
// first, so an exit code left from an earlier run is ignored meanwhile.
QString BuildConsoleSheet::statusLine(bool isRunning, std::optional<int32_t> exitCode, const QString &repoName)
{
    if (isRunning)
        return tr("Running in ") + repoName + QStringLiteral("…");
    if (!exitCode)
        return repoName;
    if (*exitCode == 0)
        return tr("Build succeeded (exit 0) · ") + repoName;
    return tr("Build failed (exit ") + QString::number(*exitCode) + QStringLiteral(") · ") + repoName;
}

BuildConsoleSheet::BuildConsoleSheet(BuildRunState *state, const QString &repoName, const AppTheme &theme,
                                     QWidget *parent)
    : QFrame(parent, Qt::Popup), m_state(state), m_repoName(repoName)
{
    setObjectName(QStringLiteral("buildConsole"));
    setAccessibleName(tr("Build output"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(560, 380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(10);
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("buildConsoleBadge"));
    m_badge->setFixedSize(18, 18);
    header->addWidget(m_badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("buildConsoleTitle"));
    m_title->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, true));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("buildConsoleStatus"));
    m_status->setWordWrap(true);
    m_status->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular));
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mutedIcon().name(QColor::HexArgb)));
    titles->addWidget(m_title);
    titles->addWidget(m_status);
    header->addLayout(titles, 1);
    m_runStop = new QPushButton(this);
    m_runStop->setObjectName(QStringLiteral("buildConsoleRunStop"));
    // The button's meaning is read from the state at click time rather than from its label; with
    // the state gone it asks for a run.
    connect(m_runStop, &QPushButton::clicked, this, [this] {
        if (m_state && m_state->isRunning)
            Q_EMIT stopRequested();
        else
            Q_EMIT runRequested();
    });
    header->addWidget(m_runStop);
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("buildConsoleClose"));
    close->setAccessibleName(close->text());
    close->setShortcut(Qt::Key_Escape);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(ThemeStyle::divider(this));

    m_output = new QPlainTextEdit(this);
    m_output->setObjectName(QStringLiteral("buildConsoleOutput"));
    m_output->setAccessibleName(tr("Build output text"));
    m_output->setReadOnly(true);
    m_output->setFrameShape(QFrame::NoFrame);
    m_output->setUndoRedoEnabled(false);
    m_output->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, true));
    m_output->setPlaceholderText(tr("No output yet."));
    m_output->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; padding: 12px; }")
                                .arg(CVDesignTokens::withOpacity(theme.editorText.color(), 0.9).name(QColor::HexArgb)));
    column->addWidget(m_output, 1);

    // Single-shot so that scheduleSync can test isActive: a burst of changes within one frame
    // costs one sync.
    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    connect(m_frame, &QTimer::timeout, this, &BuildConsoleSheet::sync);
    if (m_state)
        connect(m_state, &BuildRunState::changed, this, &BuildConsoleSheet::scheduleSync);
    // Fills the document and header once up front; m_shownRevision starts at ~0, which makes this
    // first pass take the reset branch for any other revision.
    sync();
}

void BuildConsoleSheet::scheduleSync()
{
    if (!m_frame->isActive())
        m_frame->start();
}

void BuildConsoleSheet::sync()
{
    if (!m_state)
        return;
    const BuildRunState &state = *m_state;
    QScrollBar *bar = m_output->verticalScrollBar();
    // Taken before the text changes: only a view already within 4 of the bottom follows new
    // output, so a user who scrolled up stays where they are.
    const bool atBottom = bar->value() >= bar->maximum() - 4;
    // The document holds the state's text between the absolute positions m_shownStart and
    // m_shownEnd (counted from the run's first character). Each turn inserts at most
    // kCharsPerTurn characters, newest first: a flood of output never blocks the GUI thread
    // for long, and what the state drops before it was shown is never laid out at all.
    const qint64 start = state.dropped();
    const qint64 end = start + state.output.size();
    QTextDocument *document = m_output->document();
    QTextCursor cursor(document);
    if (state.revision() != m_shownRevision || m_shownEnd > end || m_shownEnd < start) {
        // A new run, or more went by than the state keeps: show its newest text first.
        m_output->clear();
        m_shownRevision = state.revision();
        // Starts from the newest kCharsPerTurn characters. With start 0 and 40000 characters both
        // marks become 23616; this pass appends 23616–40000, the next prepends 7232–23616, and the
        // one after prepends 0–7232.
        m_shownStart = m_shownEnd = std::max(start, end - kCharsPerTurn);
        // Steps back one so the first shown character is never the second half of a surrogate
        // pair.
        if (m_shownStart > start && state.output.at(m_shownStart - start).isLowSurrogate())
            m_shownStart = --m_shownEnd;
    }
    // The state has dropped text the document still shows: the first start − m_shownStart
    // characters are cut from the top.
    if (m_shownStart < start) {
        cursor.setPosition(0);
        cursor.setPosition(int(start - m_shownStart), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_shownStart = start;
    }
    if (m_shownEnd < end) {
        qsizetype count = qsizetype(std::min<qint64>(end - m_shownEnd, kCharsPerTurn));
        const qsizetype from = qsizetype(m_shownEnd - start);
        // If the chunk would end on the first half of a surrogate pair it stops one short, so the
        // pair arrives whole next turn; a one-character chunk is left as is.
        if (from + count < state.output.size() && state.output.at(from + count - 1).isHighSurrogate() && count > 1)
            --count;
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(state.output.mid(from, count));
        m_shownEnd += count;
    } else if (m_shownStart > start) {
        // Caught up with the newest: the older text the state still keeps goes in above.
        qint64 from = std::max(start, m_shownStart - kCharsPerTurn);
        // Moves back one so the prepended chunk never begins with the second half of a pair.
        if (from > start && state.output.at(from - start).isLowSurrogate())
            --from;
        cursor.setPosition(0);
        cursor.insertText(state.output.mid(from - start, m_shownStart - from));
        m_shownStart = from;
    }
    if (atBottom)
        bar->setValue(bar->maximum());
    // Text is still missing on either side: another frame is booked, so a large backlog fills in
    // over several turns.
    if (m_shownStart > start || m_shownEnd < end)
        scheduleSync();

    m_title->setText(state.command.isEmpty() ? tr("Build") : state.command);
    m_status->setText(statusLine(state.isRunning, state.exitCode, m_repoName));
    QString badge = QStringLiteral("play.circle");
    // Grey while idle or never run; below, green for exit 0 and red for any other exit code.
    QColor color = QColor(0x8E, 0x8E, 0x93);
    if (state.isRunning) {
        badge = QStringLiteral("stop.fill");
    } else if (state.exitCode) {
        badge = *state.exitCode == 0 ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.octagon.fill");
        color = *state.exitCode == 0 ? QColor(0x34, 0xC7, 0x59) : QColor(0xFF, 0x3B, 0x30);
    }
    m_badge->setPixmap(SymbolIcon::icon(badge, color).pixmap(16, 16));
    m_runStop->setText(state.isRunning ? tr("Stop") : tr("Run"));
    m_runStop->setAccessibleName(m_runStop->text());
    m_runStop->setIcon(SymbolIcon::icon(state.isRunning ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
                                        palette().buttonText().color()));
    // Run needs a command; Stop stays available whenever a build is running.
    m_runStop->setEnabled(state.isRunning || !state.command.isEmpty());
}

} // namespace corvane
