#include "Views/Notes/TodoTaskDetailPanel.h"

#include <QCalendarWidget>
#include <QDesktopServices>
#include <QMenu>
#include <QTimeEdit>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Services/TodoAttachmentsService.h"
#include "Views/Notes/AttachmentGrid.h"
#include "ViewModels/TodosStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {

// Makes an auto-raised tool button whose label is used only as its accessible name and tooltip;
// callers set the icon. rebuildSteps() finds step buttons later through the object name given
// here.
QToolButton *symbolButton(const QString &name, const QString &label, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setAutoRaise(true);
    return button;
}

// Makes a frameless line edit whose placeholder also serves as its accessible name, so an empty
// field still has a name for assistive tools.
QLineEdit *plainField(const QString &name, const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(placeholder);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    return field;
}

// Rows go later: the click that removes a row may still be running in one of its buttons.
void clearLayout(QLayout *layout)
{
    // takeAt(0) until it returns null empties the layout front to back. Each widget is hidden at
    // once so it leaves the screen now, while its deletion waits for the event loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // After takeAt the layout item is a separate wrapper owned by the caller, so it is deleted
        // here even though its widget lives on until deleteLater runs.
        delete item;
    }
}

} // namespace

TodoTaskDetailPanel::TodoTaskDetailPanel(TodosStore &store, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_store(store), m_theme(theme)
{
    setObjectName(QStringLiteral("todoTaskDetailPanel"));
    setAccessibleName(tr("Task details"));
    const CVDesignTokens &t = CVDesignTokens::shared();
    // The panel width is fixed at 320 design units, scaled by the shared token set's px().
    setFixedWidth(t.px(320));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(t.px(12), t.px(12), t.px(12), t.px(12));
    m_complete = symbolButton(QStringLiteral("taskCompleteButton"), tr("Complete"), header);
    // Toggling completion also stamps completedAt with the current UTC time, or clears it when the
    // task is reopened, so this handler changes the two fields together.
    connect(m_complete, &QToolButton::clicked, this, [this] {
        TodoTask task = current();
        task.isCompleted = !task.isCompleted;
        task.completedAt = task.isCompleted ? std::optional(QDateTime::currentDateTimeUtc()) : std::nullopt;
        write(task);
    });
    headerRow->addWidget(m_complete);
    m_title = plainField(QStringLiteral("taskTitleField"), tr("Task"), header);
    m_title->setFont(CVDesignTokens::systemFont(15, CVDesignTokens::Weight::semibold, false, t.zoom()));
    // textEdited fires only for user typing, not for the setText in refresh(), so refreshing the
    // title never writes it back. Each keystroke writes the whole task.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        TodoTask task = current();
        task.title = text;
        write(task);
    });
    headerRow->addWidget(m_title, 1);
    m_important = symbolButton(QStringLiteral("taskImportantButton"), tr("Important"), header);
    connect(m_important, &QToolButton::clicked, this, [this] {
        TodoTask task = current();
        task.isImportant = !task.isImportant;
        write(task);
    });
    headerRow->addWidget(m_important);
    auto *close = symbolButton(QStringLiteral("taskCloseButton"), tr("Close"), header);
    close->setIcon(SymbolIcon::icon(QStringLiteral("xmark"),
                                    CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark)));
    // The panel only emits closeRequested; hiding it is up to the listener, and m_taskId stays as
    // it was.
    connect(close, &QToolButton::clicked, this, &TodoTaskDetailPanel::closeRequested);
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(this));

    // The body scrolls as one widget. setWidgetResizable stretches the content to the viewport
    // width, so the fixed panel width bounds every row.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(t.px(12), t.px(12), t.px(12), t.px(12));
    body->setSpacing(t.px(4));
    // m_steps holds one row per step, built by buildStepRows(). rebuildSteps() relies on its
    // layout holding exactly those rows, in step order.
    m_steps = new QWidget(content);
    m_stepsLayout = new QVBoxLayout(m_steps);
    m_stepsLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_steps);
    auto *addRow = new QHBoxLayout;
    auto *plus = new QLabel(content);
    plus->setPixmap(SymbolIcon::icon(QStringLiteral("plus"), theme.accentColor.color()).pixmap(t.px(12), t.px(12)));
    addRow->addWidget(plus);
    m_newStep = plainField(QStringLiteral("addStepField"), tr("Add Step"), content);
    // Return in the add-step field appends a step; addStep() ignores a blank or all-space entry.
    connect(m_newStep, &QLineEdit::returnPressed, this, &TodoTaskDetailPanel::addStep);
    addRow->addWidget(m_newStep, 1);
    body->addLayout(addRow);
    body->addWidget(ThemeStyle::divider(content));

    // The date rows and the repeat row store their buttons in members, so they must be built here
    // before refresh() first runs and dereferences them.
    body->addWidget(buildDateRow(true, content));
    body->addWidget(buildDateRow(false, content));
    body->addWidget(buildRepeatRow(content));
    auto *addFile = new QPushButton(SymbolIcon::icon(QStringLiteral("paperclip"), theme.accentColor.color()), tr("Add File"),
                                    content);
    addFile->setObjectName(QStringLiteral("addFileButton"));
    addFile->setAccessibleName(tr("Add File"));
    addFile->setFlat(true);
    connect(addFile, &QPushButton::clicked, this, [this] {
        // open() shows the dialog window-modal without blocking this handler. WA_DeleteOnClose
        // frees it once it closes, and a single chosen existing file reaches attachFile() through
        // fileSelected.
        auto *dialog = new QFileDialog(this, tr("Add File"));
        dialog->setObjectName(QStringLiteral("addFileDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        connect(dialog, &QFileDialog::fileSelected, this, &TodoTaskDetailPanel::attachFile);
        dialog->open();
    });
    body->addWidget(addFile, 0, Qt::AlignLeft);
    m_attachments = new AttachmentGrid(m_theme, content);
    connect(m_attachments, &AttachmentGrid::openRequested, this, [](const TodoAttachment &attachment) {
        // Only our own copy is ever opened, never a hand-edited path.
        const QString path = TodoAttachmentsService::ownedCopyPath(attachment);
        // An empty path means there is no copy to open, and the click does nothing.
        if (!path.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    connect(m_attachments, &AttachmentGrid::removeRequested, this, [this](const TodoAttachment &attachment) {
        // The stored file is removed first. Then the entry with the same id is dropped from a
        // fresh copy of the task, and the whole task is written.
        TodoAttachmentsService::remove(attachment);
        TodoTask task = current();
        task.attachments.removeIf([&](const TodoAttachment &a) { return a.id == attachment.id; });
        write(task);
    });
    body->addWidget(m_attachments);
    body->addWidget(ThemeStyle::divider(content));
    m_note = new QPlainTextEdit(content);
    m_note->setObjectName(QStringLiteral("taskNoteEditor"));
    m_note->setAccessibleName(tr("Note"));
    m_note->setPlaceholderText(tr("Add a note"));
    m_note->setMinimumHeight(t.px(120));
    // Unlike the line edits, QPlainTextEdit emits textChanged for setPlainText too. The
    // m_refreshing guard is what stops refresh() from writing the note straight back.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        if (m_refreshing)
            return;
        TodoTask task = current();
        task.note = m_note->toPlainText();
        // Comparing against the stored note keeps updateTask() from being called when the text did
        // not change.
        if (task.note != current().note)
            write(task);
    });
    body->addWidget(m_note, 1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(ThemeStyle::divider(this));

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    m_created = new QLabel(footer);
    m_created->setObjectName(QStringLiteral("taskCreatedLabel"));
    m_created->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, false, t.zoom()));
    ThemeStyle::setTextColor(m_created, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark));
    footerRow->addWidget(m_created);
    footerRow->addStretch(1);
    auto *trash = symbolButton(QStringLiteral("deleteTaskButton"), tr("Delete task"), footer);
    trash->setIcon(SymbolIcon::icon(QStringLiteral("trash"),
                                    CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark)));
    // Deleting is also only a request; removing the task is up to the listener.
    connect(trash, &QToolButton::clicked, this, &TodoTaskDetailPanel::deleteRequested);
    footerRow->addWidget(trash);
    column->addWidget(footer);

    // Any change to the task list refreshes the panel. A single-task change refreshes it only when
    // it concerns the shown task.
    connect(&m_store, &TodosStore::tasksChanged, this, &TodoTaskDetailPanel::refresh);
    connect(&m_store, &TodosStore::taskChanged, this, [this](const QUuid &id) {
        if (id == m_taskId)
            refresh();
    });
}

// Builds the reminder row when reminder is true and the due-date row otherwise. The flag picks the
// object names and labels, which optional the clear button resets, and which pair of member
// pointers receives the row's two buttons. The clear button is visible as built; refresh() hides
// it while the matching date is unset.
QWidget *TodoTaskDetailPanel::buildDateRow(bool reminder, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *main = symbolButton(reminder ? QStringLiteral("remindMeButton") : QStringLiteral("dueDateButton"),
                              reminder ? tr("Remind Me") : tr("Add Due Date"), row);
    main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(main, &QToolButton::clicked, this, [this, reminder] { openDatePopup(reminder); });
    layout->addWidget(main, 1, Qt::AlignLeft);
    auto *clear = symbolButton(reminder ? QStringLiteral("clearReminderButton") : QStringLiteral("clearDueDateButton"),
                               reminder ? tr("Remove reminder") : tr("Remove due date"), row);
    clear->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), m_theme.mutedIcon()));
    connect(clear, &QToolButton::clicked, this, [this, reminder] {
        TodoTask task = current();
        (reminder ? task.reminder : task.dueDate).reset();
        write(task);
    });
    layout->addWidget(clear);
    (reminder ? m_remindButton : m_dueButton) = main;
    (reminder ? m_remindClear : m_dueClear) = clear;
    return row;
}

// Opens a calendar-and-time popup under the row's main button, seeded from the stored value in
// local time. Each change to either the date or the time writes at once and there is no confirm
// step, so picking a day and then a time writes twice.
void TodoTaskDetailPanel::openDatePopup(bool reminder)
{
    const TodoTask task = current();
    const std::optional<QDateTime> set = reminder ? task.reminder : task.dueDate;
    // Unset: an hour (a reminder) or a day (a due date) from now, written only once changed.
    const QDateTime start = set ? set->toLocalTime()
                                : (reminder ? QDateTime::currentDateTime().addSecs(3600)
                                            : QDateTime::currentDateTime().addDays(1));
    // Qt::Popup closes when the user clicks outside it, and WA_DeleteOnClose then deletes it.
    // m_popup is a QPointer, so it reads null after that.
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(reminder ? QStringLiteral("reminderPopup") : QStringLiteral("dueDatePopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(popup);
    auto *calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("datePopupCalendar"));
    calendar->setAccessibleName(tr("Date"));
    calendar->setSelectedDate(start.date());
    column->addWidget(calendar);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(tr("Time"), popup));
    timeRow->addStretch(1);
    auto *time = new QTimeEdit(start.time(), popup);
    time->setObjectName(QStringLiteral("datePopupTime"));
    time->setAccessibleName(tr("Time"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    timeRow->addWidget(time);
    column->addLayout(timeRow);
    // The chosen day and time are read as local wall time and stored as UTC. For example, 09:00
    // local in a zone two hours ahead of UTC is stored as 07:00 UTC.
    const auto store = [this, reminder, calendar, time] {
        TodoTask task = current();
        const QDateTime chosen(calendar->selectedDate(), time->time(), Qt::LocalTime);
        (reminder ? task.reminder : task.dueDate) = chosen.toUTC();
        write(task);
    };
    // The calendar and time are seeded before these connections exist, so seeding writes nothing.
    connect(calendar, &QCalendarWidget::selectionChanged, this, store);
    connect(time, &QTimeEdit::timeChanged, this, store);
    popup->setFixedWidth(CVDesignTokens::shared().px(300));
    QWidget *anchor = reminder ? m_remindButton : m_dueButton;
    // A Popup is a top-level window, so it is placed in global coordinates just below the anchor's
    // bottom-left corner.
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    m_popup = popup;
    popup->show();
}

QWidget *TodoTaskDetailPanel::buildRepeatRow(QWidget *parent)
{
    m_repeatButton = symbolButton(QStringLiteral("repeatButton"), tr("Repeat"), parent);
    m_repeatButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_repeatButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_repeatButton);
    menu->setObjectName(QStringLiteral("repeatMenu"));
    for (TodoRepeat rule : TodoRepeats::allCases()) {
        QAction *action = menu->addAction(TodoRepeats::label(rule));
        // Object names of the form repeat- plus the rule's raw value let each action be found by
        // its rule.
        action->setObjectName(QStringLiteral("repeat-") + TodoRepeats::rawValue(rule));
        connect(action, &QAction::triggered, this, [this, rule] {
            TodoTask task = current();
            task.repeatRule = rule;
            write(task);
        });
    }
    m_repeatButton->setMenu(menu);
    return m_repeatButton;
}

// Converts to local time before formatting, so a UTC instant shows the day it falls on locally,
// using the default locale's weekday and month names.
QString TodoTaskDetailPanel::formatDay(const QDateTime &date)
{
    return QLocale().toString(date.toLocalTime(), QStringLiteral("ddd, MMM d"));
}

void TodoTaskDetailPanel::setTask(const QUuid &id)
{
    // Clearing m_shownSteps means refresh() treats any steps of the new task as changed and builds
    // rows for them.
    m_taskId = id;
    m_shownSteps.clear();
    refresh();
}

// Returns a copy of the stored task, so a caller's edits stay local until passed to write().
TodoTask TodoTaskDetailPanel::current() const
{
    if (const auto task = m_store.task(m_taskId))
        return *task;
    // Gone meanwhile: a blank task, never added.
    return TodoTask();
}

void TodoTaskDetailPanel::write(const TodoTask &task)
{
    // The panel's current id, not anything inside the task, is the key passed to updateTask().
    m_store.updateTask(m_taskId, task);
}

void TodoTaskDetailPanel::addStep()
{
    // Surrounding spaces are trimmed, so an entry of only spaces adds nothing.
    const QString title = m_newStep->text().trimmed();
    if (title.isEmpty())
        return;
    TodoTask task = current();
    // A new step gets a fresh id and starts incomplete. The field is cleared only after the write,
    // and only when a step was added.
    task.steps.append({QUuid::createUuid(), title, false});
    write(task);
    m_newStep->clear();
}

void TodoTaskDetailPanel::attachFile(const QString &path)
{
    // The task id is captured now, so the attachment goes to the task that was shown when the file
    // was chosen, even if the user switches tasks before the copy finishes.
    const QUuid id = m_taskId;
    // The watcher is parented to the panel and deletes itself after reporting. Its finished
    // handler runs on the GUI thread.
    auto *watcher = new QFutureWatcher<std::optional<TodoAttachment>>(this);
    connect(watcher, &QFutureWatcher<std::optional<TodoAttachment>>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        const std::optional<TodoAttachment> stored = watcher->result();
        if (!stored)
            return;
        // The task is read again after the copy, not before, so the attachment is appended to
        // whatever the task holds by then.
        auto task = m_store.task(id);
        if (!task) {
            TodoAttachmentsService::remove(*stored); // the task went meanwhile
            return;
        }
        task->attachments.append(*stored);
        m_store.updateTask(id, *task);
        Q_EMIT attachmentStored();
    });
    // The copy runs on the global thread pool. A nullopt result means nothing was stored, and the
    // handler above returns without touching the task.
    watcher->setFuture(QtConcurrent::run([path] { return TodoAttachmentsService::store(path); }));
}

// Pushes the stored task into the widgets. If the task is not in the store, it returns at once and
// the widgets keep whatever they showed. Text fields are compared before being set, so a field
// being typed into keeps its cursor.
void TodoTaskDetailPanel::refresh()
{
    const std::optional<TodoTask> found = m_store.task(m_taskId);
    if (!found)
        return;
    const TodoTask &task = *found;
    // m_refreshing stays true while widgets are updated, so the note handler skips writing. The
    // title and step fields use textEdited and need no guard.
    m_refreshing = true;
    const CVDesignTokens &t = CVDesignTokens::shared();
    m_complete->setIcon(SymbolIcon::icon(task.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                         task.isCompleted ? m_theme.accentColor.color() : m_theme.mutedIcon()));
    m_complete->setChecked(task.isCompleted);
    if (m_title->text() != task.title)
        m_title->setText(task.title);
    m_important->setIcon(SymbolIcon::icon(task.isImportant ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                          task.isImportant ? QColor(Qt::yellow) : m_theme.mutedIcon()));
    // Steps are compared by value with what was last shown, so a refresh caused by another field
    // leaves the step rows alone.
    if (m_shownSteps != task.steps)
        rebuildSteps(task);
    m_attachments->setAttachments(task.attachments);
    if (m_note->toPlainText() != task.note)
        m_note->setPlainText(task.note);
    m_created->setText(tr("Created ") + formatDay(task.createdAt));
    const QColor accent = m_theme.accentColor.color();
    // The reminder shows date and time in the locale's short format, while the due date shows only
    // the day through formatDay().
    m_remindButton->setText(task.reminder ? QLocale().toString(task.reminder->toLocalTime(), QLocale::ShortFormat)
                                          : tr("Remind Me"));
    m_remindButton->setIcon(SymbolIcon::icon(QStringLiteral("bell"), task.reminder ? accent : m_theme.mutedIcon()));
    m_remindClear->setVisible(task.reminder.has_value());
    m_dueButton->setText(task.dueDate ? formatDay(*task.dueDate) : tr("Add Due Date"));
    m_dueButton->setIcon(SymbolIcon::icon(QStringLiteral("calendar"), task.dueDate ? accent : m_theme.mutedIcon()));
    m_dueClear->setVisible(task.dueDate.has_value());
    const bool repeats = task.repeatRule != TodoRepeat::none;
    m_repeatButton->setText(repeats ? TodoRepeats::label(task.repeatRule) : tr("Repeat"));
    m_repeatButton->setIcon(SymbolIcon::icon(QStringLiteral("repeat"), repeats ? accent : m_theme.mutedIcon()));
    Q_UNUSED(t);
    m_refreshing = false;
}

// Updates the rows in place when the shown and new lists hold the same ids in the same order, and
// rebuilds all rows otherwise. For example, shown steps A, B with B renamed keep their rows.
// Adding C changes the size and reordering to B, A breaks the id match, so both of those rebuild.
// The loop then sets each row's icon, title and strike-out from the step at its index.
void TodoTaskDetailPanel::rebuildSteps(const TodoTask &task)
{
    // Rows are rebuilt only when the steps changed, and a row being typed in keeps its field.
    const bool sameShape = m_shownSteps.size() == task.steps.size()
                           && std::equal(m_shownSteps.begin(), m_shownSteps.end(), task.steps.begin(),
                                         [](const TodoStep &a, const TodoStep &b) { return a.id == b.id; });
    if (!sameShape)
        buildStepRows(task);
    for (qsizetype i = 0; i < task.steps.size(); ++i) {
        // Row i belongs to step i because buildStepRows() adds one row per step in order, and
        // clearLayout() has already taken the old rows out of the layout.
        QWidget *row = m_stepsLayout->itemAt(int(i))->widget();
        // Children are found by the object names given in buildStepRows().
        auto *check = row->findChild<QToolButton *>(QStringLiteral("stepCheckButton"));
        auto *field = row->findChild<QLineEdit *>(QStringLiteral("stepTitleField"));
        const TodoStep &step = task.steps.at(i);
        check->setIcon(SymbolIcon::icon(step.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                        step.isCompleted ? m_theme.accentColor.color() : m_theme.mutedIcon()));
        if (field->text() != step.title)
            field->setText(step.title);
        QFont font = field->font();
        font.setStrikeOut(step.isCompleted);
        field->setFont(font);
    }
    // Recorded last, so the next refresh compares against what the rows now show.
    m_shownSteps = task.steps;
}

// Each row's handlers capture the step's id, not its index, and look the step up in a fresh copy
// of the task, so they still reach the right step after others are added or removed. If the id is
// gone, toggling and renaming change nothing, though the task is still written.
void TodoTaskDetailPanel::buildStepRows(const TodoTask &task)
{
    clearLayout(m_stepsLayout);
    for (const TodoStep &step : task.steps) {
        auto *row = new QWidget(m_steps);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *check = symbolButton(QStringLiteral("stepCheckButton"), tr("Complete step"), row);
        const QUuid id = step.id;
        connect(check, &QToolButton::clicked, this, [this, id] {
            TodoTask task = current();
            for (TodoStep &s : task.steps)
                if (s.id == id)
                    s.isCompleted = !s.isCompleted;
            write(task);
        });
        layout->addWidget(check);
        auto *field = plainField(QStringLiteral("stepTitleField"), tr("Step"), row);
        connect(field, &QLineEdit::textEdited, this, [this, id](const QString &text) {
            TodoTask task = current();
            for (TodoStep &s : task.steps)
                if (s.id == id)
                    s.title = text;
            write(task);
        });
        layout->addWidget(field, 1);
        auto *remove = symbolButton(QStringLiteral("stepDeleteButton"), tr("Delete step"), row);
        remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), m_theme.mutedIcon()));
        connect(remove, &QToolButton::clicked, this, [this, id] {
            TodoTask task = current();
            // Removing a step changes the step count, so the refresh that follows rebuilds all
            // rows, and clearLayout() deletes this button's own row later.
            task.steps.removeIf([&](const TodoStep &s) { return s.id == id; });
            write(task);
        });
        layout->addWidget(remove);
        m_stepsLayout->addWidget(row);
    }
}

} // namespace corvane
