#include "Views/Notes/TodoBoardView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Services/TodosService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/TodosStore.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Notes/TodoTaskDetailPanel.h"

namespace corvane {

TodoListModel::TodoListModel(TodosStore &store, QObject *parent) : QAbstractListModel(parent), m_store(store)
{
    connect(&store, &TodosStore::tasksChanged, this, &TodoListModel::reload);
    connect(&store, &TodosStore::taskChanged, this, &TodoListModel::updateRow);
    reload();
}

// Choosing the tab already shown returns early and spares a full model reset.
void TodoListModel::setDoneTab(bool done)
{
    if (done == m_done)
        return;
    m_done = done;
    reload();
}

void TodoListModel::reload()
{
    // Rows, id map and subtitle cache are all replaced between beginResetModel and endResetModel,
    // so views never see them half rebuilt.
    beginResetModel();
    m_rows = m_done ? m_store.done() : m_store.ongoing();
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    // The cache gets one empty slot per row, so each subtitle is made again on first request.
    m_subtitles.assign(std::size_t(m_rows.size()), std::nullopt);
    for (int row = 0; row < m_rows.size(); ++row) {
        const QUuid &id = m_rows.at(row).id;
        // An id seen a second time is stored as -1. For example, rows A, B, A give A→-1 and B→1,
        // because the third row finds A already present.
        m_rowOf.insert(id, m_rowOf.contains(id) ? -1 : row);
    }
    endResetModel();
}

int TodoListModel::rowOf(const QUuid &id) const
{
    // An id that is absent gets the default -1 and returns at once. So does a stored non-negative
    // row. Only the -1 marker for a shared id falls through to the scan, so with rows A, B, A,
    // rowOf(A) answers 0.
    const int row = m_rowOf.value(id, -1);
    if (row >= 0 || !m_rowOf.contains(id))
        return row;
    // Shared by several rows (a hand-edited file): the first of them.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

void TodoListModel::updateRow(const QUuid &id)
{
    // A task that this tab does not show is ignored here. If it moved between tabs, the store's
    // tasksChanged reload handles it.
    const auto found = m_rowOf.constFind(id);
    if (found == m_rowOf.constEnd())
        return;
    const std::optional<TodoTask> task = m_store.task(id);
    // The task may no longer be in the store, or its id may be shared by several rows. In both
    // cases only a full reload is certain to be right.
    if (*found < 0 || !task) {
        reload(); // which of the rows holding the id changed is not known
        return;
    }
    const int row = *found;
    // The row's height follows whether it has a subtitle.
    const bool resized = subtitle(m_rows.at(row)).isEmpty() != subtitle(*task).isEmpty();
    m_rows[row] = *task;
    // The cached subtitle is cleared so that the next SubtitleRole request builds it from the new
    // task.
    m_subtitles[std::size_t(row)].reset();
    if (resized) {
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
    } else {
        Q_EMIT dataChanged(index(row), index(row));
    }
}

int TodoListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TodoListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or a row beyond m_rows, yields an empty QVariant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TodoTask &task = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return task.title;
    case IdRole:
        return task.id;
    case SubtitleRole: {
        // This takes a reference into the mutable cache, so the first request fills the slot and
        // later ones reuse it until reload or updateRow empties it.
        std::optional<QString> &made = m_subtitles[std::size_t(index.row())];
        if (!made)
            made = subtitle(task);
        return *made;
    }
    case CompletedRole:
        return task.isCompleted;
    case ImportantRole:
        return task.isImportant;
    default:
        return {};
    }
}

// Whichever parts apply are joined in a fixed order: step progress, due day, repeat label,
// reminder. For example, a task with 2 of 5 steps completed and a reminder, but no due date and no
// repeat, gives "2/5 · Reminder". A task with none of these gives an empty string, which keeps its
// row to one line.
QString TodoListModel::subtitle(const TodoTask &task)
{
    QStringList parts;
    if (!task.steps.isEmpty())
        parts.append(QStringLiteral("%1/%2").arg(task.completedStepCount()).arg(task.steps.size()));
    if (task.dueDate)
        parts.append(TodoTaskDetailPanel::formatDay(*task.dueDate));
    if (task.repeatRule != TodoRepeat::none)
        parts.append(TodoRepeats::label(task.repeatRule));
    if (task.reminder)
        parts.append(QObject::tr("Reminder"));
    return parts.join(QStringLiteral(" · "));
}

namespace {

// One task row: the check circle (its own click target), title, subtitle and the star.
class TodoRowDelegate : public QStyledItemDelegate
{
public:
    // The theme is held by value in m_theme. onToggle receives the row's task id when the circle
    // is released.
    TodoRowDelegate(const AppTheme &theme, std::function<void(const QUuid &)> onToggle, QObject *parent)
        : QStyledItemDelegate(parent), m_theme(theme), m_onToggle(std::move(onToggle))
    {
    }

    static QRect checkRect(const QRect &row) { return TodoBoardView::checkRect(row); }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Row height depends only on whether the subtitle is non-empty: 48 with it, 36 without,
        // both scaled by px.
        const bool twoLines = !index.data(TodoListModel::SubtitleRole).toString().isEmpty();
        return QSize(200, CVDesignTokens::shared().px(twoLines ? 48 : 36));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CVDesignTokens &t = CVDesignTokens::shared();
        // The painter is saved and restored around the row, since the same painter draws every
        // row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The row is inset 4 horizontally and 2 vertically. A selected row gets a rounded accent
        // fill at 12% opacity.
        const QRect row = option.rect.adjusted(t.px(4), t.px(2), -t.px(4), -t.px(2));
        if (option.state & QStyle::State_Selected) {
            QColor fill = m_theme.accentColor.color();
            fill.setAlphaF(0.12);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(row, t.px(6), t.px(6));
        }
        const bool done = index.data(TodoListModel::CompletedRole).toBool();
        const QIcon check = SymbolIcon::icon(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                             done ? m_theme.accentColor.color() : m_theme.mutedIcon());
        // Drawn from the shared pixmap cache: the symbol is not rendered again for every row.
        const QRect box = checkRect(option.rect);
        // The device pixel ratio is passed to pixmap so that icons stay sharp on high-density
        // screens.
        const qreal ratio = painter->device()->devicePixelRatioF();
        painter->drawPixmap(box, check.pixmap(box.size(), ratio));
        const QColor primary = m_theme.editorText.color();
        const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
        // The title begins 10 px right of the circle. The right edge starts 8 px inside the row.
        const int left = checkRect(option.rect).right() + t.px(10);
        int right = row.right() - t.px(8);
        // An important task reserves an 11 px star at the right edge, and right moves left past
        // the star plus an 8 px gap so the title cannot run under it.
        if (index.data(TodoListModel::ImportantRole).toBool()) {
            const int side = t.px(11);
            const QRect star(right - side, row.center().y() - side / 2, side, side);
            painter->drawPixmap(star, SymbolIcon::icon(QStringLiteral("star.fill"), QColor(Qt::yellow)).pixmap(star.size(), ratio));
            right -= side + t.px(8);
        }
        QFont titleFont = CVDesignTokens::systemFont(13, CVDesignTokens::Weight::regular, false, t.zoom());
        titleFont.setStrikeOut(done);
        const QString subtitle = index.data(TodoListModel::SubtitleRole).toString();
        // Without a subtitle, the title fills the row and is centred vertically. With one, the
        // title ends 2 px below the centre and sits on that line, while the subtitle starts 4 px
        // below the centre. Both are elided to the width that is left.
        QRect titleRect(left, row.top(), right - left, row.height());
        if (!subtitle.isEmpty())
            titleRect.setBottom(row.center().y() + t.px(2));
        painter->setFont(titleFont);
        painter->setPen(done ? secondary : primary);
        const QFontMetrics metrics(titleFont);
        painter->drawText(titleRect, Qt::AlignLeft | (subtitle.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom),
                          metrics.elidedText(index.data().toString(), Qt::ElideRight, titleRect.width()));
        if (!subtitle.isEmpty()) {
            const QFont small = CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, t.zoom());
            painter->setFont(small);
            painter->setPen(secondary);
            painter->drawText(QRect(left, row.center().y() + t.px(4), right - left, row.height() / 2),
                              Qt::AlignLeft | Qt::AlignTop,
                              QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, right - left));
        }
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // A release inside the circle, widened by 4 on each side, toggles the task and consumes
        // the event.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (checkRect(option.rect).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint())) {
                m_onToggle(index.data(TodoListModel::IdRole).toUuid());
                return true;
            }
        }
        // Press and double-click both record whether they landed on the circle. The board's
        // clicked handler reads that flag afterwards to decide whether to select.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_pressedOnCheck = checkRect(option.rect).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint());
            if (m_pressedOnCheck)
                return true; // the circle does not select the row
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // The list reports a click on the circle too; the board then leaves the selection alone.
    bool pressedOnCheck() const { return m_pressedOnCheck; }

private:
    AppTheme m_theme;
    std::function<void(const QUuid &)> m_onToggle;
    bool m_pressedOnCheck = false;
};

// The list lays every row out again on any changed row (a row may have grown); this model
// changes a row's height only by a layout change, so a changed row is just drawn again.
class TodoListView : public QListView
{
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        // This skips QListView::dataChanged by calling the implementation one level up.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};

QPushButton *tabButton(const QString &name, const QString &text, QWidget *parent)
{
    // The button is checkable, but refresh sets its checked state after every tab click. Clicking
    // the tab already checked therefore leaves it checked.
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCheckable(true);
    button->setFlat(true);
    return button;
}

} // namespace

QRect TodoBoardView::checkRect(const QRect &row)
{
    // The circle is a 16 px square, 12 px from the row's left edge and centred vertically.
    // Drawing, hit-testing and title placement all use it, so moving it moves all three. If px
    // left values unchanged, a row at y 0..35 would have its centre at 17 and the box top at 9.
    const int side = CVDesignTokens::shared().px(16);
    return QRect(row.left() + CVDesignTokens::shared().px(12), row.center().y() - side / 2, side, side);
}

TodoBoardView::TodoBoardView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("todoBoardView"));
    setAccessibleName(tr("To-dos"));
    const AppTheme &theme = appState.currentTheme();
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QColor accent = theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);

    // The store is filled from the loaded tasks before the model is built, so the model's first
    // reload already sees them.
    m_store = new TodosStore({}, {}, this);
    const TodosService::LoadResult loaded = TodosService::loadForEditing();
    m_store->setTasks(loaded.tasks);
    // A non-empty setAsidePath means the saved list could not be read. The warning names that
    // path.
    if (!loaded.setAsidePath.isEmpty())
        ToastManager::shared().show(tr("Your to-do list could not be read"),
                                    tr("It was kept as %1; the board starts empty.").arg(loaded.setAsidePath),
                                    ToastManager::Style::warning);
    m_model = new TodoListModel(*m_store, this);
    // The single-shot timer clears m_confettiTaskID 2.5 s after each toggle to done; every new
    // completion restarts it.
    m_confettiTimer.setSingleShot(true);
    m_confettiTimer.setInterval(2500);
    connect(&m_confettiTimer, &QTimer::timeout, this, [this] { m_confettiTaskID.reset(); });

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *board = new QWidget(this);
    board->setObjectName(QStringLiteral("todoBoard"));
    auto *column = new QVBoxLayout(board);
    column->setContentsMargins(t.px(20), t.px(16), t.px(20), t.px(16));
    column->setSpacing(t.px(12));
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tr("Todo!"), board);
    title->setFont(CVDesignTokens::systemFont(22, CVDesignTokens::Weight::bold, false, t.zoom()));
    ThemeStyle::setTextColor(title, accent);
    header->addWidget(title);
    m_badge = new QLabel(board);
    m_badge->setObjectName(QStringLiteral("todoCountBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumSize(t.px(20), t.px(20));
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: %2px; padding: 0 %3px; "
                                          "font-weight: 600; }")
                               .arg(accent.name())
                               .arg(t.px(10))
                               .arg(t.px(4)));
    header->addWidget(m_badge);
    header->addStretch(1);
    m_todoTab = tabButton(QStringLiteral("todoTabButton"), tr("Todo"), board);
    m_doneTab = tabButton(QStringLiteral("doneTabButton"), tr("Done"), board);
    connect(m_todoTab, &QPushButton::clicked, this, [this] { setDoneTab(false); });
    connect(m_doneTab, &QPushButton::clicked, this, [this] { setDoneTab(true); });
    header->addWidget(m_todoTab);
    header->addWidget(m_doneTab);
    column->addLayout(header);

    m_listArea = new QStackedWidget(board);
    auto *empty = new QWidget(m_listArea);
    empty->setObjectName(QStringLiteral("todoEmptyState"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel(empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("todoEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(CVDesignTokens::systemFont(18, CVDesignTokens::Weight::semibold, false, t.zoom()));
    ThemeStyle::setTextColor(m_emptyTitle, accent);
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(QStringLiteral("todoEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    ThemeStyle::setTextColor(m_emptyText, secondary);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_listArea->addWidget(empty);
    m_list = new TodoListView(m_listArea);
    m_list->setObjectName(QStringLiteral("todoList"));
    m_list->setAccessibleName(tr("Tasks"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_model);
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is parented to the list. Its toggle callback goes through the board's toggle,
    // so the confetti state is kept.
    auto *delegate = new TodoRowDelegate(theme, [this](const QUuid &id) { toggle(id); }, m_list);
    m_list->setItemDelegate(delegate);
    // A click that began on the circle has already toggled the task, so it leaves the selection
    // alone.
    connect(m_list, &QListView::clicked, this, [this, delegate](const QModelIndex &index) {
        if (!delegate->pressedOnCheck())
            select(index.data(TodoListModel::IdRole).toUuid());
    });
    m_listArea->addWidget(m_list);
    column->addWidget(m_listArea, 1);

    m_addBar = new QWidget(board);
    auto *addRow = new QHBoxLayout(m_addBar);
    addRow->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    auto *plus = new QLabel(m_addBar);
    plus->setPixmap(SymbolIcon::icon(QStringLiteral("plus"), accent).pixmap(t.px(14), t.px(14)));
    addRow->addWidget(plus);
    m_newTask = new QLineEdit(m_addBar);
    m_newTask->setObjectName(QStringLiteral("addTaskField"));
    m_newTask->setAccessibleName(tr("Add a Task"));
    m_newTask->setPlaceholderText(tr("Add a Task"));
    m_newTask->setFrame(false);
    // The add field is cleared only when the store accepts the title (see addTask).
    connect(m_newTask, &QLineEdit::returnPressed, this, [this] { addTask(m_newTask->text()); });
    addRow->addWidget(m_newTask, 1);
    column->addWidget(m_addBar);
    outer->addWidget(board, 1);

    m_panel = new TodoTaskDetailPanel(*m_store, theme, this);
    // The panel starts hidden, and only refresh shows it once a stored task is selected.
    m_panel->hide();
    connect(m_panel, &TodoTaskDetailPanel::closeRequested, this, [this] { select(std::nullopt); });
    connect(m_panel, &TodoTaskDetailPanel::deleteRequested, this, [this] {
        // The selected task is deleted, if there is one, and then the selection is cleared so the
        // panel closes.
        if (m_selectedTaskID)
            m_store->deleteTask(*m_selectedTaskID);
        select(std::nullopt);
    });
    outer->addWidget(m_panel);

    // The model connected to tasksChanged earlier, and Qt runs direct connections in connection
    // order. The model therefore reloads before refresh reads its row count.
    connect(m_store, &TodosStore::tasksChanged, this, &TodoBoardView::refresh);
    connect(&appState, &AppState::pendingOpenTodoIdChanged, this,
            [this] { openPendingTodoIfNeeded(m_appState.pendingOpenTodoId()); });
    refresh();
    // This runs after the first refresh, so a task requested before the board existed is opened
    // now.
    openPendingTodoIfNeeded(appState.pendingOpenTodoId());
}

TodoBoardView::~TodoBoardView()
{
    // Every change was handed to the writer; the board's end waits for the last one.
    TodosWriter::shared().flush();
}

void TodoBoardView::addTask(const QString &title)
{
    // The store may refuse the title and return nothing. In that case the typed text stays in the
    // field.
    const auto task = m_store->addTask(title);
    if (!task)
        return;
    m_newTask->clear();
    // Selecting the new task opens it in the detail panel.
    select(task->id);
}

void TodoBoardView::toggle(const QUuid &id)
{
    const auto task = m_store->task(id);
    if (!task)
        return;
    // The state is read before the toggle, so confetti starts only when an open task is completed
    // and never when one is reopened.
    const bool wasOpen = !task->isCompleted;
    m_store->toggleCompleted(id);
    if (wasOpen) {
        m_confettiTaskID = id;
        m_confettiTimer.start();
    }
}

void TodoBoardView::select(const std::optional<QUuid> &id)
{
    // Clearing the selection leaves the panel's task as it was. Refresh then hides the panel.
    m_selectedTaskID = id;
    if (id)
        m_panel->setTask(*id);
    refresh();
}

void TodoBoardView::setDoneTab(bool done)
{
    // The model resets to the other tab, and refresh updates the tab buttons, add bar and empty
    // page to match.
    m_model->setDoneTab(done);
    refresh();
}

void TodoBoardView::openPendingTodoIfNeeded(const std::optional<QUuid> &id)
{
    // An id that the store does not hold returns before the pending value is cleared, so that
    // value stays set in AppState.
    if (!id)
        return;
    const auto task = m_store->task(*id);
    if (!task)
        return;
    if (m_model->doneTab() && !task->isCompleted)
        setDoneTab(false);
    select(*id);
    // This is cleared after selecting. If clearing emits the change signal again, the empty id
    // returns at the first check.
    m_appState.setPendingOpenTodoId(std::nullopt);
}

void TodoBoardView::refresh()
{
    const AppTheme &theme = m_appState.currentTheme();
    const CVDesignTokens &t = CVDesignTokens::shared();
    const bool done = m_model->doneTab();
    // The badge counts open tasks whichever tab is showing, and it is hidden at zero.
    const qsizetype open = m_store->ongoing().size();
    m_badge->setText(QString::number(open));
    m_badge->setVisible(open > 0);
    m_todoTab->setChecked(!done);
    m_doneTab->setChecked(done);
    m_addBar->setVisible(!done);
    if (m_model->rowCount() == 0) {
        // Page 0 is the empty state and page 1 is the list, following the order in which they were
        // added to m_listArea.
        m_listArea->setCurrentIndex(0);
        m_emptyIcon->setPixmap(SymbolIcon::icon(done ? QStringLiteral("tray") : QStringLiteral("coffee"),
                                                done ? theme.mutedIcon() : theme.accentColor.color())
                                   .pixmap(t.px(done ? 40 : 76), t.px(done ? 40 : 76)));
        m_emptyTitle->setVisible(!done);
        m_emptyTitle->setText(tr("All done!"));
        m_emptyText->setText(done ? tr("No completed tasks yet") : tr("Nothing on your plate. Grab a coffee."));
    } else {
        m_listArea->setCurrentIndex(1);
    }
    // The panel shows only while the selected id is still in the store. A deleted task hides the
    // panel even though m_selectedTaskID keeps its value.
    const bool showPanel = m_selectedTaskID && m_store->task(*m_selectedTaskID);
    m_panel->setVisible(showPanel);
    if (m_selectedTaskID) {
        // The list follows the selected task only when this tab shows it. Otherwise the current
        // index is left as it was.
        if (const int row = m_model->rowOf(*m_selectedTaskID); row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    } else {
        m_list->clearSelection();
    }
}

} // namespace corvane
