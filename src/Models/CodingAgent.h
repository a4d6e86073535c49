#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

// A coding agent's command-line tool: one of the built-in presets or a custom
// command line. Stored by whoever keeps an agent as its id and command, and
// rebuilt with resolve().
struct CodingAgent
{
    QString id;
    QString name;
    QString icon; // image resource name; "terminal" means the generic symbol
    bool isTemplateIcon = false;
    QColor accent;
    QString command;
    std::optional<QString> binaryName;
    std::optional<QString> installHint;
    std::optional<QStringList> resumeArgs;
    std::optional<QString> contextFileName;
    bool supportsHookPresence = false;
    bool isHidden = false;

    bool operator==(const CodingAgent &) const = default;

    bool isClaude() const { return id == QLatin1String("claude"); }
    // Only the default agent takes the model and plan/build choices.
    bool usesModelModeFlags() const { return isClaude(); }

    static const CodingAgent &claude();
    static const CodingAgent &codex();
    static const CodingAgent &gemini();
    static const CodingAgent &opencode();
    static const CodingAgent &copilot();
    static const CodingAgent &grok();

    static const QList<CodingAgent> &presets();
    // presets() without the hidden ones, order kept.
    static const QList<CodingAgent> &pickerPresets();
    static CodingAgent custom(const QString &command);
    // "custom" gives the custom agent of command; a preset id its preset (hidden
    // ones too); anything else the default agent.
    static CodingAgent resolve(const QString &id, const QString &command);
};

size_t qHash(const CodingAgent &agent, size_t seed = 0);

} // namespace corvane
