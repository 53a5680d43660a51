// The record header that PowerPoint's streams and the drawings of every legacy format share: 8 bytes
// of version and instance, type, and the length of the body that follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "decode/endian.h"

namespace quarn::legacy {

// One record as walked: its body [start, end) in the bytes and its header fields.
struct RecordHeader {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint16_t ver = 0;
  std::uint16_t instance = 0;
  std::uint16_t type = 0;

  // Containers (version 0xF) hold records; every other record is an atom.
  bool is_container() const { return ver == 0xF; }
};

// The record whose header starts at `offset`, when header and body lie whole before `limit` (clamped to
// the bytes).
inline std::optional<RecordHeader> record_at(std::span<const std::uint8_t> bytes, std::size_t offset,
                                             std::size_t limit = SIZE_MAX) {
  if (limit > bytes.size()) limit = bytes.size();
  if (offset > limit || limit - offset < 8) return std::nullopt;
  const std::uint16_t word = decode::le16(bytes.data() + offset);
  const std::uint32_t length = decode::le32(bytes.data() + offset + 4);
  const std::size_t start = offset + 8;
  if (length > limit - start) return std::nullopt;
  return RecordHeader{start, start + length, static_cast<std::uint16_t>(word & 0xF), static_cast<std::uint16_t>(word >> 4),
                      decode::le16(bytes.data() + offset + 2)};
}

}  // namespace quarn::legacy
