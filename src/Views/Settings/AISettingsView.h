#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace corvane {

class KeychainFieldWriter;

// The AI tab: who writes commit messages and pull-request titles ("aiProvider"), and the API
// key of the two API providers, kept in the keychain only. Every edit stores at once.
class AISettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AISettingsView(QWidget *parent = nullptr);
    ~AISettingsView() override;

    // Both keys have been read since the pane was last shown.
    bool isLoaded() const { return m_loaded; }
    // No key write is waiting or running.
    bool isIdle() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct KeyField
    {
        QWidget *section = nullptr;
        QLineEdit *field = nullptr;
        QLabel *error = nullptr;
        KeychainFieldWriter *writer = nullptr;
    };
    KeyField makeKeyField(QWidget *section, const QString &id, const QString &placeholder, const QString &help,
                          bool openAI);
    void showProvider();
    void load();

    QComboBox *m_provider = nullptr;
    KeyField m_openAI;
    KeyField m_anthropic;
    bool m_loaded = false;
    // Each load has its number: a read that ends after the next load began is dropped.
    quint64 m_load = 0;
};

} // namespace corvane
