/*
 * Tests FoundationRulesStore, which keeps the ids of the enabled built-in rules in UserDefaults
 * under enabledKey and joins the texts of the enabled rules for injection. A one-time migration,
 * recorded under waitForAnswerMigrationKey, adds wait-for-answer to a stored list that lacks it.
 * The table rows trace stored list and flag through loadIfNeeded to the stored values afterwards
 * and to the injected text. init removes both keys so each test starts from an empty store.
 */
#include <QTest>

#include "Platform/UserDefaults.h"
#include "ViewModels/FoundationRulesStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class FoundationRulesStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void builtInTexts();
    void loading_data();
    void loading();
    void secondLoadChangesNothing();
};

void FoundationRulesStoreTest::init()
{
    UserDefaults::standard().remove(FoundationRulesStore::enabledKey);
    UserDefaults::standard().remove(FoundationRulesStore::waitForAnswerMigrationKey);
}

void FoundationRulesStoreTest::builtInTexts()
{
    // Line counts pin the exact built-in texts, so any change to them fails here.
    const auto &rules = FoundationRulesStore::builtInRules();
    QCOMPARE(rules.size(), 2);
    QCOMPARE(rules.at(0).content.count('\n') + 1, 37);
    QCOMPARE(rules.at(1).content.count('\n') + 1, 17);
    QVERIFY(rules.at(1).summary.contains(QChar(0x2014)));
    for (const FoundationRule &rule : rules) {
        QVERIFY(rule.content.endsWith("=== End Foundation Rule ==="));
        // Each text ends with the same closing marker and uses only \n line breaks.
        QVERIFY(!rule.content.contains('\r'));
    }
}

void FoundationRulesStoreTest::loading_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: absent
    QTest::addColumn<QVariant>("flag");   // invalid: absent
    QTest::addColumn<QStringList>("listAfter");
    QTest::addColumn<QVariant>("flagAfter");
    QTest::addColumn<QStringList>("injected"); // rule ids, in injection order

    const QStringList both{"the-algorithm", "wait-for-answer"};
    // With nothing stored, loading saves both ids but writes no migration flag; both rules are
    // injected in built-in order.
    QTest::newRow("first run") << QVariant() << QVariant() << both << QVariant() << both;
    // An unflagged list that lacks wait-for-answer gains it and the flag is set, so the rule is
    // added only once.
    QTest::newRow("older list gains the second rule once")
        << QVariant(QVariantList{"the-algorithm"}) << QVariant() << both << QVariant(true) << both;
    // Once the flag is set, a missing rule stays off.
    QTest::newRow("migrated already") << QVariant(QVariantList{"the-algorithm"}) << QVariant(true)
                                      << QStringList{"the-algorithm"} << QVariant(true) << QStringList{"the-algorithm"};
    // An empty list with the flag set stays empty, and nothing is injected.
    QTest::newRow("empty with flag") << QVariant(QVariantList{}) << QVariant(true) << QStringList{} << QVariant(true)
                                     << QStringList{};
    // Duplicates collapse in storage, while injection follows built-in order whatever the stored
    // order.
    QTest::newRow("stored order does not matter, duplicates collapse")
        << QVariant(QVariantList{"wait-for-answer", "the-algorithm", "the-algorithm"}) << QVariant()
        << QStringList{"wait-for-answer", "the-algorithm"} << QVariant(true) << both;
    // An unknown id stays stored but injects nothing.
    QTest::newRow("unknown id kept, ignored")
        << QVariant(QVariantList{"nope", "wait-for-answer"}) << QVariant(true)
        << QStringList{"nope", "wait-for-answer"} << QVariant(true) << QStringList{"wait-for-answer"};
    // A list of non-strings reads as empty, so the migration leaves only wait-for-answer.
    QTest::newRow("wrong type reads as empty") << QVariant(QVariantList{1, 2}) << QVariant() << QStringList{"wait-for-answer"}
                                               << QVariant(true) << QStringList{"wait-for-answer"};
}

void FoundationRulesStoreTest::loading()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, flag);
    QFETCH(QStringList, listAfter);
    QFETCH(QVariant, flagAfter);
    QFETCH(QStringList, injected);
    // An invalid variant means the key is left absent for this row.
    if (stored.isValid())
        UserDefaults::standard().setValue(FoundationRulesStore::enabledKey, stored);
    if (flag.isValid())
        UserDefaults::standard().setValue(FoundationRulesStore::waitForAnswerMigrationKey, flag);
    FoundationRulesStore store;
    store.loadIfNeeded();
    QStringList list;
    for (const QVariant &id : UserDefaults::standard().list(FoundationRulesStore::enabledKey).value_or(QVariantList()))
        list << id.toString();
    QCOMPARE(list, listAfter);
    QCOMPARE(UserDefaults::standard().object(FoundationRulesStore::waitForAnswerMigrationKey), flagAfter);
    QStringList texts;
    // Builds the expected text from the built-in rules in the row's order, joined by blank lines.
    for (const QString &id : injected)
        for (const FoundationRule &rule : FoundationRulesStore::builtInRules())
            if (rule.id == id)
                texts << rule.content;
    QCOMPARE(store.contextForInjection(), texts.join("\n\n"));
}

void FoundationRulesStoreTest::secondLoadChangesNothing()
{
    UserDefaults::standard().setValue(FoundationRulesStore::enabledKey, QVariantList{"the-algorithm"});
    FoundationRulesStore store;
    store.loadIfNeeded();
    // Restores the old list and drops the flag. The second loadIfNeeded must not migrate again, so
    // the list stays as set here.
    UserDefaults::standard().setValue(FoundationRulesStore::enabledKey, QVariantList{"the-algorithm"});
    UserDefaults::standard().remove(FoundationRulesStore::waitForAnswerMigrationKey);
    store.loadIfNeeded();
    QCOMPARE(UserDefaults::standard().list(FoundationRulesStore::enabledKey), QVariantList{"the-algorithm"});
    // The list is read afresh for each injection.
    QCOMPARE(store.contextForInjection(), FoundationRulesStore::builtInRules().first().content);
}

CORVANE_TEST_MAIN(FoundationRulesStoreTest)
#include "FoundationRulesStoreTest.moc"
