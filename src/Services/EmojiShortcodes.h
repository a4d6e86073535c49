#pragma once

#include <QHash>
#include <QString>

namespace corvane {

// The emoji shortcode names (":+1:" without colons) and the emoji each stands for, from the
// pinned gemoji set. Built once, on first use; any thread.
namespace EmojiShortcodes {
const QHash<QString, QString> &map();
} // namespace EmojiShortcodes

} // namespace corvane
