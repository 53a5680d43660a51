// Word equations (Office Math) read into TeX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/xml_reader.h"
#include "error/error.h"
#include "model/structure_budget.h"

namespace quarn::docx {

// Builds one m:oMath element from its events, then writes it as TeX. Elements nested deeper than
// `kMaxDepth` keep only their text, so hostile nesting cannot deepen the writer's recursion.
class MathReader {
 public:
  static constexpr std::size_t kMaxDepth = 32;

  // The elements read are spent in `budget` when there is one, and given back when the reader goes.
  explicit MathReader(model::StructureBudget* budget = nullptr) : budget_(budget) {}
  ~MathReader();
  MathReader(const MathReader&) = delete;
  MathReader& operator=(const MathReader&) = delete;

  // Feeds one event, the m:oMath start first. True once the element has closed; InvalidData once
  // its elements pass the budget.
  Result<bool> step(const decode::XmlEvent& ev);
  // The TeX of the element read; empty when it holds nothing.
  std::string tex() const;

 private:
  struct Node {
    std::string name;
    std::string val;        // the m:val attribute
    std::string text;
    std::vector<std::uint32_t> kids;
  };
  void write(std::string& out, std::uint32_t node, std::size_t depth) const;
  void write_kids(std::string& out, std::uint32_t node, std::size_t depth) const;
  const Node* kid(std::uint32_t node, std::string_view name) const;
  std::string part(std::uint32_t node, std::string_view name, std::size_t depth) const;

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> open_;
  std::size_t overflow_ = 0;  // open elements beyond kMaxDepth
  model::StructureBudget* budget_;
};

}  // namespace quarn::docx
