/*
 * Reads the Desktop Entry group of a .desktop file into a key-to-value map. It also splits an Exec
 * value into arguments by the format's quoting rules and expands the field codes in them.
 * splitExec doubles the percent signs inside quotes, so takesPath and expandArguments read a
 * quoted "%f" as "%%f": an escaped percent followed by plain text.
 */
#include "Platform/DesktopEntry.h"

#include <QFile>

namespace corvane {

namespace {

// The format's general escapes \s \n \t \r \\; any other backslash stays for the Exec rules.
QString unescapeValue(const QString &escaped)
{
    QString value;
    value.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        // A backslash at the very end is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == escaped.size()) {
            value += c;
            continue;
        }
        switch (escaped.at(i + 1).unicode()) {
        case 's':
            value += QLatin1Char(' ');
            break;
        case 'n':
            value += QLatin1Char('\n');
            break;
        case 't':
            value += QLatin1Char('\t');
            break;
        case 'r':
            value += QLatin1Char('\r');
            break;
        case '\\':
            value += QLatin1Char('\\');
            break;
        default:
            value += c;
            // Example: "a\;b" keeps the backslash and then reads ";" on the next pass, giving
            // "a\;b", while "a\sb" gives "a b".
            continue; // the next character is read on its own
        }
        // Skips the escape letter that was just consumed.
        ++i;
    }
    return value;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 256 KiB are read. A line cut at that limit is parsed as it stands, and
    // anything beyond is ignored.
    constexpr qint64 kMaxBytes = 256 * 1024;
    DesktopEntry entry;
    entry.file = file;
    bool inEntry = false;
    // A value is the rest of its line after "=", commas and semicolons included (an INI reader
    // would split "a,b" into a list); the first value of a key wins.
    for (const QByteArray &raw : in.read(kMaxBytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header stops reading until the next [Desktop Entry]; keys before any
            // header are ignored.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 skips lines with no '=' and lines whose key would be empty.
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Keys match exactly, so "Name" and "Name[de]" are separate entries.
        if (!entry.values.contains(key))
            entry.values.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
    }
    return entry;
}

std::optional<QStringList> DesktopEntry::splitExec(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else {
                // A field code inside quotes is plain text.
                current += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // An opening quote starts an argument even if nothing follows, so `prog ""` gives
            // ["prog", ""].
            inArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // After the first blank inArgument is false, so a run of blanks adds no empty
            // arguments.
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            // Outside quotes every other character, backslash and '%' included, is copied as is,
            // so field codes keep a single '%'.
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments << current;
    // An empty list or an empty program name, as in Exec="" x, gives none.
    if (arguments.isEmpty() || arguments.constFirst().isEmpty())
        return std::nullopt;
    return arguments;
}

bool DesktopEntry::takesPath(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // i + 1 < size ignores a trailing lone '%'.
        for (qsizetype i = 0; i + 1 < argument.size(); ++i) {
            if (argument.at(i) != QLatin1Char('%'))
                continue;
            if (QStringView(u"fFuU").contains(argument.at(i + 1)))
                return true;
            // Skipping the code's letter makes "%%f" read as an escaped percent plus "f", not as
            // %f.
            ++i; // "%%" and other codes
        }
    }
    return false;
}

QStringList DesktopEntry::expandArguments(const QStringList &arguments, const QString &path) const
{
    QStringList expanded;
    for (const QString &argument : arguments) {
        // A lone %i gives two arguments; a lone code with nothing to give leaves none.
        if (argument == QLatin1String("%i")) {
            if (const QString icon = value(QStringLiteral("Icon")); !icon.isEmpty())
                expanded << QStringLiteral("--icon") << icon;
            continue;
        }
        QString out;
        // onlyCodes turns false on any literal character or %%, and gaveText turns true on any
        // code with a non-empty expansion. Example: "%f" with an empty path sets neither and is
        // dropped, while "--file=%f" stays as "--file=".
        bool onlyCodes = true;
        bool gaveText = false;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            const QChar c = argument.at(i);
            // A '%' at the end of an argument is kept as literal text.
            if (c != QLatin1Char('%') || i + 1 == argument.size()) {
                out += c;
                onlyCodes = false;
                continue;
            }
            const QChar code = argument.at(++i);
            QString text;
            switch (code.unicode()) {
            case 'f':
            case 'F':
            case 'u':
            case 'U':
                text = path;
                break;
            case 'c':
                text = value(QStringLiteral("Name"));
                break;
            case 'k':
                text = file;
                break;
            case '%':
                text = QStringLiteral("%");
                onlyCodes = false;
                break;
            default: // %d %D %n %N %v %m and unknown codes are dropped
                break;
            }
            gaveText = gaveText || !text.isEmpty();
            out += text;
        }
        if (!onlyCodes || gaveText)
            expanded << out;
    }
    return expanded;
}

} // namespace corvane
