// The paragraph and run reader.
#include "docx/paragraph.h"

#include <array>
#include <iterator>

#include "decode/text.h"
#include "docx/fragment.h"
#include "docx/math.h"
#include "docx/numbers.h"
#include "docx/pictures.h"
#include "text/chars.h"

namespace quarn::docx {

using decode::XmlEvent;
using decode::XmlEventKind;

bool has_text(const model::Paragraph& p) {
  for (const model::TextRun& r : p.runs)
    if (!r.text.empty() || r.note || r.line_break || r.page_break) return true;
  return false;
}

bool has_visible_text(const model::Paragraph& p) {
  for (const model::TextRun& r : p.runs)
    if (r.note || r.page_break || !text::is_blank(r.text)) return true;
  return false;
}

std::optional<bool> get_bool_attr(const XmlEvent& tag) {
  auto val = tag.attr("w:val");
  if (!val) return std::nullopt;
  return *val != "0" && *val != "false";
}

std::optional<std::string_view> get_attr(const XmlEvent& tag) { return tag.attr("w:val"); }

void apply_run_props(const RunProps& props, model::TextStyle& style) {
  if (props.bold) style.bold = *props.bold;
  if (props.italic) style.italic = *props.italic;
  if (props.underline) style.underline = *props.underline;
  if (props.strikethrough) style.strikethrough = *props.strikethrough;
  if (props.font) style.font = props.font;
  if (props.color) style.color = props.color;
  if (props.highlight) style.highlight = props.highlight;
  if (props.size) style.size = props.size;
}

model::TextStyle paragraph_run_base(const StyleMap& styles, std::string_view style_id) {
  model::TextStyle style;
  if (auto resolved = styles.get_resolved(style_id)) apply_run_props(resolved->run_props, style);
  return style;
}

namespace {

bool is_code_style_id(std::string_view id) {
  return id == "HTMLCode" || id == "HTMLSample" || id == "HTMLKeyboard" || id == "HTMLTypewriter" ||
         id == "VerbatimChar";
}

// The id itself and at most this many base styles are compared for the code flag.
constexpr int kCodeChainAncestors = 10;

// 1 to 6 for a style named "heading 1" to "heading 6", in any case, with or without the space. Some
// producers write their heading styles under these names without an outline level.
std::optional<int> heading_name_level(std::string_view name) {
  constexpr std::string_view kWord = "heading";
  if (name.size() < kWord.size() + 1 || !text::equals_ascii_lowercase(name.substr(0, kWord.size()), kWord)) return std::nullopt;
  std::string_view rest = name.substr(kWord.size());
  if (rest.front() == ' ') rest.remove_prefix(1);
  if (rest.size() != 1 || rest.front() < '1' || rest.front() > '6') return std::nullopt;
  return rest.front() - '0';
}

}  // namespace

void apply_character_style(const StyleMap& styles, std::string_view style_id, model::TextStyle& style) {
  auto resolved = styles.get_resolved(style_id);
  if (!resolved) return;
  apply_run_props(resolved->run_props, style);
  std::string_view id = style_id;
  for (int compared = 0;; ++compared) {
    if (is_code_style_id(id)) {
      style.code = true;
      return;
    }
    if (compared == kCodeChainAncestors) return;
    const Style* s = styles.find(id);
    if (!s || !s->based_on) return;
    id = *s->based_on;
  }
}

namespace {

class ParagraphReader;
// Feeds every event of a stand-alone fragment to `p`; false at an XML fault, which is left in `fault`.
bool read_fragment(std::string_view fragment, ParagraphReader& p, std::optional<Error>* fault = nullptr);

class ParagraphReader {
 public:
  explicit ParagraphReader(ParagraphContext& ctx)
      : ctx_(ctx), runs_(ctx.run_scratch ? *ctx.run_scratch : p_.runs) {
    runs_.clear();
  }

  // Handles one event of the paragraph's content. The caller reads no more once fault() is set.
  void step(const XmlEvent& ev);
  // The budget's failure, once a run, picture or text box passed it.
  const std::optional<Error>& fault() const { return fault_; }
  // The paragraph, with its list membership resolved (which advances the list counters); check
  // fault() after it.
  model::Paragraph finish();

 private:
  void start_tag(const XmlEvent& ev);
  void end_tag(const XmlEvent& ev);
  void empty_tag(const XmlEvent& ev);
  [[gnu::noinline]] void run_property(const XmlEvent& ev);
  void text(std::string_view piece);
  void add_run(std::string text);
  // The runs vector is spent as it grows; the paragraph's own exact copy of a scratch vector is
  // spent as it is made.
  void push_run(model::TextRun&& run) {
    if (runs_.size() == runs_.capacity() && !grow_runs()) return;
    runs_.push_back(std::move(run));
  }
  // Makes room in the full runs vector, spending its larger block; false when that passes the
  // budget. Kept out of the event loop.
  [[gnu::noinline]] bool grow_runs();
  [[gnu::noinline]] void push_image(model::InlineImage image);
  // The events of an equation, kept out of the event loop.
  [[gnu::noinline]] void math_step(const XmlEvent& ev);
  // Keeps the first failure; the events after it are passed over.
  [[gnu::cold]] void fail(const Error& error) {
    if (!fault_) fault_ = error;
  }
  void add_break(bool page);
  [[gnu::noinline]] void note_reference(const XmlEvent& ev, const NoteMap& notes, bool endnote);
  void paragraph_style(std::string_view id);
  model::SharedText shared(std::string_view text) const {
    return ctx_.texts ? ctx_.texts->get(text) : model::SharedText(text);
  }
  void capture_step(const XmlEvent& ev, bool counted_text_box);
  bool counts_text() const { return in_run_ && (in_text_ || in_deleted_text_) && !in_instr_; }
  [[gnu::noinline]] void finish_capture();

  // Moved-away text counts as deleted and moved-in text as inserted, so moved text appears once
  // whichever way the revisions are taken.
  model::RevisionType revision() const {
    if (in_del_ || in_move_from_ || in_deleted_text_) return model::RevisionType::Deleted;
    if (in_ins_ || in_move_to_) return model::RevisionType::Inserted;
    return model::RevisionType::None;
  }

  ParagraphContext& ctx_;
  model::Paragraph p_;
  // The runs being read: the caller's scratch vector or the paragraph's own.
  std::vector<model::TextRun>& runs_;

  std::size_t fallback_depth_ = 0;
  std::size_t text_box_depth_ = 0;
  // Inside w:rPrChange / w:pPrChange: the formatting before a tracked change, which is not read.
  std::size_t change_depth_ = 0;
  bool in_run_ = false;
  bool in_text_ = false;
  bool in_para_props_ = false;
  bool in_run_props_ = false;
  bool in_ins_ = false;
  bool in_del_ = false;
  bool in_move_from_ = false;
  bool in_move_to_ = false;
  // Inside w:delText: deleted text, which gives runs marked deleted.
  bool in_deleted_text_ = false;
  bool in_instr_ = false;
  bool in_drawing_ = false;
  bool in_vml_ = false;
  bool in_num_props_ = false;
  std::optional<std::string> drawing_description_;
  model::SharedText hyperlink_;
  model::TextStyle base_style_;
  model::TextStyle run_style_;

  // Numbering reference.
  std::optional<std::string> num_id_;
  std::uint8_t ilvl_ = 0;

  // A text-box paragraph being copied into a fragment.
  bool capturing_ = false;
  std::size_t capture_depth_ = 0;
  std::string capture_;

  std::string line_buffer_;
  bool text_continues_ = false;

  std::optional<Error> fault_;

  // An equation being read (its tree given back to the budget when it is released), and the
  // m:oMathPara elements open around it.
  std::optional<MathReader> math_;
  std::size_t math_para_depth_ = 0;
};

void ParagraphReader::step(const XmlEvent& ev) {
  // The text event before this one went on in this one: its run takes this text too.
  const bool joins_text = text_continues_;
  text_continues_ = false;
  const bool start = ev.kind == XmlEventKind::Start;
  const bool end = ev.kind == XmlEventKind::End;
  bool counted_fallback = false;
  bool counted_text_box = false;
  if (start && ev.name == "mc:Fallback") {
    ++fallback_depth_;
    counted_fallback = true;
  } else if (end && ev.name == "mc:Fallback" && fallback_depth_ > 0) {
    --fallback_depth_;
    counted_fallback = true;
  } else if (fallback_depth_ == 0 && start && ev.name == "w:txbxContent") {
    ++text_box_depth_;
    counted_text_box = true;
  } else if (fallback_depth_ == 0 && end && ev.name == "w:txbxContent" && text_box_depth_ > 0) {
    // Only a text box counted at its start is counted at its end, so one inside a fallback cannot
    // close the box that holds it.
    --text_box_depth_;
    counted_text_box = true;
  }

  if (capturing_) {
    capture_step(ev, counted_text_box);
    return;
  }
  if (counted_fallback || counted_text_box) return;
  if (fallback_depth_ > 0 || text_box_depth_ > 0) {
    if (ctx_.text_boxes && text_box_depth_ > 0 && fallback_depth_ == 0 && start && ev.name == "w:p") {
      capturing_ = true;
      capture_depth_ = 0;
      capture_.clear();
      push_start_tag(capture_, ev);
    }
    return;
  }

  if (change_depth_ > 0) {
    if (start && (ev.name == "w:rPrChange" || ev.name == "w:pPrChange")) ++change_depth_;
    if (end && (ev.name == "w:rPrChange" || ev.name == "w:pPrChange")) --change_depth_;
    return;
  }

  if (math_) return math_step(ev);
  if (ev.name == "m:oMathPara") {
    if (start) ++math_para_depth_;
    if (end && math_para_depth_ > 0) --math_para_depth_;
    return;
  }
  if (start && ev.name == "m:oMath") {
    math_.emplace(ctx_.budget);
    if (auto opened = math_->step(ev); !opened) fail(opened.error());
    return;
  }

  switch (ev.kind) {
    case XmlEventKind::Start: start_tag(ev); break;
    case XmlEventKind::End: end_tag(ev); break;
    case XmlEventKind::Empty: empty_tag(ev); break;
    case XmlEventKind::Text:
      if (!counts_text()) break;
      if (joins_text && !runs_.empty()) {
        runs_.back().text.append(decode::normalize_line_endings(ev.text, line_buffer_));
      } else {
        text(decode::normalize_line_endings(ev.text, line_buffer_));
      }
      text_continues_ = ev.continues;
      break;
    case XmlEventKind::Ref:
      if (counts_text()) text(decode::resolve_general_ref(ev.name));
      break;
    default: break;
  }
}

void ParagraphReader::math_step(const XmlEvent& ev) {
  auto closed = math_->step(ev);
  if (!closed) return fail(closed.error());
  if (!*closed) return;
  model::TextRun run;
  run.text = math_->tex();
  run.math = math_para_depth_ > 0 ? model::MathForm::Display : model::MathForm::Inline;
  run.revision = revision();
  math_.reset();
  if (!run.text.empty()) push_run(std::move(run));
}

// A text box inside the captured paragraph loses its wrapper: its runs read as the paragraph's own.
// Fallback wrappers are kept, so the captured paragraph passes over its fallback content as any
// paragraph does.
void ParagraphReader::capture_step(const XmlEvent& ev, bool counted_text_box) {
  if (counted_text_box) return;
  if (ev.kind == XmlEventKind::End && ev.name == "w:p" && capture_depth_ == 0) {
    finish_capture();
    return;
  }
  write_fragment_event(capture_, ev);
  if (ev.kind == XmlEventKind::Start) ++capture_depth_;
  if (ev.kind == XmlEventKind::End && capture_depth_ > 0) --capture_depth_;
}

void ParagraphReader::finish_capture() {
  capturing_ = false;
  capture_.append("</w:p>");
  ParagraphContext inner{ctx_.styles, ctx_.numbering, ctx_.rels, ctx_.footnotes, ctx_.endnotes, nullptr};
  inner.number_lists = ctx_.number_lists;
  inner.budget = ctx_.budget;
  // A text box whose XML does not read is left out; one that passes the budget fails the paragraph.
  auto paragraph = parse_paragraph(capture_, inner);
  if (!paragraph) {
    if (exhausted(ctx_.budget)) fail(paragraph.error());
    return;
  }
  if (!has_text(*paragraph)) {
    if (ctx_.budget) ctx_.budget->give_back(model::held_bytes(*paragraph));
    return;
  }
  if (auto spent = make_room(ctx_.budget, *ctx_.text_boxes); !spent) return fail(spent.error());
  ctx_.text_boxes->push_back(std::move(*paragraph));
}

void ParagraphReader::start_tag(const XmlEvent& ev) {
  const std::string_view name = ev.name;
  if (name == "w:r") {
    run_style_ = base_style_;
    in_run_ = true;
  } else if (name == "w:t") {
    in_text_ = true;
  } else if (name == "w:delText") {
    in_deleted_text_ = true;
  } else if (name == "w:pPr") {
    in_para_props_ = true;
  } else if (name == "w:rPr") {
    in_run_props_ = true;
  } else if (name == "w:rPrChange" || name == "w:pPrChange") {
    change_depth_ = 1;
  } else if (name == "w:ins") {
    in_ins_ = true;
  } else if (name == "w:del") {
    in_del_ = true;
  } else if (name == "w:moveFrom") {
    in_move_from_ = true;
  } else if (name == "w:moveTo") {
    in_move_to_ = true;
  } else if (name == "w:instrText") {
    in_instr_ = true;
  } else if (name == "w:numPr") {
    in_num_props_ = true;
  } else if (name == "w:hyperlink") {
    for (const decode::XmlAttribute& attr : ev.attributes()) {
      if (attr.name != "r:id") continue;
      if (const container::Relationship* rel = ctx_.rels.get(attr.value)) hyperlink_ = shared(rel->target);
    }
  } else if (name == "w:drawing") {
    in_drawing_ = true;
    drawing_description_.reset();
  } else if (name == "wp:docPr") {
    if (in_drawing_) {
      if (auto d = drawing_description(ev)) drawing_description_ = std::move(d);
    }
  } else if (name == "a:blip") {
    if (in_drawing_) {
      if (auto image = blip_image(ev, drawing_description_)) push_image(std::move(*image));
    }
  } else if (name == "w:pict" || name == "w:object") {
    in_vml_ = true;
  }
}

void ParagraphReader::end_tag(const XmlEvent& ev) {
  const std::string_view name = ev.name;
  if (name == "w:r") {
    in_run_ = false;
  } else if (name == "w:t") {
    in_text_ = false;
  } else if (name == "w:delText") {
    in_deleted_text_ = false;
  } else if (name == "w:pPr") {
    in_para_props_ = false;
  } else if (name == "w:rPr") {
    in_run_props_ = false;
  } else if (name == "w:ins") {
    in_ins_ = false;
  } else if (name == "w:del") {
    in_del_ = false;
  } else if (name == "w:moveFrom") {
    in_move_from_ = false;
  } else if (name == "w:moveTo") {
    in_move_to_ = false;
  } else if (name == "w:instrText") {
    in_instr_ = false;
  } else if (name == "w:numPr") {
    in_num_props_ = false;
  } else if (name == "w:hyperlink") {
    hyperlink_.reset();
  } else if (name == "w:drawing") {
    in_drawing_ = false;
    drawing_description_.reset();
  } else if (name == "w:pict" || name == "w:object") {
    in_vml_ = false;
  }
}

void ParagraphReader::empty_tag(const XmlEvent& ev) {
  const std::string_view name = ev.name;
  if (in_run_props_) run_property(ev);
  if (in_para_props_) {
    if (name == "w:pStyle") {
      for (const decode::XmlAttribute& attr : ev.attributes()) {
        if (attr.name == "w:val") paragraph_style(attr.value);
      }
    } else if (name == "w:jc") {
      for (const decode::XmlAttribute& attr : ev.attributes()) {
        if (attr.name != "w:val") continue;
        const std::string_view v = attr.value;
        if (v == "both" || v == "distribute") {
          p_.alignment = model::TextAlignment::Justify;
        } else if (v == "right" || v == "end") {
          p_.alignment = model::TextAlignment::Right;
        } else if (v == "center") {
          p_.alignment = model::TextAlignment::Center;
        } else {
          p_.alignment = model::TextAlignment::Left;
        }
      }
    }
  }
  if (in_num_props_) {
    if (name == "w:ilvl") {
      if (auto v = ev.attr("w:val")) ilvl_ = parse_u8(*v).value_or(0);
    } else if (name == "w:numId") {
      if (auto v = ev.attr("w:val")) num_id_ = std::string(*v);
    }
  }
  if (in_run_) {
    if (name == "w:br") {
      std::optional<std::string_view> type;
      for (const decode::XmlAttribute& attr : ev.attributes()) {
        if (attr.name == "w:type") type = attr.value;
      }
      add_break(type == "page");
    } else if (name == "w:cr") {
      add_break(false);
    } else if (name == "w:tab" || name == "w:ptab") {
      // A positional tab (headers and footers use it between left, centre and right text) separates
      // text as a tab does.
      add_run("\t");
    } else if (name == "w:softHyphen") {
      add_run("\u00AD");
    } else if (name == "w:noBreakHyphen") {
      add_run("\u2011");
    } else if (name == "w:noBreakSpace") {
      add_run("\u00A0");
    } else if (name == "w:footnoteReference") {
      note_reference(ev, ctx_.footnotes, false);
    } else if (name == "w:endnoteReference") {
      note_reference(ev, ctx_.endnotes, true);
    }
  }
  if (name == "wp:docPr") {
    if (in_drawing_) {
      if (auto d = drawing_description(ev)) drawing_description_ = std::move(d);
    }
  } else if (name == "a:blip") {
    if (in_drawing_) {
      if (auto image = blip_image(ev, drawing_description_)) push_image(std::move(*image));
    }
  } else if (name == "v:imagedata" || name == "v:fill") {
    if (in_vml_) {
      if (auto image = vml_inline_image(ev)) push_image(std::move(*image));
    }
  }
}

void ParagraphReader::run_property(const XmlEvent& ev) {
  const std::string_view name = ev.name;
  model::TextStyle& s = run_style_;
  if (name == "w:b") {
    s.bold = get_bool_attr(ev).value_or(true);
  } else if (name == "w:i") {
    s.italic = get_bool_attr(ev).value_or(true);
  } else if (name == "w:strike") {
    s.strikethrough = get_bool_attr(ev).value_or(true);
  } else if (name == "w:rStyle") {
    if (auto id = get_attr(ev)) apply_character_style(ctx_.styles, *id, s);
  } else if (name == "w:rFonts") {
    if (auto font = ev.attr("w:ascii")) s.font = shared(*font);
  } else {
    for (const decode::XmlAttribute& attr : ev.attributes()) {
      if (attr.name != "w:val") continue;
      const std::string_view v = attr.value;
      if (name == "w:u") {
        s.underline = v != "none";
      } else if (name == "w:sz") {
        s.size = parse_u32(v);
      } else if (name == "w:color") {
        if (v != "auto") s.color = shared(v);
      } else if (name == "w:highlight") {
        s.highlight = shared(v);
      } else if (name == "w:vertAlign") {
        if (v == "superscript") s.superscript = true;
        if (v == "subscript") s.subscript = true;
      }
    }
  }
}

void ParagraphReader::paragraph_style(std::string_view id) {
  p_.style_id = shared(id);
  auto resolved = ctx_.styles.get_resolved(id);
  p_.heading = model::HeadingLevel::None;
  base_style_ = model::TextStyle{};
  if (resolved) {
    if (resolved->outline_level) {
      const std::uint8_t level = *resolved->outline_level;
      if (level <= 5) p_.heading = static_cast<model::HeadingLevel>(level + 1);
    } else if (text::equals_ascii_lowercase(resolved->name, "title")) {
      p_.heading = model::HeadingLevel::H1;
    } else if (text::equals_ascii_lowercase(resolved->name, "subtitle")) {
      p_.heading = model::HeadingLevel::H2;
    } else if (auto level = heading_name_level(resolved->name)) {
      p_.heading = static_cast<model::HeadingLevel>(*level);
    }
    apply_run_props(resolved->run_props, base_style_);
  }
  if (const Style* stored = ctx_.styles.find(id); stored && !stored->name.empty()) p_.style_name = shared(stored->name);
}

void ParagraphReader::text(std::string_view piece) {
  if (!piece.empty()) add_run(std::string(piece));
}

void ParagraphReader::add_run(std::string text) {
  model::TextRun run;
  run.text = std::move(text);
  run.style = run_style_;
  run.hyperlink = hyperlink_;
  run.revision = revision();
  push_run(std::move(run));
}

bool ParagraphReader::grow_runs() {
  if (auto spent = make_room(ctx_.budget, runs_); !spent) {
    fail(spent.error());
    return false;
  }
  return true;
}

void ParagraphReader::push_image(model::InlineImage image) {
  if (auto spent = make_room(ctx_.budget, p_.images); !spent) return fail(spent.error());
  p_.images.push_back(std::move(image));
}

// A break belongs to the revision it stands in: one inserted or deleted apart from the run before it
// gets an empty run of its own, so that taking or refusing the change takes or refuses the break.
void ParagraphReader::add_break(bool page) {
  if (runs_.empty() || runs_.back().revision != revision()) {
    model::TextRun run;
    run.style = run_style_;
    run.revision = revision();
    push_run(std::move(run));
    if (fault_) return;
  }
  (page ? runs_.back().page_break : runs_.back().line_break) = true;
}

void ParagraphReader::note_reference(const XmlEvent& ev, const NoteMap& notes, bool endnote) {
  for (const decode::XmlAttribute& attr : ev.attributes()) {
    if (attr.name != "w:id") continue;
    auto note = notes.find(attr.value);
    if (note == notes.end()) continue;
    // The label is a text of the run's own.
    if (ctx_.budget) {
      if (auto spent = ctx_.budget->spend(model::heap_block_bytes(model::SharedText::node_bytes())); !spent) return fail(spent.error());
    }
    model::TextRun run;
    run.note = endnote ? std::string("e").append(attr.value) : std::string(attr.value);
    // A reference inside a tracked change comes and goes with it; so does one to a note whose whole
    // text is a tracked change, which would otherwise lead to a note with nothing left to show.
    run.revision = revision();
    if (run.revision == model::RevisionType::None) run.revision = note->second.revision;
    push_run(std::move(run));
  }
}

model::Paragraph ParagraphReader::finish() {
  if (&runs_ != &p_.runs) {
    if (ctx_.budget) {
      if (auto spent = ctx_.budget->spend(model::array_bytes<model::TextRun>(runs_.size())); !spent) fail(spent.error());
    }
    p_.runs.reserve(runs_.size());
    std::move(runs_.begin(), runs_.end(), std::back_inserter(p_.runs));
    runs_.clear();
  }
  if (num_id_ && ctx_.number_lists) p_.list_info = ctx_.numbering.resolve_list_info(*num_id_, ilvl_);
  return std::move(p_);
}

bool read_fragment(std::string_view fragment, ParagraphReader& p, std::optional<Error>* fault) {
  decode::XmlReader reader(fragment, decode::ReadSettings::Verbatim);
  for (;;) {
    auto ev = reader.next();
    if (!ev) {
      if (fault) *fault = ev.error();
      return false;
    }
    if (ev->kind == XmlEventKind::Eof || p.fault()) return true;
    p.step(*ev);
  }
}

}  // namespace

Result<ParagraphRead> read_paragraph(decode::XmlReader& reader, const XmlEvent& start, ParagraphContext& ctx) {
  ParagraphReader p(ctx);
  ParagraphRead result;
  if (start.kind == XmlEventKind::Empty) {
    result.paragraph = p.finish();
    return result;
  }
  // The reader counts the w:p itself among the open elements.
  const std::size_t outer_depth = reader.depth() > 0 ? reader.depth() - 1 : 0;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(ev.error());
    if (ev->kind == XmlEventKind::Eof) {
      result.complete = false;
      break;
    }
    if (ev->kind == XmlEventKind::End && reader.depth() == outer_depth) break;
    p.step(*ev);
    if (p.fault()) return make_error(*p.fault());
  }
  result.paragraph = p.finish();
  if (p.fault()) return make_error(*p.fault());
  return result;
}

Result<model::Paragraph> parse_paragraph(std::string_view fragment, ParagraphContext& ctx) {
  ParagraphReader p(ctx);
  std::optional<Error> fault;
  if (!read_fragment(fragment, p, &fault)) return make_error(decode::xml_error_in(*fault, "paragraph"));
  if (p.fault()) return make_error(*p.fault());
  model::Paragraph paragraph = p.finish();
  if (p.fault()) return make_error(*p.fault());
  return paragraph;
}

}  // namespace quarn::docx
