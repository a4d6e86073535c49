#pragma once

#include <optional>

#include <QString>

namespace corvane {

// The system's user database (passwd), for what the environment may not say.
namespace UserAccount {

// The current user's login shell as recorded in the user database; empty when unknown.
QString currentUserShell();
// The home folder of a user by name; none when there is no such user.
std::optional<QString> homeFolder(const QString &userName);

} // namespace UserAccount
} // namespace corvane
