/*
 * Builds the default-agent picker. It shows one clickable row per picker preset plus a custom row,
 * then a custom-command field, a warning and a footer. The selection and the custom command are
 * read from DefaultAgentStore at construction and written back at once on a click or an edit.
 * Install marks come from an AgentAvailabilityService owned by this widget. Presets use its
 * installed set, while the custom row uses an asynchronous commandInstalled check, and replies to
 * older checks are discarded by number. refreshRows redraws every row's dot, name colour, hint and
 * checkmark from this state after each selection, availability change and finished check.
 */
#include "Views/Settings/DefaultAgentSettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Models/CodingAgent.h"
#include "Services/AgentAvailabilityService.h"
#include "Services/DefaultAgentStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
// This is the key of the custom row in m_rows. refreshRows uses it to read m_customInstalled
// instead of the installed set.
const QString kCustomId = QStringLiteral("custom");

// The installed marker: a green dot that keeps its place when hidden, so rows stay aligned.
class InstallDot : public QWidget
{
public:
    // The 8×8 size holds even when not installed, because paintEvent simply draws nothing.
    explicit InstallDot(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setInstalled(bool installed)
    {
        m_installed = installed;
        // Exposes the state as a dynamic property as well as through the painting.
        setProperty("installed", installed);
        update();
    }

protected:
    // Paints only the filled circle, and only while installed.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_installed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(52, 199, 89));
        painter.drawEllipse(rect());
    }

private:
    bool m_installed = false;
};

QLabel *rowLabel(const QString &text, double points, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::systemFont(points, W::regular));
    // Mouse events pass through the labels, so a click on the text reaches the row's button
    // underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

DefaultAgentSettingsSection::DefaultAgentSettingsSection(QWidget *parent)
    : QWidget(parent), m_availability(new AgentAvailabilityService({}, {}, this))
{
    setObjectName(QStringLiteral("defaultAgentSection"));
    DefaultAgentStore &store = DefaultAgentStore::shared();
    // Cached so that refreshRows can mark the checkmark without asking the store again.
    m_selectedId = store.agentId();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // On-screen order follows these calls, presets first and custom last, because makeRow appends
    // each button to the layout. m_rows only maps an id to its widgets and keeps no order.
    for (const CodingAgent &agent : CodingAgent::pickerPresets())
        m_rows.insert(agent.id, makeRow(agent.id, agent.name, agent.installHint.value_or(QString())));
    m_rows.insert(kCustomId, makeRow(kCustomId, QStringLiteral("Custom"), {}));

    // Starts with the stored command; when it is empty, the placeholder shows.
    m_command = new QLineEdit(store.customCommand(), this);
    m_command->setObjectName(QStringLiteral("customAgentCommand"));
    m_command->setAccessibleName(QStringLiteral("Custom agent command"));
    m_command->setPlaceholderText(QStringLiteral("Command, e.g. claude --dangerously-skip-permissions"));
    m_command->setFont(CVDesignTokens::systemFont(12, W::regular, true));
    column->addWidget(m_command);
    // textEdited fires only on typing, not on setText. Each keystroke stores the text and starts a
    // new install check.
    connect(m_command, &QLineEdit::textEdited, this, [this](const QString &text) {
        DefaultAgentStore::shared().setCustomCommand(text);
        checkCustomCommand();
    });

    auto *warning = new QWidget(this);
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(0, 2, 0, 2);
    warningRow->setSpacing(6);
    const QColor yellow(255, 204, 0);
    auto *warningIcon = new QLabel(warning);
    warningIcon->setPixmap(
        SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill"), yellow).pixmap(QSize(12, 12)));
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    auto *warningText = rowLabel(QStringLiteral("Custom agents run as plain CLIs. No permission hook or approval "
                                                "UI, no coordination MCP, no context injection. The HUD shows only "
                                                "working and done, never waiting."),
                                 11, warning);
    warningText->setWordWrap(true);
    QPalette pal = warningText->palette();
    pal.setColor(QPalette::WindowText, yellow);
    warningText->setPalette(pal);
    warningRow->addWidget(warningText, 1);
    column->addWidget(warning);

    auto *footer = rowLabel(QStringLiteral("New agent chats open with this agent."), 11, this);
    footer->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footer);

    // Redraws every row whenever the service's installed set changes.
    connect(m_availability, &AgentAvailabilityService::installedChanged, this, &DefaultAgentSettingsSection::refreshRows);
    // The first drawing uses whatever the service holds now. showEvent asks for fresh data.
    refreshRows();
}

DefaultAgentSettingsSection::Row DefaultAgentSettingsSection::makeRow(const QString &id, const QString &name,
                                                                      const QString &hint)
{
    Row row;
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("agentRow.") + id);
    button->setAccessibleName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setGraphicsEffect(new HoverBrighten(0.08, 1.0, button));
    auto *line = new QHBoxLayout(button);
    line->setContentsMargins(4, 3, 4, 3);
    line->setSpacing(8);
    auto *dot = new InstallDot(button);
    dot->setObjectName(QStringLiteral("installDot"));
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(dot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    row.name = rowLabel(name, 13, button);
    row.name->setObjectName(QStringLiteral("agentName"));
    texts->addWidget(row.name);
    // Presets with no hint, and the custom row, get no hint label. row.hint stays null, and
    // refreshRows checks for that.
    if (!hint.isEmpty()) {
        row.hint = rowLabel(hint, 11, button);
        row.hint->setObjectName(QStringLiteral("installHint"));
        row.hint->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(row.hint);
    }
    line->addLayout(texts, 1);
    // The fixed 14×14 size reserves the checkmark's space on every row, so names line up whether
    // or not they are selected.
    row.check = rowLabel({}, 12, button);
    row.check->setObjectName(QStringLiteral("checkmark"));
    row.check->setFixedSize(14, 14);
    line->addWidget(row.check, 0, Qt::AlignVCenter);
    row.button = button;
    row.dot = dot;
    // The flat button's own height would clip the two-line label.
    button->setMinimumHeight(line->sizeHint().height());
    // layout() is the column set in the constructor. makeRow must run only after that layout
    // exists.
    layout()->addWidget(button);
    // The id is captured by value, so each row's click selects its own id.
    connect(button, &QPushButton::clicked, this, [this, id] { select(id); });
    return row;
}

void DefaultAgentSettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show re-queries availability and re-checks the custom command, so a tool installed
    // while the page was hidden is picked up.
    m_availability->refresh();
    checkCustomCommand();
}

void DefaultAgentSettingsSection::select(const QString &id)
{
    // The local copy and the store are updated together, then the rows are redrawn to move the
    // checkmark.
    m_selectedId = id;
    DefaultAgentStore::shared().setAgentId(id);
    refreshRows();
}

void DefaultAgentSettingsSection::checkCustomCommand()
{
    // Each check gets the next number. If the text is edited three times, checks 1, 2 and 3 start;
    // a late reply to check 2 sees m_customCheck at 3 and is dropped.
    const quint64 check = ++m_customCheck;
    m_availability->commandInstalled(m_command->text())
        .then(MainThread::anchor(), MainThread::guarded(this, [this, check](bool installed) {
                  // A check for a text that has changed since is dropped.
                  if (check != m_customCheck)
                      return;
                  m_customInstalled = installed;
                  refreshRows();
              }));
}

void DefaultAgentSettingsSection::refreshRows()
{
    // The installed set is read once per redraw and then used for every row.
    const QSet<QString> installed = m_availability->installed();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const Row &row = it.value();
        // The custom row takes its state from the last accepted command check; every other row
        // looks its id up in the service's set.
        const bool isInstalled = it.key() == kCustomId ? m_customInstalled : installed.contains(it.key());
        // The cast holds because makeRow creates every dot as an InstallDot.
        static_cast<InstallDot *>(row.dot)->setInstalled(isInstalled);
        row.name->setForegroundRole(isInstalled ? QPalette::WindowText : QPalette::PlaceholderText);
        row.name->setProperty("installed", isInstalled);
        if (row.hint)
            row.hint->setVisible(!isInstalled);
        const bool selected = it.key() == m_selectedId;
        // Only the selected row gets a pixmap. Every other row gets a null pixmap, which clears
        // any earlier checkmark.
        row.check->setPixmap(selected ? SymbolIcon::icon(QStringLiteral("checkmark"),
                                                         palette().color(QPalette::PlaceholderText))
                                            .pixmap(QSize(14, 14))
                                      : QPixmap());
        row.check->setProperty("shown", selected);
    }
}

} // namespace corvane
