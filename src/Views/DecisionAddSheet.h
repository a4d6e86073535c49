#pragma once

#include <functional>

#include <QDialog>

#include "Models/DecisionLog.h"

class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace corvane {

struct AppTheme;

// The form of a new decision: title (required), decision, rationale and the alternatives
// considered. Add (Return outside a field, or Ctrl+Return) hands the entry over through
// the callback, which says whether the sheet may close; Cancel, Escape and the close
// button close it keeping the texts.
class DecisionAddSheet : public QDialog
{
    Q_OBJECT
public:
    using Commit = std::function<bool(const DecisionLog::Entry &)>;
    static constexpr QSize kSize{480, 420};

    DecisionAddSheet(const AppTheme &theme, Commit commit, QWidget *parent = nullptr);

    // Empties the four fields.
    void clearFields();
    DecisionLog::Entry entry() const;
    QPlainTextEdit *titleField() const { return m_title; }
    QPlainTextEdit *decisionField() const { return m_decision; }
    QPlainTextEdit *rationaleField() const { return m_rationale; }
    QPlainTextEdit *alternativesField() const { return m_alternatives; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *closeButton() const { return m_close; }
    void commit();

private:
    QPlainTextEdit *field(QWidget *parent, const QString &label, const QString &placeholder,
                          const QString &name);

    Commit m_commit;
    QPlainTextEdit *m_title = nullptr;
    QPlainTextEdit *m_decision = nullptr;
    QPlainTextEdit *m_rationale = nullptr;
    QPlainTextEdit *m_alternatives = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace corvane
