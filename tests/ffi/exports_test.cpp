// The exports through the C interface: argument checks, last error, handle, counts and queries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn.h"
#include "test_documents.h"

namespace {

using quarn::test_support::full_document;
using quarn::test_support::handle_of;
using quarn::test_support::row_of;
using quarn::test_support::section_at;
using quarn::test_support::kFullDocumentJson;
namespace model = quarn::model;

// A handle freed at the end of the scope.
struct Doc {
  explicit Doc(model::Document d) : p(handle_of(std::move(d))) {}
  ~Doc() { quarn_free_document(p); }
  QuarnDocument* p;
};

// Takes over a text result.
std::string take(char* s) {
  EXPECT_NE(s, nullptr) << (quarn_last_error() ? quarn_last_error() : "(no message)");
  if (s == nullptr) return {};
  std::string out(s);
  quarn_free_string(s);
  return out;
}

void expect_error(std::int32_t kind, const char* message) {
  EXPECT_EQ(quarn_last_error_kind(), kind);
  if (message == nullptr) {
    EXPECT_EQ(quarn_last_error(), nullptr);
  } else {
    ASSERT_NE(quarn_last_error(), nullptr);
    EXPECT_STREQ(quarn_last_error(), message);
  }
}

void expect_clear() { expect_error(QUARN_ERROR_NONE, nullptr); }

TEST(FfiExports, VersionIsStatic) {
  const char* first = quarn_version();
  EXPECT_STREQ(first, "0.23.0");
  EXPECT_STREQ(first, QUARN_VERSION_STRING);
  const char* other = nullptr;
  std::thread([&] { other = quarn_version(); }).join();
  EXPECT_EQ(first, other);
}

TEST(FfiExports, NullDocumentIsRefusedEverywhere) {
  std::size_t len = 7;
  struct Case {
    const char* name;
    std::function<bool()> call;  // true when the failure value came back
  };
  const Case cases[] = {
      {"section_count", [] { return quarn_section_count(nullptr) == -1; }},
      {"resource_count", [] { return quarn_resource_count(nullptr) == -1; }},
      {"to_markdown", [] { return quarn_to_markdown(nullptr, 0) == nullptr; }},
      {"to_markdown_with_options", [] { return quarn_to_markdown_with_options(nullptr, "{}") == nullptr; }},
      {"to_text", [] { return quarn_to_text(nullptr) == nullptr; }},
      {"to_json", [] { return quarn_to_json(nullptr, 0) == nullptr; }},
      {"plain_text", [] { return quarn_plain_text(nullptr) == nullptr; }},
      {"get_title", [] { return quarn_get_title(nullptr) == nullptr; }},
      {"get_author", [] { return quarn_get_author(nullptr) == nullptr; }},
      {"tables", [] { return quarn_tables(nullptr, 0) == nullptr; }},
      {"get_resource_ids", [] { return quarn_get_resource_ids(nullptr) == nullptr; }},
      {"get_resource_info", [] { return quarn_get_resource_info(nullptr, "x") == nullptr; }},
      {"get_resource_data", [&] { return quarn_get_resource_data(nullptr, "x", &len) == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call());
    expect_error(QUARN_ERROR_INVALID_ARGUMENT, "document is null");
  }
  EXPECT_EQ(len, 7u) << "nothing is written through out_len when doc is NULL";
}

TEST(FfiExports, ParseArguments) {
  struct Case {
    const char* name;
    std::function<QuarnDocument*()> call;
    std::int32_t kind;
    const char* message;
  };
  const std::uint8_t byte = 0;
  const Case cases[] = {
      {"file NULL", [] { return quarn_parse_file(nullptr); }, 100, "path is null"},
      {"file not UTF-8", [] { return quarn_parse_file("ab\xFF"); }, 100, "invalid utf-8 sequence of 1 bytes from index 2"},
      {"file cut UTF-8", [] { return quarn_parse_file("ab\xE2\x82"); }, 100, "incomplete utf-8 byte sequence from index 2"},
      {"file missing", [] { return quarn_parse_file("/nonexistent/quarn/x.docx"); }, 2,
       "I/O error: No such file or directory (os error 2)"},
      {"directory", [] { return quarn_parse_file("/"); }, 2, "I/O error: Is a directory (os error 21)"},
      {"device", [] { return quarn_parse_file("/dev/null"); }, 2, "I/O error: not a regular file"},
      {"bytes NULL", [] { return quarn_parse_bytes(nullptr, 5); }, 100, "data is null"},
      {"bytes NULL len 0", [] { return quarn_parse_bytes(nullptr, 0); }, 100, "data is null"},
      {"bytes len 0", [&] { return quarn_parse_bytes(&byte, 0); }, 3, "Unknown file format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), nullptr);
    expect_error(c.kind, c.message);
  }
}

TEST(FfiExports, ParseFileRefusesEmptyFileAndFifoWithoutBlocking) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quarn_ffi_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string empty = (dir / "empty.docx").string();
  std::ofstream(empty).close();
  EXPECT_EQ(quarn_parse_file(empty.c_str()), nullptr);
  expect_error(QUARN_ERROR_UNKNOWN_FORMAT, "Unknown file format");

  // Nobody writes to this FIFO: a blocking open or read would hang the test.
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(quarn_parse_file(fifo.c_str()), nullptr);
  expect_error(QUARN_ERROR_IO, "I/O error: not a regular file");
  std::filesystem::remove_all(dir);
}

TEST(FfiExports, LastErrorSurvivesReleaseAndReadCalls) {
  EXPECT_EQ(quarn_parse_bytes(nullptr, 0), nullptr);
  quarn_free_string(nullptr);
  quarn_free_bytes(nullptr, 4);
  std::uint8_t b = 0;
  quarn_free_bytes(&b, 0);
  quarn_free_document(nullptr);
  char* text = quarn_plain_text(nullptr);  // fails again, same kind
  EXPECT_EQ(text, nullptr);
  (void)quarn_version();
  (void)quarn_last_error();
  (void)quarn_last_error_kind();
  {
    Doc d(full_document());
    EXPECT_EQ(quarn_parse_file(nullptr), nullptr);
    quarn_free_document(d.p);
    d.p = nullptr;
  }
  expect_error(QUARN_ERROR_INVALID_ARGUMENT, "path is null");

  Doc d(full_document());
  EXPECT_EQ(quarn_section_count(d.p), 1);
  expect_clear();
}

TEST(FfiExports, LastErrorIsPerThread) {
  EXPECT_EQ(quarn_parse_file(nullptr), nullptr);
  std::int32_t other_before = -1, other_after = -1;
  const char* other_message = "unset";
  std::thread t([&] {
    other_before = quarn_last_error_kind();
    other_message = quarn_last_error();
    EXPECT_EQ(quarn_get_title(nullptr), nullptr);
    other_after = quarn_last_error_kind();
  });
  t.join();
  EXPECT_EQ(other_before, 0);
  EXPECT_EQ(other_message, nullptr);
  EXPECT_EQ(other_after, 100);
  expect_error(QUARN_ERROR_INVALID_ARGUMENT, "path is null");
}

TEST(FfiExports, Counts) {
  Doc d(full_document());
  EXPECT_EQ(quarn_section_count(d.p), 1);
  expect_clear();
  EXPECT_EQ(quarn_resource_count(d.p), 2);
  expect_clear();
  Doc empty{model::Document{}};
  EXPECT_EQ(quarn_section_count(empty.p), 0);
  EXPECT_EQ(quarn_resource_count(empty.p), 0);
}

TEST(FfiExports, TitleAndAuthor) {
  {
    Doc d(full_document());
    EXPECT_EQ(take(quarn_get_title(d.p)), "T");
    EXPECT_EQ(take(quarn_get_author(d.p)), "A");
    expect_clear();
  }
  {
    Doc d{model::Document{}};
    EXPECT_EQ(quarn_get_title(d.p), nullptr);
    expect_clear();
    EXPECT_EQ(quarn_get_author(d.p), nullptr);
    expect_clear();
  }
  {
    model::Document doc;
    doc.metadata.title = "";
    doc.metadata.author = std::string("a\0b", 3);
    Doc d(std::move(doc));
    EXPECT_EQ(take(quarn_get_title(d.p)), "");
    EXPECT_EQ(quarn_get_author(d.p), nullptr);
    expect_error(QUARN_ERROR_INVALID_OUTPUT, "output contains null byte");
  }
  {
    model::Document doc;
    doc.metadata.title = "ab\xFF";
    Doc d(std::move(doc));
    EXPECT_EQ(take(quarn_get_title(d.p)), "ab\xEF\xBF\xBD") << "malformed UTF-8 goes out as U+FFFD";
  }
}

TEST(FfiExports, JsonIsByteExactInBothLayouts) {
  Doc d(full_document());
  EXPECT_EQ(take(quarn_to_json(d.p, 1)), kFullDocumentJson);
  const std::string pretty = nlohmann::ordered_json::parse(kFullDocumentJson).dump(2, ' ', false);
  for (std::int32_t format : {0, 2, -1}) {
    SCOPED_TRACE(format);
    const std::string got = take(quarn_to_json(d.p, format));
    EXPECT_EQ(got, pretty);
    EXPECT_EQ(nlohmann::json::parse(got), nlohmann::json::parse(kFullDocumentJson));
  }
  expect_clear();
}

TEST(FfiExports, PlainTextAndNulInText) {
  model::Document doc;
  model::Section s;
  s.add_paragraph(model::Paragraph::with_text("A"));
  model::Table t;
  t.rows.push_back(row_of({model::Cell::with_text("1"), model::Cell::with_text("2")}));
  s.content.emplace_back(t);
  s.add_paragraph(model::Paragraph::with_text("B"));
  doc.add_section(s);
  {
    Doc d(doc);
    EXPECT_EQ(take(quarn_plain_text(d.p)), "A\n1\t2\n\nB");
  }
  doc.sections[0].add_paragraph(model::Paragraph::with_text(std::string("x\0y", 3)));
  Doc d(doc);
  EXPECT_EQ(quarn_plain_text(d.p), nullptr);
  expect_error(QUARN_ERROR_INVALID_OUTPUT, "output contains null byte");
  const std::string json = take(quarn_to_json(d.p, 1));
  EXPECT_NE(json.find(R"("x\u0000y")"), std::string::npos);
}

model::Table table_of(const char* text) {
  model::Table t;
  t.rows.push_back(row_of({model::Cell::with_text(text)}));
  return t;
}

TEST(FfiExports, TablesListNestedDepthFirst) {
  // outer's first cell holds n1 (which holds n1a) and n2; then a second top-level table.
  model::Table n1 = table_of("n1");
  n1.rows[0].cells[0].nested_tables().push_back(table_of("n1a"));
  model::Table outer = table_of("outer");
  outer.rows[0].cells.push_back(model::Cell::with_text("x,y"));
  outer.rows[0].cells[0].nested_tables() = {n1, table_of("n2")};
  model::Document doc;
  doc.add_section(section_at(0));
  doc.add_section(section_at(1));
  model::Section third = section_at(2);
  third.content.emplace_back(outer);
  third.add_paragraph(model::Paragraph::with_text("between"));
  third.content.emplace_back(table_of("second"));
  doc.add_section(third);
  Doc d(doc);

  EXPECT_EQ(take(quarn_tables(d.p, 0)),
            R"([{"index":1,"section":3,"text":"outer,\"x,y\"\r\n"},{"index":2,"section":3,"text":"n1\r\n"},)"
            R"({"index":3,"section":3,"text":"n1a\r\n"},{"index":4,"section":3,"text":"n2\r\n"},)"
            R"({"index":5,"section":3,"text":"second\r\n"}])");
  for (std::int32_t tab : {1, -1}) {
    SCOPED_TRACE(tab);
    const auto list = nlohmann::json::parse(take(quarn_tables(d.p, tab)));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]["text"], "outer\tx,y\r\n");
  }
  Doc none{model::Document{}};
  EXPECT_EQ(take(quarn_tables(none.p, 0)), "[]");
  expect_clear();
}

// Moves every nested table out of `t`, level by level, so each is destroyed at depth 1.
void unnest(model::Table& t) {
  std::vector<model::Table> pending;
  auto take_children = [&](model::Table& from) {
    for (model::Row& row : from.rows)
      for (model::Cell& cell : row.cells) {
        for (model::Table& nested : cell.nested_tables()) pending.push_back(std::move(nested));
        cell.nested_tables().clear();
      }
  };
  take_children(t);
  while (!pending.empty()) {
    model::Table next = std::move(pending.back());
    pending.pop_back();
    take_children(next);
  }
}

TEST(FfiExports, TablesSurviveDeepNesting) {
  model::Table t = table_of("leaf");
  for (int i = 0; i < 20000; ++i) {
    model::Table parent = table_of("p");
    parent.rows[0].cells[0].nested_tables().push_back(std::move(t));
    t = std::move(parent);
  }
  model::Document doc;
  model::Section s;
  s.content.emplace_back(std::move(t));
  doc.add_section(std::move(s));
  auto* handle = handle_of(std::move(doc));
  char* tables = quarn_tables(handle, 0);
  EXPECT_NE(tables, nullptr);
  quarn_free_string(tables);
  char* json = quarn_to_json(handle, 1);
  EXPECT_NE(json, nullptr);
  quarn_free_string(json);
  char* text = quarn_plain_text(handle);
  EXPECT_NE(text, nullptr);
  quarn_free_string(text);
  // The model's own destructor recurses once per level; take the chain apart first so that only
  // the exports are under test.
  unnest(std::get<model::Table>(handle->document.sections[0].content[0]));
  quarn_free_document(handle);
}

TEST(FfiExports, ResourceQueries) {
  Doc d(full_document());
  const std::string ids = take(quarn_get_resource_ids(d.p));
  EXPECT_EQ(ids, R"(["rId1","rId2"])");
  EXPECT_EQ(take(quarn_get_resource_ids(d.p)), ids);

  EXPECT_EQ(take(quarn_get_resource_info(d.p, "rId1")),
            R"({"alt_text":"alt","companion_of":"rId2","filename":"a.png","height":1,"id":"rId1",)"
            R"("mime_type":"image/png","role":"alternate","size":3,"type":"image","width":1})");
  EXPECT_EQ(take(quarn_get_resource_info(d.p, "rId2")),
            R"({"alt_text":null,"companion_of":null,"filename":null,"height":null,"id":"rId2",)"
            R"("mime_type":null,"role":"primary","size":0,"type":"other","width":null})");

  std::size_t len = 99;
  std::uint8_t* data = quarn_get_resource_data(d.p, "rId1", &len);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(len, 3u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[2], 3);
  quarn_free_bytes(data, len);

  len = 99;
  data = quarn_get_resource_data(d.p, "rId2", &len);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(len, 0u);
  expect_clear();
  quarn_free_bytes(data, len);

  Doc none{model::Document{}};
  EXPECT_EQ(take(quarn_get_resource_ids(none.p)), "[]");
}

TEST(FfiExports, ResourceQueryFailures) {
  Doc d(full_document());
  struct Case {
    const char* name;
    const char* id;
    bool pass_len;
    std::int32_t kind;
    const char* message;
    std::size_t len_after;  // for get_resource_data, starting from 42
  };
  const Case cases[] = {
      {"case differs", "RID1", true, 11, "Resource not found: RID1", 0},
      {"unknown", "rId9", true, 11, "Resource not found: rId9", 0},
      {"id NULL", nullptr, true, 100, "resource_id is null", 42},
      {"id not UTF-8", "r\xC3", true, 100, "incomplete utf-8 byte sequence from index 1", 0},
      {"out_len NULL", "rId1", false, 100, "out_len is null", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pass_len) {
      EXPECT_EQ(quarn_get_resource_info(d.p, c.id), nullptr);
      expect_error(c.kind, c.message);
    }
    std::size_t len = 42;
    EXPECT_EQ(quarn_get_resource_data(d.p, c.id, c.pass_len ? &len : nullptr), nullptr);
    expect_error(c.kind, c.message);
    EXPECT_EQ(len, c.len_after);
  }
}

TEST(FfiExports, ResultsOutliveTheHandle) {
  auto* handle = handle_of(full_document());
  char* title = quarn_get_title(handle);
  std::size_t len = 0;
  std::uint8_t* data = quarn_get_resource_data(handle, "rId1", &len);
  quarn_free_document(handle);
  EXPECT_STREQ(title, "T");
  EXPECT_EQ(data[1], 2);
  quarn_free_string(title);
  quarn_free_bytes(data, len);
}

TEST(FfiExports, MarkdownArgumentChecks) {
  Doc d(full_document());
  struct Case {
    std::uint32_t flags;
    const char* message;
  };
  const Case cases[] = {
      {32, "unknown flag bits 0x20 (this library defines 0x1f)"},
      {37, "unknown flag bits 0x20 (this library defines 0x1f)"},
      {0xffffffffu, "unknown flag bits 0xffffffe0 (this library defines 0x1f)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(quarn_to_markdown(d.p, c.flags), nullptr);
    expect_error(QUARN_ERROR_INVALID_ARGUMENT, c.message);
  }
  EXPECT_EQ(quarn_to_markdown_with_options(d.p, "\xFF"), nullptr);
  expect_error(QUARN_ERROR_INVALID_ARGUMENT, "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(FfiExports, RenderSectionChecksInOrder) {
  Doc d(full_document());
  std::size_t len = 42;
  char* report = reinterpret_cast<char*>(&len);  // any non-NULL value

  EXPECT_EQ(quarn_render_section(nullptr, 0, nullptr, &len, &report), nullptr);
  expect_error(QUARN_ERROR_INVALID_ARGUMENT, "doc and out_len must not be null");
  EXPECT_EQ(len, 42u);
  EXPECT_NE(report, nullptr) << "left untouched";
  EXPECT_EQ(quarn_render_section(d.p, 0, nullptr, nullptr, &report), nullptr);
  expect_error(QUARN_ERROR_INVALID_ARGUMENT, "doc and out_len must not be null");

  EXPECT_EQ(quarn_render_section(d.p, -1, nullptr, &len, &report), nullptr);
  expect_error(QUARN_ERROR_INVALID_ARGUMENT, "index must not be negative, got -1");
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(report, nullptr);

  EXPECT_EQ(quarn_render_section(d.p, -1, "\xE0\x80", &len, nullptr), nullptr);
  expect_error(QUARN_ERROR_INVALID_ARGUMENT, "invalid utf-8 sequence of 1 bytes from index 0");

  EXPECT_EQ(quarn_render_section(d.p, 0, nullptr, &len, nullptr), nullptr);
  expect_error(QUARN_ERROR_UNSUPPORTED_FORMAT,
               "Unsupported format: rendering a section is supported for .pptx presentations");
}

}  // namespace
