// Presentation packages built in code for the reader's tests: slide XML wrappers, relationship parts
// and a deck of slides with a layout and a master.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "container/ooxml_container.h"
#include "support/zip_builder.h"

namespace quarn::pptx::testing {

inline constexpr const char* kNs =
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A slide part whose shape tree holds `tree`.
inline std::string slide(std::string_view tree) {
  return std::string("<p:sld") + kNs + "><p:cSld><p:spTree>" + std::string(tree) + "</p:spTree></p:cSld></p:sld>";
}

// A text shape; `ph` is the inside of a p:ph element's attributes ("" for no placeholder).
inline std::string shape(std::string_view paragraphs, std::string_view ph = "", bool placeholder = false) {
  std::string s = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>";
  if (placeholder || !ph.empty()) s += "<p:ph" + std::string(ph) + "/>";
  s += "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>";
  s += paragraphs;
  s += "</p:txBody></p:sp>";
  return s;
}

// One paragraph of plain runs.
inline std::string para(std::string_view text) { return "<a:p><a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p>"; }

struct Rel {
  std::string id;
  std::string type;  // the last segment of a standard relationship type ("slide", "image", ...)
  std::string target;
  bool external = false;
};

inline std::string rels(const std::vector<Rel>& list) {
  std::string s =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const Rel& r : list) {
    s += "<Relationship Id=\"" + r.id + "\" Type=\"" + kRelNs + r.type + "\" Target=\"" + r.target + "\"";
    if (r.external) s += " TargetMode=\"External\"";
    s += "/>";
  }
  return s + "</Relationships>";
}

using Parts = std::map<std::string, std::string>;

// A package of `slides` (slide XML texts, named ppt/slides/slideN.xml) listed in that order, each
// with a relationship part naming layout 1; the layout names master 1. Layout and master are empty
// shape trees unless `extra` replaces them; `extra` adds or replaces any part (an empty text removes
// it).
inline Parts deck_parts(const std::vector<std::string>& slides, const Parts& extra = {}) {
  Parts parts;
  parts["[Content_Types].xml"] =
      test_support::content_types_xml("ppt/presentation.xml", test_support::kPptxMainType);
  parts["_rels/.rels"] = rels({{"rId1", "officeDocument", "ppt/presentation.xml"}});
  std::string list;
  std::vector<Rel> pres_rels;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + n + "\"/>";
    pres_rels.push_back({"rId" + n, "slide", "slides/slide" + n + ".xml"});
    parts["ppt/slides/slide" + n + ".xml"] = slides[i];
    parts["ppt/slides/_rels/slide" + n + ".xml.rels"] =
        rels({{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"}});
  }
  parts["ppt/presentation.xml"] = std::string("<p:presentation") + kNs + "><p:sldIdLst>" + list +
                                  "</p:sldIdLst></p:presentation>";
  parts["ppt/_rels/presentation.xml.rels"] = rels(pres_rels);
  parts["ppt/slideLayouts/slideLayout1.xml"] = std::string("<p:sldLayout") + kNs + "><p:cSld><p:spTree/></p:cSld></p:sldLayout>";
  parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
  parts["ppt/slideMasters/slideMaster1.xml"] = std::string("<p:sldMaster") + kNs + "><p:cSld><p:spTree/></p:cSld></p:sldMaster>";
  for (const auto& [name, text] : extra) {
    if (text.empty())
      parts.erase(name);
    else
      parts[name] = text;
  }
  return parts;
}

inline std::vector<std::uint8_t> zip(const Parts& parts) {
  test_support::ZipBuilder b;
  for (const auto& [name, text] : parts) b.add(name, text);
  return b.build();
}

inline container::OoxmlContainer package(const Parts& parts) {
  return std::move(*container::OoxmlContainer::from_bytes(zip(parts)));
}

}  // namespace quarn::pptx::testing
