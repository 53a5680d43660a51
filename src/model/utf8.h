// Writing model text so that every result is valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::model {

// Appends `text` to `out`, each maximal ill-formed subpart replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it starts with an
// ill-formed one (then `*bad` receives the length of its maximal subpart, at least 1).
std::size_t utf8_sequence_length(std::string_view text, std::size_t* bad);

}  // namespace quarn::model
