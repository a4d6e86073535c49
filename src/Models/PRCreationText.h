#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "Models/GitModels.h"

namespace corvane::PRCreationText {

// "feature/add-login_page" gives "Add Login Page".
QString defaultTitle(const QString &branch);
// The base choices: remote branches without their "origin/", without HEAD entries and the
// current branch, unique and sorted.
QStringList baseBranches(const QList<GitBranch> &branches, const QString &currentBranch);
// "main" when offered, else "master" when offered, else the current choice.
QString chooseBase(const QStringList &choices, const QString &current);

// The request to the text generator, followed by the diff summary.
QString generationPrompt(const QString &summary);

struct Generated
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> error;
};
// Reads the "TITLE:" line and everything after "DESCRIPTION:".
Generated parseGenerated(const QString &output);

// What the presenter is told after a creation: the title, and the warnings if any.
QString createdText(const QString &title, const std::optional<QString> &warnings);

} // namespace corvane::PRCreationText
