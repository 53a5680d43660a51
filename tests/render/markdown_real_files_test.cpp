// Every committed real file through the Markdown renderer and back through md4c: the HTML holds no
// tag that the renderer did not write (no raw HTML of the document passes through), and its text
// holds every word of the document's plain text. QUARN_READBACK_DIR points the check at another
// folder of files (run by hand over a larger corpus).
#include <gtest/gtest.h>

#include <md4c-html.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "quarn.h"

namespace {

namespace fs = std::filesystem;

// The tags the renderer writes: Markdown's own elements, the inline HTML of runs and the HTML
// table form.
const std::set<std::string, std::less<>> kOurTags = {
    "p",  "h1",   "h2",    "h3",    "h4",    "h5", "h6", "ul",  "ol",  "li",  "strong", "em",  "del",
    "a",  "img",  "table", "thead", "tbody", "tr", "th", "td",  "code", "pre", "blockquote", "hr", "br",
    "sup", "sub", "u",     "ins"};

// Tags that end a block: the text on either side of them are separate words.
const std::set<std::string, std::less<>> kBlockTags = {"p",  "h1", "h2", "h3", "h4",   "h5", "h6",
                                                       "li", "tr", "th", "td", "br",   "hr", "table",
                                                       "ul", "ol", "pre", "blockquote", "img"};

std::string html_of(const std::string& markdown) {
  std::string out;
  md_html(
      markdown.data(), static_cast<MD_SIZE>(markdown.size()),
      [](const MD_CHAR* t, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &out,
      MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH, 0);
  return out;
}

struct HtmlReading {
  std::vector<std::string> foreign_tags;
  std::string text;
};

// Walks the HTML once: collects tags that are not ours and the text with tags removed (block tags
// as a space) and the four entities md4c writes decoded.
HtmlReading read_html(const std::string& html) {
  HtmlReading r;
  r.text.reserve(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      std::size_t end = html.find('>', i);
      if (end == std::string::npos) end = html.size() - 1;
      std::string_view tag(html.data() + i + 1, end - i - 1);
      if (tag.starts_with("!--")) {
        // A comment the renderer wrote (list separators, sheet and slide markers).
        std::size_t close = html.find("-->", i);
        i = close == std::string::npos ? html.size() : close + 3;
        continue;
      }
      if (!tag.empty() && tag.front() == '/') tag.remove_prefix(1);
      std::size_t name_end = tag.find_first_of(" \t\n/>");
      std::string name(tag.substr(0, name_end));
      if (kOurTags.find(name) == kOurTags.end()) r.foreign_tags.push_back(std::string(html, i, end + 1 - i));
      if (kBlockTags.find(name) != kBlockTags.end()) r.text += ' ';
      // A picture's description stands in its alt attribute.
      if (name == "img") {
        std::size_t alt = tag.find("alt=\"");
        if (alt != std::string_view::npos) {
          std::size_t q = tag.find('"', alt + 5);
          r.text.append(tag.substr(alt + 5, q - alt - 5));
          r.text += ' ';
        }
      }
      i = end + 1;
      continue;
    }
    if (c == '&') {
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
      bool done = false;
      for (auto [entity, ch] : kEntities) {
        if (std::string_view(html).substr(i).starts_with(entity)) {
          r.text += ch;
          i += entity.size();
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    r.text += c;
    ++i;
  }
  return r;
}

// The words of the plain text without note references ("[^1]"): those are markup of the renderer
// (where a reader takes the note's definition for a link definition, the reference reads "^1").
std::vector<std::string> words_of(std::string text) {
  for (std::size_t at; (at = text.find("[^")) != std::string::npos;) {
    std::size_t end = text.find(']', at);
    text.replace(at, end == std::string::npos ? text.size() - at : end + 1 - at, " ");
  }
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.emplace_back(text, start, i - start);
  }
  return words;
}

std::string take(char* s) {
  std::string out = s != nullptr ? s : "";
  quarn_free_string(s);
  return out;
}

std::vector<fs::path> files_to_check() {
  std::vector<fs::path> files;
  const char* dir = std::getenv("QUARN_READBACK_DIR");
  if (dir == nullptr) dir = std::getenv("QUARN_TEST_DATA");
  if (dir == nullptr) return files;
  const fs::path root(dir);
  static const std::set<std::string> kExtensions = {".docx", ".xlsx", ".pptx", ".doc", ".xls", ".ppt"};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().string().find("expected_json") != std::string::npos) continue;
    if (kExtensions.count(entry.path().extension().string()) != 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(MarkdownRealFiles, ReadBackHoldsTheTextAndNoForeignTag) {
  std::size_t checked = 0;
  for (const fs::path& path : files_to_check()) {
    SCOPED_TRACE(path.string());
    QuarnDocument* doc = quarn_parse_file(path.string().c_str());
    if (doc == nullptr) continue;  // files the readers refuse are another test's concern
    const std::string markdown = take(quarn_to_markdown(doc, 0));
    const std::string html_tables = take(quarn_to_markdown_with_options(doc, R"({"table_fallback":"html"})"));
    const std::string plain = take(quarn_plain_text(doc));
    quarn_free_document(doc);
    ++checked;

    HtmlReading reading = read_html(html_of(markdown));
    EXPECT_TRUE(reading.foreign_tags.empty()) << reading.foreign_tags.front();
    // The HTML table form writes its cells' text escaped: still no tag of the document's own.
    HtmlReading html_form = read_html(html_of(html_tables));
    EXPECT_TRUE(html_form.foreign_tags.empty()) << html_form.foreign_tags.front();

    std::vector<std::string> missing;
    std::size_t cursor = 0;
    for (const std::string& word : words_of(plain)) {
      std::size_t at = reading.text.find(word, cursor);
      if (at == std::string::npos) at = reading.text.find(word);
      if (at == std::string::npos) {
        missing.push_back(word);
        continue;
      }
      cursor = at + word.size();
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " words missing, the first: \"" << missing.front() << "\"";
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
