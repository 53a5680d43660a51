// Markdown read back with md4c as GitHub and most viewers read it (CommonMark with pipe tables and
// strikethrough): the text of every text node and the elements the reader built.
#pragma once

#include <md4c.h>

#include <set>
#include <string>
#include <string_view>

namespace quarn::render::readback {

struct Reading {
  std::string text;                // text nodes in order, blocks apart by a space, white space collapsed
  std::set<std::string> elements;  // "p", "h2", "strong", "a", "table", "html" (raw HTML), ...
};

inline std::string collapse_whitespace(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline const char* block_name(MD_BLOCKTYPE t, void* detail) {
  switch (t) {
    case MD_BLOCK_DOC: return "doc";
    case MD_BLOCK_QUOTE: return "blockquote";
    case MD_BLOCK_UL: return "ul";
    case MD_BLOCK_OL: return "ol";
    case MD_BLOCK_LI: return "li";
    case MD_BLOCK_HR: return "hr";
    case MD_BLOCK_H: {
      static const char* const kNames[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
      unsigned level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
      return kNames[level >= 1 && level <= 6 ? level - 1 : 0];
    }
    case MD_BLOCK_CODE: return "pre";
    case MD_BLOCK_HTML: return "html";
    case MD_BLOCK_P: return "p";
    case MD_BLOCK_TABLE: return "table";
    case MD_BLOCK_THEAD: return "thead";
    case MD_BLOCK_TBODY: return "tbody";
    case MD_BLOCK_TR: return "tr";
    case MD_BLOCK_TH: return "th";
    case MD_BLOCK_TD: return "td";
  }
  return "?";
}

inline const char* span_name(MD_SPANTYPE t) {
  switch (t) {
    case MD_SPAN_EM: return "em";
    case MD_SPAN_STRONG: return "strong";
    case MD_SPAN_A: return "a";
    case MD_SPAN_IMG: return "img";
    case MD_SPAN_CODE: return "code";
    case MD_SPAN_DEL: return "del";
    default: return "span";
  }
}

inline Reading read_back(std::string_view markdown) {
  Reading r;
  std::string raw;
  struct State {
    Reading* reading;
    std::string* raw;
  } state{&r, &raw};
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
  parser.enter_block = [](MD_BLOCKTYPE t, void* detail, void* u) {
    auto* s = static_cast<State*>(u);
    // The HTML block of a comment the renderer writes (a sheet or slide marker) is told apart.
    if (t != MD_BLOCK_DOC && t != MD_BLOCK_HTML) s->reading->elements.insert(block_name(t, detail));
    return 0;
  };
  parser.leave_block = [](MD_BLOCKTYPE, void*, void* u) {
    static_cast<State*>(u)->raw->push_back(' ');
    return 0;
  };
  parser.enter_span = [](MD_SPANTYPE t, void*, void* u) {
    static_cast<State*>(u)->reading->elements.insert(span_name(t));
    return 0;
  };
  parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  parser.text = [](MD_TEXTTYPE t, const MD_CHAR* p, MD_SIZE n, void* u) {
    auto* s = static_cast<State*>(u);
    switch (t) {
      case MD_TEXT_BR:
      case MD_TEXT_SOFTBR: s->raw->push_back(' '); return 0;
      case MD_TEXT_NULLCHAR: s->raw->append("\xEF\xBF\xBD"); return 0;
      case MD_TEXT_ENTITY: s->reading->elements.insert("entity"); break;
      case MD_TEXT_HTML:
        // A comment is no element and holds no text; anything else is raw HTML let through.
        if (std::string_view(p, n).starts_with("<!--") && std::string_view(p, n).find("-->") != std::string_view::npos) {
          s->reading->elements.insert("comment");
          return 0;
        }
        s->reading->elements.insert("html");
        break;
      default: break;
    }
    s->raw->append(p, n);
    return 0;
  };
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &state);
  r.text = collapse_whitespace(raw);
  return r;
}

}  // namespace quarn::render::readback
