// The format-neutral document: every reader builds one, every writer reads one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "error/error.h"
#include "model/document_format.h"
#include "model/metadata.h"
#include "model/paragraph.h"
#include "model/resource.h"
#include "model/table.h"

namespace quarn::model {

struct PageBreak {
  friend bool operator==(const PageBreak&, const PageBreak&) = default;
};
struct SectionBreak {
  friend bool operator==(const SectionBreak&, const SectionBreak&) = default;
};

// The body of a footnote or endnote; `label` equals the `note` of the runs that refer to it.
struct Note {
  std::string label;
  std::vector<Paragraph> content;

  friend bool operator==(const Note&, const Note&) = default;
};

// A picture standing as a block of its own.
struct Image {
  std::string resource_id;
  SharedText alt_text{};
  std::optional<std::uint32_t> width{};
  std::optional<std::uint32_t> height{};

  friend bool operator==(const Image&, const Image&) = default;
};

// One of the six block kinds, in declaration order.
using Block = std::variant<Paragraph, Table, PageBreak, SectionBreak, Note, Image>;

struct Section {
  std::size_t index = 0;
  std::optional<std::string> name{};
  std::vector<Block> content{};
  std::optional<std::vector<Paragraph>> header{};
  std::optional<std::vector<Paragraph>> footer{};
  std::optional<std::vector<Paragraph>> notes{};
  std::optional<std::string> background_image{};

  void add_paragraph(Paragraph p) { content.emplace_back(std::move(p)); }

  friend bool operator==(const Section&, const Section&) = default;
};

// One entry of Document::tables(): section position, position in the section's listing, table.
struct TableRef {
  std::size_t section;
  std::size_t index;
  const Table* table;
};

struct Document {
  DocumentFormat format = DocumentFormat::Docx;
  Metadata metadata;
  std::vector<Section> sections;
  std::map<std::string, Resource> resources;

  void add_section(Section s) { sections.push_back(std::move(s)); }
  // A resource under an id already present replaces the old one.
  void add_resource(std::string id, Resource r) { resources.insert_or_assign(std::move(id), std::move(r)); }

  // Each section's paragraph, table and note blocks as plain text, one line feed after each block and
  // one more after each section; line feeds at both ends removed. A table's nested tables stand in
  // their cells' text; a note is "[^label]: " and its paragraphs joined with "\n". Headers, footers
  // and slide notes are left out. This is the accepted text: rows, tables and notes whose whole text
  // is deleted as a tracked change are left out too.
  std::string plain_text() const;
  // The same, refused (Render) before it is built when it would pass the result limit.
  Result<std::string> checked_plain_text() const;

  // Every table of every section, each followed by its nested tables (depth-first pre-order), as
  // `view` shows them: a table nested in a row left out is not listed, nor one left without rows.
  std::vector<TableRef> tables(RevisionView view = RevisionView::Marked) const;

  friend bool operator==(const Document&, const Document&) = default;
};

// Appends `table`, then its nested tables depth-first, to `out`, leaving out what `view` does not show
// (see Document::tables).
void with_nested_tables(const Table& table, std::vector<const Table*>& out,
                        RevisionView view = RevisionView::Marked);

}  // namespace quarn::model
