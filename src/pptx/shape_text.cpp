// The text of a slide's shapes as paragraphs: headings from title placeholders, run emphasis and
// links, and list items from the list-style cascade. A placeholder left empty stays empty: what its
// layout or master holds is prompt text, shown only while editing.
#include <algorithm>
#include <utility>

#include "drawing/text_lists.h"
#include "pptx/parser.h"
#include "pptx/text_common.h"

namespace quarn::pptx {

namespace parser {

// Returns the part after the last slash, or the whole string when there is none. For example,
// "ppt/media/image3.png" gives "image3.png", and "a/" gives "".
std::string media_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A missing "lvl" attribute, or a value parse_unsigned rejects under the bound 255, gives level 0.
// For example, lvl="2" gives 2.
std::uint8_t paragraph_level(const decode::XmlEvent& tag) {
  auto lvl = tag.attr_local("lvl");
  if (!lvl) return 0;
  return static_cast<std::uint8_t>(detail::parse_unsigned(*lvl, 255).value_or(0));
}

// Accepts "lvl1pPr" through "lvl9pPr" and returns 0 to 8. The seven-character minimum rules out
// "lvlpPr". "lvl10pPr" parses to 10 and is rejected.
std::optional<std::uint8_t> list_style_level(std::string_view name) {
  if (name.size() < 7 || name.substr(0, 3) != "lvl" || name.substr(name.size() - 3) != "pPr") return std::nullopt;
  auto n = detail::parse_unsigned(name.substr(3, name.size() - 6), 255);
  if (!n || *n < 1 || *n > 9) return std::nullopt;
  return static_cast<std::uint8_t>(*n - 1);
}

// A non-empty type wins over idx: type "body" with idx "1" gives "body". Only idx "2" gives
// "idx:2". An empty or missing type with no idx gives "idx:0".
std::string placeholder_key(std::optional<std::string_view> type, std::optional<std::string_view> idx) {
  if (type && !type->empty()) return std::string(*type);
  std::string key = "idx:";
  key += idx ? *idx : std::string_view("0");
  return key;
}

}  // namespace parser

namespace {

using decode::XmlEvent;
using decode::XmlEventKind;

// A type drawing::is_title_placeholder accepts gives H1, "subTitle" gives H2, and any other type
// gives no heading.
model::HeadingLevel heading_for(std::string_view type) {
  if (drawing::is_title_placeholder(type)) return model::HeadingLevel::H1;
  if (type == "subTitle") return model::HeadingLevel::H2;
  return model::HeadingLevel::None;
}

// Deeper "lvl" values take the deepest level, as the slide images do.
constexpr std::uint8_t kDeepestLevel = LevelMap::kLevels - 1;

// Turns one slide part into paragraphs in a single pass, using flags that track where the reader
// stands in shape, list style, paragraph and run. It holds references to the targets, bullets and
// structure budget, which must outlive it. `produced_` feeds the alternate gate, and appends are
// charged to the shared structure budget.
class ShapeTextReader {
 public:
  ShapeTextReader(const Targets& targets, const InheritedBullets& bullets, std::string_view slide_number,
                  model::StructureBudget& structure)
      : targets_(targets), bullets_(bullets), slide_number_(slide_number), structure_(structure) {}

  // Reader, gate and budget errors are returned at once and discard the paragraphs read so far.
  // Text is only gathered inside "t" and outside tables.
  Result<std::vector<model::Paragraph>> read(std::string_view xml) {
    decode::XmlReader reader(xml, decode::ReadSettings::Verbatim);
    detail::AlternateGate gate;
    for (;;) {
      auto ev = reader.next();
      if (!ev) return make_error(std::move(ev.error()));
      if (ev->kind == XmlEventKind::Eof) break;
      auto skipped = gate.skip(reader, *ev, produced_);
      if (!skipped) return make_error(std::move(skipped.error()));
      if (*skipped) continue;
      switch (ev->kind) {
        case XmlEventKind::Start: on_open(*ev, true); break;
        // An empty tag is opened with `start` false. This lets handlers that need children, such
        // as "txBody", "p" and "t", ignore it.
        case XmlEventKind::Empty:
          on_open(*ev, false);
          // A field written as one empty tag still shows a slide number.
          if (ev->local_name() == "fld" && in_run_) {
            if (auto closed = end_run(); !closed) return make_error(std::move(closed.error()));
          }
          break;
        case XmlEventKind::End:
          if (auto closed = on_close(ev->local_name()); !closed) return make_error(std::move(closed.error()));
          break;
        case XmlEventKind::Text:
        case XmlEventKind::Ref:
          if (in_text_ && depth_ == 0) detail::append_text_event(text_, *ev);
          break;
        default: break;
      }
    }
    return std::move(out_);
  }

 private:
  bool outside_table() const { return depth_ == 0; }

  // The table check comes first, so a "tbl" start raises the depth wherever it appears. Shapes,
  // paragraphs and runs inside a table are then left alone.
  void on_open(const XmlEvent& ev, bool start) {
    const std::string_view name = ev.local_name();
    if (start && name == "tbl") {
      ++depth_;
      return;
    }
    if (start && name == "sp" && outside_table()) {
      ph_type_.reset();
      ph_idx_.reset();
      ph_key_.reset();
      in_shape_ = true;
      list_bullets_.clear();
      heading_ = model::HeadingLevel::None;
      return;
    }
    if (start && name == "lstStyle" && in_shape_ && outside_table()) {
      in_list_style_ = true;
      return;
    }
    // Inside a list style, the "lvlNpPr" tags set which 0-based level the bullets that follow
    // belong to.
    if (start && in_list_style_) {
      if (auto level = parser::list_style_level(name)) {
        in_list_level_ = true;
        list_level_ = *level;
        return;
      }
    }
    if (name == "ph") {
      if (in_shape_ && outside_table()) read_placeholder(ev);
    } else if (name == "txBody") {
      if (start && in_shape_ && outside_table()) {
        in_text_body_ = true;
        // Numbering restarts with each text body, so every shape counts its own lists.
        numbering_ = drawing::Numbering{};
      }
    } else if (name == "p") {
      if (start && in_text_body_ && outside_table()) {
        runs_.clear();
        // Each paragraph starts at level 0 with no bullet of its own until its "pPr" says
        // otherwise.
        para_level_ = 0;
        own_bullet_.reset();
        in_paragraph_ = true;
        in_ppr_ = false;
      }
    } else if (name == "pPr") {
      // A field's own paragraph properties are not its paragraph's.
      if (in_paragraph_ && !in_run_ && outside_table()) {
        // The level is read from an empty "pPr" too. `in_ppr_` is set only for a start tag, whose
        // children can give the paragraph's own bullet.
        para_level_ = parser::paragraph_level(ev);
        if (start) in_ppr_ = true;
      }
    } else if (name == "r" || name == "fld") {
      // A "fld" starts a run even as an empty tag, which the empty-tag case in read then closes at
      // once. An empty "r" starts nothing.
      if ((start || name == "fld") && in_paragraph_ && outside_table()) {
        text_.clear();
        style_ = model::TextStyle{};
        hyperlink_.reset();
        in_run_ = true;
        slide_number_field_ = name == "fld" && detail::is_slide_number_field(ev);
      }
    } else if (name == "rPr") {
      if (in_run_ && outside_table()) {
        // The style was reset when the run started, so emphasis never carries over from the run
        // before.
        detail::read_emphasis(ev, style_, true);
        if (start) in_rpr_ = true;
      }
    } else if (name == "hlinkClick") {
      // An empty "hlinkClick" counts anywhere in the run. A start tag counts only inside "rPr",
      // and only a start "rPr" sets `in_rpr_`.
      if (outside_table() && ((!start && in_run_) || (start && in_rpr_))) read_link(ev);
    } else if (name == "t") {
      if (start && in_run_ && outside_table()) in_text_ = true;
    } else if (name == "br") {
      if (in_paragraph_ && !in_run_ && outside_table()) detail::mark_line_break(runs_);
    } else if (name == "buBlip") {
      // Only the "blip" inside a started "buBlip" is a bullet picture. A "blip" elsewhere, as in a
      // picture shape, is not.
      if (start && (in_ppr_ || in_list_level_)) in_picture_bullet_ = true;
    } else if (name == "blip") {
      if (in_picture_bullet_) record_bullet(ev);
    } else if (auto bullet = bullet_of(ev)) {
      if (in_ppr_)
        own_bullet_ = std::move(*bullet);
      else if (in_list_level_)
        list_bullets_.put(list_level_, std::move(*bullet));
    }
  }

  // List-style, "buBlip" and "pPr" ends are handled before the table check, so those flags clear
  // even inside a table. Shape, paragraph and run ends count only outside tables.
  Result<void> on_close(std::string_view name) {
    if (name == "tbl") {
      if (depth_ > 0) --depth_;
      return {};
    }
    if (name == "lstStyle") {
      in_list_style_ = false;
      in_list_level_ = false;
      return {};
    }
    if (in_list_style_ && parser::list_style_level(name)) {
      in_list_level_ = false;
      return {};
    }
    if (name == "buBlip") {
      in_picture_bullet_ = false;
      return {};
    }
    if (name == "pPr") {
      in_ppr_ = false;
      return {};
    }
    if (!outside_table()) return {};
    if (name == "sp") {
      end_shape();
    } else if (name == "txBody") {
      in_text_body_ = false;
    } else if (name == "p") {
      return end_paragraph();
    } else if (name == "r" || name == "fld") {
      return end_run();
    } else if (name == "rPr") {
      in_rpr_ = false;
    } else if (name == "t") {
      in_text_ = false;
    }
    return {};
  }

  // A slide-number field shows `slide_number_` in place of its stored text. When that number is
  // empty, the stored text stays. A run left with empty text is dropped, but its link and flags
  // are still reset.
  Result<void> end_run() {
    if (slide_number_field_ && !slide_number_.empty()) text_.assign(slide_number_);
    if (!text_.empty()) {
      model::TextRun run;
      run.text = std::move(text_);
      run.style = style_;
      if (hyperlink_) {
        // The target is a text of the run's own.
        if (auto spent = structure_.spend(model::heap_block_bytes(model::SharedText::node_bytes())); !spent)
          return spent;
        run.hyperlink = *hyperlink_;
      }
      if (auto added = detail::append_spent(runs_, std::move(run), structure_); !added) return added;
      ++produced_;
      text_.clear();
    }
    hyperlink_.reset();
    in_run_ = false;
    slide_number_field_ = false;
    return {};
  }

  // An empty "type" counts as absent, so the key falls back to idx. A type of "body" with idx "2"
  // looks up bullets by idx first, then by "body".
  void read_placeholder(const XmlEvent& ev) {
    std::optional<std::string_view> type, idx;
    for (const decode::XmlAttribute& a : ev.attributes()) {
      const std::string_view n = a.local_name();
      if (n == "type") {
        type = a.value;
        heading_ = heading_for(a.value);
      } else if (n == "idx") {
        idx = a.value;
      }
    }
    if (type && !type->empty())
      ph_type_ = std::string(*type);
    else
      ph_type_.reset();
    if (idx)
      ph_idx_ = std::string(*idx);
    else
      ph_idx_.reset();
    ph_key_ = parser::placeholder_key(type, idx);
  }

  // The link target is looked up by the relationship id. An unknown id leaves the run without a
  // link.
  void read_link(const XmlEvent& ev) {
    if (targets_.empty()) return;
    auto id = ev.attr_local("id");
    if (!id) return;
    if (auto it = targets_.find(*id); it != targets_.end()) hyperlink_ = it->second;
  }

  // The picture is named by the file name of its relationship target, matching how inherited paths
  // are named in resolve_bullet.
  void record_bullet(const XmlEvent& ev) {
    if (targets_.empty()) return;
    auto id = ev.attr_local("embed");
    if (!id) return;
    auto it = targets_.find(*id);
    if (it == targets_.end()) return;
    Bullet picture = Bullet::picture(parser::media_name(it->second));
    if (in_ppr_)
      own_bullet_ = std::move(picture);
    else if (in_list_level_)
      list_bullets_.put(list_level_, std::move(picture));
  }

  // The bullet of the paragraph at `level` through the list-style cascade: its own properties, the
  // shape's list style, then what the layout and master give its placeholder (by index, else by
  // type) or, for a shape that is no placeholder, the master's style for other text. Inherited
  // pictures are package paths; they are named by file name like the slide's own.
  Bullet resolve_bullet(std::uint8_t level) const {
    if (own_bullet_) return *own_bullet_;
    if (list_bullets_.has(level)) return list_bullets_.at(level);
    const LevelMap* inherited = nullptr;
    if (ph_idx_) {
      if (auto it = bullets_.by_idx.find(*ph_idx_); it != bullets_.by_idx.end()) inherited = &it->second;
    }
    if (inherited == nullptr && ph_type_) {
      if (auto it = bullets_.by_type.find(*ph_type_); it != bullets_.by_type.end()) inherited = &it->second;
    }
    // A placeholder whose idx and type both miss gets no bullet. The master's style for other text
    // applies only to shapes with no "ph" at all.
    if (inherited == nullptr && !ph_key_) inherited = &bullets_.other;
    if (inherited == nullptr || !inherited->has(level)) return Bullet::none();
    Bullet b = inherited->at(level);
    // Inherited pictures carry package paths, so they are cut to file names here to match the
    // slide's own.
    if (b.kind == Bullet::Kind::Picture) b.text = parser::media_name(b.text);
    return b;
  }

  Result<void> end_paragraph() {
    if (!in_paragraph_) return {};
    // Levels are clamped before the lookup: a "lvl" of 200 is read at kDeepestLevel.
    const std::uint8_t level = std::min(para_level_, kDeepestLevel);
    const Bullet bullet = resolve_bullet(level);
    // Every paragraph counts, shown or not, so numbers match the slide images.
    std::optional<std::pair<std::string_view, std::uint32_t>> autonumber;
    if (bullet.kind == Bullet::Kind::AutoNumber) autonumber.emplace(bullet.text, bullet.start);
    // `number` holds a value only when the bullet auto-numbers. That is what makes a shown list
    // numbered rather than bulleted.
    const std::optional<std::uint32_t> number = numbering_.update(level, autonumber);
    if (!runs_.empty()) {
      model::Paragraph p;
      p.runs = std::move(runs_);
      p.heading = heading_;
      if (bullet.shows()) {
        model::ListInfo info;
        info.level = level;
        if (number) {
          info.list_type = model::ListType::Numbered;
          info.number = number;
        } else {
          info.list_type = model::ListType::Bullet;
          if (const std::string* picture = bullet.picture_path()) info.marker_image = *picture;
        }
        p.list_info = std::move(info);
      }
      // On a budget failure, the error is returned and the paragraph is not kept.
      if (auto added = detail::append_spent(out_, std::move(p), structure_); !added) return added;
      ++produced_;
      runs_.clear();
    }
    in_ppr_ = false;
    in_paragraph_ = false;
    return {};
  }

  void end_shape() {
    // The placeholder type and idx are reset only when the next shape starts.
    ph_key_.reset();
    heading_ = model::HeadingLevel::None;
    in_shape_ = false;
  }

  // Relationship id to target, used for hyperlinks and bullet pictures. An empty map makes both
  // lookups stop early.
  const Targets& targets_;
  const InheritedBullets& bullets_;
  std::string_view slide_number_;
  model::StructureBudget& structure_;

  std::vector<model::Paragraph> out_;
  // Runs and paragraphs kept so far, read by the alternate gate.
  std::size_t produced_ = 0;
  // Table nesting depth; anything read while it is above zero is ignored.
  std::size_t depth_ = 0;

  bool in_shape_ = false;
  // Placeholder type, idx and key of the current shape. `ph_key_` is unset for a shape that is no
  // placeholder.
  std::optional<std::string> ph_type_, ph_idx_, ph_key_;
  model::HeadingLevel heading_ = model::HeadingLevel::None;
  LevelMap list_bullets_;  // here the paths are media file names
  drawing::Numbering numbering_;
  bool in_list_style_ = false;
  bool in_list_level_ = false;
  std::uint8_t list_level_ = 0;

  bool in_text_body_ = false;

  bool in_paragraph_ = false;
  bool in_ppr_ = false;
  std::uint8_t para_level_ = 0;
  // The bullet the paragraph's own "pPr" gives. It takes precedence over every other level of the
  // cascade.
  std::optional<Bullet> own_bullet_;
  bool in_picture_bullet_ = false;
  std::vector<model::TextRun> runs_;

  bool in_run_ = false;
  bool slide_number_field_ = false;  // the run is a slide-number field
  bool in_rpr_ = false;
  bool in_text_ = false;
  std::string text_;
  model::TextStyle style_;
  std::optional<std::string> hyperlink_;
};

}  // namespace

// Charges every append to the caller's structure budget, so several passes can share one limit.
Result<std::vector<model::Paragraph>> PptxParser::parse_text_content_excluding_tables_with_rels(
    std::string_view slide_xml, const Targets& targets, const InheritedBullets& bullets, std::string_view slide_number,
    model::StructureBudget& structure) {
  ShapeTextReader reader(targets, bullets, slide_number, structure);
  return reader.read(slide_xml);
}

// Sizes the structure budget from the slide XML length alone.
Result<std::vector<model::Paragraph>> PptxParser::parse_text_content_excluding_tables_with_rels(
    std::string_view slide_xml, const Targets& targets, const InheritedBullets& bullets, std::string_view slide_number) {
  model::StructureBudget structure(slide_xml.size());
  return parse_text_content_excluding_tables_with_rels(slide_xml, targets, bullets, slide_number, structure);
}

}  // namespace quarn::pptx
