/*
 * Provides the fixed foundation rule texts and decides which ones are enabled from a list of rule
 * ids kept in the user defaults. loadIfNeeded seeds or migrates that list once per store. After
 * that, isEnabled and contextForInjection reread the stored list on every call, so changes made to
 * it elsewhere show up without a reload. The injected context follows the order of the built-in
 * rules, not the stored order.
 */
#include "ViewModels/FoundationRulesStore.h"

#include <QSet>

#include "Platform/UserDefaults.h"

namespace corvane {

namespace {
// Raw string literals keep the rule texts' line breaks and quotes as written.
const char *const kAlgorithm = R"(=== The Algorithm (Foundation Rule) ===

Work through every non-trivial request in 7 phases. Skip phases only for truly trivial one-line changes. When moving between phases, state which one you are in.

1. OBSERVE
Reverse-engineer the request into Ideal State Criteria (ISC). Each ISC is one atomic, verifiable outcome.
Splitting rules:
- "and" / "with" / "including" in a requirement means split it into separate criteria.
- "all" / "every" / "complete" means enumerate each instance.
- If part A can pass while part B fails, they are separate criteria.
Minimum ISC count by effort: Simple 3-5, Standard 8, Complex 16+.

2. THINK
Analyze constraints. Surface hidden requirements the user did not state. Decide what "done" looks like for each ISC.

3. PLAN
Map ISC to concrete steps: files to read, files to change, commands to run, tests to verify. List dependencies between steps.

4. BUILD
Execute the plan. Use dedicated tools over Bash when a tool fits (Read, Edit, Glob, Grep). Batch independent operations in parallel.

5. EXECUTE
Track progress against each ISC as you go. If a step reveals a flaw in the plan, return to PLAN, do not improvise silently.

6. VERIFY
Test each ISC explicitly: YES or NO. Do not claim done without evidence. For UI changes: exercise the feature in a browser or the running app. For logic: run tests. For edits: inspect the diff.

7. LEARN
Extract one insight worth remembering for next time. What surprised you? What would you do differently?

Anti-criteria (these count as failure):
- Claiming done without verification.
- Skipping phases on non-trivial work.
- Adding scope the user did not ask for.
- Writing comments that explain what the code does rather than why.

=== End Foundation Rule ===)";

const char *const kWaitForAnswer = R"(=== Wait for Answer (Foundation Rule) ===

When you ask the user a question that materially affects what to do next, end your turn on that question. Do not continue with tool calls, edits, or parallel "meanwhile I'll also..." work in the same turn.

Wait on:
- Scope or approach questions ("should I also X?", "do you want Y or Z?")
- Clarifications that change the work ("which of these did you mean?")
- Confirmations for anything risky or destructive (merges, deletes, pushes, force-ops)

Do not wait on:
- Rhetorical questions inside an explanation
- Progress narration that happens to end with a "?"
- Questions you can answer yourself by reading files or running a command

Heuristic: if the question expects a human reply before you should touch anything else, stop on the question. A buried question is a missed question. If you have genuinely independent follow-up work that does not depend on the answer, do it in a separate turn after the user replies.

=== End Foundation Rule ===)";

// These ids are the values the user defaults store. Changing one leaves existing stored lists
// holding an id that no rule matches.
const QString kAlgorithmId = QStringLiteral("the-algorithm");
const QString kWaitForAnswerId = QStringLiteral("wait-for-answer");

// An absent value, or one that is not a list of texts, is an empty list.
QStringList storedIds()
{
    const std::optional<QVariantList> stored = UserDefaults::standard().list(FoundationRulesStore::enabledKey);
    if (!stored)
        return {};
    QStringList ids;
    for (const QVariant &value : *stored) {
        // One value of the wrong type discards the whole list, not just that value, so such a list
        // reads as nothing enabled.
        if (value.typeId() != QMetaType::QString)
            return {};
        ids << value.toString();
    }
    return ids;
}
} // namespace

const QList<FoundationRule> &FoundationRulesStore::builtInRules()
{
    // Built once on the first call and shared afterwards; both entries end with isBuiltIn set to
    // true.
    static const QList<FoundationRule> rules{
        {kAlgorithmId, QStringLiteral("The Algorithm"),
         QStringLiteral("7-phase structured reasoning framework for every non-trivial task."),
         QString::fromLatin1(kAlgorithm), true},
        {kWaitForAnswerId, QStringLiteral("Wait for Answer"),
         QStringLiteral("When you ask a question, end the turn there \u2014 don't bundle it with more tool calls."),
         QString::fromLatin1(kWaitForAnswer), true},
    };
    return rules;
}

// Each store starts with its own copy of the built-in rules.
FoundationRulesStore::FoundationRulesStore(QObject *parent) : QObject(parent), m_rules(builtInRules()) {}

void FoundationRulesStore::loadIfNeeded()
{
    if (m_hasLoaded)
        return;
    // A first run writes both ids. An existing list, even an empty one the user chose, goes to the
    // one-time migration instead, which adds the second rule only while its flag is unset.
    if (!UserDefaults::standard().contains(enabledKey))
        UserDefaults::standard().setValue(enabledKey, QVariantList{kAlgorithmId, kWaitForAnswerId});
    else
        autoEnableNewBuiltIn(waitForAnswerMigrationKey, kWaitForAnswerId);
    m_hasLoaded = true;
}

void FoundationRulesStore::autoEnableNewBuiltIn(const QString &flagKey, const QString &ruleId)
{
    // The flag makes the migration run once per user defaults, so a user who later disables the
    // rule keeps it disabled.
    if (UserDefaults::standard().boolValue(flagKey, false))
        return;
    QStringList ids;
    // Rebuilds the list without duplicates, keeping first-seen order: stored ["the-algorithm",
    // "the-algorithm"] becomes ["the-algorithm", "wait-for-answer"]. A list that storedIds rejects
    // becomes just the new id.
    for (const QString &id : storedIds())
        if (!ids.contains(id))
            ids << id;
    if (!ids.contains(ruleId))
        ids << ruleId;
    // Saved as a list of variants, the form storedIds reads back; the flag is set only after the
    // list is written.
    UserDefaults::standard().setValue(enabledKey, QVariant(ids).toList());
    UserDefaults::standard().setValue(flagKey, true);
}

bool FoundationRulesStore::isEnabled(const QString &ruleId) const
{
    // Reads the user defaults on every call, so contextForInjection reads them once per rule.
    return storedIds().contains(ruleId);
}

QString FoundationRulesStore::contextForInjection() const
{
    QStringList texts;
    for (const FoundationRule &rule : m_rules)
        if (isEnabled(rule.id))
            texts << rule.content;
    return texts.join(QStringLiteral("\n\n"));
}

} // namespace corvane
