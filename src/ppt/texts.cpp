// The texts of slides and notes pages: text atoms with their type and hyperlinked ranges, turned into
// paragraphs.
#include <algorithm>
#include <queue>
#include <utility>

#include "legacy/codepage.h"
#include "ppt/parser.h"
#include "ppt/read.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::ppt::parser {
namespace {

constexpr std::uint16_t kTextHeaderAtom = 0x0F9F;
constexpr std::uint16_t kTextCharsAtom = 0x0FA0;
constexpr std::uint16_t kTextBytesAtom = 0x0FA8;
constexpr std::uint16_t kInteractiveInfoAtom = 0x0FF3;
constexpr std::uint16_t kTextInteractiveInfoAtom = 0x0FDF;
constexpr std::uint16_t kExObjList = 0x0409;
constexpr std::uint16_t kExHyperlink = 0x0FD7;
constexpr std::uint16_t kExHyperlinkAtom = 0x0FD3;
constexpr std::uint16_t kCString = 0x0FBA;
constexpr std::uint16_t kStyleTextPropAtom = 0x0FA1;

// Levels beyond the deepest a list item has are kept at the deepest.
constexpr std::uint8_t kDeepestLevel = 8;

// The paragraph property masks of a TextPFException, in the order their fields follow the mask.
enum PfMask : std::uint32_t {
  kHasBullet = 1u << 0,
  kBulletFlagsAny = 0xFu,  // hasBullet, bulletHasFont, bulletHasColor, bulletHasSize share one field
  kBulletFont = 1u << 4,
  kBulletColor = 1u << 5,
  kBulletSize = 1u << 6,
  kBulletChar = 1u << 7,
  kLeftMargin = 1u << 8,
  kIndent = 1u << 10,
  kAlign = 1u << 11,
  kLineSpacing = 1u << 12,
  kSpaceBefore = 1u << 13,
  kSpaceAfter = 1u << 14,
  kDefaultTabSize = 1u << 15,
  kFontAlign = 1u << 16,
  kWrapFlagsAny = 7u << 17,
  kTabStops = 1u << 20,
  kTextDirection = 1u << 21,
};

// The fields after the bullet flags, in stream order; tab stops are a count and 4 bytes per stop.
struct PfField {
  std::uint32_t mask;
  std::uint8_t size;
  bool tab_stops;
};
constexpr PfField kPfFields[] = {
    {kBulletChar, 2, false},  {kBulletFont, 2, false},     {kBulletSize, 2, false},  {kBulletColor, 4, false},
    {kAlign, 2, false},       {kLineSpacing, 2, false},    {kSpaceBefore, 2, false}, {kSpaceAfter, 2, false},
    {kLeftMargin, 2, false},  {kIndent, 2, false},         {kDefaultTabSize, 2, false}, {kTabStops, 0, true},
    {kFontAlign, 2, false},   {kWrapFlagsAny, 2, false},   {kTextDirection, 2, false}};

// UTF-16 units of a UTF-8 text.
std::size_t utf16_units(std::string_view chars) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < chars.size();) units += text::next_char(chars, i) > 0xFFFF ? 2 : 1;
  return units;
}

std::string utf16_text(Stream stream, const Header& atom) {
  std::string out;
  out.reserve(atom.end - atom.start);
  legacy::codepage::append_utf16le(out, stream.subspan(atom.start, (atom.end - atom.start) & ~std::size_t{1}));
  return out;
}

std::string latin1_text(Stream stream, const Header& atom) {
  std::string out;
  out.reserve(atom.end - atom.start);
  for (std::size_t i = atom.start; i < atom.end; ++i) text::append_utf8(out, stream[i]);
  return out;
}

// For each UTF-16 offset below `units`, the index of the first link whose range holds it (or none):
// a sweep over the links sorted by start, so many links over a long text stay cheap.
std::vector<std::optional<std::size_t>> first_links(const std::vector<Link>& links, std::size_t units) {
  std::vector<std::optional<std::size_t>> out(units);
  std::vector<std::size_t> by_start;
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i].start < links[i].end && links[i].start < units) by_start.push_back(i);
  }
  std::stable_sort(by_start.begin(), by_start.end(),
                   [&](std::size_t a, std::size_t b) { return links[a].start < links[b].start; });
  // Open links, the lowest index on top.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> open;
  std::size_t next = 0;
  for (std::size_t u = 0; u < units; ++u) {
    while (next < by_start.size() && links[by_start[next]].start <= u) open.push(by_start[next++]);
    while (!open.empty() && links[open.top()].end <= u) open.pop();
    if (!open.empty()) out[u] = open.top();
  }
  return out;
}

}  // namespace

std::vector<Text> texts_in(Stream stream, std::span<const Header> records) {
  std::vector<Header> atoms;
  append_atoms(stream, records, atoms);

  std::vector<Text> out;
  std::optional<std::int32_t> pending_type;
  std::uint32_t pending_link = 0;  // 0: none, as an exHyperlinkIdRef of 0 names no link
  for (const Header& atom : atoms) {
    switch (atom.type) {
      case kTextHeaderAtom:
        if (fits(stream, atom.start, 4)) {
          pending_type = static_cast<std::int32_t>(u32(stream, atom.start));
        } else {
          pending_type.reset();
        }
        break;
      case kTextCharsAtom:
      case kTextBytesAtom:
        out.push_back({atom.type == kTextCharsAtom ? utf16_text(stream, atom) : latin1_text(stream, atom), {},
                       pending_type.value_or(-1), {}});
        pending_type.reset();
        break;
      case kStyleTextPropAtom:
        // The styles that follow a text belong to it; a second atom for the same text is ignored.
        if (!out.empty() && out.back().paragraph_styles.empty())
          out.back().paragraph_styles = paragraph_styles(stream, atom.start, atom.end, utf16_units(out.back().text));
        break;
      case kInteractiveInfoAtom:
        pending_link = fits(stream, atom.start, 8) ? u32(stream, atom.start + 4) : 0;
        break;
      case kTextInteractiveInfoAtom:
        if (fits(stream, atom.start, 8) && !out.empty() && pending_link != 0) {
          out.back().links.push_back({u32(stream, atom.start), u32(stream, atom.start + 4), pending_link});
        }
        pending_link = 0;
        break;
      default: break;
    }
  }
  return out;
}

std::vector<ParagraphStyle> paragraph_styles(Stream stream, std::size_t start, std::size_t end, std::size_t units) {
  std::vector<ParagraphStyle> out;
  end = std::min(end, stream.size());
  // The runs cover the text and one unit more, the end of its last paragraph.
  std::size_t covered = 0;
  std::size_t at = start;
  while (covered <= units && at <= end && end - at >= 10) {
    ParagraphStyle style;
    style.count = u32(stream, at);
    style.level = static_cast<std::uint8_t>(std::min<std::uint16_t>(u16(stream, at + 4), kDeepestLevel));
    const std::uint32_t mask = u32(stream, at + 6);
    at += 10;
    const auto skip = [&](std::size_t n) {
      if (end - at < n) return false;
      at += n;
      return true;
    };
    if (mask & kBulletFlagsAny) {
      if (end - at < 2) break;
      if (mask & kHasBullet) style.bullet = (u16(stream, at) & 1) != 0;
      at += 2;
    }
    bool fits_all = true;
    for (const PfField& field : kPfFields) {
      if (field.tab_stops) {
        if ((mask & field.mask) && !(end - at >= 2 && skip(2 + std::size_t{u16(stream, at)} * 4))) fits_all = false;
      } else if ((mask & field.mask) && !skip(field.size)) {
        fits_all = false;
      }
      if (!fits_all) break;
    }
    if (!fits_all) break;
    out.push_back(style);
    if (style.count == 0) break;
    covered += style.count;
  }
  return out;
}

std::vector<Text> drawing_texts(Stream stream, std::size_t start, std::size_t end) {
  const std::vector<Header> top = children(stream, start, end);
  return texts_in(stream, top);
}

std::vector<model::Paragraph> paragraphs_of(const Text& text, const HyperlinkTargets& targets) {
  std::vector<model::Paragraph> out;
  const std::string_view chars = text.text;

  std::vector<std::optional<std::size_t>> link_at;
  if (!text.links.empty()) link_at = first_links(text.links, utf16_units(chars));

  // The paragraph style run that holds the current paragraph's first unit.
  std::size_t style_index = 0;
  std::uint64_t style_end = text.paragraph_styles.empty() ? 0 : text.paragraph_styles[0].count;
  std::size_t paragraph_start = 0;

  model::Paragraph paragraph;
  std::string pending;
  const model::SharedText* current = nullptr;  // the current link target
  const auto make_run = [&] {
    if (pending.empty()) return;
    model::TextRun run;
    run.text = std::move(pending);
    if (current) run.hyperlink = *current;
    paragraph.runs.push_back(std::move(run));
    pending.clear();
  };
  const auto finish = [&](std::size_t next_start) {
    make_run();
    while (style_index < text.paragraph_styles.size() && paragraph_start >= style_end &&
           style_index + 1 < text.paragraph_styles.size()) {
      style_end += text.paragraph_styles[++style_index].count;
    }
    if (style_index < text.paragraph_styles.size() && paragraph_start < style_end) {
      const ParagraphStyle& style = text.paragraph_styles[style_index];
      if (style.bullet.value_or(false)) paragraph.list_info = model::ListInfo{model::ListType::Bullet, style.level, {}, {}};
    }
    if (!text::trim(paragraph.plain_text()).empty()) out.push_back(std::move(paragraph));
    paragraph = model::Paragraph{};
    paragraph_start = next_start;
  };

  std::size_t unit = 0;
  for (std::size_t i = 0; i < chars.size();) {
    const std::size_t from = i;
    const char32_t c = text::next_char(chars, i);
    const std::size_t offset = unit;
    unit += c > 0xFFFF ? 2 : 1;
    if (c == 0x0B) {
      make_run();
      if (!paragraph.runs.empty()) paragraph.runs.back().line_break = true;
      continue;
    }
    if (c == 0x0D) {
      finish(unit);
      continue;
    }
    const model::SharedText* target = nullptr;
    if (offset < link_at.size() && link_at[offset]) {
      auto found = targets.find(text.links[*link_at[offset]].id);
      if (found != targets.end()) target = &found->second;
    }
    const bool same = target == current || (target && current && *target == *current);
    if (!same) {
      make_run();
      current = target;
    }
    pending.append(chars.substr(from, i - from));
  }
  finish(unit);
  return out;
}

void add_text(std::vector<model::Block>& content, const Text& text, const HyperlinkTargets& targets) {
  model::HeadingLevel heading = model::HeadingLevel::None;
  if (text.text_type == 0 || text.text_type == 6) heading = model::HeadingLevel::H1;
  if (text.text_type == 5) heading = model::HeadingLevel::H2;
  for (model::Paragraph& p : paragraphs_of(text, targets)) {
    p.heading = heading;
    content.emplace_back(std::move(p));
  }
}

HyperlinkTargets hyperlink_targets(Stream stream, std::size_t start, std::size_t end) {
  HyperlinkTargets out;
  for (const Header& list : children(stream, start, end)) {
    if (list.type != kExObjList) continue;
    for (const Header& link : children(stream, list.start, list.end)) {
      if (link.type != kExHyperlink) continue;
      std::optional<std::uint32_t> id;
      std::optional<std::string> target;
      bool atom_seen = false;
      for (const Header& child : children(stream, link.start, link.end)) {
        if (child.type == kExHyperlinkAtom && !atom_seen) {
          atom_seen = true;
          if (fits(stream, child.start, 4)) id = u32(stream, child.start);
        } else if (child.type == kCString && child.instance == 1 && !target) {
          target = utf16_text(stream, child);
        }
      }
      if (id && target && !target->empty()) out.insert_or_assign(*id, model::SharedText(std::move(*target)));
    }
  }
  return out;
}

}  // namespace quarn::ppt::parser
