#pragma once

#include <functional>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/TodoModels.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class AttachmentGrid;
class TodosStore;

// The selected task beside the board: completion, title, importance, steps, attachments, the
// note and the footer. Every change is written through the store at once.
class TodoTaskDetailPanel : public QWidget
{
    Q_OBJECT
public:
    TodoTaskDetailPanel(TodosStore &store, const AppTheme &theme, QWidget *parent = nullptr);

    QUuid taskId() const { return m_taskId; }
    // Shows another task; the add-step field keeps what was typed.
    void setTask(const QUuid &id);
    void addStep();
    // Copies the file into the attachments folder on a worker and adds it to the task.
    void attachFile(const QString &path);

    static QString formatDay(const QDateTime &date);
    // The date popup of the reminder (or due-date) row, while it is open.
    QWidget *datePopup() const { return m_popup; }

Q_SIGNALS:
    void closeRequested();
    void deleteRequested();
    void attachmentStored();

private:
    TodoTask current() const;
    void write(const TodoTask &task);
    void refresh();
    void rebuildSteps(const TodoTask &task);
    void buildStepRows(const TodoTask &task);
    QWidget *buildDateRow(bool reminder, QWidget *parent);
    void openDatePopup(bool reminder);
    QWidget *buildRepeatRow(QWidget *parent);

    TodosStore &m_store;
    AppTheme m_theme;
    QUuid m_taskId;
    QToolButton *m_complete = nullptr;
    QLineEdit *m_title = nullptr;
    QToolButton *m_important = nullptr;
    QWidget *m_steps = nullptr;
    QVBoxLayout *m_stepsLayout = nullptr;
    QLineEdit *m_newStep = nullptr;
    AttachmentGrid *m_attachments = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QToolButton *m_remindButton = nullptr;
    QToolButton *m_remindClear = nullptr;
    QToolButton *m_dueButton = nullptr;
    QToolButton *m_dueClear = nullptr;
    QToolButton *m_repeatButton = nullptr;
    QLabel *m_created = nullptr;
    QList<TodoStep> m_shownSteps;
    bool m_refreshing = false;
    QPointer<QWidget> m_popup;
};

} // namespace corvane
