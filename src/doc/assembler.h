// The text assembler: the main text's characters into paragraphs, runs, tables, breaks and pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/bytes.h"
#include "doc/lists.h"
#include "doc/parser.h"
#include "doc/props.h"
#include "doc/text.h"
#include "model/block_gather.h"
#include "model/document.h"
#include "model/shared_text.h"
#include "model/structure_budget.h"

namespace quarn::doc {

struct AssemblerInputs {
  const std::vector<props::ParaRun>* para_runs = nullptr;
  const std::vector<props::CharRun>* char_runs = nullptr;
  const std::vector<props::StyleInfo>* styles = nullptr;
  const std::vector<std::string>* fonts = nullptr;
  const lists::ListTable* lists = nullptr;
  const std::vector<parser::Note>* notes = nullptr;
  Bytes data;
  // What the blocks made may spend on the model's structure; none leaves them unbounded.
  model::StructureBudget* budget = nullptr;
};

class Assembler {
 public:
  explicit Assembler(AssemblerInputs in);

  // Turns the characters into blocks; the pictures met are kept in resources().
  std::vector<model::Block> run(std::span<const text::DocChar> chars);
  // The same in pieces: feed() the characters of a story in order, then finish() it, which gives its
  // blocks and leaves the assembler ready for the next story (lists and pictures carry on).
  void feed(std::span<const text::DocChar> chars);
  std::vector<model::Block> finish();
  std::vector<std::pair<std::string, model::Resource>>& resources() { return resources_; }

  // Text boxes, assembled before the story that anchors them: each box's blocks and the position of
  // its anchor. A box follows the paragraph that holds its anchor (inside a table cell, as paragraphs
  // of the cell); boxes whose anchors were never met are left for unplaced_boxes(), in the given order.
  void set_boxes(std::vector<std::vector<model::Block>> boxes, std::vector<std::pair<std::uint32_t, std::size_t>> anchors);
  std::vector<model::Block> unplaced_boxes();

  // The error that stopped the assembly: the model's structure past its budget. Characters fed after
  // it are passed over, and the blocks of the stories are incomplete.
  const std::optional<Error>& error() const { return error_; }

 private:
  struct OpenField {
    std::string instruction;
    bool in_result = false;
    bool set_link = false;
  };

  void text_char(const text::DocChar& c);
  // The character properties at `fc`, as props::find_run finds them.
  const props::CharProps* char_props_at(std::uint32_t fc);
  void picture(const text::DocChar& c);
  void note_reference(const text::DocChar& c);
  void box_anchor(std::uint32_t cp);
  void place_boxes(std::vector<model::Paragraph>* cell);
  void field_separator();
  void end_paragraph(char32_t mark, std::uint32_t fc);
  void close_row();
  void close_table();
  void flush_run();
  bool symbol_font(std::int16_t index) const;
  // Whether `list` may take one more element: when its storage is full, it moves to a block twice
  // as large, spent from the budget beside the old one, which is given back. False once the budget
  // is passed.
  template <typename List>
  bool room_in(List& list);
  // Counts `bytes` of structure; false once the budget is passed.
  bool spend(std::size_t bytes) {
    unspent_ += bytes;
    return unspent_ < kSpendStep && !error_ ? true : spend_unspent();
  }
  // Counts `bytes` of structure as freed; told to the budget with the next step.
  void give_back(std::size_t bytes) { returned_ += bytes; }
  // Brings the count from `spent`, counted for something, to `held`, what it holds now.
  void settle(std::size_t spent, std::size_t held) {
    if (held > spent) spend(held - spent);
    else give_back(spent - held);
  }
  bool spend_unspent();
  // Appends a block to the story's blocks; nothing once the budget is passed.
  void add_block(model::Block&& block);
  // A cell of the paragraphs gathered, which are given back as far as the cell holds them as text.
  model::Cell take_cell();
  // Ends the rows' cell definitions, giving back what they held.
  void clear_row_defs();

  AssemblerInputs in_;
  std::optional<Error> error_;
  // Structure counted but not yet spent from the budget, or freed but not yet given back, which is
  // told in steps of kSpendStep bytes rather than at every list that grows; it lags by less than one
  // step.
  static constexpr std::size_t kSpendStep = std::size_t{64} << 10;
  std::size_t unspent_ = 0;
  std::size_t returned_ = 0;
  lists::ListCounter counter_;
  std::unordered_map<std::uint32_t, std::size_t> note_at_;  // reference position to the first note there
  model::BlockGather blocks_;
  std::vector<std::pair<std::string, model::Resource>> resources_;
  // Each picture description is decoded once: its location maps to the first resource made from it,
  // or to none when it held no picture. All pictures together hold at most kMaxPictureBytes.
  std::unordered_map<std::uint32_t, std::optional<std::size_t>> picture_at_;
  std::size_t picture_bytes_ = 0;

  std::vector<model::TextRun> runs_;
  std::vector<model::InlineImage> images_;
  std::string pending_;
  props::CharProps current_;
  const props::CharProps* current_from_ = nullptr;  // the properties current_ was last taken from
  // Text comes in stream order: the runs starting at or before any offset in [char_span_first_,
  // char_span_end_) are the first char_span_runs_ runs, so the last search answers the next one.
  std::uint64_t char_span_first_ = 1, char_span_end_ = 0;
  std::size_t char_span_runs_ = 0;

  std::vector<OpenField> fields_;
  std::size_t in_instruction_ = 0;  // open fields that have not yet seen their separator
  std::size_t excess_fields_ = 0;   // begin marks beyond the nesting limit, not tracked
  model::SharedText link_;  // copied onto every run made while it is set
  std::vector<model::SharedText> style_names_;  // by istd; none for nameless styles
  std::vector<model::SharedText> note_labels_;

  std::vector<model::Row> rows_;
  std::vector<std::vector<props::RowCell>> row_defs_;  // each row's defined cells; parallel to rows_
  model::CellList cells_;
  std::vector<model::Paragraph> cell_paragraphs_;

  std::vector<std::vector<model::Block>> boxes_;
  std::vector<bool> box_placed_;
  std::vector<std::pair<std::uint32_t, std::size_t>> box_anchors_;  // (anchor position, box), sorted
  std::vector<std::size_t> boxes_pending_;  // anchored in the paragraph being read
};

}  // namespace quarn::doc
