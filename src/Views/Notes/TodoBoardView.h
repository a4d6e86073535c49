#pragma once

#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QHash>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include "Models/TodoModels.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace corvane {

class AppState;
class TodosStore;
class TodoTaskDetailPanel;

// The rows of one tab of the board: taken afresh from the store when tasks come, go or move;
// a task changed in place updates its own row only.
class TodoListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, CompletedRole, ImportantRole };
    TodoListModel(TodosStore &store, QObject *parent = nullptr);

    void setDoneTab(bool done);
    bool doneTab() const { return m_done; }
    const QList<TodoTask> &rows() const { return m_rows; }
    // The row of the task, -1 when this tab does not show it.
    int rowOf(const QUuid &id) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "2/5 · Mon, Jan 5 · Weekly · Reminder", empty when nothing applies.
    static QString subtitle(const TodoTask &task);

private:
    void reload();
    void updateRow(const QUuid &id);

    TodosStore &m_store;
    QList<TodoTask> m_rows;
    // Row by id; -1 for an id more than one row holds.
    QHash<QUuid, int> m_rowOf;
    // Each row's subtitle once made: measuring and painting a row ask for it again and again.
    mutable std::vector<std::optional<QString>> m_subtitles;
    bool m_done = false;
};

// The to-do section: open and completed tasks on two tabs, the add-task field, and the
// selected task's panel.
class TodoBoardView : public QWidget
{
    Q_OBJECT
public:
    explicit TodoBoardView(AppState &appState, QWidget *parent = nullptr);
    ~TodoBoardView() override;

    TodosStore &store() { return *m_store; }
    std::optional<QUuid> selectedTaskID() const { return m_selectedTaskID; }
    bool doneTab() const { return m_model->doneTab(); }
    std::optional<QUuid> confettiTaskID() const { return m_confettiTaskID; }
    TodoTaskDetailPanel *panel() const { return m_panel; }
    QTimer &confettiTimer() { return m_confettiTimer; }

    // Where a row's check circle lies: its own click target.
    static QRect checkRect(const QRect &row);

    void addTask(const QString &title);
    void toggle(const QUuid &id);
    void select(const std::optional<QUuid> &id);
    void setDoneTab(bool done);
    void openPendingTodoIfNeeded(const std::optional<QUuid> &id);

private:
    void refresh();

    AppState &m_appState;
    TodosStore *m_store = nullptr;
    TodoListModel *m_model = nullptr;
    std::optional<QUuid> m_selectedTaskID;
    std::optional<QUuid> m_confettiTaskID;
    QTimer m_confettiTimer;

    QLabel *m_badge = nullptr;
    QPushButton *m_todoTab = nullptr;
    QPushButton *m_doneTab = nullptr;
    QStackedWidget *m_listArea = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QWidget *m_addBar = nullptr;
    QLineEdit *m_newTask = nullptr;
    TodoTaskDetailPanel *m_panel = nullptr;
};

} // namespace corvane
