// Every real document under tests/data keeps the JSON form it had when its expected file was
// written: a change to the model or a reader that alters a single byte of it shows up here.
// Regenerate on purpose: QUARN_REGENERATE_EXPECTED_JSON=1 ctest -R JsonSnapshot (in the build folder) rewrites tests/data/expected_json/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kExpectedFolder = "expected_json";
constexpr std::string_view kExpectedSuffix = ".json";
constexpr std::size_t kContextBytes = 60;

fs::path data_root() {
  const char* root = std::getenv("QUARN_TEST_DATA");
  return root == nullptr ? fs::path("tests/data") : fs::path(root);
}

bool regenerating() {
  const char* flag = std::getenv("QUARN_REGENERATE_EXPECTED_JSON");
  return flag != nullptr && std::string_view(flag) == "1";
}

bool is_office_document(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".docx", ".xlsx", ".pptx", ".doc", ".xls", ".ppt"};
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return kExtensions.count(extension) != 0;
}

// Paths relative to the data folder, '/'-separated and sorted so runs are reproducible.
std::vector<std::string> office_documents(const fs::path& root) {
  std::vector<std::string> documents;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == kExpectedFolder && it.depth() == 0) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && is_office_document(it->path())) {
      documents.push_back(it->path().lexically_relative(root).generic_string());
    }
  }
  std::sort(documents.begin(), documents.end());
  return documents;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A refusal is kept as its kind and message, so a file that starts to parse (or stops) shows up too.
std::string error_record(std::string_view stage) {
  const char* message = quarn_last_error();
  nlohmann::ordered_json record = {{"error", {{"stage", stage},
                                              {"kind", quarn_last_error_kind()},
                                              {"message", message == nullptr ? "" : message}}}};
  return record.dump(2) + "\n";
}

// The pretty JSON form of the document in `bytes`, or the record of its refusal.
std::string json_form(const std::string& bytes) {
  std::unique_ptr<QuarnDocument, decltype(&quarn_free_document)> doc(
      quarn_parse_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &quarn_free_document);
  if (doc == nullptr) return error_record("parse");
  std::unique_ptr<char, decltype(&quarn_free_string)> json(quarn_to_json(doc.get(), 0), &quarn_free_string);
  if (json == nullptr) return error_record("to_json");
  return std::string(json.get());
}

std::string escaped_excerpt(std::string_view text, std::size_t from) {
  from = std::min(from, text.size());
  std::string out;
  for (char c : text.substr(from, 2 * kContextBytes)) {
    if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

// Where two texts first part, with a little of each around that byte; empty when they are equal.
std::string first_difference(std::string_view expected, std::string_view actual) {
  if (expected == actual) return {};
  const auto parted = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::size_t offset = static_cast<std::size_t>(parted.first - expected.begin());
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(expected.begin(), parted.first, '\n'));
  const std::size_t from = offset > kContextBytes ? offset - kContextBytes : 0;
  return "first difference at byte " + std::to_string(offset) + " (line " + std::to_string(line) + "); sizes " +
         std::to_string(expected.size()) + " expected, " + std::to_string(actual.size()) + " actual\n" +
         "  expected from byte " + std::to_string(from) + ": " + escaped_excerpt(expected, from) + "\n" +
         "  actual   from byte " + std::to_string(from) + ": " + escaped_excerpt(actual, from);
}

TEST(JsonSnapshot, EveryDataDocumentKeepsItsJson) {
  const fs::path root = data_root();
  ASSERT_TRUE(fs::is_directory(root)) << root << " is not a folder; set QUARN_TEST_DATA";
  const fs::path expected_root = root / kExpectedFolder;
  const std::vector<std::string> documents = office_documents(root);
  ASSERT_FALSE(documents.empty()) << "no office documents under " << root;

  std::set<std::string> expected_names;
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    const std::string expected_name = document + std::string(kExpectedSuffix);
    expected_names.insert(expected_name);
    const std::optional<std::string> bytes = read_file(root / document);
    ASSERT_TRUE(bytes.has_value()) << "cannot read " << document;
    const std::string actual = json_form(*bytes);
    const fs::path expected_path = expected_root / expected_name;

    if (regenerating()) {
      fs::create_directories(expected_path.parent_path());
      std::ofstream out(expected_path, std::ios::binary | std::ios::trunc);
      out.write(actual.data(), static_cast<std::streamsize>(actual.size()));
      ASSERT_TRUE(out.good()) << "cannot write " << expected_path;
      continue;
    }
    const std::optional<std::string> expected = read_file(expected_path);
    if (!expected.has_value()) {
      ADD_FAILURE() << "no expected JSON at " << expected_path
                    << "; regenerate with QUARN_REGENERATE_EXPECTED_JSON=1";
      continue;
    }
    const std::string difference = first_difference(*expected, actual);
    EXPECT_TRUE(difference.empty()) << document << ": JSON differs from " << expected_path << "\n" << difference;
  }

  // An expected file whose document is gone would otherwise guard nothing without anyone noticing.
  if (!fs::is_directory(expected_root)) return;
  std::vector<fs::path> orphans;
  for (const auto& entry : fs::recursive_directory_iterator(expected_root)) {
    if (!entry.is_regular_file()) continue;
    if (expected_names.count(entry.path().lexically_relative(expected_root).generic_string()) == 0) {
      orphans.push_back(entry.path());
    }
  }
  for (const fs::path& orphan : orphans) {
    if (regenerating()) {
      fs::remove(orphan);
    } else {
      ADD_FAILURE() << "expected JSON without a document: " << orphan;
    }
  }
}

}  // namespace
