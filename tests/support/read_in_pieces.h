// Checks that a package reads alike whole and in pieces: the parser's document as compact JSON (or its
// error) is the same for every piece and window size asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/ooxml_container.h"
#include "json/document_json.h"

namespace quarn::test_support {

// The document `Parser` reads from `zip` as compact JSON, or the error as kind and text; parts are read
// in `pieces` when given, else as the container chooses.
template <typename Parser>
std::string outcome_in_pieces(const std::vector<std::uint8_t>& zip, const container::PartStreaming* pieces) {
  auto package = container::OoxmlContainer::from_bytes(zip);
  if (!package) return "package: " + package.error().message();
  if (pieces) package->set_part_streaming(*pieces);
  auto parser = Parser::from_container(std::move(*package));
  if (!parser) return "parts: " + parser.error().message();
  auto doc = parser->parse();
  if (!doc) return "error " + std::to_string(static_cast<int>(doc.error().kind())) + ": " + doc.error().message();
  auto json = json::to_json(*doc, false);
  return json ? *json : "json: " + json.error().message();
}

template <typename Parser>
void expect_read_alike(const std::vector<std::uint8_t>& zip, std::span<const container::PartStreaming> settings) {
  const std::string whole = outcome_in_pieces<Parser>(zip, nullptr);
  for (const container::PartStreaming& pieces : settings) {
    SCOPED_TRACE("pieces of " + std::to_string(pieces.piece) + ", window " + std::to_string(pieces.window));
    EXPECT_EQ(outcome_in_pieces<Parser>(zip, &pieces), whole);
  }
}

// Every committed file whose name ends in `extension` reads alike whole and in each of `settings`.
template <typename Parser>
void expect_real_files_read_alike(std::string_view extension, std::span<const container::PartStreaming> settings) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  const std::filesystem::path data(root ? root : "tests/data");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (entry.path().extension() != extension) continue;
    SCOPED_TRACE(entry.path().string());
    auto bytes = container::read_file(entry.path().string());
    ASSERT_TRUE(bytes) << bytes.error().message();
    expect_read_alike<Parser>(*bytes, settings);
    ++files;
  }
  EXPECT_GT(files, 0u);
}

// `ascii` as UTF-16LE behind its byte order mark.
inline std::string utf16le_with_mark(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

}  // namespace quarn::test_support
