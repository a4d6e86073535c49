#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace corvane {

class AgentAvailabilityService;

// The default agent of new agent chats: one row per picker preset and a custom command, each
// marked when its tool is installed. A click or an edit stores at once.
class DefaultAgentSettingsSection : public QWidget
{
    Q_OBJECT
public:
    explicit DefaultAgentSettingsSection(QWidget *parent = nullptr);

    QString selectedId() const { return m_selectedId; }
    bool customInstalled() const { return m_customInstalled; }
    AgentAvailabilityService *availability() const { return m_availability; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row
    {
        QAbstractButton *button = nullptr;
        QWidget *dot = nullptr;
        QLabel *name = nullptr;
        QLabel *hint = nullptr;
        QLabel *check = nullptr;
    };
    Row makeRow(const QString &id, const QString &name, const QString &hint);
    void select(const QString &id);
    void checkCustomCommand();
    void refreshRows();

    AgentAvailabilityService *m_availability = nullptr;
    QString m_selectedId;
    bool m_customInstalled = false;
    // Each check of the command has its number: only the latest applies.
    quint64 m_customCheck = 0;
    QHash<QString, Row> m_rows;
    QLineEdit *m_command = nullptr;
};

} // namespace corvane
