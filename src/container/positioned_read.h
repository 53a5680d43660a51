// Reading a file at an offset of its own, without moving a shared file position: every reader of one
// descriptor (archive streams, the compound-file reader) reads where it needs to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error/error.h"

namespace quarn::container {

// Reads exactly `length` bytes at `offset` of `fd` into `out`, retrying interrupted and short reads.
// The end of the file before `length` bytes is Io (UnexpectedEof); a failed read is Io with its errno.
Result<void> read_exactly_at(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t length);

}  // namespace quarn::container
