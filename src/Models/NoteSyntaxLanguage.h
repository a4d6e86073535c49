#pragma once

#include <QList>
#include <QString>

namespace corvane {

// The fixed table of the notes editor's languages.
struct NoteSyntaxLanguage
{
    QString id;
    QString displayName;
    QString ext;

    static const QList<NoteSyntaxLanguage> &all();
    // The entry with this id, or the Markdown entry.
    static const NoteSyntaxLanguage &language(const QString &id);
};

} // namespace corvane
