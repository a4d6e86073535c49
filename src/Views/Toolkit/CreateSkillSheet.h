#pragma once

#include <functional>

#include <QDialog>

#include "Models/CustomItem.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

class AppState;

// The window-modal form that writes a new skill: a name made kebab-case, a description of at
// most 1024 characters, optional instructions (else a starter text) and the scope. It never
// closes itself; a failed creation says why in the sheet and keeps the form.
class CreateSkillSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 1024;

    CreateSkillSheet(AppState &appState, std::function<void(const CustomItem &)> onCreated,
                     std::function<void()> onDismiss, QWidget *parent = nullptr);

    static QString kebabName(const QString &name);
    static QString title(const QString &kebab);
    static bool isValid(const QString &name, const QString &description);
    static QString fileText(const QString &kebab, const QString &description, const QString &instructions);

    CustomItem::Scope scope() const;
    bool isBusy() const { return m_busy; }
    void reject() override;

Q_SIGNALS:
    void creationFinished(bool created);

private:
    void createSkill();
    void updateState();

    AppState &m_appState;
    std::function<void(const CustomItem &)> m_onCreated;
    std::function<void()> m_onDismiss;
    QLineEdit *m_name = nullptr;
    QWidget *m_preview = nullptr;
    QLabel *m_previewName = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_counter = nullptr;
    QPlainTextEdit *m_instructions = nullptr;
    QButtonGroup *m_scope = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_create = nullptr;
    bool m_busy = false;
};

} // namespace corvane
