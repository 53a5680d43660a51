// Reading a document into a new handle: the seam between the parse exports and the readers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "error/error.h"
#include "ffi/handle.h"

namespace quarn::ffi {

// The file at `path` (UTF-8), opened once and read whole: its format detected from the content, then
// read by its reader. A path that is not a regular file is refused without blocking (a FIFO, socket or
// device with an I/O error; a directory with EISDIR).
Result<std::unique_ptr<QuarnDocument>> parse_path(std::string_view path);

// The caller's bytes, which are only borrowed for the call.
Result<std::unique_ptr<QuarnDocument>> parse_memory(std::span<const std::uint8_t> bytes);

}  // namespace quarn::ffi
