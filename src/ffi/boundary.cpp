// The per-thread last-error slot, the UTF-8 argument check and the result buffers of the C boundary.
#include "ffi/boundary.h"

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "text/utf8.h"

namespace quarn::ffi {

void LastErrorSlot::set(std::int32_t kind, std::string_view message) noexcept {
  clear();
  kind_ = kind;
  if (message.find('\0') != std::string_view::npos) return;
  char* copy = new (std::nothrow) char[message.size() + 1];
  if (copy == nullptr) {
    // Out of memory while reporting: keep the kind; the internal fault's text needs no copy.
    if (kind == kInternalFault) message_ = kInternalFaultMessage;
    return;
  }
  std::memcpy(copy, message.data(), message.size());
  copy[message.size()] = '\0';
  owned_.reset(copy);
  message_ = copy;
}

void LastErrorSlot::set_internal_fault() noexcept {
  clear();
  kind_ = kInternalFault;
  message_ = kInternalFaultMessage;
}

void LastErrorSlot::clear() noexcept {
  owned_.reset();
  message_ = nullptr;
  kind_ = 0;
}

LastErrorSlot& last_error() noexcept {
  // A call made after this thread's slot was destroyed (from a later thread-exit handler) finds
  // it empty, as the destructor leaves it.
  thread_local LastErrorSlot slot;
  return slot;
}

std::optional<std::string> utf8_error(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len = text::utf8_sequence_length(bytes.substr(i), &bad);
    if (len != 0) {
      i += len;
      continue;
    }
    // A valid lead whose maximal subpart runs to the end: the text stops inside a sequence.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead >= 0xC2 && lead <= 0xF4 && i + bad == bytes.size()) {
      return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    }
    return "invalid utf-8 sequence of " + std::to_string(bad) + " bytes from index " + std::to_string(i);
  }
  return std::nullopt;
}

FfiResult<std::string_view> c_str_utf8(const char* s) {
  std::string_view text(s);
  if (auto message = utf8_error(text)) return invalid_argument(std::move(*message));
  return text;
}

FfiResult<char*> to_c_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return invalid_output();
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

namespace {

// Hands the whole pages inside [begin, end) back to the system: the bytes there read as zero
// afterwards. For a buffer about to be dropped, whose pages would otherwise stay resident until then.
void release_pages(char* begin, char* end) noexcept {
#if defined(__linux__)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0) return;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace

FfiResult<char*> to_c_text(std::string&& text) {
  // Below this a plain copy costs less than the steps, and the two copies together stay small.
  constexpr std::size_t kMoveInSteps = std::size_t{16} << 20;
  constexpr std::size_t kStep = std::size_t{4} << 20;
  if (text.size() < kMoveInSteps) return to_c_text(std::string_view(text));
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return invalid_output();
  const std::size_t size = text.size();
  auto* out = static_cast<char*>(std::malloc(size + 1));
  if (out == nullptr) throw std::bad_alloc();
  out[size] = '\0';
  // From the end backwards: each step's source pages lie wholly past what is still to be copied.
  char* const source = text.data();
  for (std::size_t end = size; end > 0;) {
    const std::size_t begin = end > kStep ? end - kStep : 0;
    std::memcpy(out + begin, source + begin, end - begin);
    release_pages(source + begin, source + end);
    end = begin;
  }
  std::string().swap(text);
  return out;
}

void free_text(char* text) noexcept { std::free(text); }

namespace {
// The pointer of every empty byte result: never read, never released.
std::uint8_t empty_result_byte = 0;
}  // namespace

std::uint8_t* to_c_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return &empty_result_byte;
  auto* out = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, bytes.data(), bytes.size());
  return out;
}

void free_buffer(std::uint8_t* ptr, std::size_t len) noexcept {
  if (ptr == nullptr || len == 0 || ptr == &empty_result_byte) return;
  std::free(ptr);
}

}  // namespace quarn::ffi
