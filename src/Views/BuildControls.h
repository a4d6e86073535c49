#pragma once

#include <QPointer>
#include <QUuid>
#include <QLineEdit>
#include <QWidget>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace corvane {

class FilledPanel;
class FlatButton;

class BuildConsoleSheet;
class AppState;
class BuildRunState;

// The header's build group: run or stop, the command editor's chevron and,
// once a run has ended, its result mark. Both popovers open below the group.
class BuildControls : public QWidget
{
    Q_OBJECT
public:
    using Pane = ClaudeTerminalSplitViewModel::Pane;

    BuildControls(AppState &appState, ClaudeTerminalSplitViewModel &model, const QUuid &paneId, QWidget *parent);

    void refresh(const Pane &pane, bool isActive);
    void setTone(const QColor &tone, const QColor &fill);

    // The command editor, filled with the saved command or else the detected one.
    QFrame *openCommandEditor();
    BuildConsoleSheet *openConsole();

    static QString runToolTip(bool isRunning, bool hasCommand);

private:
    void sync();
    void saveCommand(const QString &command);
    void placeBelow(QWidget *popup);

    AppState &m_appState;
    ClaudeTerminalSplitViewModel &m_model;
    QUuid m_paneId;
    Pane m_pane;
    bool m_isActive = false;
    bool m_hasCommand = false; // read from the store on refresh() and saving, never per output chunk
    // What the icons show now.
    bool m_shownRunning = false;
    bool m_shownStartedOnce = false;
    std::optional<int32_t> m_shownExitCode;
    QColor m_tone;
    BuildRunState *m_state = nullptr;
    FilledPanel *m_group = nullptr;
    FlatButton *m_runButton = nullptr;
    FlatButton *m_editButton = nullptr;
    QToolButton *m_resultButton = nullptr;
    QPointer<QFrame> m_editor;
    QPointer<BuildConsoleSheet> m_console;
};

// The command editor's one-line field, in a fixed-pitch font.
class CommandTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit CommandTextField(QWidget *parent);

Q_SIGNALS:
    // The detected command has been put in (or not, when the user typed first).
    void detectionFinished();
};

} // namespace corvane
