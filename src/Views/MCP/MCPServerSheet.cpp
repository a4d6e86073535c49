/*
 * Builds the form of a dialog that adds or edits one MCP server, keeps its Save button in step
 * with what has been typed, and turns the fields into an MCPServer when Save is clicked. The
 * constructor lays out these sections: name, location, connection type, URL or command with
 * arguments, and environment-variable rows. In edit mode it then fills them from the server being
 * edited. Every field change runs updateState, which refreshes the location caption, marks
 * duplicate variable names and enables Save only while isComplete holds. Save passes builtServer's
 * result to onSave, and the dialog does not close itself.
 */
#include "Views/MCP/MCPServerSheet.h"

#include <algorithm>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Toolkit/CreateSheetParts.h"

namespace corvane {

namespace {

// True for the Unicode line-break characters: the four controls from line feed to carriage return,
// next line, and the line and paragraph separators. trimmed keeps these characters and
// argumentLines splits on each of them.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// One segment of a segmented switch.
QPushButton *segment(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCheckable(true);
    // Kept from becoming the dialog's default button when it has focus, so pressing Return in a
    // field does not press a segment.
    button->setAutoDefault(false);
    return button;
}

QString typeName(MCPServerSheet::ConnectionType type)
{
    // Also serves as the segment's label and as the suffix of its object name, for example
    // mcpServerType-URL.
    return type == MCPServerSheet::ConnectionType::url ? QStringLiteral("URL") : QStringLiteral("Command");
}

} // namespace

QList<MCPSource> MCPServerSheet::editableSources(bool hasRepository)
{
    // Global (Local) names a file the agent does not read servers from: its entries are listed
    // and can be moved, but no new one goes there.
    if (hasRepository)
        return {MCPSource::project, MCPSource::projectLocal, MCPSource::global};
    return {MCPSource::global};
}

QString MCPServerSheet::trimmed(const QString &text)
{
    // Walks inwards from both ends and stops at the first character that is not white space or
    // that is a line break. So "  a b \n" gives "a b \n": the two leading spaces go, but the
    // trailing line feed stops the right-hand scan and stays.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace() && !isLineBreak(text.at(start)))
        ++start;
    while (end > start && text.at(end - 1).isSpace() && !isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Splits at every line-break character and drops lines that are blank after trimming, but keeps
// every other line untouched. For "--port\n\n 8080 \r\n" the result is "--port" and " 8080 ". The
// empty line and the empty piece between \r and \n are dropped, and the spaces around 8080 stay.
QStringList MCPServerSheet::argumentLines(const QString &text)
{
    QStringList lines;
    QString line;
    const auto keep = [&] {
        if (!trimmed(line).isEmpty())
            lines << line;
        line.clear();
    };
    for (QChar c : text) {
        if (isLineBreak(c))
            keep();
        else
            line += c;
    }
    // Flushes the text after the last break, so input without a trailing newline keeps its final
    // line.
    keep();
    return lines;
}

MCPServerSheet::MCPServerSheet(AppState &appState, std::optional<MCPServer> server,
                               std::function<void(const MCPServer &)> onSave, QWidget *parent)
    : QDialog(parent), m_server(std::move(server)), m_onSave(std::move(onSave))
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    // A present server means edit mode: the title, the Save label, the locked location and the
    // prefilled fields all follow from it.
    const bool editing = m_server.has_value();
    const QColor accent = appState.currentTheme().accentColor.color();
    const CreateSheetParts::Frame frame = CreateSheetParts::frame(
        this, QStringLiteral("mcpServer"), QStringLiteral("cable.connector"), accent,
        editing ? QStringLiteral("Edit MCP Server") : QStringLiteral("Add MCP Server"));
    setFixedSize(t.px(440), t.px(560));
    QWidget *form = frame.form;
    QVBoxLayout *sections = frame.sections;
    const auto section = [&](const QString &label) {
        sections->addSpacing(t.px(10));
        sections->addWidget(CreateSheetParts::sectionLabel(label, form));
    };
    const auto lineEdit = [&](const QString &name, const QString &accessible, const QString &placeholder,
                              bool mono) {
        auto *field = new QLineEdit(form);
        field->setObjectName(name);
        field->setAccessibleName(accessible);
        field->setPlaceholderText(placeholder);
        if (mono)
            field->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular, true, t.zoom()));
        // Every line edit made by this helper reruns updateState on each keystroke.
        connect(field, &QLineEdit::textChanged, this, &MCPServerSheet::updateState);
        return field;
    };

    section(QStringLiteral("Name"));
    m_name = lineEdit(QStringLiteral("mcpServerNameField"), QStringLiteral("Name"),
                      QStringLiteral("my-server"), false);
    sections->addWidget(m_name);

    section(QStringLiteral("Location"));
    const bool hasRepository = !appState.currentRepoPath().isEmpty();
    QList<MCPSource> sources = editableSources(hasRepository);
    // A new entry defaults to the project location when a repository is open and to the global one
    // otherwise.
    m_source = hasRepository ? MCPSource::project : MCPSource::global;
    if (editing) {
        m_source = m_server->source;
        // An edited entry may sit in a location that editableSources does not offer. It is
        // appended so that its segment exists and can show as checked.
        if (!sources.contains(m_source))
            sources << m_source;
    }
    auto *sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(0);
    m_sources = new QButtonGroup(this);
    for (MCPSource source : sources) {
        const QString label = MCPServer::rawValue(source);
        QPushButton *button = segment(QStringLiteral("mcpServerLocation-") + label, label, form);
        button->setChecked(source == m_source);
        // The location can be chosen only for a new entry; in edit mode every segment is disabled.
        button->setEnabled(!editing);
        // The button id is the MCPSource value, which the idClicked handler below casts back.
        m_sources->addButton(button, int(source));
        sourceRow->addWidget(button);
    }
    sections->addLayout(sourceRow);
    m_sourceFile = CreateSheetParts::caption(QString(), form);
    m_sourceFile->setObjectName(QStringLiteral("mcpServerLocationFile"));
    sections->addWidget(m_sourceFile);
    connect(m_sources, &QButtonGroup::idClicked, this, [this](int id) {
        m_source = MCPSource(id);
        updateState();
    });

    section(QStringLiteral("Type"));
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(0);
    m_types = new QButtonGroup(this);
    for (ConnectionType type : {ConnectionType::command, ConnectionType::url}) {
        QPushButton *button =
            segment(QStringLiteral("mcpServerType-") + typeName(type), typeName(type), form);
        // Ids are the enum values; setConnectionType looks its button up by them.
        m_types->addButton(button, int(type));
        typeRow->addWidget(button);
    }
    sections->addLayout(typeRow);
    connect(m_types, &QButtonGroup::idClicked, this,
            [this](int id) { setConnectionType(ConnectionType(id)); });

    // Both sections are always built. setConnectionType shows one and hides the other, and the
    // hidden one keeps its text, which isComplete and builtServer then ignore.
    m_urlSection = new QWidget(form);
    auto *urlColumn = new QVBoxLayout(m_urlSection);
    urlColumn->setContentsMargins(0, 0, 0, 0);
    urlColumn->addSpacing(t.px(10));
    urlColumn->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Server URL"), m_urlSection));
    m_url = lineEdit(QStringLiteral("mcpServerUrlField"), QStringLiteral("Server URL"),
                     QStringLiteral("https://mcp.example.com/mcp"), true);
    urlColumn->addWidget(m_url);
    sections->addWidget(m_urlSection);

    m_commandSection = new QWidget(form);
    auto *commandColumn = new QVBoxLayout(m_commandSection);
    commandColumn->setContentsMargins(0, 0, 0, 0);
    commandColumn->addSpacing(t.px(10));
    commandColumn->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Command"), m_commandSection));
    m_command = lineEdit(QStringLiteral("mcpServerCommandField"), QStringLiteral("Command"),
                         QStringLiteral("npx"), true);
    commandColumn->addWidget(m_command);
    commandColumn->addSpacing(t.px(10));
    commandColumn->addWidget(
        CreateSheetParts::sectionLabel(QStringLiteral("Arguments (one per line)"), m_commandSection));
    m_args = CreateSheetParts::textEditor(QStringLiteral("mcpServerArgsField"), QStringLiteral("Arguments"),
                                          QString(), 70, true, m_commandSection);
    commandColumn->addWidget(m_args);
    sections->addWidget(m_commandSection);

    section(QStringLiteral("Environment Variables"));
    m_envRows = new QVBoxLayout;
    m_envRows->setSpacing(t.px(4));
    sections->addLayout(m_envRows);
    // Shown by updateState while two non-empty variable names are equal.
    m_duplicateNote = new QLabel(QStringLiteral("Two variables share a name."), form);
    m_duplicateNote->setObjectName(QStringLiteral("mcpServerDuplicateKeys"));
    m_duplicateNote->setFont(CVFont::tiny());
    ThemeStyle::setTextColor(m_duplicateNote, QColor(255, 59, 48));
    m_duplicateNote->hide();
    sections->addWidget(m_duplicateNote);
    auto *addVariable =
        new QPushButton(SymbolIcon::icon(QStringLiteral("plus"), palette().color(QPalette::PlaceholderText)),
                        QStringLiteral("Add Variable"), form);
    addVariable->setObjectName(QStringLiteral("mcpServerAddVariable"));
    addVariable->setAccessibleName(QStringLiteral("Add Variable"));
    addVariable->setFlat(true);
    addVariable->setAutoDefault(false);
    // Adds an empty row. Its empty name keeps it out of the duplicate check and out of the saved
    // env until a name is typed.
    connect(addVariable, &QPushButton::clicked, this, [this] { addEnvRow({}, {}); });
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(addVariable);
    addRow->addStretch(1);
    sections->addLayout(addRow);

    const CreateSheetParts::Actions actions =
        CreateSheetParts::actionBar(this, frame, QStringLiteral("mcpServerSave"),
                                    editing ? QStringLiteral("Save") : QStringLiteral("Add"));
    // Must be set before the edit-mode filling below. The fields' textChanged connections and
    // addEnvRow both call updateState, which enables or disables this button.
    m_save = actions.create;
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Checked again even though the button is disabled while the form is incomplete. The
        // dialog stays open; closing is left to the onSave side.
        if (isComplete() && m_onSave)
            m_onSave(builtServer());
    });

    ConnectionType type = ConnectionType::command;
    if (editing) {
        m_name->setText(m_server->name);
        m_command->setText(m_server->command);
        // Arguments are shown one per line, the form that argumentLines reads back.
        m_args->setPlainText(m_server->args.join(QLatin1Char('\n')));
        m_url->setText(m_server->url.value_or(QString()));
        // The type follows isURLBased on the stored server, yet both the command and URL fields
        // are filled.
        type = m_server->isURLBased() ? ConnectionType::url : ConnectionType::command;
        // QMap iterates in key order, upper case before lower case.
        for (auto it = m_server->env.begin(); it != m_server->env.end(); ++it)
            addEnvRow(it.key(), *it);
    }
    // Connected only after the arguments are filled in, so setting them starts no update.
    // setConnectionType below runs updateState once the whole form is in place.
    connect(m_args, &QPlainTextEdit::textChanged, this, &MCPServerSheet::updateState);
    setConnectionType(type);
}

// Records the type and checks its segment, which matters when called from code rather than a
// click. It then swaps the visible section and reruns updateState, because isComplete requires a
// different field for each type.
void MCPServerSheet::setConnectionType(ConnectionType type)
{
    m_type = type;
    m_types->button(int(type))->setChecked(true);
    m_urlSection->setVisible(type == ConnectionType::url);
    m_commandSection->setVisible(type == ConnectionType::command);
    updateState();
}

void MCPServerSheet::addEnvRow(const QString &key, const QString &value)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    // Each row is parented to the form that holds the name field and stacked in m_envRows.
    auto *row = new QWidget(m_name->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(t.px(6));
    const QFont mono = CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, true, t.zoom());
    auto *keyField = new QLineEdit(key, row);
    keyField->setPlaceholderText(QStringLiteral("KEY"));
    keyField->setAccessibleName(QStringLiteral("Variable name"));
    keyField->setFont(mono);
    keyField->setMaximumWidth(t.px(140));
    auto *equals = new QLabel(QStringLiteral("="), row);
    auto *valueField = new QLineEdit(value, row);
    valueField->setPlaceholderText(QStringLiteral("value"));
    valueField->setAccessibleName(QStringLiteral("Variable value"));
    valueField->setFont(mono);
    auto *remove = new QToolButton(row);
    remove->setIcon(SymbolIcon::icon(QStringLiteral("minus.circle"), QColor(255, 59, 48, 178)));
    remove->setAccessibleName(QStringLiteral("Remove Variable"));
    remove->setAutoRaise(true);
    layout->addWidget(keyField);
    layout->addWidget(equals);
    layout->addWidget(valueField, 1);
    layout->addWidget(remove);
    m_envRows->addWidget(row);
    // m_env keeps the rows in screen order; envPairs, isComplete and updateState all read it.
    m_env.append(std::pair{keyField, valueField});
    // Gives each row's key, value and remove button object names indexed by position. After
    // removing the second of three rows, the former third becomes mcpServerEnvKey-1. The remove
    // button is found as the one QToolButton in the key's row.
    const auto renumber = [this] {
        for (qsizetype i = 0; i < m_env.size(); ++i) {
            m_env[i].first->setObjectName(QStringLiteral("mcpServerEnvKey-%1").arg(i));
            m_env[i].second->setObjectName(QStringLiteral("mcpServerEnvValue-%1").arg(i));
            m_env[i].first->parentWidget()->findChild<QToolButton *>()->setObjectName(
                QStringLiteral("mcpServerEnvRemove-%1").arg(i));
        }
    };
    renumber();
    connect(keyField, &QLineEdit::textChanged, this, &MCPServerSheet::updateState);
    connect(remove, &QToolButton::clicked, this, [this, row, keyField, renumber] {
        // The row is found by its key field's pointer, since its index shifts as other rows are
        // removed.
        const auto at = std::find_if(m_env.begin(), m_env.end(),
                                     [&](const auto &pair) { return pair.first == keyField; });
        if (at != m_env.end())
            m_env.erase(at);
        // Gone for good, though deleted only once the click is over.
        for (QWidget *part : row->findChildren<QWidget *>())
            part->setObjectName(QString());
        row->hide();
        // deleteLater rather than delete, because this handler runs inside a click on the row's
        // own button.
        row->deleteLater();
        // Run after the erase so the remaining rows' indices have no gap.
        renumber();
        updateState();
    });
    // A prefilled key may already duplicate an existing one, so the marks and Save state are
    // refreshed at once.
    updateState();
}

// Reads the current text of every row in screen order, with empty names and duplicates included.
QList<std::pair<QString, QString>> MCPServerSheet::envPairs() const
{
    QList<std::pair<QString, QString>> pairs;
    for (const auto &[key, value] : m_env)
        pairs.append(std::pair{key->text(), value->text()});
    return pairs;
}

bool MCPServerSheet::isComplete() const
{
    // The name must contain something besides spaces and tabs; a name of only spaces fails.
    if (trimmed(m_name->text()).isEmpty())
        return false;
    if (m_type == ConnectionType::command && trimmed(m_command->text()).isEmpty())
        return false;
    if (m_type == ConnectionType::url && trimmed(m_url->text()).isEmpty())
        return false;
    // Two rows with one name would save only one of them: the user decides which.
    QSet<QString> keys;
    for (const auto &[key, value] : envPairs()) {
        // Empty names are skipped, so any number of blank rows never blocks Save. Names compare
        // case-sensitively, so PATH and Path are both allowed.
        if (!key.isEmpty() && keys.contains(key))
            return false;
        keys.insert(key);
    }
    return true;
}

// Sets only the fields of the chosen type: a URL server gets no command or arguments, and a
// command server no url. Rows with an empty name are dropped along with their values. Names and
// the command or URL are trimmed, while variable values are kept as typed.
MCPServer MCPServerSheet::builtServer() const
{
    MCPServer server;
    server.name = trimmed(m_name->text());
    if (m_type == ConnectionType::command) {
        server.command = trimmed(m_command->text());
        server.args = argumentLines(m_args->toPlainText());
    } else {
        server.url = trimmed(m_url->text());
    }
    for (const auto &[key, value] : envPairs()) {
        if (!key.isEmpty())
            server.env.insert(key, value);
    }
    server.source = m_source;
    // An edited entry keeps its readByAgent flag; a new one is marked as read by the agent.
    server.readByAgent = m_server ? m_server->readByAgent : true;
    return server;
}

void MCPServerSheet::updateState()
{
    // For an edited entry the agent does not read, the caption names the location and adds a note.
    // Otherwise it names the agent's file for the selected location, so it changes as segments are
    // clicked.
    m_sourceFile->setText(m_server && !m_server->readByAgent
                              ? MCPServer::description(m_source) + QStringLiteral(" (not read by the agent)")
                              : MCPServer::agentFile(m_source));
    // Non-empty names are counted first, so every row sharing a name is marked, not just the later
    // one. With keys A, B, A, the name A counts 2 and both A rows get the warning colour and
    // description.
    QHash<QString, int> seen;
    for (const auto &[key, value] : m_env) {
        if (!key->text().isEmpty())
            ++seen[key->text()];
    }
    bool duplicate = false;
    for (const auto &[key, value] : m_env) {
        const bool twice = !key->text().isEmpty() && seen.value(key->text()) > 1;
        duplicate = duplicate || twice;
        ThemeStyle::setTextColor(key, twice ? QColor(255, 59, 48) : palette().color(QPalette::Text));
        key->setAccessibleDescription(twice ? QStringLiteral("Used by another variable") : QString());
    }
    m_duplicateNote->setVisible(duplicate);
    // Save follows isComplete, which fails on the same duplicates marked here.
    m_save->setEnabled(isComplete());
}

} // namespace corvane
