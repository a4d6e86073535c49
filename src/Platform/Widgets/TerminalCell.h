#pragma once

#include <cstdint>

#include <QString>

#include <vterm.h>

namespace corvane {

// The screen cells libvterm hands out, read the same way by the screen, its
// scroll-back, the reflow, the selection and the painter.
namespace TerminalCell {

// The first char of the cell right of a wide character.
inline constexpr uint32_t kContinuation = 0xFFFFFFFF;

// An empty cell in these colours, without attributes.
VTermScreenCell blank(const VTermColor &fg, const VTermColor &bg);

// Same attributes and colours; a colour counts as default, index or RGB.
bool sameStyle(const VTermScreenCell &a, const VTermScreenCell &b);

// The cell's characters; empty for an empty cell or a continuation.
QString text(const VTermScreenCell &cell);

} // namespace TerminalCell

} // namespace corvane
