#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace corvane {

// A fixed instruction text added to the standing context of every agent session.
struct FoundationRule
{
    QString id;
    QString name;
    QString summary;
    QString content;
    bool isBuiltIn = true;
    bool operator==(const FoundationRule &) const = default;
};

// The built-in foundation rules and which of them are enabled (a list of ids in the
// user defaults, written only when loading). Main thread.
class FoundationRulesStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString enabledKey = QStringLiteral("foundationRules.enabledIds");
    static inline const QString waitForAnswerMigrationKey = QStringLiteral("foundationRules.migration.waitForAnswer");

    explicit FoundationRulesStore(QObject *parent = nullptr);

    static const QList<FoundationRule> &builtInRules();
    const QList<FoundationRule> &rules() const { return m_rules; }

    // Prepares the enabled list once per store: both rules on a first run; the second
    // rule added once to a list from before it existed.
    void loadIfNeeded();
    // The enabled rules' texts, one empty line apart; empty when none is enabled.
    QString contextForInjection() const;

private:
    bool isEnabled(const QString &ruleId) const;
    void autoEnableNewBuiltIn(const QString &flagKey, const QString &ruleId);

    QList<FoundationRule> m_rules;
    bool m_hasLoaded = false;
};

} // namespace corvane
