// Package container: reading parts by exact name and computing package paths.
#include "container/ooxml_container.h"

#include <algorithm>

#include <cerrno>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "decode/bytes.h"

namespace quarn::container {
namespace {

// A descriptor closed when dropped.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Error io_from_errno(int code) { return Error::io(IoError::from_errno(code)); }

// The folder of a part name: everything before its last "/" (empty for a root part).
std::string_view folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  // O_NONBLOCK keeps open() from waiting for a FIFO's writer; the checks below then run on the very
  // file that is read, so a path swapped meanwhile cannot slip a pipe or a device past them.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return make_error(io_from_errno(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return make_error(io_from_errno(errno));
  if (S_ISDIR(info.st_mode)) return make_error(io_from_errno(EISDIR));
  if (!S_ISREG(info.st_mode)) return make_error(Error::io(IoError{IoKind::InvalidInput, "not a regular file"}));

  std::vector<std::uint8_t> bytes;
  // The present size sizes the buffer once; a file that changes meanwhile is still read to its end.
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(io_from_errno(errno));
    }
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

Result<OoxmlContainer> OoxmlContainer::open(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return make_error(std::move(bytes.error()));
  return from_bytes(std::move(*bytes));
}

Result<OoxmlContainer> OoxmlContainer::from_bytes(std::vector<std::uint8_t> bytes) {
  auto archive = ZipArchive::open_memory(bytes);
  if (!archive) return make_error(std::move(archive.error()));
  // Moving the vector keeps its buffer where the archive reads it.
  const std::span<const std::uint8_t> view(bytes);
  return OoxmlContainer(std::move(bytes), view, std::move(*archive));
}

Result<OoxmlContainer> OoxmlContainer::over_bytes(std::span<const std::uint8_t> bytes) {
  auto archive = ZipArchive::open_memory(bytes);
  if (!archive) return make_error(std::move(archive.error()));
  return OoxmlContainer({}, bytes, std::move(*archive));
}

OoxmlContainer& OoxmlContainer::operator=(OoxmlContainer&& other) noexcept {
  if (this != &other) {
    archive_ = std::move(other.archive_);  // the old archive goes before the bytes it reads
    owned_ = std::move(other.owned_);
    bytes_ = other.bytes_;
    streaming_ = other.streaming_;
  }
  return *this;
}

Result<std::size_t> OoxmlContainer::locate(std::string_view part) const {
  if (auto index = archive_.find(part)) return *index;
  return make_error(Error::missing_component(std::string(part)));
}

Result<std::vector<std::uint8_t>> OoxmlContainer::read_binary(std::string_view part, std::uint64_t max_size) const {
  auto index = locate(part);
  if (!index) return make_error(std::move(index.error()));
  return archive_.read(*index, std::min(max_size, kMaxEntrySize));
}

Result<PartBuffer> OoxmlContainer::read_xml(std::string_view part) const {
  auto index = locate(part);
  if (!index) return make_error(std::move(index.error()));
  auto bytes = archive_.read_text(*index, kMaxWholePartBytes);
  if (!bytes) return make_error(std::move(bytes.error()));
  std::string buffer;
  auto text = decode::decode_xml_bytes(bytes->view(), buffer);
  if (!text) return make_error(std::move(text.error()));
  // UTF-8 parts are handed back in the buffer they were inflated into, without a copy.
  const char* begin = bytes->data();
  if (std::less_equal<const char*>()(begin, text->data()) &&
      std::less_equal<const char*>()(text->data(), begin + bytes->size())) {
    bytes->narrow(static_cast<std::size_t>(text->data() - begin), text->size());
    return std::move(*bytes);
  }
  return PartBuffer::copy_of(*text);
}

// The archive's entry, in reads of at most `piece` bytes, then its text.
struct XmlPartStream::Chain final : decode::ChunkSource {
  Chain(EntryStream entry, std::size_t piece) : entry(std::move(entry)), piece(piece == 0 ? SIZE_MAX : piece) {}
  Result<std::size_t> read(char* out, std::size_t capacity) override {
    return entry.read(out, std::min(capacity, piece));
  }
  EntryStream entry;
  std::size_t piece;
  decode::XmlTextSource text{*this};
};

XmlPartStream::XmlPartStream(std::unique_ptr<Chain> chain, std::uint64_t declared)
    : chain_(std::move(chain)), declared_(declared) {}
XmlPartStream::XmlPartStream(XmlPartStream&&) noexcept = default;
XmlPartStream& XmlPartStream::operator=(XmlPartStream&&) noexcept = default;
XmlPartStream::~XmlPartStream() = default;

decode::ChunkSource& XmlPartStream::text() { return chain_->text; }
Result<void> XmlPartStream::drain() { return chain_->text.drain(); }

Result<XmlPartStream> OoxmlContainer::open_xml_stream(std::string_view part) const {
  auto index = locate(part);
  if (!index) return make_error(std::move(index.error()));
  auto entry = archive_.open_stream(*index);
  if (!entry) return make_error(std::move(entry.error()));
  const std::uint64_t declared = entry->declared_size();
  return XmlPartStream(std::make_unique<XmlPartStream::Chain>(std::move(*entry), streaming_.piece), declared);
}

Result<std::uint64_t> OoxmlContainer::declared_size(std::string_view part) const {
  auto index = locate(part);
  if (!index) return make_error(std::move(index.error()));
  auto info = archive_.info(*index);
  if (!info) return make_error(std::move(info.error()));
  return info->size;
}

bool OoxmlContainer::streams(std::string_view part) const {
  auto size = declared_size(part);
  // A part too large for read_xml can only be read in pieces, whatever the threshold: read whole it
  // would fail on read_xml's smaller limit where the same part read in pieces reads, or fails on the
  // archive's own.
  return size && (*size >= streaming_.from_size || *size > kMaxWholePartBytes);
}

Result<std::optional<PartBuffer>> OoxmlContainer::read_xml_optional(std::string_view part) const {
  if (!archive_.find(part)) return std::optional<PartBuffer>();
  auto text = read_xml(part);
  if (!text) return make_error(std::move(text.error()));
  return std::optional<PartBuffer>(std::move(*text));
}

std::vector<std::string> OoxmlContainer::list_files_with_prefix(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const std::string& name : archive_.names()) {
    if (std::string_view(name).starts_with(prefix)) out.push_back(name);
  }
  return out;
}

std::string OoxmlContainer::resolve_path(std::string_view base_part, std::string_view target) {
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  std::string path(folder_of(base_part));
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view component = target.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      const std::size_t slash = path.rfind('/');
      path.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    if (!path.empty()) path.push_back('/');
    path.append(component);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string OoxmlContainer::main_part(std::string_view fallback) const {
  auto rels = read_relationships_at_path("_rels/.rels", true);
  if (rels) {
    if (const Relationship* main = rels->get_office_type("officeDocument")) {
      std::string part = resolve_path("", main->target);
      if (!part.empty() && contains(part)) return part;
    }
  }
  return std::string(fallback);
}

std::string OoxmlContainer::related_part(const Relationships& rels, std::string_view base_part, std::string_view name,
                                         std::string_view fallback) {
  if (const Relationship* rel = rels.get_office_type(name)) return resolve_path(base_part, rel->target);
  return std::string(fallback);
}

std::string OoxmlContainer::rels_path_for_part(std::string_view part) {
  if (part.empty() || part == "/") return "_rels/.rels";
  const std::size_t slash = part.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  std::string out;
  if (slash != std::string_view::npos) {
    out.append(part.substr(0, slash));
    out.push_back('/');
  }
  out.append("_rels/");
  out.append(file);
  out.append(".rels");
  return out;
}

}  // namespace quarn::container
