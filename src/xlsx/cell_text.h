// Text forms that spreadsheet parts write in cells: escaped characters and cell references.
#pragma once

#include <string>
#include <string_view>

namespace quarn::xlsx {

// Undoes the escapes that spreadsheet writers put in cell text for characters XML cannot carry:
// "_xHHHH_" (four hexadecimal digits) stands for that UTF-16 code unit, so "_x000D_" is a carriage
// return, and "_x005F_" is an underscore, which keeps a following "_xHHHH_" literal. A surrogate pair
// written as two escapes gives one character, a lone surrogate U+FFFD; "_x0000_" is a NUL, which is
// dropped, as every NUL of a document is. A carriage return that appears becomes a line feed, as
// every line end of the model does.
void unescape_cell_text(std::string& text);

// A cell reference upper-cased by the full Unicode rules ("ﬀ1" gives "FF1").
std::string upper_reference(std::string_view ref);

}  // namespace quarn::xlsx
