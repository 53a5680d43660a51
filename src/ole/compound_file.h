// Reader of OLE compound files (the container of the legacy Word, Excel and PowerPoint formats and of
// encrypted Office Open XML packages).
//
// Opening reads and checks the header, the DIFAT, the FAT, the mini FAT and the whole directory; streams
// are read on demand. Every sector index, chain and size is checked against the real length of the input:
// chains are walked with cycle detection, the directory tree is walked without recursion, and no
// allocation exceeds what the input can hold. Structural faults are `InvalidData` with a specific text;
// failures of an underlying file are `Io`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace quarn::ole {

// Random-access bytes the compound file is read from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes at `offset`; the range lies within size(). Failures are `Io`.
  virtual Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Bytes in memory, borrowed: they must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// An open file, read with positioned reads; the file's length is taken when it is opened.
class FileSource final : public ByteSource {
 public:
  static Result<std::unique_ptr<FileSource>> open(const std::filesystem::path& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t size() const override { return size_; }
  Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

enum class EntryType : std::uint8_t {
  Empty = 0,
  Storage = 1,
  Stream = 2,
  Root = 5,
};

// One directory entry.
struct DirEntry {
  std::string name;  // UTF-8
  EntryType type = EntryType::Empty;
  std::uint32_t start_sector = 0;
  std::uint64_t size = 0;  // stream length in bytes
};

class CompoundFile {
 public:
  // Opens a compound file held in memory; the bytes are not copied and must outlive the reader.
  static Result<CompoundFile> open(std::span<const std::uint8_t> bytes);
  static Result<CompoundFile> open(std::string_view bytes);
  // Opens a compound file over any source (for example a FileSource), which the reader keeps.
  static Result<CompoundFile> open(std::unique_ptr<ByteSource> source);

  // Whether an entry (stream or storage) exists at the path, such as "/WordDocument" or
  // "/ObjectPool/_1234/Ole"; names are compared case-insensitively, as the format prescribes. The leading
  // "/" may be left out.
  bool exists(std::string_view path) const { return find(path).has_value(); }
  // Index of the entry at the path in entries().
  std::optional<std::size_t> find(std::string_view path) const;

  // The stream at the path, read whole. A path that names no stream is `MissingComponent` with the path;
  // a stream whose sectors cannot be followed is `InvalidData`.
  Result<std::vector<std::uint8_t>> read_stream(std::string_view path) const;
  // The stream of entry `index`, read whole.
  Result<std::vector<std::uint8_t>> read_entry(std::size_t index) const;

  // The directory as a flat array; entry 0 is the root storage.
  const std::vector<DirEntry>& entries() const { return entries_; }
  // Indices of the entries inside a storage (the root is 0), ordered as the format orders names.
  const std::vector<std::uint32_t>& children(std::size_t storage) const;
  // Every entry reachable from the root with its absolute path ("/Storage/Stream"), storages before
  // their contents.
  std::vector<std::pair<std::string, std::uint32_t>> paths() const;

  CompoundFile(CompoundFile&&) noexcept = default;
  CompoundFile& operator=(CompoundFile&&) noexcept = default;

 private:
  struct HeaderFields;
  struct DirectoryLinks;

  CompoundFile() = default;
  // Header, DIFAT, FAT, directory entries, directory tree, then the mini stream and mini FAT, each
  // checked against the file's real size before it is read.
  Result<void> load();
  Result<HeaderFields> read_header();
  Result<std::vector<std::uint32_t>> read_difat(const HeaderFields& header) const;
  Result<void> read_fat(const std::vector<std::uint32_t>& fat_sectors);
  Result<std::vector<std::uint32_t>> read_sector_table(const std::vector<std::uint32_t>& sectors,
                                                       std::string_view what) const;
  Result<DirectoryLinks> read_directory(std::uint32_t first_sector);
  Result<void> build_tree(const DirectoryLinks& links);
  Result<void> read_mini_stream(const HeaderFields& header);
  Result<std::vector<std::uint32_t>> follow_chain(std::uint32_t start, std::uint64_t byte_len,
                                                  std::string_view what) const;
  Result<void> read_sector_bytes(std::uint32_t sector, std::size_t offset, std::span<std::uint8_t> out) const;

  std::unique_ptr<ByteSource> source_;
  std::uint32_t sector_shift_ = 9;
  std::uint32_t sector_size_ = 512;
  std::uint32_t sector_count_ = 0;  // sectors that begin inside the file
  std::uint32_t mini_cutoff_ = 4096;
  bool version3_ = true;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::vector<std::uint32_t> mini_stream_sectors_;  // the root entry's chain
  std::uint64_t mini_stream_size_ = 0;
  std::vector<DirEntry> entries_;
  std::vector<std::u16string> keys_;  // upper-cased names for lookups
  std::vector<std::vector<std::uint32_t>> children_;
};

// Whether the file is protected with rights management: its content lies encrypted in a "DRMContent"
// stream (written "\x09DRMContent"), described by a "\x06DataSpaces" storage whose transforms include
// a DRM transform, and the document streams beside them hold only a stub telling the reader that
// permission is restricted. Such a file is refused as encrypted, never read as its stub.
bool is_rights_protected(const CompoundFile& file);

}  // namespace quarn::ole
