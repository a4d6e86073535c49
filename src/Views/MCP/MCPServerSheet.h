#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QList>

#include "Models/MCPServer.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace corvane {

class AppState;

// The window-modal sheet that adds or edits one MCP server entry. It writes nothing: Save hands
// the built server to onSave, and the host closes the sheet once the write succeeded (on a
// failure the sheet stays open with its form).
class MCPServerSheet : public QDialog
{
    Q_OBJECT
public:
    enum class ConnectionType
    {
        command,
        url
    };

    MCPServerSheet(AppState &appState, std::optional<MCPServer> server,
                   std::function<void(const MCPServer &)> onSave, QWidget *parent = nullptr);

    // The locations offered: those the agent reads, the project ones only with a repository.
    static QList<MCPSource> editableSources(bool hasRepository);
    // Trims white space that is not a line break.
    static QString trimmed(const QString &text);
    static QStringList argumentLines(const QString &text);

    bool isComplete() const;
    MCPServer builtServer() const;
    MCPSource source() const { return m_source; }
    ConnectionType connectionType() const { return m_type; }
    QList<std::pair<QString, QString>> envPairs() const;

private:
    void setConnectionType(ConnectionType type);
    void addEnvRow(const QString &key, const QString &value);
    void updateState();

    std::optional<MCPServer> m_server;
    std::function<void(const MCPServer &)> m_onSave;
    MCPSource m_source = MCPSource::global;
    ConnectionType m_type = ConnectionType::command;
    QLineEdit *m_name = nullptr;
    QLabel *m_sourceFile = nullptr;
    QButtonGroup *m_sources = nullptr;
    QButtonGroup *m_types = nullptr;
    QWidget *m_urlSection = nullptr;
    QWidget *m_commandSection = nullptr;
    QLineEdit *m_url = nullptr;
    QLineEdit *m_command = nullptr;
    QPlainTextEdit *m_args = nullptr;
    QVBoxLayout *m_envRows = nullptr;
    QList<std::pair<QLineEdit *, QLineEdit *>> m_env;
    QLabel *m_duplicateNote = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace corvane
