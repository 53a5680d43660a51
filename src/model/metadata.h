// A document's properties. Apart from the document so that the readers of property parts build
// them without the paragraphs and tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn::model {

struct Metadata {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> description;
  std::vector<std::string> keywords;
  std::optional<std::string> created;
  std::optional<std::string> modified;
  std::optional<std::string> last_modified_by;
  std::optional<std::string> application;
  std::optional<std::uint32_t> page_count;
  std::optional<std::uint32_t> word_count;

  friend bool operator==(const Metadata&, const Metadata&) = default;
};

}  // namespace quarn::model
