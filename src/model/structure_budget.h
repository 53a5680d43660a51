// What one parse may hold of the model it builds. A package of a few megabytes can deflate to a
// gigabyte of tiny elements, each costing the model many times its few bytes of XML; the budget stops
// such a parse with InvalidData before it takes the host's memory, and lets through every document
// whose model fits, however many elements it has.
//
// The budget counts the bytes the model really holds, charged where they are made:
// - each structure where it is stored: a list's items at the list's capacity, so a list that grows
//   is counted at what it allocated, not at what it filled;
// - the heap blocks the structures own (a paragraph's runs, a row's cells, a cell's paragraphs), each
//   with the allocator's own overhead (heap_block_bytes);
// - the text of a part read whole, for as long as the model is built beside it.
// What is freed is given back: a list that moves to a larger buffer gives back the old one once the
// new one (which must fit beside everything held) has taken its items, and a cell whose paragraphs
// reduce to its text gives back the paragraphs. So the count is what the parse holds at once.
//
// The texts of runs and cells are not counted: each byte of them comes from at least one byte of a
// part, which the part limits bound, and a long text is a legitimate result that the writers copy
// once. What the budget bounds is the structure around them, which is where a small file can cost
// the model a hundred times its size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "error/error.h"
#include "model/document.h"

namespace quarn::model {

// The budget of any file. A call's peak is the model, what the parse holds for a moment beside it (a
// list moving to a larger buffer, one chunk of blocks, a window of the part) and the call's own
// result; with the model held to this, no file under 10 MB takes a call past 1 GB beyond its text.
// Real documents stay below it: 2,500,000 paragraphs of one run take some 500 MiB, and their
// Markdown call peaks at 810 MB.
inline constexpr std::size_t kMinStructureBytes = std::size_t{768} << 20;
// What each byte of the file adds beyond that, for files large enough to hold more.
inline constexpr std::size_t kStructureBytesPerInputByte = 16;

// The memory a heap block of `size` bytes takes: the allocator adds a header word and hands out
// blocks in 16-byte steps of at least 32 bytes (glibc's rule; other allocators are close to it).
// Nothing for an empty block, which is never allocated.
constexpr std::size_t heap_block_bytes(std::size_t size) {
  if (size == 0) return 0;
  if (size > SIZE_MAX - 32) return SIZE_MAX;
  return std::max<std::size_t>(32, (size + 8 + 15) & ~std::size_t{15});
}

// The heap block of an array of `count` objects of type T.
template <typename T>
constexpr std::size_t array_bytes(std::size_t count) {
  return count > SIZE_MAX / sizeof(T) ? SIZE_MAX : heap_block_bytes(count * sizeof(T));
}

// The heap blocks a paragraph owns, its texts apart: its runs and pictures.
inline std::size_t held_bytes(const Paragraph& p) {
  return array_bytes<TextRun>(p.runs.capacity()) + array_bytes<InlineImage>(p.images.capacity());
}
// The heap blocks of a list of paragraphs: the list's own and each paragraph's.
inline std::size_t held_bytes(const std::vector<Paragraph>& paragraphs) {
  std::size_t bytes = array_bytes<Paragraph>(paragraphs.capacity());
  for (const Paragraph& p : paragraphs) bytes += held_bytes(p);
  return bytes;
}
// The heap blocks a cell's content owns, texts apart: nothing for a text held alone; the list and
// each paragraph's own blocks otherwise.
std::size_t held_bytes(const CellContent& content);
// The heap blocks a table owns: its rows, their cells and what the cells hold, nested tables included.
std::size_t held_bytes(const Table& table);
// The heap blocks of a list of blocks: the list's own and each block's.
std::size_t held_bytes(const std::vector<Block>& blocks);

class StructureBudget {
 public:
  // The budget of a parse of a file of `input_bytes` bytes, `floor` at the least.
  explicit StructureBudget(std::size_t input_bytes, std::size_t floor = kMinStructureBytes)
      : limit_(std::max(floor, input_bytes > SIZE_MAX / kStructureBytesPerInputByte
                                   ? SIZE_MAX
                                   : input_bytes * kStructureBytesPerInputByte)) {}

  // Counts `bytes` more held; InvalidData once the total would pass the limit, after which the
  // budget stays spent.
  Result<void> spend(std::size_t bytes) {
    if (bytes > limit_ - spent_) return refuse();
    spent_ += bytes;
    most_ = std::max(most_, spent_);
    return {};
  }
  // Counts `count` objects of type T, as they sit in storage that holds nothing else.
  template <typename T>
  Result<void> spend_objects(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) return spend(SIZE_MAX);
    return spend(count * sizeof(T));
  }
  // A block of `old_bytes`, counted already, whose items move to a new block of `new_bytes`: the new
  // block must fit beside everything held, the old one included; then the old one is given back.
  Result<void> move_block(std::size_t old_bytes, std::size_t new_bytes) {
    if (new_bytes > limit_ - spent_) return refuse();
    spent_ += new_bytes;
    most_ = std::max(most_, spent_);
    give_back(old_bytes);
    return {};
  }
  // Gives back `bytes` counted before and freed since. Nothing comes back once the budget is passed.
  void give_back(std::size_t bytes) noexcept {
    if (!passed_) spent_ -= std::min(bytes, spent_);
  }

  // Whether `bytes` more would fit, with nothing spent.
  bool room_for(std::size_t bytes) const { return bytes <= limit_ - spent_; }
  std::size_t spent() const { return spent_; }
  // The most held at once so far: the least budget the same parse passes within.
  std::size_t most_spent() const { return most_; }
  std::size_t limit() const { return limit_; }
  // Whether a spending failed: the parse is to end.
  bool passed() const { return passed_; }

 private:
  Result<void> refuse() {
    spent_ = limit_;
    passed_ = true;
    return make_error(Error::invalid_data("the document's paragraphs, runs and cells pass the limit of " +
                                          std::to_string(limit_ >> 20) + " MiB"));
  }

  std::size_t limit_;
  std::size_t spent_ = 0;
  std::size_t most_ = 0;
  bool passed_ = false;
};

// Moves `list` to a block twice as large (one item when it has none), once the budget has taken
// the larger block beside the old one. InvalidData, and the list unchanged, when it cannot.
template <typename List>
[[gnu::noinline]] Result<void> grow_spent(StructureBudget& budget, List& list) {
  using T = typename List::value_type;
  const std::size_t capacity = list.capacity();
  const std::size_t grown = capacity == 0 ? 1 : std::min(2 * capacity, list.max_size());
  if (auto moved = budget.move_block(array_bytes<T>(capacity), array_bytes<T>(grown)); !moved) return moved;
  list.reserve(grown);
  return {};
}

// Makes room for one more item in `list` when it is full, as the list would grow by itself (see
// grow_spent).
template <typename List>
Result<void> make_room(StructureBudget& budget, List& list) {
  if (list.size() < list.capacity()) [[likely]]
    return {};
  return grow_spent(budget, list);
}

// Gives `list` room for `count` items, once the budget has taken the larger block beside the old
// one; nothing when it has that room already. InvalidData, and the list unchanged, when it cannot.
template <typename List>
Result<void> reserve_spent(StructureBudget& budget, List& list, std::size_t count) {
  if (count <= list.capacity()) return {};
  using T = typename List::value_type;
  if (auto moved = budget.move_block(array_bytes<T>(list.capacity()), array_bytes<T>(count)); !moved) return moved;
  list.reserve(count);
  return {};
}

// Lets `list` give up the room it does not fill, when the budget can hold the smaller block beside
// the larger one for the moment; else the list stays as it is.
template <typename List>
void shrink_spent(StructureBudget& budget, List& list) {
  if (list.size() == list.capacity()) return;
  using T = typename List::value_type;
  const std::size_t smaller = array_bytes<T>(list.size());
  if (!budget.room_for(smaller)) return;
  (void)budget.move_block(array_bytes<T>(list.capacity()), smaller);
  list.shrink_to_fit();
}

}  // namespace quarn::model
