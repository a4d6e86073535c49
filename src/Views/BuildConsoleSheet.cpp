#include "Views/BuildConsoleSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "ViewModels/BuildRunState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

constexpr int kFrameMs = 16;

} // namespace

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
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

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

    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    connect(m_frame, &QTimer::timeout, this, &BuildConsoleSheet::sync);
    if (m_state)
        connect(m_state, &BuildRunState::changed, this, &BuildConsoleSheet::scheduleSync);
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
    const bool atBottom = bar->value() >= bar->maximum() - 4;
    // Past the cap the state drops its oldest output: the view drops the same characters and
    // appends what is new, rather than laying out the whole text again every frame.
    const qint64 dropped = state.dropped() - m_shownDropped;
    const qint64 added = state.dropped() + state.output.size() - (m_shownDropped + m_shownLength);
    QTextDocument *document = m_output->document();
    if (state.revision() != m_shownRevision || dropped < 0 || added < 0 || dropped > m_shownLength) {
        m_output->setPlainText(state.output);
    } else {
        QTextCursor cursor(document);
        if (added > 0) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(state.output.right(added));
        }
        if (dropped > 0) {
            cursor.setPosition(0);
            cursor.setPosition(int(dropped), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        if (document->characterCount() - 1 != state.output.size())
            m_output->setPlainText(state.output); // line ends the document counts otherwise
    }
    m_shownRevision = state.revision();
    m_shownDropped = state.dropped();
    m_shownLength = state.output.size();
    if (atBottom)
        bar->setValue(bar->maximum());

    m_title->setText(state.command.isEmpty() ? tr("Build") : state.command);
    m_status->setText(statusLine(state.isRunning, state.exitCode, m_repoName));
    QString badge = QStringLiteral("play.circle");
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
    m_runStop->setEnabled(state.isRunning || !state.command.isEmpty());
}

} // namespace corvane
