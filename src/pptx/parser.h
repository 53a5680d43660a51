// The presentation (PPTX) reader: lists the slides of a package once, then reads them into one
// section per slide. It keeps the package so the slide renderer can read the same parts later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/ooxml_container.h"
#include "container/relationships.h"
#include "container/text_budget.h"
#include "decode/xml_reader.h"
#include "error/error.h"
#include "model/document.h"
#include "model/structure_budget.h"
#include "pptx/bullets.h"

namespace quarn::pptx {

// Where the presentation part is looked for when the package relationships name none.
inline constexpr std::string_view kPresentationPart = "ppt/presentation.xml";

// Endings of the relationship types the reader follows. Types are matched by their ending, since
// transitional packages name them under http://schemas.openxmlformats.org/officeDocument/2006/
// relationships and Strict ones under http://purl.oclc.org/ooxml/officeDocument/relationships.
inline constexpr std::string_view kSlideLayoutEnding = "/slideLayout";
inline constexpr std::string_view kSlideMasterEnding = "/slideMaster";
inline constexpr std::string_view kNotesSlideEnding = "/notesSlide";

// One slide-id entry of the presentation part.
struct SlideInfo {
  std::string id;      // the entry's "id" attribute, raw; empty when it has none
  std::string rel_id;  // its relationship id, raw; never empty

  friend bool operator==(const SlideInfo&, const SlideInfo&) = default;
};

// Relationship id to raw target.
using Targets = container::StringMap<std::string>;

// Limits over one parse. Chart tables are copied into every slide that names them, so a small
// package could otherwise ask for far more than it holds.
inline constexpr std::size_t kMaxChartTableCells = std::size_t{1} << 21;
using model::kMaxResourceBytes;
// Part text (slides, notes, layouts, masters, charts) read over one parse. Each part may stand for
// many slides, and a deflated part many times its stored size.
using container::kMaxPartTextBytes;

// What one parse spends of the limits above and of the model's structure, and what it has already
// read of layouts and charts. Reading a part again gives the same answer, so each is read once per
// parse.
struct ParseBudget {
  // The budget of a parse of a package of `package_bytes` bytes.
  explicit ParseBudget(std::size_t package_bytes) : package_bytes(package_bytes), structure(package_bytes) {}

  std::size_t package_bytes;
  // Paragraphs, runs, cells, rows, blocks and sections of the document being built.
  model::StructureBudget structure;
  // Part text read; a part is counted once, however many passes read it.
  container::TextBudget text{"presentation"};
  std::size_t chart_cells = 0;
  std::map<std::string, std::optional<model::Table>, std::less<>> chart_tables;
  struct Layout {
    InheritedBullets bullets;
  };
  std::map<std::string, std::shared_ptr<const Layout>, std::less<>> layouts;
  // Shared by every slide without a layout.
  std::shared_ptr<const Layout> no_layout = std::make_shared<const Layout>();
};

class PptxParser {
 public:
  // Takes the package over, finds the presentation part through the package relationships and lists
  // the slides. Fails when the presentation part or its relationship part is missing or damaged.
  static Result<PptxParser> from_container(container::OoxmlContainer container);

  // Reads the whole presentation: properties, resources, one section per listed slide. The first
  // failing slide fails the call; the reader is not changed.
  Result<model::Document> parse() const;

  // The package path of a slide part ("/x" from the root, anything else in the presentation part's
  // folder), or nothing when its relationship id is unknown.
  std::optional<std::string> slide_path(const SlideInfo& slide) const;
  // The relationship targets of a part; a missing relationship part gives none.
  Result<Targets> parse_slide_relationships(std::string_view part_path) const;
  // One slide as section `index`.
  Result<model::Section> parse_slide_as_section(std::size_t index, const SlideInfo& slide) const;

  // Every picture and media part the slides use, one per file name, bullet pictures included.
  Result<std::vector<model::Resource>> extract_resources() const;

  // The bullets a slide's shapes inherit from its layout and the layout's master.
  Result<InheritedBullets> build_inherited_bullets(std::string_view slide_path,
                                                   const container::Relationships& slide_rels) const;

  // The blocks of one slide: shape paragraphs, then tables, then chart tables, then pictures. Text
  // fields are runs; a slide-number field shows `slide_number` (its stored text when that is empty).
  Result<std::vector<model::Block>> parse_slide_content_with_rels(std::string_view slide_xml,
                                                                  const container::Relationships& slide_rels,
                                                                  std::string_view slide_path,
                                                                  const InheritedBullets& bullets,
                                                                  std::string_view slide_number) const;

  // The paragraphs of a slide's shapes in document order, table text left out. A placeholder without
  // text of its own gives none: its layout's or master's text is prompt text. Text fields are runs;
  // a slide-number field shows `slide_number` (its stored text when that is empty).
  // Each paragraph and run is spent from `structure`; InvalidData once it runs out.
  static Result<std::vector<model::Paragraph>> parse_text_content_excluding_tables_with_rels(
      std::string_view slide_xml, const Targets& targets, const InheritedBullets& bullets,
      std::string_view slide_number, model::StructureBudget& structure);
  // The same with a budget of its own, sized by the slide's text.
  static Result<std::vector<model::Paragraph>> parse_text_content_excluding_tables_with_rels(
      std::string_view slide_xml, const Targets& targets, const InheritedBullets& bullets,
      std::string_view slide_number);

  // The paragraphs of a notes slide, each paragraph and run spent from `structure`. Text fields are
  // runs, a slide-number field showing `slide_number`, the number of the notes' slide; the fields of
  // the notes page's own number, date, header and footer placeholders are left out.
  static Result<std::vector<model::Paragraph>> parse_notes_with_rels(std::string_view notes_xml, const Targets& targets,
                                                                     std::string_view slide_number,
                                                                     model::StructureBudget& structure);
  // The same with a budget of its own, sized by the notes' text.
  static Result<std::vector<model::Paragraph>> parse_notes_with_rels(std::string_view notes_xml, const Targets& targets,
                                                                     std::string_view slide_number);

  const std::vector<SlideInfo>& slides() const { return slides_; }
  // The number the first slide shows (the presentation's "firstSlideNum", 1 by default).
  std::uint64_t first_slide_number() const { return first_slide_number_; }
  const Targets& rels() const { return rels_; }
  const container::OoxmlContainer& container() const { return container_; }
  // The presentation part's name.
  const std::string& presentation_part() const { return presentation_part_; }

 private:
  explicit PptxParser(container::OoxmlContainer package) : container_(std::move(package)) {}

  // With `sections`, each slide's section is read too, appended in slide order, from the same read of
  // its parts.
  Result<std::vector<model::Resource>> extract_resources(ParseBudget& budget,
                                                         std::vector<model::Section>* sections) const;
  Result<model::Section> parse_slide_as_section(std::size_t index, const SlideInfo& slide, ParseBudget& budget) const;
  // The background, blocks and notes of the slide at `path`, whose part text is `text` (null when the
  // part is absent), into `section`.
  Result<void> fill_section(model::Section& section, std::string_view path, const container::Relationships& slide_rels,
                            const container::PartBuffer* text, const ParseBudget::Layout& layout,
                            ParseBudget& budget) const;
  Result<std::vector<model::Block>> parse_slide_content(std::string_view slide_xml,
                                                        const container::Relationships& slide_rels,
                                                        std::string_view slide_path, const InheritedBullets& bullets,
                                                        std::string_view slide_number, ParseBudget& budget) const;
  // The layout facts of a slide: its inherited bullets, read once per layout.
  Result<std::shared_ptr<const ParseBudget::Layout>> layout_of(std::string_view slide_path,
                                                               const container::Relationships& slide_rels,
                                                               ParseBudget& budget) const;
  // A chart's table as one more copy of it for a slide; nothing when the chart has none or the copies
  // would pass kMaxChartTableCells. Each copy is spent from the structure budget.
  Result<std::optional<model::Table>> chart_table(const std::string& part, ParseBudget& budget) const;

  std::vector<SlideInfo> slides_;
  std::uint64_t first_slide_number_ = 1;
  Targets rels_;
  container::OoxmlContainer container_;
  std::string presentation_part_{kPresentationPart};
};

namespace parser {

// What follows the last "/" of `path` (all of it when there is none).
std::string media_name(std::string_view path);

// The "lvl" attribute of a paragraph-properties element as a list level; 0 when absent or unreadable.
std::uint8_t paragraph_level(const decode::XmlEvent& tag);
// "lvl1pPr" to "lvl9pPr" give 0 to 8; any other name gives nothing.
std::optional<std::uint8_t> list_style_level(std::string_view local_name);

// The key a placeholder is known by: its type, else "idx:" and its index ("0" without one).
std::string placeholder_key(std::optional<std::string_view> type, std::optional<std::string_view> idx);

// Spans of a table cell; returns whether the cell continues a merged cell.
bool read_table_cell_merge(const decode::XmlEvent& tc, model::Cell& cell);
bool is_vertically_covered(const decode::XmlEvent& tc);
// The media file name of the picture an "embed" attribute names, looked up in `targets`.
std::optional<std::string> blip_file(const decode::XmlEvent& blip, const Targets& targets);
// The "descr" of a non-visual properties element, normalized, when it is not blank.
std::optional<std::string> picture_description(const decode::XmlEvent& cnvpr);

}  // namespace parser

}  // namespace quarn::pptx
