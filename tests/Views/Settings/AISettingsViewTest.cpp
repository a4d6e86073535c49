#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "Models/AIProvider.h"
#include "Platform/UserDefaults.h"
#include "Services/AIGenerationService.h"
#include "Services/KeychainService.h"
#include "Views/Settings/AISettingsView.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Key = KeychainService::KeychainKey;

// The AI pane: the provider decides which key section shows; key edits reach the test
// session's real keyring, trimmed, off the GUI thread, and failures show under the field.
class AISettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // First: the keyring is never reached in this process before it.
    void keyringUnreachableShowsTheError();
    void init();
    void cleanup();
    void providerChoosesTheSection_data();
    void providerChoosesTheSection();
    void keysAreStoredTrimmedAndBlankDeletes();
    void shownPaneReadsTheStoredKeys();
    void theLastTextTypedOutlivesThePane();
    void controlsAreNamed();

private:
    AISettingsView *makeView(const QVariant &provider);
    QLineEdit *field(const char *id) const
    {
        return m_view->findChild<QLineEdit *>(QLatin1String(id) + QStringLiteral("KeyField"));
    }
    QLabel *error(const char *id) const
    {
        return m_view->findChild<QLabel *>(QLatin1String(id) + QStringLiteral("KeyError"));
    }
    // What a new process would read.
    static std::optional<QString> storedKey(Key key)
    {
        KeychainService fresh;
        auto read = fresh.read(key);
        return read ? *read : std::nullopt;
    }

    std::unique_ptr<AISettingsView> m_view;
};

AISettingsView *AISettingsViewTest::makeView(const QVariant &provider)
{
    UserDefaults::standard().setValue(AIGenerationService::kProviderKey, provider);
    m_view = std::make_unique<AISettingsView>();
    m_view->resize(500, 430);
    m_view->show();
    return m_view.get();
}

void AISettingsViewTest::keyringUnreachableShowsTheError()
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus");
    AISettingsView *view = makeView(QStringLiteral("openAI"));
    QTRY_VERIFY_WITH_TIMEOUT(view->isLoaded(), 30000);
    QVERIFY(error("openAI")->isVisible()); // the read failed
    QTest::keyClicks(field("openAI"), QStringLiteral("sk-x"));
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle(), 30000);
    QVERIFY(error("openAI")->isVisible());
    QVERIFY2(error("openAI")->text().startsWith(QStringLiteral("Failed to save to Keychain")),
             qPrintable(error("openAI")->text()));
    QCOMPARE(field("openAI")->text(), QStringLiteral("sk-x")); // the field keeps its text
    m_view.reset();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

void AISettingsViewTest::init()
{
    if (QTest::currentTestFunction() == QByteArrayLiteral("keyringUnreachableShowsTheError"))
        return;
    QVERIFY(KeychainService::shared().deleteOpenAIAPIKey().has_value());
    QVERIFY(KeychainService::shared().deleteAnthropicAPIKey().has_value());
}

void AISettingsViewTest::cleanup()
{
    m_view.reset();
    (void)KeychainService::shared().deleteOpenAIAPIKey();
    (void)KeychainService::shared().deleteAnthropicAPIKey();
}

void AISettingsViewTest::providerChoosesTheSection_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<bool>("openAIShown");
    QTest::addColumn<bool>("anthropicShown");
    QTest::newRow("absent") << QVariant() << "Claude Code (subscription)" << false << false;
    QTest::newRow("codex") << QVariant("codexCLI") << "OpenAI Codex (subscription)" << false << false;
    QTest::newRow("openAI") << QVariant("openAI") << "OpenAI API key" << true << false;
    QTest::newRow("anthropic") << QVariant("anthropic") << "Anthropic API key" << false << true;
    QTest::newRow("unknown") << QVariant("gpt") << "Claude Code (subscription)" << false << false;
}

void AISettingsViewTest::providerChoosesTheSection()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, picked);
    QFETCH(bool, openAIShown);
    QFETCH(bool, anthropicShown);
    AISettingsView *view = makeView(stored);
    auto *picker = view->findChild<QComboBox *>(QStringLiteral("aiProviderPicker"));
    QCOMPARE(picker->currentText(), picked);
    QCOMPARE(field("openAI")->isVisible(), openAIShown);
    QCOMPARE(field("anthropic")->isVisible(), anthropicShown);
    QCOMPARE(UserDefaults::standard().object(AIGenerationService::kProviderKey), stored); // showing writes nothing

    // Choosing an entry stores its raw value and shows its section.
    const int anthropic = picker->findData(QStringLiteral("anthropic"));
    picker->setCurrentIndex(anthropic);
    Q_EMIT picker->activated(anthropic);
    QCOMPARE(UserDefaults::standard().stringValue(AIGenerationService::kProviderKey), QStringLiteral("anthropic"));
    QVERIFY(field("anthropic")->isVisible());
    QVERIFY(!field("openAI")->isVisible());
}

void AISettingsViewTest::keysAreStoredTrimmedAndBlankDeletes()
{
    AISettingsView *view = makeView(QStringLiteral("openAI"));
    QTRY_VERIFY(view->isLoaded());
    QCOMPARE(field("openAI")->text(), QString());
    QTest::keyClicks(field("openAI"), QStringLiteral("  sk-test-123 "));
    QTRY_VERIFY(view->isIdle());
    QCOMPARE(field("openAI")->text(), QStringLiteral("  sk-test-123 ")); // as typed
    QCOMPARE(storedKey(Key::openAIAPIKey), std::optional(QStringLiteral("sk-test-123")));
    QVERIFY(!error("openAI")->isVisible());

    // Only blanks left: the item is deleted.
    field("openAI")->selectAll();
    QTest::keyClicks(field("openAI"), QStringLiteral("   "));
    QTRY_VERIFY(view->isIdle());
    QCOMPARE(storedKey(Key::openAIAPIKey), std::nullopt);
    QCOMPARE(storedKey(Key::anthropicAPIKey), std::nullopt);
}

void AISettingsViewTest::shownPaneReadsTheStoredKeys()
{
    QVERIFY(KeychainService::shared().saveOpenAIAPIKey(QStringLiteral("sk-open")).has_value());
    QVERIFY(KeychainService::shared().saveAnthropicAPIKey(QStringLiteral("sk-ant-x")).has_value());
    AISettingsView *view = makeView(QStringLiteral("openAI"));
    QTRY_VERIFY(view->isLoaded());
    QCOMPARE(field("openAI")->text(), QStringLiteral("sk-open"));
    QCOMPARE(field("anthropic")->text(), QStringLiteral("sk-ant-x"));
    QCOMPARE(field("openAI")->echoMode(), QLineEdit::Password);
    // Switching provider keeps the other key stored.
    auto *picker = view->findChild<QComboBox *>(QStringLiteral("aiProviderPicker"));
    const int anthropic = picker->findData(QStringLiteral("anthropic"));
    picker->setCurrentIndex(anthropic);
    Q_EMIT picker->activated(anthropic);
    QCOMPARE(storedKey(Key::openAIAPIKey), std::optional(QStringLiteral("sk-open")));
}

void AISettingsViewTest::theLastTextTypedOutlivesThePane()
{
    AISettingsView *view = makeView(QStringLiteral("openAI"));
    QTRY_VERIFY(view->isLoaded());
    // Each key is a write: the first runs while the newest text waits, and the window closes.
    QTest::keyClicks(field("openAI"), QStringLiteral("sk-last"));
    QVERIFY(!view->isIdle());
    m_view.reset();
    QTRY_COMPARE_WITH_TIMEOUT(storedKey(Key::openAIAPIKey), std::optional(QStringLiteral("sk-last")), 30000);
}

void AISettingsViewTest::controlsAreNamed()
{
    AISettingsView *view = makeView(QStringLiteral("openAI"));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QStringList unnamed = test::unnamedControls(view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(AISettingsViewTest)
#include "AISettingsViewTest.moc"
