// The JSON form of a whole document: every member but the resource bytes, absent and default
// members left out, in declaration order.
#pragma once

#include <string>

#include "error/error.h"
#include "model/document.h"
#include "model/result_size.h"

namespace quarn::json {

// The document as JSON text, pretty (two-space indentation) or compact. Nested tables are walked
// without recursion, so any depth of nesting is written. Refused (Render) before it is built when it
// would pass the result limit.
Result<std::string> to_json(const model::Document& doc, bool pretty);

// Counts, into `counter`, what to_json writes: the same walk, writing nothing.
void size_json(model::SizeCounter& counter, const model::Document& doc, bool pretty);

// Names the JSON form uses for the model's enumerations.
std::string_view format_name(model::DocumentFormat f);
std::string_view resource_type_name(model::ResourceType t);
std::string_view resource_role_name(model::ResourceRole r);

}  // namespace quarn::json
