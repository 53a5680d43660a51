// A row's cells as the writers show them, a gap's empty cells included, for tests that index them.
#pragma once

#include <vector>

#include "model/table.h"

namespace quarn::test_support {

inline std::vector<const model::Cell*> shown_cells(const model::Row& row) {
  std::vector<const model::Cell*> out;
  for (const model::Cell& cell : model::cells_of(row)) out.push_back(&cell);
  return out;
}

}  // namespace quarn::test_support
