#pragma once

#include <optional>
#include <utility>

#include <QString>

namespace corvane {

// The title and body being edited on a pull request, and what a save would send.
struct PREditDraft
{
    QString originalTitle;
    QString originalBody;
    QString title;
    QString body;

    PREditDraft() = default;
    PREditDraft(const QString &title, const QString &body)
        : originalTitle(title), originalBody(body), title(title), body(body)
    {
    }

    QString trimmedTitle() const { return title.trimmed(); }
    bool titleChanged() const { return trimmedTitle() != originalTitle; }
    bool bodyChanged() const { return body != originalBody; }
    bool isDirty() const { return titleChanged() || bodyChanged(); }
    bool canSave() const { return !trimmedTitle().isEmpty() && isDirty(); }
    // Only what changed: the trimmed title, the body as typed.
    std::pair<std::optional<QString>, std::optional<QString>> changes() const
    {
        return {titleChanged() ? std::optional(trimmedTitle()) : std::nullopt,
                bodyChanged() ? std::optional(body) : std::nullopt};
    }
    bool operator==(const PREditDraft &) const = default;
};

} // namespace corvane
