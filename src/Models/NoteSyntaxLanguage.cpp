/*
 * Holds the notes editor's language table and looks entries up by id. The table is a
 * function-local static built on first use, and all() and language() return references into it
 * that stay valid for the rest of the program.
 */
#include "Models/NoteSyntaxLanguage.h"

namespace corvane {

const QList<NoteSyntaxLanguage> &NoteSyntaxLanguage::all()
{
    // Order matters: the first entry is the fallback of language(), so Markdown must stay first.
    // Extensions carry no dot, and the HTML/XML entry uses "html".
    static const QList<NoteSyntaxLanguage> table{
        {QStringLiteral("markdown"), QStringLiteral("Markdown"), QStringLiteral("md")},
        {QStringLiteral("plaintext"), QStringLiteral("Plain Text"), QStringLiteral("txt")},
        {QStringLiteral("swift"), QStringLiteral("Swift"), QStringLiteral("swift")},
        {QStringLiteral("json"), QStringLiteral("JSON"), QStringLiteral("json")},
        {QStringLiteral("javascript"), QStringLiteral("JavaScript"), QStringLiteral("js")},
        {QStringLiteral("typescript"), QStringLiteral("TypeScript"), QStringLiteral("ts")},
        {QStringLiteral("python"), QStringLiteral("Python"), QStringLiteral("py")},
        {QStringLiteral("bash"), QStringLiteral("Shell / Bash"), QStringLiteral("sh")},
        {QStringLiteral("xml"), QStringLiteral("HTML / XML"), QStringLiteral("html")},
        {QStringLiteral("css"), QStringLiteral("CSS"), QStringLiteral("css")},
        {QStringLiteral("yaml"), QStringLiteral("YAML"), QStringLiteral("yaml")},
        {QStringLiteral("sql"), QStringLiteral("SQL"), QStringLiteral("sql")},
        {QStringLiteral("go"), QStringLiteral("Go"), QStringLiteral("go")},
        {QStringLiteral("rust"), QStringLiteral("Rust"), QStringLiteral("rs")},
        {QStringLiteral("ruby"), QStringLiteral("Ruby"), QStringLiteral("rb")},
        {QStringLiteral("java"), QStringLiteral("Java"), QStringLiteral("java")},
        {QStringLiteral("kotlin"), QStringLiteral("Kotlin"), QStringLiteral("kt")},
        {QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("c")},
        {QStringLiteral("cpp"), QStringLiteral("C++"), QStringLiteral("cpp")},
        {QStringLiteral("php"), QStringLiteral("PHP"), QStringLiteral("php")},
        {QStringLiteral("diff"), QStringLiteral("Diff / Patch"), QStringLiteral("diff")},
    };
    return table;
}

const NoteSyntaxLanguage &NoteSyntaxLanguage::language(const QString &id)
{
    // The match on id is linear and case-sensitive: "Python" or an empty id finds nothing and
    // falls back to Markdown.
    for (const NoteSyntaxLanguage &entry : all())
        if (entry.id == id)
            return entry;
    return all().first();
}

} // namespace corvane
