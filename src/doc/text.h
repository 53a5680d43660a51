// The piece table and the decoding of a story's characters from the WordDocument stream.
#pragma once

#include <cstdint>
#include <span>
#include <functional>
#include <string_view>
#include <vector>

#include "doc/bytes.h"
#include "doc/fib.h"
#include "error/error.h"

namespace quarn::doc::text {

// One piece: character positions [cp_start, cp_end) stored from byte `fc` of the WordDocument stream.
struct Piece {
  std::uint32_t cp_start = 0;
  std::uint32_t cp_end = 0;
  std::uint32_t fc = 0;
  bool compressed = false;  // one byte per character (windows-1252) rather than UTF-16LE
};

// One character of a story, with where it is stored and its character position.
struct DocChar {
  char32_t ch = 0;
  std::uint32_t fc = 0;
  std::uint32_t cp = 0;
};

// "Word document: " followed by `text`, as `InvalidData`.
Error invalid(std::string_view text);

// The pieces of the piece table (the Clx) in table order.
Result<std::vector<Piece>> read_pieces(Bytes table, fib::FcLcb clx);

// The characters of positions [first, end) in piece-table order. Positions that no piece covers yield
// nothing. A story never holds more characters than the WordDocument stream has bytes; pieces that claim
// more are refused rather than read again and again from the same bytes.
Result<std::vector<DocChar>> read_chars(Bytes word_document, std::span<const Piece> pieces, std::uint32_t first,
                                        std::uint32_t end);
// Whether the characters of positions [first, end) can be read, the checks read_chars makes first;
// gives how many characters the pieces hold there.
Result<std::uint64_t> check_chars(Bytes word_document, std::span<const Piece> pieces, std::uint32_t first, std::uint32_t end);
// The same characters handed to `take` in order, at most `chunk` at a time, so that a long story is
// never held whole. The pieces are checked before any character is handed over.
Result<void> for_each_chunk(Bytes word_document, std::span<const Piece> pieces, std::uint32_t first,
                            std::uint32_t end, std::size_t chunk,
                            const std::function<void(std::span<const DocChar>)>& take);

}  // namespace quarn::doc::text
