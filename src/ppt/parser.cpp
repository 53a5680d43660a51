// The frame of the PowerPoint reader: streams, edit chain, Document container, sections.
#include "ppt/parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "drawing/text_lists.h"
#include "legacy/summary.h"
#include "model/nul_characters.h"
#include "ole/compound_file.h"
#include "ppt/read.h"

namespace quarn::ppt {
namespace {

using namespace parser;

constexpr std::uint32_t kEncryptedToken = 0xF3D1C4DF;
constexpr std::uint16_t kDocument = 0x03E8;
constexpr std::uint16_t kSlideListWithText = 0x0FF0;
constexpr std::uint16_t kSlidePersistAtom = 0x03F3;
constexpr std::uint16_t kSlide = 0x03EE;
constexpr std::uint16_t kSlideAtom = 0x03EF;
constexpr std::uint16_t kNotes = 0x03F0;
constexpr std::uint16_t kOutlineTextRefAtom = 0x0F9E;
constexpr std::uint16_t kShapeContainer = 0xF004;  // OfficeArtSpContainer
constexpr std::uint16_t kPlaceholderAtom = 0x0BC3;

constexpr std::int32_t kNotesText = 2;
constexpr std::int32_t kOtherText = 4;

struct SlideEntry {
  std::uint32_t persist_id = 0;
  std::vector<Text> outline;
};

Result<std::vector<std::uint8_t>> read_stream(const ole::CompoundFile& file, std::string_view path) {
  if (!file.exists(path)) {
    return make_error(invalid(fmt::format("the {} stream is missing", path.substr(path.find_first_not_of('/')))));
  }
  auto bytes = file.read_stream(path);
  if (!bytes) {
    if (bytes.error().kind() == Error::Kind::Io) return make_error(std::move(bytes.error()));
    return make_error(invalid(bytes.error().text()));
  }
  return std::move(*bytes);
}

// Gives each outline text of a slide the autonumbers kept for it: the texts of one type take the
// lists for that type in order.
void number_outline(std::vector<Text>& outline, std::uint32_t slide_id, OutlineNumbers& numbers) {
  for (Text& text : outline) {
    auto found = numbers.find({slide_id, text.text_type});
    if (found == numbers.end() || found->second.next >= found->second.texts.size()) continue;
    text.autonumbers = std::move(found->second.texts[found->second.next++]);
  }
}

// The record at a persist object's offset, when it is of `type`.
std::optional<Header> persist_object(Stream stream, const PersistMap& persist, std::uint32_t id,
                                     std::uint16_t type) {
  auto found = persist.find(id);
  if (found == persist.end()) return std::nullopt;
  auto header = record_at(stream, found->second);
  if (!header || header->type != type) return std::nullopt;
  return header;
}

// The slide's texts in the order the slide shows them: its own texts, outline texts where a shape
// refers to them, and the outline texts nobody referred to at the end, each added to `content`. An
// outline text referred to again is shown again; its text is then spent from the budget, as a few
// bytes of reference would otherwise copy a long text any number of times.
Result<void> add_slide_texts(std::vector<model::Block>& content, Stream stream, const Header& slide,
                             const std::vector<Text>& outline, const HyperlinkTargets& targets,
                             std::string_view slide_number, model::StructureBudget& budget) {
  std::vector<bool> used(outline.size(), false);
  std::vector<Header> collected;
  const auto flush = [&]() -> Result<void> {
    for (const Text& t : texts_in(stream, collected)) {
      if (auto added = add_text(content, t, targets, slide_number, budget); !added) return added;
    }
    collected.clear();
    return {};
  };
  for (const Header& atom : atoms_in(stream, slide.start, slide.end)) {
    if (atom.type != kOutlineTextRefAtom) {
      collected.push_back(atom);
      continue;
    }
    if (auto flushed = flush(); !flushed) return flushed;
    if (fits(stream, atom.start, 4)) {
      const std::uint32_t index = u32(stream, atom.start);
      if (index < outline.size()) {
        if (used[index]) {
          if (auto spent = budget.spend(outline[index].text.size()); !spent) return spent;
        }
        if (auto added = add_text(content, outline[index], targets, slide_number, budget); !added) return added;
        used[index] = true;
      }
    }
  }
  if (auto flushed = flush(); !flushed) return flushed;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    if (used[i]) continue;
    if (auto added = add_text(content, outline[i], targets, slide_number, budget); !added) return added;
  }
  return {};
}

// notesIdRef of the slide's first SlideAtom (at body byte 16), or 0.
std::uint32_t notes_id_of(Stream stream, const Header& slide) {
  for (const Header& child : children(stream, slide.start, slide.end)) {
    if (child.type != kSlideAtom) continue;
    return fits(stream, child.start, 20) ? u32(stream, child.start + 16) : 0;
  }
  return 0;
}

// The speaker notes of a notes page: the text of its notes body placeholder, and the text of shapes
// that are no placeholder. LibreOffice writes the notes body as such a shape, its text typed as other
// text; the other placeholders (slide image, header, footer, date, number) are left out. A slide-number
// field in the notes shows the number of their slide.
Result<std::optional<std::vector<model::Paragraph>>> notes_of(Stream stream, const Header& notes,
                                                              const HyperlinkTargets& targets,
                                                              std::string_view slide_number,
                                                              model::StructureBudget& budget) {
  std::vector<model::Paragraph> out;
  std::optional<Error> failed;
  const auto add = [&](const std::vector<Text>& texts, bool other_text) {
    for (const Text& text : texts) {
      if (failed) return;
      if (text.text_type != kNotesText && !(other_text && text.text_type == kOtherText)) continue;
      auto paragraphs = paragraphs_of(text, targets, slide_number, budget);
      if (!paragraphs) {
        failed = std::move(paragraphs.error());
        return;
      }
      const std::size_t needed = out.size() + paragraphs->size();
      if (needed > out.capacity()) {
        if (auto room = model::reserve_spent(budget, out, std::max(needed, 2 * out.capacity())); !room) {
          failed = std::move(room.error());
          return;
        }
      }
      for (model::Paragraph& p : *paragraphs) out.push_back(std::move(p));
      budget.give_back(model::array_bytes<model::Paragraph>(paragraphs->capacity()));
    }
  };
  // Shapes are read whole; records outside any shape are read in between, in stream order.
  std::vector<Header> loose;
  struct Frame {
    std::size_t pos, end;
  };
  std::vector<Frame> stack{{notes.start, notes.end}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    std::optional<Header> next;
    if (top.pos <= top.end && top.end - top.pos >= 8) next = record_at(stream, top.pos);
    if (!next || next->end > top.end) {
      stack.pop_back();
      continue;
    }
    top.pos = next->end;
    if (next->type == kShapeContainer && next->is_container()) {
      add(texts_in(stream, loose), false);
      loose.clear();
      const std::vector<Header> atoms = atoms_in(stream, next->start, next->end);
      const bool placeholder = std::any_of(atoms.begin(), atoms.end(), [](const Header& a) { return a.type == kPlaceholderAtom; });
      add(texts_in(stream, atoms), !placeholder);
    } else if (next->is_container()) {
      stack.push_back({next->start, next->end});
    } else {
      loose.push_back(*next);
    }
  }
  add(texts_in(stream, loose), false);
  if (failed) return make_error(std::move(*failed));
  if (out.empty()) return std::optional<std::vector<model::Paragraph>>{};
  return std::optional<std::vector<model::Paragraph>>{std::move(out)};
}

}  // namespace

Result<model::Document> PptParser::parse() const {
  auto file = ole::CompoundFile::open(input_.view());
  if (!file) return make_error(invalid("unreadable container: " + file.error().text()));
  if (ole::is_rights_protected(*file)) return make_error(Error::encrypted());

  // PowerPoint 4.0 wrote only a "PP40" stream; PowerPoint 95 also a Current User of its own form.
  const bool pp40 = file->exists("/PP40");
  if (pp40 && !file->exists("/PowerPoint Document")) return make_error(before_powerpoint97());
  auto user = read_stream(*file, "/Current User");
  if (!user) return make_error(std::move(user.error()));
  if (is_before_powerpoint97(*user, pp40)) return make_error(before_powerpoint97());
  auto document_stream = read_stream(*file, "/PowerPoint Document");
  if (!document_stream) return make_error(std::move(document_stream.error()));
  const Stream stream(*document_stream);

  // CurrentUserAtom: record header, size, headerToken at 12, offsetToCurrentEdit at 16.
  if (user->size() < 16) return make_error(invalid("Current User is truncated"));
  if (u32(*user, 12) == kEncryptedToken) return make_error(Error::encrypted());
  if (user->size() < 20) return make_error(invalid("Current User is truncated"));
  auto directory = read_persist_directory(stream, u32(*user, 16));
  if (!directory) return make_error(std::move(directory.error()));
  const PersistMap& persist = directory->offsets;

  auto doc_at = persist.find(directory->doc_persist_id);
  if (doc_at == persist.end()) return make_error(invalid("the document's persist object is missing"));
  auto doc = record_at(stream, doc_at->second);
  if (!doc || doc->type != kDocument) return make_error(invalid("the document container is missing"));

  const HyperlinkTargets targets = hyperlink_targets(stream, doc->start, doc->end);
  const std::uint64_t first_number = first_slide_number(stream, doc->start, doc->end);
  OutlineNumbers outline_numbering = outline_numbers(stream, doc->start, doc->end);

  std::vector<SlideEntry> slides;
  std::unordered_map<std::uint32_t, std::uint32_t> notes_persist;  // notes slideId to persist id
  for (const Header& list : children(stream, doc->start, doc->end)) {
    if (list.type != kSlideListWithText) continue;
    const std::vector<Header> items = children(stream, list.start, list.end);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].type != kSlidePersistAtom || !fits(stream, items[i].start, 16)) continue;
      std::size_t stop = i + 1;
      while (stop < items.size() && items[stop].type != kSlidePersistAtom) ++stop;
      const std::uint32_t persist_id = u32(stream, items[i].start);
      if (list.instance == 0) {
        std::vector<Text> outline = texts_in(stream, std::span(items).subspan(i + 1, stop - i - 1));
        number_outline(outline, u32(stream, items[i].start + 12), outline_numbering);
        slides.push_back({persist_id, std::move(outline)});
      } else if (list.instance == 2) {
        notes_persist.insert_or_assign(u32(stream, items[i].start + 12), persist_id);
      }
      i = stop - 1;
    }
  }

  model::Document document;
  document.format = model::DocumentFormat::Ppt;
  document.metadata = legacy::summary::read(*file);

  // A slide or notes container is read for one slide only: entries that name one again get their
  // outline texts (and no notes), so repeated references cannot multiply the work or the output.
  std::unordered_set<std::size_t> read_containers;
  model::StructureBudget budget(input_.view().size());
  if (auto spent = budget.spend(model::array_bytes<model::Section>(slides.size())); !spent)
    return make_error(std::move(spent.error()));
  document.sections.reserve(slides.size());
  for (std::size_t n = 0; n < slides.size(); ++n) {
    model::Section section;
    section.index = n;
    section.name = fmt::format("Slide {}", n + 1);
    const std::string number = drawing::slide_number(first_number, n);
    const SlideEntry& entry = slides[n];
    auto slide = persist_object(stream, persist, entry.persist_id, kSlide);
    if (slide && !read_containers.insert(slide->start).second) slide.reset();
    if (!slide) {
      for (const Text& text : entry.outline) {
        if (auto added = add_text(section.content, text, targets, number, budget); !added)
          return make_error(std::move(added.error()));
      }
    } else {
      auto added = add_slide_texts(section.content, stream, *slide, entry.outline, targets, number, budget);
      if (!added) return make_error(std::move(added.error()));
      const std::uint32_t notes_id = notes_id_of(stream, *slide);
      auto notes_ref = notes_id != 0 ? notes_persist.find(notes_id) : notes_persist.end();
      if (notes_ref != notes_persist.end()) {
        auto notes = persist_object(stream, persist, notes_ref->second, kNotes);
        if (notes && read_containers.insert(notes->start).second) {
          auto notes_text = notes_of(stream, *notes, targets, number, budget);
          if (!notes_text) return make_error(std::move(notes_text.error()));
          section.notes = std::move(*notes_text);
        }
      }
    }
    document.add_section(std::move(section));
  }
  model::remove_nul_characters(document);
  return document;
}

}  // namespace quarn::ppt
