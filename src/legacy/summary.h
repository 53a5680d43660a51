// The document properties of a legacy Office file: the summary-information property set of its
// compound file, read into the model's metadata.
#pragma once

#include <cstdint>
#include <span>

#include "model/metadata.h"
#include "ole/compound_file.h"

namespace quarn::legacy::summary {

// The properties of the "\x05SummaryInformation" stream: title, subject, author, keywords, comments
// (description), last author, creation and save times, page and word counts and application name.
// Never fails: a missing stream, or anything short or malformed, leaves the fields it concerns absent.
model::Metadata read(const ole::CompoundFile& file);

// The same over the stream's bytes.
model::Metadata parse(std::span<const std::uint8_t> stream);

// A FILETIME (100-nanosecond ticks since 1601-01-01 UTC) as "YYYY-MM-DDTHH:MM:SSZ".
std::string filetime_text(std::uint64_t ticks);

}  // namespace quarn::legacy::summary
