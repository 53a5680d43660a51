// The JSON answers of the document queries: compact, keys in ascending byte order, null for absent.
#pragma once

#include <string>
#include <string_view>

#include "model/document.h"
#include "model/result_size.h"

namespace quarn::ffi {

// [{"index":n,"section":s,"text":"..."}, ...] over Document::tables(), both numbers from 1; refused
// (Render) before it is built when it would pass the result limit.
Result<std::string> tables_json(const model::Document& doc, bool tab_separated);
// Counts, into `counter`, what tables_json writes.
void size_tables_json(model::SizeCounter& counter, const model::Document& doc, bool tab_separated);

// ["id", ...] in the resource map's order.
std::string resource_ids_json(const model::Document& doc);

// {"alt_text":..,"companion_of":..,"filename":..,"height":..,"id":..,"mime_type":..,"role":..,
//  "size":..,"type":..,"width":..}.
std::string resource_info_json(std::string_view id, const model::Resource& resource);

}  // namespace quarn::ffi
