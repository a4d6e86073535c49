#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// Where the user enters the issue tracker's site, e-mail and API token and the project
// tracker's API key. The keychain is read and written off the GUI thread; a blank field deletes
// its item. Failures show in red inside the sheet.
class WorkHubTokensSheet : public QDialog
{
    Q_OBJECT
public:
    explicit WorkHubTokensSheet(QWidget *parent = nullptr);

    QLineEdit *jiraSiteField() const { return m_site; }
    QLineEdit *jiraEmailField() const { return m_email; }
    QLineEdit *jiraTokenField() const { return m_token; }
    QLineEdit *linearKeyField() const { return m_linear; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *errorLabel() const { return m_error; }
    // True once the stored values have been read into the fields.
    bool isLoaded() const { return m_loaded; }

    void save();

Q_SIGNALS:
    void loaded();
    // After the items were written (the sheet then closes).
    void saved();
    // A write failed; the reason is in the error line.
    void failed();

private:
    QLineEdit *field(const QString &name, const QString &accessible, const QString &placeholder, bool secret);

    QLineEdit *m_site = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_token = nullptr;
    QLineEdit *m_linear = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_error = nullptr;
    bool m_loaded = false;
};

} // namespace corvane
