/*
 * Modal dialog that edits four keychain items: Jira site, e-mail and API token, plus the Linear
 * key. Fields match items by index into kKeys, both when the stored values are read at
 * construction and when save() writes them. Both keychain passes run on the thread pool, and their
 * results return to the GUI thread through MainThread::anchor() with the callback wrapped by
 * MainThread::guarded(this, …). Save stays disabled until the read has finished, and it is
 * disabled again while a write runs. loaded, saved and failed report each outcome.
 */
#include "Views/WorkHub/WorkHubTokensSheet.h"

#include <array>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Models/ToolType.h"
#include "Platform/MainThread.h"
#include "Services/KeychainService.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {
using Key = KeychainService::KeychainKey;
// The order here must match the field arrays in the load callback and in save(); reordering one
// without the others writes each value into the wrong item.
constexpr std::array<Key, 4> kKeys = {Key::jiraHost, Key::jiraEmail, Key::jiraToken, Key::linearApiKey};
} // namespace

WorkHubTokensSheet::WorkHubTokensSheet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("workHubTokensSheet"));
    setAccessibleName(QStringLiteral("Tracker API tokens"));
    setWindowTitle(QStringLiteral("API tokens"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("Add an API token"), this);
    heading->setFont(CVDesignTokens::systemFont(14, CVDesignTokens::Weight::semibold));
    layout->addWidget(heading);
    auto *hint = new QLabel(QStringLiteral("Jira: your site, e-mail and an API token. Linear: a personal API key. "
                                           "Leave a field blank to remove what is stored."),
                            this);
    hint->setWordWrap(true);
    hint->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular));
    layout->addWidget(hint);

    // The form's row captions are separate from the accessible names given to the fields; only the
    // token and key fields mask their input.
    auto *form = new QFormLayout;
    m_site = field(QStringLiteral("workHubJiraSite"), QStringLiteral("Jira site"), QStringLiteral("your-team.atlassian.net"), false);
    m_email = field(QStringLiteral("workHubJiraEmail"), QStringLiteral("Jira e-mail"), QStringLiteral("you@example.com"), false);
    m_token = field(QStringLiteral("workHubJiraToken"), QStringLiteral("Jira API token"), QString(), true);
    m_linear = field(QStringLiteral("workHubLinearKey"), QStringLiteral("Linear API key"), QString(), true);
    form->addRow(QStringLiteral("Jira site"), m_site);
    form->addRow(QStringLiteral("E-mail"), m_email);
    form->addRow(QStringLiteral("API token"), m_token);
    form->addRow(QStringLiteral("Linear API key"), m_linear);
    layout->addLayout(form);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("workHubTokensError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    // The error colour is chosen from the palette once, at construction.
    ThemeStyle::setTextColor(m_error, systemColor(SystemColor::red, ThemeStyle::isDarkPalette(this)));
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("workHubTokensCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("workHubTokensSave"));
    m_save->setAccessibleName(QStringLiteral("Save tokens"));
    m_save->setDefault(true);
    // Save starts disabled so it cannot run before the stored values are read. Saving then would
    // write empty fields, and a blank field removes its item.
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &WorkHubTokensSheet::save);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // The stored values fill the fields, so saving unchanged keeps them; the keychain may block.
    QtConcurrent::run([] {
        QList<QString> values;
        for (const Key key : kKeys) {
            const auto read = KeychainService::shared().read(key);
            // A failed read and a read that returns no value both become an empty string, so that
            // field is simply left blank.
            values.append(read && *read ? **read : QString());
        }
        return values;
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](QList<QString> values) {
        const std::array<QLineEdit *, 4> fields = {m_site, m_email, m_token, m_linear};
        for (int i = 0; i < 4; ++i) {
            // Only fields still empty are filled, so anything typed while the keychain was being
            // read is kept.
            if (fields[i]->text().isEmpty())
                fields[i]->setText(values.value(i));
        }
        m_loaded = true;
        m_save->setEnabled(true);
        Q_EMIT loaded();
    }));
}

QLineEdit *WorkHubTokensSheet::field(const QString &name, const QString &accessible, const QString &placeholder,
                                     bool secret)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumWidth(280);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Save is disabled for the whole write so two writes cannot overlap. The texts are copied into a
// list, and the worker captures that list by value, so it never touches the widgets.
void WorkHubTokensSheet::save()
{
    m_save->setEnabled(false);
    m_error->hide();
    const QList<QString> values = {m_site->text(), m_email->text(), m_token->text(), m_linear->text()};
    QtConcurrent::run([values] {
        QStringList failures;
        for (int i = 0; i < 4; ++i) {
            // All four items are written even after one fails; each blank value is passed through
            // as well. Every failure's description is collected.
            const auto saved = KeychainService::shared().saveTrackerCredential(kKeys[i], values.at(i));
            if (!saved)
                failures.append(saved.error().description());
        }
        return failures;
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](QStringList failures) {
        m_save->setEnabled(true);
        if (!failures.isEmpty()) {
            // Duplicate messages are dropped, so one cause reported by several items shows only
            // once. On failure the sheet stays open with Save enabled again.
            failures.removeDuplicates();
            m_error->setText(failures.join(u'\n'));
            m_error->show();
            Q_EMIT failed();
            return;
        }
        Q_EMIT saved();
        // saved is emitted before accept() closes the dialog.
        accept();
    }));
}

} // namespace corvane
