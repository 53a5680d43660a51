// libzip behind the archive reader's narrow interface; every libzip failure is converted here.
#include "container/zip_archive.h"

#include "decode/bytes.h"
#include "model/arena.h"
#include "text/utf8.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace quarn::container {
namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string error_text(zip_error_t* e) { return zip_error_strerror(e); }

bool is_system_error(int code) {
  switch (code) {
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
    case ZIP_ER_OPEN:
    case ZIP_ER_TELL:
    case ZIP_ER_CLOSE: return true;
    default: return false;
  }
}

IoError io_error_from(zip_error_t* e) {
  const int sys = zip_error_code_system(e);
  if (zip_error_system_type(e) == ZIP_ET_SYS && sys != 0) return IoError::from_errno(sys);
  return IoError{IoKind::Other, error_text(e)};
}

// Failures of opening the archive or an entry in it.
ZipFailure failure_from(zip_error_t* e) {
  using C = ZipFailure::Category;
  const int code = zip_error_code_zip(e);
  if (is_system_error(code)) return ZipFailure{C::Io, {}, io_error_from(e)};
  switch (code) {
    case ZIP_ER_NOENT: return ZipFailure{C::NotFound, "entry not present in archive", {}};
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_ENCRNOTSUPP: return ZipFailure{C::Unsupported, std::string(kPasswordRequired), {}};
    case ZIP_ER_WRONGPASSWD: return ZipFailure{C::WrongPassword, error_text(e), {}};
    case ZIP_ER_OPNOTSUPP:
    case ZIP_ER_MULTIDISK: return ZipFailure{C::Unsupported, error_text(e), {}};
    case ZIP_ER_COMPNOTSUPP: return ZipFailure{C::Other, error_text(e), {}};
    default: return ZipFailure{C::Invalid, error_text(e), {}};
  }
}

// Failures while inflating or checking an entry's data are all I/O failures.
Error read_error_from(zip_error_t* e) {
  const int code = zip_error_code_zip(e);
  if (code == ZIP_ER_CRC) return Error::io(IoError{IoKind::InvalidData, "Invalid checksum"});
  if (is_system_error(code)) return Error::io(io_error_from(e));
  return Error::io(IoError{IoKind::InvalidData, error_text(e)});
}

}  // namespace

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

Error zip_failure_to_error(const ZipFailure& failure) {
  using C = ZipFailure::Category;
  switch (failure.category) {
    case C::Io: return Error::io(failure.io);
    case C::Invalid: return Error::zip(failure.text);
    case C::Unsupported:
      if (failure.text == kPasswordRequired) return Error::encrypted();
      return Error::unsupported_format(failure.text);
    case C::NotFound: return Error::missing_component("entry not present in archive");
    case C::WrongPassword: return Error::encrypted();
    case C::Other: return Error::zip(failure.text);
  }
  return Error::zip(failure.text);
}

std::string decode_entry_name(std::string_view raw) {
  if (decode::utf8_fault(raw).empty()) return std::string(raw);
  std::string out;
  out.reserve(raw.size() * 2);
  for (const char ch : raw) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      text::append_utf8(out, kCp437High[b - 0x80]);
    }
  }
  return out;
}

void ZipArchive::Closer::operator()(struct zip* z) const { zip_discard(z); }

ZipArchive::ZipArchive(struct zip* z, std::uint64_t source_size) : zip_(z), source_size_(source_size) {}
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open_memory(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return make_error(Error::zip("Not a zip archive"));
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (src == nullptr) {
    Error e = zip_failure_to_error(failure_from(&err));
    zip_error_fini(&err);
    return make_error(std::move(e));
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (z == nullptr) {
    zip_source_free(src);
    Error e = zip_failure_to_error(failure_from(&err));
    zip_error_fini(&err);
    return make_error(std::move(e));
  }
  zip_error_fini(&err);
  ZipArchive archive(z, bytes.size());
  if (auto r = archive.index_names(); !r) return make_error(std::move(r.error()));
  return archive;
}

Result<ZipArchive> ZipArchive::open_file(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) {
    const int code = errno;
    std::fclose(file);
    return make_error(Error::io(IoError::from_errno(code)));
  }
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    const int code = errno;
    std::fclose(file);
    return make_error(Error::io(IoError::from_errno(code)));
  }
  if (end == 0) {
    std::fclose(file);
    return make_error(Error::zip("Not a zip archive"));
  }
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_filep_create(file, 0, -1, &err);
  if (src == nullptr) {
    std::fclose(file);
    Error e = zip_failure_to_error(failure_from(&err));
    zip_error_fini(&err);
    return make_error(std::move(e));
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (z == nullptr) {
    zip_source_free(src);  // closes the file
    Error e = zip_failure_to_error(failure_from(&err));
    zip_error_fini(&err);
    return make_error(std::move(e));
  }
  zip_error_fini(&err);
  ZipArchive archive(z, static_cast<std::uint64_t>(end));
  if (auto r = archive.index_names(); !r) return make_error(std::move(r.error()));
  return archive;
}

Result<void> ZipArchive::index_names() {
  const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
  if (count < 0) return make_error(Error::zip("archive has no readable directory"));
  names_.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw == nullptr) return make_error(zip_failure_to_error(failure_from(zip_get_error(zip_.get()))));
    names_.push_back(decode_entry_name(raw));
  }
  by_name_.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) by_name_.try_emplace(names_[i], i);
  return {};
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

Result<ZipEntryInfo> ZipArchive::info(std::size_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_.get(), index, 0, &st) != 0) {
    return make_error(zip_failure_to_error(failure_from(zip_get_error(zip_.get()))));
  }
  ZipEntryInfo out;
  out.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  out.compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  out.method = (st.valid & ZIP_STAT_COMP_METHOD) ? static_cast<std::uint16_t>(st.comp_method) : 0;
  out.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  return out;
}

PartBuffer::PartBuffer(std::size_t size) : storage_(size == 0 ? nullptr : new char[size]), size_(size) {
  if (size >= kLargePartBuffer) model::advise_fresh_storage(storage_.get(), size, true);
}

PartBuffer PartBuffer::copy_of(std::string_view text) {
  PartBuffer out(text.size());
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  return out;
}

void PartBuffer::narrow(std::size_t count, std::size_t new_size) {
  if (count > size_) count = size_;
  offset_ += count;
  size_ -= count;
  if (new_size < size_) size_ = new_size;
}

struct EntryStream::State {
  std::unique_ptr<zip_file_t, FileCloser> file;
  const std::string* name = nullptr;
  std::uint64_t declared = 0;
  std::uint64_t produced = 0;
  bool ended = false;
  std::optional<Error> failure;
};

EntryStream::EntryStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;
EntryStream::~EntryStream() = default;

std::uint64_t EntryStream::declared_size() const { return state_->declared; }

Result<std::size_t> EntryStream::read(char* out, std::size_t capacity) {
  State& s = *state_;
  if (s.failure) return make_error(*s.failure);
  if (s.ended) return std::size_t{0};
  if (capacity == 0) return make_error(Error::io(IoError{IoKind::InvalidInput, "a read needs room for one byte"}));
  auto fail = [&](Error e) {
    s.failure = e;
    s.file.reset();
    return make_error(std::move(e));
  };
  if (s.produced == s.declared) {
    // One more read reaches the end of the data, where the checksum is verified.
    char extra = 0;
    const zip_int64_t n = zip_fread(s.file.get(), &extra, 1);
    if (n < 0) return fail(read_error_from(zip_file_get_error(s.file.get())));
    if (n > 0) return fail(Error::zip(fmt::format("entry {} inflates past its declared {} bytes", *s.name, s.declared)));
    s.ended = true;
    s.file.reset();
    return std::size_t{0};
  }
  const std::uint64_t want = std::min<std::uint64_t>(capacity, s.declared - s.produced);
  const zip_int64_t n = zip_fread(s.file.get(), out, want);
  if (n < 0) return fail(read_error_from(zip_file_get_error(s.file.get())));
  if (n == 0) {
    return fail(Error::zip(
        fmt::format("entry {} holds {} bytes, fewer than its declared {}", *s.name, s.produced, s.declared)));
  }
  s.produced += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

Result<EntryStream> ZipArchive::open_stream(std::size_t index, std::uint64_t max_size) const {
  if (index >= names_.size()) return make_error(Error::missing_component("entry not present in archive"));
  auto st = info(index);
  if (!st) return make_error(std::move(st.error()));
  const std::string& name = names_[index];
  if (st->encrypted) return make_error(Error::encrypted());
  if (st->method != ZIP_CM_STORE && st->method != ZIP_CM_DEFLATE) {
    return make_error(Error::zip(fmt::format("compression method not supported: {}", st->method)));
  }
  if (st->size > max_size) {
    return make_error(Error::zip(fmt::format("entry {} declares {} bytes, more than the limit of {}", name,
                                             st->size, max_size)));
  }
  if (st->compressed_size > source_size_) {
    return make_error(Error::zip(fmt::format("entry {} declares {} compressed bytes in an archive of {}", name,
                                             st->compressed_size, source_size_)));
  }
  if (st->method == ZIP_CM_STORE && st->size != st->compressed_size) {
    return make_error(Error::zip(fmt::format("stored entry {} declares {} bytes but holds {}", name, st->size,
                                             st->compressed_size)));
  }
  if (st->method == ZIP_CM_DEFLATE && st->size > st->compressed_size * kMaxDeflateRatio + 258) {
    return make_error(Error::zip(fmt::format("entry {} declares {} bytes, more than its {} compressed bytes can hold",
                                             name, st->size, st->compressed_size)));
  }
  auto state = std::make_unique<EntryStream::State>();
  state->file.reset(zip_fopen_index(zip_.get(), index, 0));
  if (!state->file) return make_error(zip_failure_to_error(failure_from(zip_get_error(zip_.get()))));
  state->name = &name;
  state->declared = st->size;
  return EntryStream(std::move(state));
}

template <typename Reserve>
auto ZipArchive::read_into(std::size_t index, std::uint64_t max_size, Reserve reserve) const
    -> Result<decltype(reserve(std::size_t{}))> {
  auto stream = open_stream(index, max_size);
  if (!stream) return make_error(std::move(stream.error()));
  const auto size = static_cast<std::size_t>(stream->declared_size());
  auto out = reserve(size);
  std::size_t got = 0;
  while (got < size) {
    auto n = stream->read(reinterpret_cast<char*>(out.data()) + got, size - got);
    if (!n) return make_error(std::move(n.error()));
    got += *n;
  }
  // The end of the data is where the checksum is verified.
  char extra = 0;
  if (auto end = stream->read(&extra, 1); !end) return make_error(std::move(end.error()));
  return out;
}

Result<std::vector<std::uint8_t>> ZipArchive::read(std::size_t index, std::uint64_t max_size) const {
  // Media go on into the document as vectors, which cannot take storage left uninitialised.
  return read_into(index, max_size, [](std::size_t size) { return std::vector<std::uint8_t>(size); });
}

Result<PartBuffer> ZipArchive::read_text(std::size_t index, std::uint64_t max_size) const {
  return read_into(index, max_size, [](std::size_t size) { return PartBuffer(size); });
}

}  // namespace quarn::container
