// Fixed-width integers read from bytes in a stated byte order: the one rule every binary reader uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quarn::decode {

// The caller has checked that the bytes are there; these only assemble them.
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t{le32(p)} | (std::uint64_t{le32(p + 4)} << 32); }
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// The same at byte `at` of `bytes`.
inline std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) { return le16(bytes.data() + at); }
inline std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) { return le32(bytes.data() + at); }
inline std::uint64_t le64(std::span<const std::uint8_t> bytes, std::size_t at) { return le64(bytes.data() + at); }
inline std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at) { return be16(bytes.data() + at); }
inline std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) { return be32(bytes.data() + at); }

}  // namespace quarn::decode
