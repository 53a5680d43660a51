// In-memory ZIP archives for tests: stored and deflated entries, with hooks that break one thing.
#pragma once

#include <cstddef>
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
  // `data` is the stored payload as it stands (deflated already, for instance), with this CRC-32 of
  // what it holds; `declared_size` then gives its inflated size.
  std::optional<std::uint32_t> raw_crc{};
  // Sizes and CRC-32 left out of the local header (flag bit 3) and written after the data.
  bool data_descriptor = false;
  // No local header of its own: the directory entry points at the local header and data of the
  // entry added at this index (earlier), with that entry's sizes, CRC-32 and method.
  std::optional<std::size_t> shares_local_of{};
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

  // Sizes and offsets in ZIP64 form: the 32-bit fields saturated, the values in ZIP64 extra fields,
  // a ZIP64 end record and its locator.
  ZipBuilder& zip64(bool on = true) {
    zip64_ = on;
    return *this;
  }
  // The archive comment, after the end record.
  ZipBuilder& comment(std::string text) {
    comment_ = std::move(text);
    return *this;
  }
  // Bytes before the first entry (a self-extractor's program); offsets count from the file's start.
  ZipBuilder& prefix(std::string bytes) {
    prefix_ = std::move(bytes);
    return *this;
  }
  // After the entries, a chain of deflated entries named `names`, each quoting the next one's local
  // header in a stored block and going on into that entry's data, down to the last, which holds
  // `kernel` deflated: every entry of the chain is valid on its own, yet all of them share the
  // kernel's bytes. Their directory entries follow the others'.
  ZipBuilder& quoted_chain(std::vector<std::string> names, std::string kernel) {
    chain_names_ = std::move(names);
    chain_kernel_ = std::move(kernel);
    return *this;
  }

  std::vector<std::uint8_t> build() const;

 private:
  std::vector<ZipEntry> entries_;
  bool zip64_ = false;
  std::string comment_;
  std::string prefix_;
  std::vector<std::string> chain_names_;
  std::string chain_kernel_;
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
