/*
 * Per-pane build controls: a filled group holding the run/stop button and an edit chevron, plus a
 * result icon that appears after a finished run. The owner calls refresh with the pane and setTone
 * with its colours; the pane's BuildRunState calls sync whenever a run starts or ends, and sync
 * repaints from the cached m_hasCommand and the state. The buttons open two popups below the
 * group: the command editor, which saves the command through the model and can start a run, and
 * the BuildConsoleSheet, whose Run and Stop lead to the same model calls.
 */
#include "Views/BuildControls.h"

#include <algorithm>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/AppTheme.h"
#include "Platform/MainThread.h"
#include "Services/BuildService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/BuildRunState.h"
#include "Views/BuildConsoleSheet.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/LiteralText.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/PopupPlacement.h"
#include "Views/Components/FlatButton.h"
#include "Views/TerminalChrome.h"

namespace corvane {

namespace {

const QColor kGreen(0x34, 0xC7, 0x59);
const QColor kRed(0xFF, 0x3B, 0x30);

} // namespace

// Stop wins while running; otherwise the tip tells whether a click will run or will first ask for
// a command.
QString BuildControls::runToolTip(bool isRunning, bool hasCommand)
{
    if (isRunning)
        return tr("Stop build");
    return hasCommand ? tr("Run build in this worktree") : tr("Set a run command");
}

CommandTextField::CommandTextField(QWidget *parent) : QLineEdit(parent)
{
    setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, true));
}

BuildControls::BuildControls(AppState &appState, ClaudeTerminalSplitViewModel &model, const QUuid &paneId,
                             QWidget *parent)
    : QWidget(parent), m_appState(appState), m_model(model), m_paneId(paneId), m_state(model.buildState(paneId))
{
    setObjectName(QStringLiteral("paneBuildControls"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_group = new FilledPanel(this);
    m_group->setObjectName(QStringLiteral("paneBuildGroup"));
    auto *group = new QHBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    m_runButton = TerminalChrome::plainIconButton(QString(), QStringLiteral("paneBuildRunButton"), m_group);
    m_runButton->setIconSize(QSize(10, 10));
    // Three outcomes per click: stop a running build, open the editor when no command is saved
    // yet, or start the run and show its output.
    connect(m_runButton, &QToolButton::clicked, this, [this] {
        if (m_state->isRunning) {
            m_model.stopBuild(m_paneId);
        } else if (m_model.savedBuildCommand(m_paneId).isEmpty()) {
            openCommandEditor();
        } else {
            m_model.runBuild(m_paneId);
            openConsole();
        }
    });
    m_editButton = TerminalChrome::plainIconButton(QString(), QStringLiteral("paneBuildEditButton"), m_group);
    m_editButton->setToolTip(tr("Edit run command"));
    m_editButton->setAccessibleName(m_editButton->toolTip());
    m_editButton->setIconSize(QSize(8, 8));
    connect(m_editButton, &QToolButton::clicked, this, [this] { openCommandEditor(); });
    group->addWidget(m_runButton);
    group->addWidget(m_editButton);
    row->addWidget(m_group);

    m_resultButton = TerminalChrome::plainIconButton(QString(), QStringLiteral("paneBuildResultButton"), this);
    m_resultButton->setToolTip(tr("Show build output"));
    m_resultButton->setAccessibleName(m_resultButton->toolTip());
    m_resultButton->setIconSize(QSize(12, 12));
    connect(m_resultButton, &QToolButton::clicked, this, [this] { openConsole(); });
    row->addWidget(m_resultButton);
    // Output chunks change nothing here: only a run starting or ending redraws the group.
    connect(m_state, &BuildRunState::changed, this, [this] {
        if (m_state->isRunning != m_shownRunning || m_state->exitCode != m_shownExitCode
            || m_state->startedOnce != m_shownStartedOnce)
            sync();
    });
}

void BuildControls::refresh(const Pane &pane, bool isActive)
{
    m_pane = pane;
    m_isActive = isActive;
    // A pane without a repo path has no worktree to build in, so the whole control is hidden.
    setVisible(pane.repoPath.has_value());
    // sync reads only this cached flag, so refresh and saveCommand are the places that bring it up
    // to date.
    m_hasCommand = !m_model.savedBuildCommand(m_paneId).isEmpty();
    sync();
}

void BuildControls::setTone(const QColor &tone, const QColor &fill)
{
    // The tone becomes the idle icon colour in sync, which is called at the end so the run icon
    // picks it up at once.
    m_tone = tone;
    m_group->setFill(fill, 9);
    for (FlatButton *button : {m_runButton, m_editButton})
        button->setLook({tone, {}, 0, false, QMargins(5, 3, 5, 3), {}, 1});
    m_editButton->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down"), tone));
    sync();
}

void BuildControls::sync()
{
    const bool hasCommand = m_hasCommand;
    const bool running = m_state->isRunning;
    m_shownRunning = running;
    m_shownExitCode = m_state->exitCode;
    m_shownStartedOnce = m_state->startedOnce;
    // Red while running, green when a command is saved, else the pane's tone (or the window text
    // colour before any tone is set) at 55% alpha in the active pane and 40% elsewhere.
    QColor color = running ? kRed : hasCommand ? kGreen : QColor();
    if (!color.isValid()) {
        color = m_tone.isValid() ? m_tone : palette().windowText().color();
        color.setAlphaF(m_isActive ? 0.55 : 0.4);
    }
    m_runButton->setIcon(SymbolIcon::icon(running ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), color));
    m_runButton->setToolTip(runToolTip(running, hasCommand));
    m_runButton->setAccessibleName(m_runButton->toolTip());
    // Only after a run has started at least once and finished with an exit code: a green check for
    // 0, a red cross for any other code.
    const bool showResult = m_state->startedOnce && !running && m_state->exitCode.has_value();
    if (showResult) {
        const bool ok = *m_state->exitCode == 0;
        m_resultButton->setIcon(SymbolIcon::icon(ok ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("xmark.octagon.fill"),
                                                 ok ? kGreen : kRed));
    }
    m_resultButton->setVisible(showResult);
}

void BuildControls::saveCommand(const QString &command)
{
    m_model.setBuildCommand(command, m_paneId);
    // Read back from the model rather than taken from the argument, so the cache follows what the
    // model stores.
    m_hasCommand = !m_model.savedBuildCommand(m_paneId).isEmpty();
    sync();
}

void BuildControls::placeBelow(QWidget *popup)
{
    PopupPlacement::showBelow(popup, m_group);
}

QFrame *BuildControls::openCommandEditor()
{
    // One editor at a time: the previous one is closed, and its WA_DeleteOnClose deletes it.
    if (m_editor)
        m_editor->close();
    auto *editor = new QFrame(this, Qt::Popup);
    m_editor = editor;
    editor->setObjectName(QStringLiteral("buildCommandEditor"));
    editor->setAccessibleName(tr("Run command"));
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setFrameShape(QFrame::StyledPanel);
    editor->setFixedWidth(340);
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *title = new QLabel(tr("Run command"), editor);
    title->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold));
    column->addWidget(title);
    const QString repoName = m_pane.repoPath ? QFileInfo(*m_pane.repoPath).fileName() : QString();
    auto *explanation = new QLabel(tr("Runs in this pane's worktree (") + repoName +
                                       tr("). Shared across worktrees of the same repo."),
                                   editor);
    explanation->setWordWrap(true);
    explanation->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular));
    column->addWidget(explanation);

    auto *field = new CommandTextField(editor);
    field->setObjectName(QStringLiteral("buildCommandField"));
    field->setAccessibleName(tr("Run command"));
    field->setPlaceholderText(tr("e.g. make build"));
    const QString saved = m_model.savedBuildCommand(m_paneId);
    field->setText(saved);
    column->addWidget(field);

    auto *hint = new QLabel(editor);
    hint->setObjectName(QStringLiteral("buildCommandHint"));
    hint->setText(tr("Auto-detected from this worktree — edit if needed."));
    hint->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::regular));
    column->addWidget(hint);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *save = new QPushButton(tr("Save"), editor);
    save->setObjectName(QStringLiteral("buildCommandSave"));
    save->setAccessibleName(save->text());
    save->setAutoDefault(false);
    auto *saveRun = new QPushButton(literalText(tr("Save & Run")), editor);
    saveRun->setObjectName(QStringLiteral("buildCommandSaveRun"));
    saveRun->setAccessibleName(tr("Save & Run"));
    saveRun->setDefault(true);
    buttons->addWidget(save);
    buttons->addWidget(saveRun);
    column->addLayout(buttons);

    // The hint shows only while nothing is saved yet and the field holds text, as after detection
    // fills it in.
    const bool savedNone = saved.isEmpty();
    const auto update = [field, hint, saveRun, savedNone] {
        hint->setVisible(savedNone && !field->text().isEmpty());
        // Save & Run needs a non-blank command; Save is not gated, so saving an empty field stores
        // an empty command.
        saveRun->setEnabled(!field->text().trimmed().isEmpty());
    };
    update();
    connect(field, &QLineEdit::textChanged, editor, update);
    if (savedNone && m_pane.repoPath) {
        // Detection reads the worktree's files: off the GUI thread, and it never replaces what
        // the user has typed meanwhile.
        const QString folder = *m_pane.repoPath;
        QtConcurrent::run(QThreadPool::globalInstance(), [folder] {
            return BuildService::suggestedCommand(folder).value_or(QString());
        }).then(MainThread::anchor(), MainThread::guarded(field, [field](const QString &detected) {
                    // With no suggestion the empty string goes into an empty field, which changes
                    // nothing; detectionFinished is emitted whether or not text was set.
                    if (field->text().isEmpty() && !field->isModified())
                        field->setText(detected);
                    Q_EMIT field->detectionFinished();
                }));
    }
    connect(save, &QPushButton::clicked, this, [this, field, editor] {
        saveCommand(field->text());
        editor->close();
    });
    const auto saveAndRun = [this, field, editor] {
        // Return in the field reaches here even while Save & Run is disabled, so the blank check
        // is repeated.
        if (field->text().trimmed().isEmpty())
            return;
        saveCommand(field->text());
        editor->close();
        m_model.runBuild(m_paneId);
        openConsole();
    };
    connect(saveRun, &QPushButton::clicked, this, saveAndRun);
    connect(field, &QLineEdit::returnPressed, this, saveAndRun);
    // Shown below the build group with the field focused so typing starts at once.
    placeBelow(editor);
    field->setFocus();
    return editor;
}

BuildConsoleSheet *BuildControls::openConsole()
{
    // Reuses the console already open rather than opening a second one for the same pane.
    if (m_console)
        return m_console;
    const QString repoName = m_pane.repoPath ? QFileInfo(*m_pane.repoPath).fileName() : QString();
    auto *console = new BuildConsoleSheet(m_state, repoName, m_appState.currentTheme(), this);
    m_console = console;
    // The sheet only asks; starting and stopping go through the model for this pane, as the run
    // button does.
    connect(console, &BuildConsoleSheet::runRequested, this, [this] { m_model.runBuild(m_paneId); });
    connect(console, &BuildConsoleSheet::stopRequested, this, [this] { m_model.stopBuild(m_paneId); });
    placeBelow(console);
    return console;
}

} // namespace corvane
