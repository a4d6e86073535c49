/*
 * Builds each built-in coding agent preset once, as a function-local static, through one helper
 * that fills every field from its arguments. presets() copies the six preset statics into a list
 * in a fixed order, and pickerPresets() filters that list once by isHidden. resolve() turns a
 * stored id and command back into an agent and falls back to the default agent for ids it does not
 * know. qHash mixes every field, so agents that compare equal always hash equally.
 */
#include "Models/CodingAgent.h"

#include <QHash>

namespace corvane {

namespace {

// The platform's standard named colours.
const QColor kOrange(255, 149, 0);
const QColor kGreen(52, 199, 89);
const QColor kBlue(0, 122, 255);
const QColor kGray(142, 142, 147);

// command and binaryName both start as the id, so each preset runs the executable named like its
// id. A null contextFile leaves contextFileName absent rather than empty.
CodingAgent preset(const char *id, const char *name, const char *icon, bool templateIcon,
                   const QColor &accent, const char *installHint, std::optional<QStringList> resumeArgs,
                   const char *contextFile, bool hookPresence, bool hidden = false)
{
    CodingAgent a;
    a.id = QString::fromLatin1(id);
    a.name = QString::fromLatin1(name);
    a.icon = QString::fromLatin1(icon);
    a.isTemplateIcon = templateIcon;
    a.accent = accent;
    a.command = a.id;
    a.binaryName = a.id;
    a.installHint = QString::fromLatin1(installHint);
    a.resumeArgs = std::move(resumeArgs);
    if (contextFile)
        a.contextFileName = QString::fromLatin1(contextFile);
    a.supportsHookPresence = hookPresence;
    a.isHidden = hidden;
    return a;
}

} // namespace

const CodingAgent &CodingAgent::claude()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. It has no resume arguments, no context file and no hook presence.
    static const CodingAgent a =
        preset("claude", "Claude Code", "claude-color", false, kOrange,
               "npm install -g @anthropic-ai/claude-code", std::nullopt, nullptr, false);
    return a;
}

const CodingAgent &CodingAgent::codex()
{
    static const CodingAgent a =
        preset("codex", "Codex", "codex_icon", false, kGreen, "npm install -g @openai/codex",
               QStringList{QStringLiteral("resume"), QStringLiteral("--last")}, "AGENTS.md", true);
    return a;
}

const CodingAgent &CodingAgent::gemini()
{
    // The trailing true marks this preset hidden: pickerPresets() leaves it out, while resolve()
    // still finds it by id.
    static const CodingAgent a =
        preset("gemini", "Gemini CLI", "gemini-color", false, kBlue, "npm install -g @google/gemini-cli",
               QStringList{QStringLiteral("--resume"), QStringLiteral("latest")}, "GEMINI.md", true, true);
    return a;
}

const CodingAgent &CodingAgent::opencode()
{
    static const CodingAgent a =
        preset("opencode", "opencode", "opencode", true, kGray, "npm install -g opencode-ai",
               QStringList{QStringLiteral("--continue")}, "AGENTS.md", true);
    return a;
}

const CodingAgent &CodingAgent::copilot()
{
    static const CodingAgent a =
        preset("copilot", "GitHub Copilot", "terminal", true, kGray, "npm install -g @github/copilot",
               QStringList{QStringLiteral("--continue")}, "AGENTS.md", true);
    return a;
}

const CodingAgent &CodingAgent::grok()
{
    static const CodingAgent a =
        preset("grok", "Grok", "grok", true, kGray, "curl -fsSL https://x.ai/cli/install.sh | bash",
               std::nullopt, nullptr, false);
    return a;
}

const QList<CodingAgent> &CodingAgent::presets()
{
    // Holds copies of the six presets in this order. resolve() and pickerPresets() both walk it,
    // so the order decides the picker's order.
    static const QList<CodingAgent> all{claude(), codex(), gemini(), opencode(), copilot(), grok()};
    return all;
}

const QList<CodingAgent> &CodingAgent::pickerPresets()
{
    // The lambda is invoked immediately, so the filtering runs once on the first call and later
    // calls return the same list.
    static const QList<CodingAgent> shown = [] {
        QList<CodingAgent> list;
        for (const CodingAgent &a : presets()) {
            if (!a.isHidden)
                list.append(a);
        }
        return list;
    }();
    return shown;
}

// binaryName, installHint, resumeArgs and contextFileName stay absent and both flags stay false.
// Two custom agents therefore differ only by their command.
CodingAgent CodingAgent::custom(const QString &command)
{
    CodingAgent a;
    a.id = QStringLiteral("custom");
    a.name = QStringLiteral("Custom");
    a.icon = QStringLiteral("terminal");
    a.isTemplateIcon = true;
    a.accent = kGray;
    a.command = command;
    return a;
}

CodingAgent CodingAgent::resolve(const QString &id, const QString &command)
{
    // The id "custom" is checked before the preset list. For example, resolve("custom", "my-tool
    // --flag") gives a Custom agent running that line, while resolve("codex", anything) ignores
    // the command and returns the Codex preset.
    if (id == QLatin1String("custom"))
        return custom(command);
    for (const CodingAgent &a : presets()) {
        if (a.id == id)
            return a;
    }
    // Unknown ids fall back to the default agent instead of failing.
    return claude();
}

size_t qHash(const CodingAgent &agent, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, agent.id);
    seed = hash(seed, agent.name);
    seed = hash(seed, agent.icon);
    seed = hash(seed, agent.isTemplateIcon);
    seed = hash(seed, agent.accent.rgba());
    seed = hash(seed, agent.command);
    // An absent optional hashes like an empty value; this only shares buckets, since equal agents
    // still hash the same.
    seed = hash(seed, agent.binaryName.value_or(QString()));
    seed = hash(seed, agent.installHint.value_or(QString()));
    // The arguments are joined with a NUL character, so ["a b"] and ["a", "b"] give different
    // strings ("a b" versus "a\0b") and usually different hashes.
    seed = hash(seed, agent.resumeArgs.value_or(QStringList()).join(QChar(0)));
    seed = hash(seed, agent.contextFileName.value_or(QString()));
    seed = hash(seed, agent.supportsHookPresence);
    seed = hash(seed, agent.isHidden);
    return seed;
}

} // namespace corvane
