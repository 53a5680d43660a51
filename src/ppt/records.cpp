// PowerPoint records: the 8-byte header, walks over child records and the persist directory.
#include <fmt/format.h>

#include <unordered_set>

#include "ppt/parser.h"
#include "ppt/read.h"

namespace quarn::ppt::parser {
namespace {

constexpr std::uint16_t kUserEditAtom = 0x0FF5;
constexpr std::uint16_t kPersistDirectoryAtom = 0x1772;
// Edits followed after the newest one; older ones are ignored.
constexpr std::size_t kMaxOlderEdits = 4096;

}  // namespace

Error invalid(std::string text) { return Error::invalid_data("PowerPoint presentation: " + text); }

Error before_powerpoint97() {
  return Error::unsupported_format(
      "PowerPoint 95 or older presentation (.ppt) \xE2\x80\x94 only PowerPoint 97 and later are supported");
}

bool is_before_powerpoint97(Stream current_user, bool has_pp40_stream) {
  // A CurrentUserAtom record (type 0x0FF6) is what every PowerPoint 97 and later file begins with.
  constexpr std::uint16_t kCurrentUserAtom = 0x0FF6;
  if (current_user.size() >= 8 && u16(current_user, 2) == kCurrentUserAtom) return false;
  if (has_pp40_stream) return true;
  return current_user.size() >= 4 && std::uint64_t{u32(current_user, 0)} + 4 == current_user.size();
}

std::vector<Header> children(Stream stream, std::size_t start, std::size_t end) {
  std::vector<Header> out;
  end = std::min(end, stream.size());
  std::size_t pos = start;
  while (pos <= end && end - pos >= 8) {
    auto header = record_at(stream, pos);
    if (!header || header->end > end) break;
    out.push_back(*header);
    pos = header->end;
  }
  return out;
}

void append_atoms(Stream stream, std::span<const Header> records, std::vector<Header>& out) {
  // Each frame is the unread rest of one container's body.
  struct Frame {
    std::size_t pos, end;
  };
  std::vector<Frame> stack;
  for (const Header& record : records) {
    if (!record.is_container()) {
      out.push_back(record);
      continue;
    }
    stack.push_back({record.start, record.end});
    while (!stack.empty()) {
      Frame& top = stack.back();
      std::optional<Header> next;
      if (top.pos <= top.end && top.end - top.pos >= 8) next = record_at(stream, top.pos);
      if (!next || next->end > top.end) {
        stack.pop_back();
        continue;
      }
      top.pos = next->end;
      if (next->is_container()) {
        stack.push_back({next->start, next->end});
      } else {
        out.push_back(*next);
      }
    }
  }
}

std::vector<Header> atoms_in(Stream stream, std::size_t start, std::size_t end) {
  std::vector<Header> out;
  const std::vector<Header> top = children(stream, start, end);
  append_atoms(stream, top, out);
  return out;
}

// UserEditAtom: lastSlideIdRef, version, minor/major version at +0..+15; offsetLastEdit at +16,
// offsetPersistDirectory at +20, docPersistIdRef at +24.
Result<PersistDirectory> read_persist_directory(Stream stream, std::uint32_t offset) {
  struct Edit {
    std::uint32_t directory;
    std::uint32_t doc_persist_id;
  };
  std::vector<Edit> edits;
  std::uint32_t at = offset;
  while (true) {
    auto header = record_at(stream, at);
    if (!header || header->type != kUserEditAtom) return make_error(invalid(fmt::format("no user edit at offset {}", at)));
    if (stream.size() - at < 28) return make_error(invalid("a user edit is truncated"));
    const std::uint32_t last = u32(stream, at + 16);
    edits.push_back({u32(stream, at + 20), u32(stream, at + 24)});
    if (last == 0 || edits.size() > kMaxOlderEdits) break;
    if (last >= at) return make_error(invalid("the user edit chain does not move backwards"));
    at = last;
  }

  // Oldest first, so newer entries replace older ones. A directory named again by a newer edit is
  // applied only there: the outcome is the same and each directory is read once.
  PersistDirectory result;
  result.doc_persist_id = edits.front().doc_persist_id;
  std::unordered_set<std::uint32_t> newer;
  std::vector<std::uint32_t> order;
  for (const Edit& edit : edits) {
    if (newer.insert(edit.directory).second) order.push_back(edit.directory);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto header = record_at(stream, *it);
    if (!header || header->type != kPersistDirectoryAtom) return make_error(invalid("a persist directory is missing"));
    // Entries: a word of first identifier (20 bits) and count (12 bits), then count offsets.
    std::size_t pos = header->start;
    while (header->end - pos >= 4) {
      const std::uint32_t word = u32(stream, pos);
      pos += 4;
      const std::uint32_t first = word & 0xFFFFF;
      const std::uint32_t count = word >> 20;
      for (std::uint32_t k = 0; k < count && header->end - pos >= 4; ++k, pos += 4) {
        result.offsets.insert_or_assign(first + k, u32(stream, pos));
      }
    }
  }
  return result;
}

}  // namespace quarn::ppt::parser
