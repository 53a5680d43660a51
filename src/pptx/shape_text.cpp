// The text of a slide's shapes as paragraphs: headings from title placeholders, run emphasis and
// links, picture bullets, and layout text for placeholders left empty.
#include <utility>

#include "pptx/parser.h"
#include "pptx/shape_text.h"
#include "pptx/text_common.h"

namespace quarn::pptx {

namespace parser {

std::string media_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::uint8_t paragraph_level(const decode::XmlEvent& tag) {
  auto lvl = tag.attr_local("lvl");
  if (!lvl) return 0;
  return static_cast<std::uint8_t>(detail::parse_unsigned(*lvl, 255).value_or(0));
}

std::optional<std::uint8_t> list_style_level(std::string_view name) {
  if (name.size() < 7 || name.substr(0, 3) != "lvl" || name.substr(name.size() - 3) != "pPr") return std::nullopt;
  auto n = detail::parse_unsigned(name.substr(3, name.size() - 6), 255);
  if (!n || *n < 1 || *n > 9) return std::nullopt;
  return static_cast<std::uint8_t>(*n - 1);
}

std::string placeholder_key(std::optional<std::string_view> type, std::optional<std::string_view> idx) {
  if (type && !type->empty()) return std::string(*type);
  std::string key = "idx:";
  key += idx ? *idx : std::string_view("0");
  return key;
}

}  // namespace parser

namespace {

using decode::XmlEvent;
using detail::heading_for;
using decode::XmlEventKind;

std::size_t text_bytes(const std::vector<model::Paragraph>& paragraphs) {
  std::size_t bytes = 0;
  for (const model::Paragraph& p : paragraphs)
    for (const model::TextRun& r : p.runs) bytes += r.text.size() + 1;
  return bytes;
}

// The bullet a level map decides for `level`: a picture's file name, or nothing.
std::optional<std::string> decided_picture(const LevelMap& levels, std::uint8_t level) {
  if (!levels.has(level) || !levels.at(level)) return std::nullopt;
  return parser::media_name(*levels.at(level));
}

class ShapeTextReader {
 public:
  ShapeTextReader(const Targets& targets, const PlaceholderTexts& placeholders, const InheritedBullets& bullets,
                  std::size_t& inherited_bytes, std::size_t inherited_limit)
      : targets_(targets),
        placeholders_(placeholders),
        bullets_(bullets),
        inherited_bytes_(inherited_bytes),
        inherited_limit_(inherited_limit) {}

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
        case XmlEventKind::Empty: on_open(*ev, false); break;
        case XmlEventKind::End: on_close(ev->local_name()); break;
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
      shape_start_ = out_.size();
      in_shape_ = true;
      list_bullets_.clear();
      heading_ = model::HeadingLevel::None;
      return;
    }
    if (start && name == "lstStyle" && in_shape_ && outside_table()) {
      in_list_style_ = true;
      return;
    }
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
      if (start && in_shape_ && outside_table()) in_text_body_ = true;
    } else if (name == "p") {
      if (start && in_text_body_ && outside_table()) {
        runs_.clear();
        para_level_ = 0;
        own_bullet_.reset();
        no_picture_ = false;
        in_paragraph_ = true;
        in_ppr_ = false;
      }
    } else if (name == "pPr") {
      if (in_paragraph_ && outside_table()) {
        para_level_ = parser::paragraph_level(ev);
        if (start) in_ppr_ = true;
      }
    } else if (name == "r") {
      if (start && in_paragraph_ && outside_table()) {
        text_.clear();
        style_ = model::TextStyle{};
        hyperlink_.reset();
        in_run_ = true;
      }
    } else if (name == "rPr") {
      if (in_run_ && outside_table()) {
        detail::read_emphasis(ev, style_, true);
        if (start) in_rpr_ = true;
      }
    } else if (name == "hlinkClick") {
      if (outside_table() && ((!start && in_run_) || (start && in_rpr_))) read_link(ev);
    } else if (name == "t") {
      if (start && in_run_ && outside_table()) in_text_ = true;
    } else if (name == "br") {
      if (in_paragraph_ && !in_run_ && outside_table()) detail::mark_line_break(runs_);
    } else if (name == "buBlip") {
      if (start && (in_ppr_ || in_list_level_)) in_picture_bullet_ = true;
    } else if (name == "blip") {
      if (in_picture_bullet_) record_bullet(ev);
    } else if (name == "buNone" || name == "buChar" || name == "buAutoNum") {
      if (in_ppr_)
        no_picture_ = true;
      else if (in_list_level_)
        list_bullets_.put(list_level_, std::nullopt);
    }
  }

  void on_close(std::string_view name) {
    if (name == "tbl") {
      if (depth_ > 0) --depth_;
      return;
    }
    if (name == "lstStyle") {
      in_list_style_ = false;
      in_list_level_ = false;
      return;
    }
    if (in_list_style_ && parser::list_style_level(name)) {
      in_list_level_ = false;
      return;
    }
    if (name == "buBlip") {
      in_picture_bullet_ = false;
      return;
    }
    if (name == "pPr") {
      in_ppr_ = false;
      return;
    }
    if (!outside_table()) return;
    if (name == "sp") {
      end_shape();
    } else if (name == "txBody") {
      in_text_body_ = false;
    } else if (name == "p") {
      end_paragraph();
    } else if (name == "r") {
      if (!text_.empty()) {
        model::TextRun run;
        run.text = std::move(text_);
        run.style = style_;
        if (hyperlink_) run.hyperlink = *hyperlink_;
        runs_.push_back(std::move(run));
        ++produced_;
        text_.clear();
      }
      hyperlink_.reset();
      in_run_ = false;
    } else if (name == "rPr") {
      in_rpr_ = false;
    } else if (name == "t") {
      in_text_ = false;
    }
  }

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

  void read_link(const XmlEvent& ev) {
    if (targets_.empty()) return;
    auto id = ev.attr_local("id");
    if (!id) return;
    if (auto it = targets_.find(*id); it != targets_.end()) hyperlink_ = it->second;
  }

  void record_bullet(const XmlEvent& ev) {
    if (targets_.empty()) return;
    auto id = ev.attr_local("embed");
    if (!id) return;
    auto it = targets_.find(*id);
    if (it == targets_.end()) return;
    std::string file = parser::media_name(it->second);
    if (in_ppr_)
      own_bullet_ = std::move(file);
    else if (in_list_level_)
      list_bullets_.put(list_level_, std::move(file));
  }

  std::optional<std::string> resolve_bullet() const {
    if (own_bullet_) return own_bullet_;
    if (no_picture_) return std::nullopt;
    if (list_bullets_.has(para_level_)) return list_bullets_.at(para_level_);
    if (ph_idx_) {
      if (auto it = bullets_.by_idx.find(*ph_idx_); it != bullets_.by_idx.end())
        return decided_picture(it->second, para_level_);
    }
    if (ph_type_) {
      if (auto it = bullets_.by_type.find(*ph_type_); it != bullets_.by_type.end())
        return decided_picture(it->second, para_level_);
    }
    return std::nullopt;
  }

  void end_paragraph() {
    if (!runs_.empty()) {
      model::Paragraph p;
      p.runs = std::move(runs_);
      p.heading = heading_;
      if (auto picture = resolve_bullet()) {
        model::ListInfo info;
        info.list_type = model::ListType::Bullet;
        info.level = para_level_;
        info.marker_image = std::move(*picture);
        p.list_info = std::move(info);
      }
      out_.push_back(std::move(p));
      ++produced_;
      runs_.clear();
    }
    in_ppr_ = false;
    in_paragraph_ = false;
  }

  void end_shape() {
    if (out_.size() == shape_start_ && ph_key_ && !placeholders_.empty()) {
      if (auto it = placeholders_.find(*ph_key_); it != placeholders_.end()) {
        const std::size_t bytes = text_bytes(it->second);
        if (bytes <= inherited_limit_ - inherited_bytes_) {
          inherited_bytes_ += bytes;
          out_.insert(out_.end(), it->second.begin(), it->second.end());
          ++produced_;
        }
      }
    }
    ph_key_.reset();
    heading_ = model::HeadingLevel::None;
    in_shape_ = false;
  }

  const Targets& targets_;
  const PlaceholderTexts& placeholders_;
  const InheritedBullets& bullets_;
  std::size_t& inherited_bytes_;
  const std::size_t inherited_limit_;

  std::vector<model::Paragraph> out_;
  std::size_t produced_ = 0;
  std::size_t depth_ = 0;

  bool in_shape_ = false;
  std::optional<std::string> ph_type_, ph_idx_, ph_key_;
  model::HeadingLevel heading_ = model::HeadingLevel::None;
  std::size_t shape_start_ = 0;
  LevelMap list_bullets_;  // here the paths are media file names
  bool in_list_style_ = false;
  bool in_list_level_ = false;
  std::uint8_t list_level_ = 0;

  bool in_text_body_ = false;

  bool in_paragraph_ = false;
  bool in_ppr_ = false;
  std::uint8_t para_level_ = 0;
  std::optional<std::string> own_bullet_;
  bool no_picture_ = false;
  bool in_picture_bullet_ = false;
  std::vector<model::TextRun> runs_;

  bool in_run_ = false;
  bool in_rpr_ = false;
  bool in_text_ = false;
  std::string text_;
  model::TextStyle style_;
  std::optional<std::string> hyperlink_;
};

}  // namespace

Result<std::vector<model::Paragraph>> read_shape_text(std::string_view slide_xml, const Targets& targets,
                                                      const PlaceholderTexts& placeholders,
                                                      const InheritedBullets& bullets, std::size_t& inherited_bytes) {
  ShapeTextReader reader(targets, placeholders, bullets, inherited_bytes, kMaxInheritedTextBytes);
  return reader.read(slide_xml);
}

Result<std::vector<model::Paragraph>> PptxParser::parse_text_content_excluding_tables_with_rels(
    std::string_view slide_xml, const Targets& targets, const PlaceholderTexts& placeholders,
    const InheritedBullets& bullets) {
  std::size_t inherited_bytes = 0;
  return read_shape_text(slide_xml, targets, placeholders, bullets, inherited_bytes);
}

}  // namespace quarn::pptx
