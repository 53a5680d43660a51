// In-memory ZIP archives for tests: stored and deflated entries, with hooks that break one thing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::test_support {

struct ZipEntry {
  std::string name;  // stored as these exact bytes (may be non-UTF-8)
  std::string data;  // the entry's content before compression
  bool deflate = false;

  // Hooks, each one defect.
  bool corrupt_crc = false;                     // store a CRC-32 that does not match the data
  bool encrypted = false;                       // set the traditional-encryption flag bit
  std::optional<std::uint16_t> method{};        // declare this method (data written as for `deflate`)
  std::optional<std::uint32_t> declared_size{}; // declare this uncompressed size
  bool utf8_flag = false;                       // set the "name is UTF-8" flag bit
};

class ZipBuilder {
 public:
  // A stored entry.
  ZipBuilder& add(std::string name, std::string data);
  // A deflated entry.
  ZipBuilder& add_deflated(std::string name, std::string data);
  ZipBuilder& add(ZipEntry entry);
  // The last entry added, to set a hook on it.
  ZipEntry& last() { return entries_.back(); }

  std::vector<std::uint8_t> build() const;

 private:
  std::vector<ZipEntry> entries_;
};

// A stored archive of {name, content} pairs, in this order.
std::vector<std::uint8_t> make_zip(const std::vector<std::pair<std::string, std::string>>& parts);

// "[Content_Types].xml" declaring `main_content_type` as an override for `main_part` (a leading "/"
// is added), plus the usual rels and xml defaults.
std::string content_types_xml(std::string_view main_part, std::string_view main_content_type);

inline constexpr std::string_view kDocxMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr std::string_view kXlsxMainType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr std::string_view kPptxMainType =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";

// Raw deflate (no zlib header), as ZIP stores it.
std::string deflate_raw(std::string_view data);

}  // namespace quarn::test_support
