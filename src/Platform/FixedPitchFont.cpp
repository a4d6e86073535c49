/*
 * Picks one fixed-pitch family per process and builds fonts from it. The first choice is what the
 * system fixed font really resolves to. If that is not fixed-pitch, a known monospaced family is
 * used, then any installed fixed family. The result is cached in a function-local static.
 */
#include "Platform/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace corvane::FixedPitchFont {

const QStringList &fallbacks()
{
    static const QStringList families{
        QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono"),
        QStringLiteral("Ubuntu Mono"),      QStringLiteral("Source Code Pro"), QStringLiteral("Hack"),
        QStringLiteral("Fira Mono"),        QStringLiteral("Cascadia Mono"),   QStringLiteral("JetBrains Mono"),
        QStringLiteral("FreeMono"),         QStringLiteral("Courier New"),
    };
    return families;
}

QString choose(const QString &resolved, const QStringList &installed,
               const std::function<bool(const QString &)> &isFixedPitch)
{
    if (!resolved.isEmpty() && isFixedPitch(resolved))
        return resolved;
    for (const QString &family : fallbacks()) {
        if (installed.contains(family, Qt::CaseInsensitive) && isFixedPitch(family))
            return family;
    }
    for (const QString &family : installed) {
        if (isFixedPitch(family))
            return family;
    }
    return resolved;
}

QString family()
{
    static const QString chosen = [] {
        const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const QFontInfo info(system);
        // What the request really resolves to, not the name asked for.
        const QString resolved = info.fixedPitch() ? info.family() : QString();
        QStringList installed = QFontDatabase::families();
        installed.removeIf([](const QString &name) { return QFontDatabase::isPrivateFamily(name); });
        // A family passes only when the database calls it fixed and a request for that name
        // resolves to that same family with fixed pitch, so a name that silently falls back to
        // another font is rejected.
        const QString picked = choose(resolved, installed, [](const QString &name) {
            QFont probe(name);
            probe.setStyleHint(QFont::TypeWriter);
            const QFontInfo probed(probe);
            return QFontDatabase::isFixedPitch(name) && probed.fixedPitch()
                && probed.family().compare(name, Qt::CaseInsensitive) == 0;
        });
        // Picked is empty only when the system font resolved to a proportional family and nothing
        // installed passed the test; that proportional family is then used as it is.
        return picked.isEmpty() ? info.family() : picked;
    }();
    return chosen;
}

QFont font()
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the family list is replaced; the system fixed font's size and other attributes stay.
    result.setFamilies({family()});
    result.setStyleHint(QFont::TypeWriter);
    result.setFixedPitch(true);
    return result;
}

} // namespace corvane::FixedPitchFont
