// Presentations written by pandoc (from Markdown) and LibreOffice (from a flat ODP source) read with
// the expected structure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "detect/dispatch.h"
#include "pptx/parser.h"

namespace quarn::pptx {
namespace {

std::string data_path(const std::string& name) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/pptx/" + name;
}

Result<model::Document> read_file(const std::string& name) {
  auto package = container::OoxmlContainer::open(data_path(name));
  if (!package) return make_error(package.error());
  auto parser = PptxParser::from_container(std::move(*package));
  if (!parser) return make_error(parser.error());
  return parser->parse();
}

// Per slide: "name:" then each block ("#" per heading level, "T" for a table with its rows joined by
// "/", "I" for an image with its resource id), then the notes after "notes:".
std::vector<std::string> outline(const model::Document& doc) {
  std::vector<std::string> out;
  for (const model::Section& s : doc.sections) {
    std::string line = s.name.value_or("?") + ":";
    for (const model::Block& b : s.content) {
      if (const auto* p = std::get_if<model::Paragraph>(&b)) {
        line += " [" + std::string(static_cast<std::size_t>(p->heading), '#') + p->plain_text() + "]";
      } else if (const auto* t = std::get_if<model::Table>(&b)) {
        std::string rows;
        for (const model::Row& r : t->rows) {
          if (!rows.empty()) rows += "/";
          for (std::size_t i = 0; i < r.cells.size(); ++i) {
            if (i != 0) rows += ",";
            rows += r.cells[i].plain_text();
          }
        }
        line += " T[" + rows + "]";
      } else if (const auto* i = std::get_if<model::Image>(&b)) {
        line += " I[" + i->resource_id + "]";
      }
    }
    if (s.notes) {
      line += " notes:";
      for (const auto& p : *s.notes) line += " [" + p.plain_text() + "]";
    }
    out.push_back(line);
  }
  return out;
}

TEST(PptxRealFiles, Outline) {
  struct Case {
    const char* file;
    std::vector<std::string> outline;
  };
  const Case cases[] = {
      // pandoc numbers its notes parts apart from its slides: the first notes part belongs to slide 2.
      {"pandoc_deck.pptx",
       {"Slide 1: [#Field Report] [##Spring survey\nQuarn Team]",
        "Slide 2: [#Findings] [Birds counted: 42] [Nests found: seven] [See the survey site] notes: [Mention the "
        "weather on the second day.]",
        "Slide 3: [#Numbers] T[Site,Count/North,12/South,30]", "Slide 4: [#Picture] [A blue square] I[image1.png]"}},
      // Frames without presentation styles come out of LibreOffice as plain text boxes, not placeholders.
      {"impress_deck.pptx",
       {"Slide 1: [Garden Plan] [Beds, paths and water] notes: [Start with the vegetable beds.]",
        "Slide 2: [Tasks] [Dig the north bed] [Lay gravel paths] [Read the watering guide]",
        "Slide 3: [Budget] T[Item,Cost/Seeds,15/Hose,40]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto doc = read_file(c.file);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(outline(*doc), c.outline);
    // The format dispatch reads the same document.
    auto dispatched = detect::parse_file(data_path(c.file));
    ASSERT_TRUE(dispatched) << dispatched.error().message();
    EXPECT_EQ(dispatched->document, *doc);
    EXPECT_TRUE(dispatched->presentation.has_value());
  }
}

TEST(PptxRealFiles, RunsLinksAndResources) {
  auto pandoc = read_file("pandoc_deck.pptx");
  ASSERT_TRUE(pandoc) << pandoc.error().message();
  EXPECT_EQ(pandoc->metadata.title, "Field Report");
  EXPECT_EQ(pandoc->metadata.page_count, 4u);
  const auto& findings = pandoc->sections[1].content;
  const auto& counted = std::get<model::Paragraph>(findings[1]);
  ASSERT_EQ(counted.runs.size(), 2u);
  EXPECT_TRUE(counted.runs[1].style.bold);
  const auto& link = std::get<model::Paragraph>(findings[3]);
  ASSERT_EQ(link.runs.size(), 2u);
  EXPECT_EQ(link.runs[1].hyperlink, std::string("https://example.com/survey"));
  ASSERT_TRUE(pandoc->resources.contains("image1.png"));
  EXPECT_EQ(pandoc->resources.at("image1.png").mime_type, std::string("image/png"));

  auto impress = read_file("impress_deck.pptx");
  ASSERT_TRUE(impress) << impress.error().message();
  const auto& tasks = std::get<model::Paragraph>(impress->sections[1].content[1]);
  ASSERT_GE(tasks.runs.size(), 2u);
  EXPECT_TRUE(tasks.runs[1].style.bold);
  const auto& guide = std::get<model::Paragraph>(impress->sections[1].content[3]);
  EXPECT_EQ(guide.runs.back().hyperlink, std::string("https://example.com/water"));
}

}  // namespace
}  // namespace quarn::pptx
