// The JSON answers of the document queries: compact, keys in ascending byte order, null for absent.
#pragma once

#include <string>
#include <string_view>

#include "model/document.h"

namespace quarn::ffi {

// [{"index":n,"section":s,"text":"..."}, ...] over Document::tables(), both numbers from 1.
std::string tables_json(const model::Document& doc, bool tab_separated);

// ["id", ...] in the resource map's order.
std::string resource_ids_json(const model::Document& doc);

// {"alt_text":..,"companion_of":..,"filename":..,"height":..,"id":..,"mime_type":..,"role":..,
//  "size":..,"type":..,"width":..}.
std::string resource_info_json(std::string_view id, const model::Resource& resource);

}  // namespace quarn::ffi
