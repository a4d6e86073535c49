#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/DefaultAgentStore.h"
#include "Views/Settings/DefaultAgentSettingsSection.h"
#include "support/Settle.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

// The default-agent section with stub agent tools on the login shell's PATH.
class DefaultAgentSettingsSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void markersFollowTheInstalledTools();
    void rowsStoreTheChoice();
    void commandIsStoredAsTypedAndChecked();

private:
    QAbstractButton *row(const QString &id) const
    {
        return m_section->findChild<QAbstractButton *>(QStringLiteral("agentRow.") + id);
    }
    bool installed(const QString &id) const
    {
        return row(id)->findChild<QWidget *>(QStringLiteral("installDot"))->property("installed").toBool();
    }
    bool checked(const QString &id) const
    {
        return row(id)->findChild<QLabel *>(QStringLiteral("checkmark"))->property("shown").toBool();
    }
    QLabel *hint(const QString &id) const { return row(id)->findChild<QLabel *>(QStringLiteral("installHint")); }

    QTemporaryDir m_dir;
    std::unique_ptr<ToolFolders> m_folders;
    std::unique_ptr<DefaultAgentSettingsSection> m_section;
};

void DefaultAgentSettingsSectionTest::initTestCase()
{
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    writeScript(bin + QStringLiteral("/codex"), "#!/bin/sh\n");
    writeScript(bin + QStringLiteral("/my-agent"), "#!/bin/sh\n");
    const QString shell = writeScript(m_dir.filePath(QStringLiteral("shell")),
                                      "#!/bin/sh\nprintf '__CVPATH__%s__CVEND__' '" + bin.toUtf8() + "'\n");
    qputenv("SHELL", QFile::encodeName(shell));
    qputenv("PATH", QFile::encodeName(bin));
    m_folders = std::make_unique<ToolFolders>(QStringList());
    ClaudeCodeService::invalidatePathCaches();
}

void DefaultAgentSettingsSectionTest::init()
{
    UserDefaults::standard().setValue(QStringLiteral("defaultAgentId"), QStringLiteral("codex"));
    UserDefaults::standard().remove(QStringLiteral("defaultAgentCommand"));
    m_section = std::make_unique<DefaultAgentSettingsSection>();
    m_section->show();
}

void DefaultAgentSettingsSectionTest::cleanup()
{
    m_section.reset();
    QVERIFY(drainPool(ClaudeCodeService::threadPool()));
}

void DefaultAgentSettingsSectionTest::markersFollowTheInstalledTools()
{
    QTRY_VERIFY(installed(QStringLiteral("codex")));
    QVERIFY(!installed(QStringLiteral("claude")));
    QVERIFY(!installed(QStringLiteral("custom"))); // empty command: no program
    QVERIFY(hint(QStringLiteral("claude"))->isVisible());
    QCOMPARE(hint(QStringLiteral("claude"))->text(), QStringLiteral("npm install -g @anthropic-ai/claude-code"));
    QVERIFY(!hint(QStringLiteral("codex"))->isVisible());
    QVERIFY(checked(QStringLiteral("codex")));
}

void DefaultAgentSettingsSectionTest::rowsStoreTheChoice()
{
    // A tool that is not installed can be chosen all the same.
    row(QStringLiteral("claude"))->click();
    QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("defaultAgentId")), QStringLiteral("claude"));
    QVERIFY(checked(QStringLiteral("claude")));
    QVERIFY(!checked(QStringLiteral("codex")));
    row(QStringLiteral("custom"))->click();
    QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("defaultAgentId")), QStringLiteral("custom"));
    QVERIFY(checked(QStringLiteral("custom")));
    QVERIFY(!UserDefaults::standard().contains(QStringLiteral("defaultAgentCommand")));
}

void DefaultAgentSettingsSectionTest::commandIsStoredAsTypedAndChecked()
{
    auto *command = m_section->findChild<QLineEdit *>(QStringLiteral("customAgentCommand"));
    QTest::keyClicks(command, QStringLiteral("my-agent --fast "));
    QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("defaultAgentCommand")),
             QStringLiteral("my-agent --fast ")); // untrimmed
    QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("defaultAgentId")), QStringLiteral("codex"));
    QTRY_VERIFY(m_section->customInstalled());

    // A check for a text replaced since never applies, whichever ends last.
    command->selectAll();
    QTest::keyClicks(command, QStringLiteral("missing-agent"));
    QVERIFY(drainPool(ClaudeCodeService::threadPool()));
    QVERIFY(!m_section->customInstalled());
    QVERIFY(!installed(QStringLiteral("custom")));
    command->selectAll();
    QTest::keyClick(command, Qt::Key_Backspace);
    QCOMPARE(UserDefaults::standard().object(QStringLiteral("defaultAgentCommand")), QVariant(QString()));
}

CORVANE_TEST_MAIN(DefaultAgentSettingsSectionTest)
#include "DefaultAgentSettingsSectionTest.moc"
