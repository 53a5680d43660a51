// The texts of slides and notes pages: text atoms with their type and hyperlinked ranges, turned into
// paragraphs.
#include <algorithm>
#include <array>
#include <charconv>
#include <queue>
#include <type_traits>
#include <utility>

#include "drawing/text_lists.h"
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
constexpr std::uint16_t kStyleTextProp9Atom = 0x0FAC;
constexpr std::uint16_t kBinaryTagDataBlob = 0x138B;
constexpr std::uint16_t kInfoList = 0x07D0;
constexpr std::uint16_t kProgTags = 0x1388;
constexpr std::uint16_t kProgBinaryTag = 0x138A;
constexpr std::uint16_t kOutlineTextProps9 = 0x0FAE;
constexpr std::uint16_t kOutlineTextPropsHeader = 0x0FAF;
constexpr std::uint16_t kShapeRecord = 0xF00A;  // OfficeArtFSP, the first record of each shape
constexpr std::uint16_t kSlideNumberMCAtom = 0x0FD8;
constexpr std::uint16_t kDocumentAtom = 0x03E9;

// The character a text holds where a field's value is shown.
constexpr char32_t kFieldCharacter = U'*';

// The name of the tag whose data holds PowerPoint 2000's text properties.
constexpr std::u16string_view kPp9Tag = u"___PPT9";
// pp9rt has four bits: entries past the 16th can never be named.
constexpr std::size_t kMaxExtraEntries = 16;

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

// The character property masks of a TextCFException whose fields are present, in stream order; the
// style word also carries pp9rt.
constexpr std::uint32_t kCfStyleAny = 0x3EB7u;  // bold, italic, underline, shadow, fehint, kumi, emboss, pp9rt
constexpr std::uint32_t kCfPp9rt = 0xFu << 10;
constexpr std::pair<std::uint32_t, std::uint8_t> kCfFields[] = {
    {kCfStyleAny, 2}, {1u << 16, 2}, {1u << 21, 2}, {1u << 22, 2}, {1u << 23, 2},  // style and font references
    {1u << 17, 2},    {1u << 18, 4}, {1u << 19, 2}};                                // size, colour, position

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

// Whether a CString names the tag of PowerPoint 2000's extra properties.
bool is_pp9_tag(Stream stream, const Header& atom) {
  if (atom.end - atom.start != kPp9Tag.size() * 2) return false;
  for (std::size_t i = 0; i < kPp9Tag.size(); ++i) {
    if (u16(stream, atom.start + 2 * i) != kPp9Tag[i]) return false;
  }
  return true;
}

// Walks style runs forwards: the run that holds a UTF-16 offset, or none past the last run's end.
template <typename Run>
class RunCursor {
 public:
  explicit RunCursor(const std::vector<Run>& runs) : runs_(runs), end_(runs.empty() ? 0 : runs[0].count) {}
  // Offsets must not decrease from call to call.
  const Run* at(std::size_t offset) {
    while (offset >= end_ && index_ + 1 < runs_.size()) end_ += runs_[++index_].count;
    return offset < end_ ? &runs_[index_] : nullptr;
  }

 private:
  const std::vector<Run>& runs_;
  std::size_t index_ = 0;
  std::uint64_t end_;
};

}  // namespace

std::vector<Text> texts_in(Stream stream, std::span<const Header> records) {
  std::vector<Header> atoms;
  append_atoms(stream, records, atoms);

  std::vector<Text> out;
  std::int32_t pending_type = -1;  // -1: none
  std::uint32_t pending_link = 0;  // 0: none, as an exHyperlinkIdRef of 0 names no link
  // A shape's tags come before its text: the numbering they hold waits for the text of the same shape.
  bool pp9_tag = false;
  std::vector<std::optional<Autonumber>> pending_numbers;
  // Whether the last text read is still the one that field atoms belong to: they follow their text,
  // and a TextHeaderAtom or a new shape starts another text, which may have no characters at all.
  bool in_last_text = false;
  for (const Header& atom : atoms) {
    switch (atom.type) {
      case kShapeRecord:
        pending_numbers.clear();
        in_last_text = false;
        break;
      case kCString:
        pp9_tag = is_pp9_tag(stream, atom);
        break;
      case kBinaryTagDataBlob:
        if (pp9_tag) {
          for (const Header& child : children(stream, atom.start, atom.end)) {
            if (child.type == kStyleTextProp9Atom) {
              pending_numbers = autonumbers(stream, child.start, child.end);
              break;
            }
          }
        }
        pp9_tag = false;
        break;
      case kTextHeaderAtom:
        pending_type = fits(stream, atom.start, 4) ? static_cast<std::int32_t>(u32(stream, atom.start)) : -1;
        in_last_text = false;
        break;
      case kTextCharsAtom:
      case kTextBytesAtom:
        out.push_back({atom.type == kTextCharsAtom ? utf16_text(stream, atom) : latin1_text(stream, atom), {},
                       pending_type, {}, std::move(pending_numbers), {}});
        pending_numbers.clear();
        pending_type = -1;
        in_last_text = true;
        break;
      case kSlideNumberMCAtom:
        if (in_last_text && atom.end - atom.start >= 4 && fits(stream, atom.start, 4))
          out.back().slide_numbers.push_back(u32(stream, atom.start));
        break;
      case kStyleTextPropAtom:
        // The styles that follow a text belong to it; a second atom for the same text is ignored.
        if (!out.empty() && out.back().styles.paragraphs.empty())
          out.back().styles = text_styles(stream, atom.start, atom.end, utf16_units(out.back().text));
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

TextStyles text_styles(Stream stream, std::size_t start, std::size_t end, std::size_t units) {
  TextStyles out;
  end = std::min(end, stream.size());
  std::size_t at = start;
  // Skips `n` bytes when they lie inside the body.
  const auto skip = [&](std::size_t n) {
    if (end - at < n) return false;
    at += n;
    return true;
  };
  // The runs cover the text and one unit more, the end of its last paragraph.
  std::size_t covered = 0;
  bool complete = false;
  while (at <= end && end - at >= 10) {
    ParagraphStyle style;
    style.count = u32(stream, at);
    style.level = static_cast<std::uint8_t>(std::min<std::uint16_t>(u16(stream, at + 4), kDeepestLevel));
    const std::uint32_t mask = u32(stream, at + 6);
    at += 10;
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
    out.paragraphs.push_back(style);
    if (style.count == 0) break;
    covered += style.count;
    if (covered > units) {
      complete = true;
      break;
    }
  }
  if (!complete) return out;

  covered = 0;
  while (at <= end && end - at >= 8) {
    CharacterStyle style;
    style.count = u32(stream, at);
    const std::uint32_t mask = u32(stream, at + 4);
    at += 8;
    if ((mask & kCfPp9rt) && end - at >= 2) style.extra = static_cast<std::uint8_t>((u16(stream, at) >> 10) & 0xF);
    bool fits_all = true;
    for (const auto& [field_mask, size] : kCfFields) {
      if ((mask & field_mask) && !skip(size)) {
        fits_all = false;
        break;
      }
    }
    if (!fits_all) break;
    out.characters.push_back(style);
    if (style.count == 0) break;
    covered += style.count;
    if (covered > units) break;
  }
  return out;
}

std::vector<std::optional<Autonumber>> autonumbers(Stream stream, std::size_t start, std::size_t end) {
  std::vector<std::optional<Autonumber>> out;
  end = std::min(end, stream.size());
  std::size_t at = start;
  const auto skip = [&](std::size_t n) {
    if (end - at < n) return false;
    at += n;
    return true;
  };
  const auto mask_word = [&](std::uint32_t& mask) {
    if (end - at < 4) return false;
    mask = u32(stream, at);
    at += 4;
    return true;
  };
  // Each entry: paragraph masks and fields (bulletBlipRef, fBulletHasAutoNumber, the scheme and its
  // start), character masks and pp10runid, then the text's language masks and fields.
  while (at <= end && out.size() < kMaxExtraEntries) {
    std::uint32_t mask = 0;
    if (!mask_word(mask)) break;
    if ((mask & (1u << 23)) && !skip(2)) break;
    bool numbered = false;
    if (mask & (1u << 25)) {
      if (end - at < 2) break;
      numbered = u16(stream, at) != 0;
      at += 2;
    }
    Autonumber number;
    if (mask & (1u << 24)) {
      if (end - at < 4) break;
      number.scheme = u16(stream, at);
      // The start is a signed 16-bit number meant to be 1 and up.
      number.start = static_cast<std::uint32_t>(std::max<std::int16_t>(static_cast<std::int16_t>(u16(stream, at + 2)), 1));
      at += 4;
    }
    if (!mask_word(mask) || ((mask & (1u << 20)) && !skip(4))) break;
    if (!mask_word(mask)) break;
    // spellInfo, lang, altLang, bidi, then pp10runid, then the smart tags (a count and 4 bytes each).
    bool fits_all = true;
    for (std::uint32_t bit : {0u, 1u, 2u, 6u}) {
      if ((mask & (1u << bit)) && !skip(2)) fits_all = false;
    }
    if (fits_all && (mask & (1u << 5)) && !skip(4)) fits_all = false;
    if (fits_all && (mask & (1u << 9)) && !(end - at >= 4 && skip(4 + std::size_t{u32(stream, at)} * 4))) {
      fits_all = false;
    }
    if (!fits_all) break;
    out.push_back(numbered ? std::optional(number) : std::nullopt);
  }
  return out;
}

std::vector<Text> drawing_texts(Stream stream, std::size_t start, std::size_t end) {
  const std::vector<Header> top = children(stream, start, end);
  return texts_in(stream, top);
}

Result<std::vector<model::Paragraph>> paragraphs_of(const Text& text, const HyperlinkTargets& targets,
                                                    std::string_view slide_number, model::StructureBudget& budget) {
  std::vector<model::Paragraph> out;
  const std::string_view chars = text.text;

  std::vector<std::optional<std::size_t>> link_at;
  if (!text.links.empty()) link_at = first_links(text.links, utf16_units(chars));
  // The slide-number fields in text order, met as the walk passes their offsets.
  std::vector<std::uint32_t> fields = text.slide_numbers;
  std::sort(fields.begin(), fields.end());
  std::size_t next_field = 0;

  // The style runs that hold the current paragraph's first unit.
  RunCursor<ParagraphStyle> paragraph_style(text.styles.paragraphs);
  RunCursor<CharacterStyle> character_style(text.styles.characters);
  std::size_t paragraph_start = 0;
  drawing::Numbering numbering;

  model::Paragraph paragraph;
  std::string pending;
  const model::SharedText* current = nullptr;  // the current link target
  // The first error met: once the budget is passed, nothing more is made.
  std::optional<Error> over_budget;
  const auto room_in = [&](auto& list) {
    if (over_budget) return false;
    auto made = model::make_room(budget, list);
    if (!made) over_budget = std::move(made.error());
    return made.has_value();
  };
  const auto make_run = [&] {
    if (pending.empty()) return;
    if (!room_in(paragraph.runs)) {
      pending.clear();
      return;
    }
    model::TextRun run;
    run.text = std::move(pending);
    if (current) run.hyperlink = *current;
    paragraph.runs.push_back(std::move(run));
    pending.clear();
  };
  const auto finish = [&](std::size_t next_start) {
    make_run();
    const ParagraphStyle* style = paragraph_style.at(paragraph_start);
    const std::optional<bool> bullet = style ? style->bullet : std::nullopt;
    // Every paragraph counts, shown or not, as the slide shows the numbers. A numbered paragraph
    // mostly takes its bullet from the master's body style, so only a bullet turned off here stops
    // its number.
    std::optional<std::pair<std::string_view, std::uint32_t>> autonumber;
    const CharacterStyle* characters = character_style.at(paragraph_start);
    const std::size_t extra = characters ? characters->extra : 0;
    std::array<char, 8> scheme{};
    if (bullet.value_or(true) && extra < text.autonumbers.size() && text.autonumbers[extra]) {
      const Autonumber& a = *text.autonumbers[extra];
      const auto written = std::to_chars(scheme.data(), scheme.data() + scheme.size(), a.scheme);
      autonumber.emplace(std::string_view(scheme.data(), written.ptr), a.start);
    }
    const std::uint8_t level = style ? style->level : 0;
    const std::optional<std::uint32_t> number = numbering.update(level, autonumber);
    if (number) {
      paragraph.list_info = model::ListInfo{model::ListType::Numbered, level, number, {}};
    } else if (bullet.value_or(false)) {
      paragraph.list_info = model::ListInfo{model::ListType::Bullet, level, {}, {}};
    }
    if (!text::trim(paragraph.plain_text()).empty() && room_in(out)) out.push_back(std::move(paragraph));
    else budget.give_back(model::held_bytes(paragraph));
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
    while (next_field < fields.size() && fields[next_field] < offset) ++next_field;
    if (c == kFieldCharacter && next_field < fields.size() && fields[next_field] == offset) {
      pending.append(slide_number);
      continue;
    }
    pending.append(chars.substr(from, i - from));
  }
  finish(unit);
  if (over_budget) return make_error(std::move(*over_budget));
  return out;
}

Result<void> add_text(std::vector<model::Block>& content, const Text& text, const HyperlinkTargets& targets,
                      std::string_view slide_number, model::StructureBudget& budget) {
  model::HeadingLevel heading = model::HeadingLevel::None;
  if (text.text_type == 0 || text.text_type == 6) heading = model::HeadingLevel::H1;
  if (text.text_type == 5) heading = model::HeadingLevel::H2;
  auto paragraphs = paragraphs_of(text, targets, slide_number, budget);
  if (!paragraphs) return make_error(std::move(paragraphs.error()));
  // The blocks are added at once, the section's list growing as it would by itself; the
  // paragraphs' list goes once they have moved.
  const std::size_t needed = content.size() + paragraphs->size();
  if (needed > content.capacity()) {
    if (auto room = model::reserve_spent(budget, content, std::max(needed, 2 * content.capacity())); !room)
      return make_error(std::move(room.error()));
  }
  for (model::Paragraph& p : *paragraphs) {
    p.heading = heading;
    content.emplace_back(std::move(p));
  }
  budget.give_back(model::array_bytes<model::Paragraph>(paragraphs->capacity()));
  return {};
}

OutlineNumbers outline_numbers(Stream stream, std::size_t start, std::size_t end) {
  OutlineNumbers out;
  // Document > List > ProgTags > ProgBinaryTag ("___PPT9", then its data) > OutlineTextProps9Container.
  for (const Header& list : children(stream, start, end)) {
    if (list.type != kInfoList) continue;
    for (const Header& tags : children(stream, list.start, list.end)) {
      if (tags.type != kProgTags) continue;
      for (const Header& tag : children(stream, tags.start, tags.end)) {
        if (tag.type != kProgBinaryTag) continue;
        bool pp9 = false;
        for (const Header& part : children(stream, tag.start, tag.end)) {
          if (part.type == kCString) pp9 = is_pp9_tag(stream, part);
          if (part.type != kBinaryTagDataBlob || !pp9) continue;
          for (const Header& props : children(stream, part.start, part.end)) {
            if (props.type != kOutlineTextProps9) continue;
            // Pairs of a header (slideIdRef, txType) and the text's entries.
            std::optional<std::pair<std::uint32_t, std::int32_t>> key;
            for (const Header& item : children(stream, props.start, props.end)) {
              if (item.type == kOutlineTextPropsHeader) {
                key.reset();
                if (fits(stream, item.start, 8) && item.end - item.start >= 8)
                  key.emplace(u32(stream, item.start), static_cast<std::int32_t>(u32(stream, item.start + 4)));
              } else if (item.type == kStyleTextProp9Atom && key) {
                out[*key].texts.push_back(autonumbers(stream, item.start, item.end));
                key.reset();
              }
            }
          }
        }
      }
    }
  }
  return out;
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

// DocumentAtom: slideSize, notesSize, serverZoom (8 bytes each), two persist references, then
// firstSlideNumber, a signed 16-bit number at body byte 32.
std::uint64_t first_slide_number(Stream stream, std::size_t start, std::size_t end) {
  for (const Header& atom : children(stream, start, end)) {
    if (atom.type != kDocumentAtom) continue;
    if (atom.end - atom.start < 34 || !fits(stream, atom.start, 34)) break;
    return drawing::first_slide_number(static_cast<std::int16_t>(u16(stream, atom.start + 32)));
  }
  return drawing::first_slide_number(std::nullopt);
}

}  // namespace quarn::ppt::parser
