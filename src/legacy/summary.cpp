// The summary-information property set (first section only), read in place from the stream's bytes.
#include "legacy/summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/endian.h"
#include "legacy/codepage.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::legacy::summary {
namespace {

constexpr std::string_view kStreamPath = "\x05SummaryInformation";
// Caps the count read from the section header, so a corrupt count reserves and walks at most 1024
// entries.
constexpr std::uint32_t kMaxProperties = 1024;

constexpr std::uint16_t kVtI2 = 2;
constexpr std::uint16_t kVtI4 = 3;
constexpr std::uint16_t kVtLpstr = 30;
constexpr std::uint16_t kVtLpwstr = 31;
constexpr std::uint16_t kVtFiletime = 64;

constexpr std::uint32_t kPidCodePage = 1;
constexpr std::uint32_t kPidTitle = 2;
constexpr std::uint32_t kPidSubject = 3;
constexpr std::uint32_t kPidAuthor = 4;
constexpr std::uint32_t kPidKeywords = 5;
constexpr std::uint32_t kPidComments = 6;
constexpr std::uint32_t kPidLastAuthor = 8;
constexpr std::uint32_t kPidCreated = 12;
constexpr std::uint32_t kPidSaved = 13;
constexpr std::uint32_t kPidPageCount = 14;
constexpr std::uint32_t kPidWordCount = 15;
constexpr std::uint32_t kPidApplication = 18;

// Bounds-checked little-endian reads over the stream.
struct Bytes {
  std::span<const std::uint8_t> data;

  // Checks at against the size first, so size - at cannot wrap; has(size, 0) holds.
  bool has(std::uint64_t at, std::uint64_t len) const { return at <= data.size() && len <= data.size() - at; }
  std::uint16_t u16(std::uint64_t at) const { return decode::le16(data, static_cast<std::size_t>(at)); }
  std::uint32_t u32(std::uint64_t at) const { return decode::le32(data, static_cast<std::size_t>(at)); }
  std::uint64_t u64(std::uint64_t at) const { return decode::le64(data, static_cast<std::size_t>(at)); }
};

std::string trimmed(std::string_view text) { return std::string(text::trim(text)); }

// UTF-16LE units up to the first zero unit.
std::string wide_text(std::span<const std::uint8_t> units) {
  // Stops before the first unit whose two bytes are both zero, and a lone odd last byte is never
  // counted. Example: 41 00 00 00 42 00 gives n = 2.
  std::size_t n = 0;
  while (n + 1 < units.size() && (units[n] | units[n + 1]) != 0) n += 2;
  std::string out;
  codepage::append_utf16le(out, units.first(n));
  return out;
}

// Splits on semicolons and commas, trims each piece and drops empty ones; the pass with i == size
// closes the last piece, so "a; ;b," gives a and b.
std::vector<std::string> split_keywords(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';' || text[i] == ',') {
      std::string piece = trimmed(text.substr(start, i - start));
      if (!piece.empty()) out.push_back(std::move(piece));
      start = i + 1;
    }
  }
  return out;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Moves day 0 to the start of a March-based year, so each counted year ends with its leap day;
  // eras are 400-year cycles of 146097 days, and 146096 is subtracted below so that negative days
  // round down.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they count toward the next one. Trace: z =
  // 0 gives doe 135080, yoe 369, doy 306, mp 10, hence d 1, m 1 and y 1970.
  if (m <= 2) ++y;
}

// Empty text never sets or clears a field; keywords are split into pieces, and pids without a text
// field are ignored.
void set_text(model::Metadata& meta, std::uint32_t pid, std::string text) {
  if (text.empty()) return;
  switch (pid) {
    case kPidTitle: meta.title = std::move(text); break;
    case kPidSubject: meta.subject = std::move(text); break;
    case kPidAuthor: meta.author = std::move(text); break;
    case kPidKeywords: meta.keywords = split_keywords(text); break;
    case kPidComments: meta.description = std::move(text); break;
    case kPidLastAuthor: meta.last_modified_by = std::move(text); break;
    case kPidApplication: meta.application = std::move(text); break;
    default: break;
  }
}

}  // namespace

std::string filetime_text(std::uint64_t ticks) {
  // Ticks are 100 ns, so fractions of a second are dropped; 11,644,473,600 seconds separate the
  // FILETIME and Unix epochs.
  const std::int64_t seconds = static_cast<std::int64_t>(ticks / 10'000'000) - 11'644'473'600;
  std::int64_t days = seconds / 86'400;
  std::int64_t rest = seconds % 86'400;
  // Division truncates toward zero, so before day 0 one day is borrowed: seconds -1 gives days -1
  // and rest 86399, which prints as 23:59:59.
  if (rest < 0) {
    rest += 86'400;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, year, month, day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, rest / 3600, rest / 60 % 60,
                     rest % 60);
}

model::Metadata parse(std::span<const std::uint8_t> stream) {
  model::Metadata meta;
  const Bytes b{stream};
  // Only the first section is read, at the offset held in the header's u32 at byte 44.
  if (stream.size() < 48) return meta;
  const std::uint64_t section = b.u32(44);
  if (!b.has(section, 8)) return meta;

  const std::uint32_t count = std::min(b.u32(section + 4), kMaxProperties);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries are 8-byte (pid, offset) pairs with offsets relative to the section; the loop stops
    // at the first entry that runs past the stream.
    const std::uint64_t at = section + 8 + 8ull * i;
    if (!b.has(at, 8)) break;
    entries.emplace_back(b.u32(at), section + b.u32(at + 4));
  }

  // Windows-1252 unless a code page entry exists; only the first such entry counts, read as the 16
  // bits at its offset 4.
  std::uint16_t code_page = 1252;
  for (const auto& [pid, at] : entries) {
    if (pid != kPidCodePage) continue;
    if (b.has(at + 4, 2)) code_page = b.u16(at + 4);
    break;
  }

  // A repeated pid replaces the earlier value only when the later one yields non-empty text, a
  // positive count or non-zero ticks.
  for (const auto& [pid, at] : entries) {
    if (!b.has(at, 2)) continue;
    switch (b.u16(at)) {
      case kVtI2:
      case kVtI4: {
        // VT_I2 holds a sign-extended 2-byte value at offset 4 and VT_I4 a 4-byte one; zero and
        // negative counts are ignored.
        const bool wide = b.u16(at) == kVtI4;
        if (!b.has(at, wide ? 8 : 6)) break;
        const std::int32_t value = wide ? static_cast<std::int32_t>(b.u32(at + 4))
                                        : static_cast<std::int16_t>(b.u16(at + 4));
        if (value <= 0) break;
        if (pid == kPidPageCount) meta.page_count = static_cast<std::uint32_t>(value);
        if (pid == kPidWordCount) meta.word_count = static_cast<std::uint32_t>(value);
        break;
      }
      case kVtLpstr: {
        if (!b.has(at, 8)) break;
        // The byte count includes any terminator; text that does not decode in the code page
        // leaves the field unset, and trailing NULs are removed before trimming.
        const std::uint32_t n = b.u32(at + 4);
        if (!b.has(at + 8, n)) break;
        auto text = codepage::decode_strict(stream.subspan(at + 8, n), code_page);
        if (!text) break;
        while (!text->empty() && text->back() == '\0') text->pop_back();
        set_text(meta, pid, trimmed(*text));
        break;
      }
      case kVtLpwstr: {
        if (!b.has(at, 8)) break;
        // The count is in UTF-16 units; n is 64-bit so 2 * n cannot wrap.
        const std::uint64_t n = b.u32(at + 4);
        if (!b.has(at + 8, 2 * n)) break;
        set_text(meta, pid, trimmed(wide_text(stream.subspan(at + 8, 2 * n))));
        break;
      }
      case kVtFiletime: {
        // The FILETIME follows the type word and 2 padding bytes; zero ticks mean no time.
        if (!b.has(at, 12)) break;
        const std::uint64_t ticks = b.u64(at + 4);
        if (ticks == 0) break;
        if (pid == kPidCreated) meta.created = filetime_text(ticks);
        if (pid == kPidSaved) meta.modified = filetime_text(ticks);
        break;
      }
      default: break;
    }
  }
  return meta;
}

model::Metadata read(const ole::CompoundFile& file) {
  auto stream = file.read_stream(kStreamPath);
  if (!stream) return {};
  return parse(*stream);
}

}  // namespace quarn::legacy::summary
