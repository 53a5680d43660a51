// Normalising link and image destinations.
#pragma once

#include <string>
#include <string_view>

#include "commonmark/refine/events.h"

namespace quarn::commonmark::refine::link {

// A destination holding "://", starting with "//" or with a URI scheme of two characters or more
// ("mailto:", "data:", "urn:") is kept as it is; any other has "\" turned into "/" and every run of
// "/" reduced to one (so "docs\img//a.png" becomes "docs/img/a.png" and "C:\x" becomes "C:/x").
std::string normalize(std::string_view destination);

// A link or image start gets its destination normalised; every other event passes unchanged.
Event rewrite_event(Event event);

}  // namespace quarn::commonmark::refine::link
