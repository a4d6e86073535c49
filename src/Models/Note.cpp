/*
 * Derives a note's title and preview from its text, and makes new notes. NoteText splits text at
 * any line-break character and trims tabs and Unicode spaces. title and preview both find the
 * first non-blank line through titleLineIndex, so the preview starts right after the line the
 * title came from.
 */
#include "Models/Note.h"

#include <QRegularExpression>

#include "Platform/TextTools.h"

namespace corvane {

namespace {

bool isBlank(QChar c)
{
    // The space separators include the ordinary space and the no-break space. Line breaks are not
    // blank, so trimming leaves them in place.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == 0x0B || u == 0x0C || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Index of the first non-blank line, or -1.
qsizetype titleLineIndex(const QStringList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!NoteText::trimmed(lines.at(i)).isEmpty())
            return i;
    return -1;
}

} // namespace

namespace NoteText {

QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            // Each break ends a line, so "a\r\nb" gives "a", "", "b". Empty text gives one empty
            // line, and a trailing break gives a trailing empty line.
            result.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    result.append(text.mid(start));
    return result;
}

QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace NoteText

QString Note::title() const
{
    // The pattern is compiled once; with Unicode properties, \s* also takes non-ASCII spaces after
    // the hashes.
    static const QRegularExpression heading(QStringLiteral("^#+\\s*"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QStringList all = NoteText::lines(content);
    const qsizetype index = titleLineIndex(all);
    // "  ## Plan" trims to "## Plan" and then loses "## ", giving "Plan"; "#tag" gives "tag", and
    // a line of only "###" gives an empty title.
    QString line = NoteText::trimmed(index < 0 ? QStringLiteral("Untitled") : all.at(index));
    const QRegularExpressionMatch match = heading.match(line);
    if (match.hasMatch())
        line.remove(0, match.capturedLength());
    return line;
}

QString Note::preview() const
{
    const QStringList all = NoteText::lines(content);
    const qsizetype index = titleLineIndex(all);
    // With no non-blank line there is no preview, which matches the "Untitled" title.
    if (index < 0)
        return {};
    QStringList kept;
    for (qsizetype i = index + 1; i < all.size(); ++i) {
        const QString line = NoteText::trimmed(all.at(i));
        if (!line.isEmpty())
            kept.append(line);
    }
    return TextTools::leftCharacters(kept.join(u' '), 80);
}

Note Note::create()
{
    Note note;
    note.id = QUuid::createUuid();
    // The file name is the note's own id in upper case without braces, so the file and its index
    // entry share one identifier.
    note.filename = note.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".md");
    note.content = QStringLiteral("# New Note\n\n");
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.modifiedAt = QDateTime::currentDateTimeUtc();
    note.language = QStringLiteral("markdown");
    return note;
}

} // namespace corvane
