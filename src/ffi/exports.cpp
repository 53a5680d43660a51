// The 22 exported functions of the C interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ffi/answers.h"
#include "ffi/frame.h"
#include "ffi/handle.h"
#include "ffi/parse.h"
#include "ffi/slide_answer.h"
#include "json/document_json.h"
#include "quarn.h"
#include "raster/render_slide.h"
#include "raster/slide_options.h"
#include "render/markdown.h"
#include "render/options.h"
#include "render/text.h"
#include "text/utf8.h"

namespace quarn::ffi {

// The handle is built inside a unique_ptr and released only once it is filled. Its pptx_parser
// stays empty, so quarn_render_section refuses such a handle as an unsupported format. Every other
// export accepts it like a parsed one.
QuarnDocument* adopt_document(model::Document document) {
  auto handle = std::make_unique<QuarnDocument>();
  handle->document = std::move(document);
  return handle.release();
}

namespace {

using quarn::ffi::c_str_utf8;

// On failure the library error becomes an FfiError, and the unique_ptr inside the Result frees any
// handle as it goes out of scope. On success ownership passes to the host, which must free the
// pointer with quarn_free_document.
FfiResult<QuarnDocument*> release_handle(Result<std::unique_ptr<QuarnDocument>> parsed) {
  if (!parsed) return tl::unexpected<FfiError>(ffi_err(parsed.error()));
  return parsed->release();
}

// Every Markdown export renders through here.
Result<std::string> render_markdown(const model::Document& document, const render::RenderOptions& options) {
  // Both Markdown exports call only this, so the flag-based and the JSON-based options reach the
  // same renderer.
  return render::markdown::to_markdown(document, options);
}

// Model text as it may leave the library: malformed UTF-8 becomes U+FFFD.
std::optional<std::string> valid_text(const std::optional<std::string>& text) {
  // An absent field stays absent, so optional_text_call returns NULL and leaves the last error
  // clear. Present text is copied through append_utf8_lossy, so a host always receives valid UTF-8
  // even when the model holds malformed bytes.
  if (!text) return std::nullopt;
  std::string out;
  text::append_utf8_lossy(out, *text);
  return out;
}

// A count up to 2147483647 comes back unchanged, so a real count of 0 stays distinct from the -1
// that a failed call returns.
std::int32_t count_result(std::size_t n) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(n)); }

}  // namespace
}  // namespace quarn::ffi

using namespace quarn;
using namespace quarn::ffi;

extern "C" {

// ---- Version, last error, release ----------------------------------------------------------

const char* quarn_version(void) noexcept { return QUARN_VERSION_STRING; }

// Reads the message of the record that a guarded export fills when its body fails. Callers check
// it after a NULL or -1 result.
const char* quarn_last_error(void) noexcept { return quarn::ffi::last_error().message_ptr(); }

// The QUARN_ERROR_* kind of that same record: a value from error_kind, or the invalid-argument
// kind from the argument checks.
int32_t quarn_last_error_kind(void) noexcept { return quarn::ffi::last_error().kind(); }

// Only for strings that these exports handed out.
void quarn_free_string(char* s) noexcept { quarn::ffi::free_text(s); }

// The length must be the one the export wrote through out_len for this buffer.
void quarn_free_bytes(uint8_t* ptr, size_t len) noexcept { quarn::ffi::free_buffer(ptr, len); }

// ---- Parsing and release ---------------------------------------------------------------------

QuarnDocument* quarn_parse_file(const char* path) noexcept {
  // The guard supplies NULL on any failure. The null check comes before the UTF-8 conversion, so a
  // missing path is reported as an invalid argument, not as an encoding error.
  return guard<QuarnDocument*>(nullptr, [&]() -> FfiResult<QuarnDocument*> {
    if (path == nullptr) return invalid_argument("path is null");
    auto text = c_str_utf8(path);
    if (!text) return tl::unexpected<FfiError>(std::move(text.error()));
    // parse_path opens the file and detects the format from its content. Any library error becomes
    // the last error through release_handle.
    return release_handle(parse_path(*text));
  });
}

// A NULL data pointer is refused even when len is 0. The bytes are only borrowed for the duration
// of the call.
QuarnDocument* quarn_parse_bytes(const uint8_t* data, size_t len) noexcept {
  return guard<QuarnDocument*>(nullptr, [&]() -> FfiResult<QuarnDocument*> {
    if (data == nullptr) return invalid_argument("data is null");
    return release_handle(parse_memory(std::span<const std::uint8_t>(data, len)));
  });
}

// Deleting NULL does nothing. The handle came from make_unique, so a plain delete matches how it
// was allocated.
void quarn_free_document(QuarnDocument* doc) noexcept { delete doc; }

// ---- Counts ------------------------------------------------------------------------------------

int32_t quarn_section_count(const QuarnDocument* doc) noexcept {
  // Returns -1 on failure, which no real count can equal.
  return guard<std::int32_t>(-1, [&]() -> FfiResult<std::int32_t> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    return count_result((*d)->sections.size());
  });
}

int32_t quarn_resource_count(const QuarnDocument* doc) noexcept {
  return guard<std::int32_t>(-1, [&]() -> FfiResult<std::int32_t> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    return count_result((*d)->resources.size());
  });
}

// ---- Renderings ------------------------------------------------------------------------------

char* quarn_to_markdown(const QuarnDocument* doc, uint32_t flags) noexcept {
  // text_call runs the body under the guard and converts its string into a C string for the host.
  // On failure it returns NULL.
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    // Flags that RenderOptions cannot accept produce an invalid-argument error carrying its own
    // message, and nothing is rendered.
    auto options = render::RenderOptions::from_flags(flags);
    if (!options) return invalid_argument(std::move(options.error()));
    // lift maps the renderer's Error onto its QUARN_ERROR_* kind and message.
    return lift(render_markdown(**d, *options));
  });
}

// A NULL options_json leaves default-constructed RenderOptions in place.
char* quarn_to_markdown_with_options(const QuarnDocument* doc, const char* options_json) noexcept {
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    render::RenderOptions options;
    if (options_json != nullptr) {
      auto text = c_str_utf8(options_json);
      if (!text) return tl::unexpected<FfiError>(std::move(text.error()));
      // Parsing happens in two steps: the JSON is read into a record, and the record is then
      // validated into RenderOptions. A failure at either step is an invalid argument prefixed
      // with "invalid options_json: ".
      auto record = render::read_render_options_record(*text);
      if (!record) return invalid_argument("invalid options_json: " + record.error());
      auto converted = render::RenderOptions::try_from(std::move(*record));
      if (!converted) return invalid_argument("invalid options_json: " + converted.error());
      options = std::move(*converted);
    }
    return lift(render_markdown(**d, options));
  });
}

char* quarn_to_text(const QuarnDocument* doc) noexcept {
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    // Plain text is always rendered with default options.
    return lift(render::text::to_text(**d, render::RenderOptions{}));
  });
}

char* quarn_to_json(const QuarnDocument* doc, int32_t format) noexcept {
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    // Only format 1 gives compact output. Any other value, including 0 or a negative number, gives
    // pretty output.
    return lift(json::to_json(**d, /*pretty=*/format != 1));
  });
}

char* quarn_plain_text(const QuarnDocument* doc) noexcept {
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    // Building the plain text can fail itself, so its Result goes through lift.
    return lift((*d)->checked_plain_text());
  });
}

// ---- Document queries ------------------------------------------------------------------------

char* quarn_get_title(const QuarnDocument* doc) noexcept {
  // A missing title returns NULL with the last error clear. A failure also returns NULL, but with
  // the last error set.
  return optional_text_call([&]() -> FfiResult<std::optional<std::string>> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    return valid_text((*d)->metadata.title);
  });
}

char* quarn_get_author(const QuarnDocument* doc) noexcept {
  return optional_text_call([&]() -> FfiResult<std::optional<std::string>> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    return valid_text((*d)->metadata.author);
  });
}

char* quarn_tables(const QuarnDocument* doc, int32_t tab_separated) noexcept {
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    // Any nonzero tab_separated selects tab-separated cells.
    return lift(tables_json(**d, tab_separated != 0));
  });
}

char* quarn_get_resource_ids(const QuarnDocument* doc) noexcept {
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    // resource_ids_json already yields an FfiResult, so it needs no lift.
    return resource_ids_json(**d);
  });
}

char* quarn_get_resource_info(const QuarnDocument* doc, const char* resource_id) noexcept {
  return text_call([&]() -> FfiResult<std::string> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    if (resource_id == nullptr) return invalid_argument("resource_id is null");
    auto id = c_str_utf8(resource_id);
    if (!id) return tl::unexpected<FfiError>(std::move(id.error()));
    // The id must match a key exactly. An unknown id reports RESOURCE_NOT_FOUND with that id as
    // the message.
    auto it = (*d)->resources.find(std::string(*id));
    if (it == (*d)->resources.end()) return tl::unexpected<FfiError>(ffi_err(Error::resource_not_found(std::string(*id))));
    return resource_info_json(*id, it->second);
  });
}

uint8_t* quarn_get_resource_data(const QuarnDocument* doc, const char* resource_id, size_t* out_len) noexcept {
  // All argument checks run before out_len is written, so a NULL out_len is never dereferenced.
  // Once they pass, every later failure leaves 0 there.
  return guard<std::uint8_t*>(nullptr, [&]() -> FfiResult<std::uint8_t*> {
    auto d = document_arg(doc);
    if (!d) return tl::unexpected<FfiError>(std::move(d.error()));
    if (resource_id == nullptr) return invalid_argument("resource_id is null");
    if (out_len == nullptr) return invalid_argument("out_len is null");
    // From here on a failure leaves 0 in out_len.
    *out_len = 0;
    auto id = c_str_utf8(resource_id);
    if (!id) return tl::unexpected<FfiError>(std::move(id.error()));
    auto it = (*d)->resources.find(std::string(*id));
    if (it == (*d)->resources.end()) return tl::unexpected<FfiError>(ffi_err(Error::resource_not_found(std::string(*id))));
    const std::vector<std::uint8_t>& data = it->second.data;
    // The resource bytes are copied into a buffer the host frees with quarn_free_bytes, passing
    // this same length. The document keeps its own copy.
    std::uint8_t* out = quarn::ffi::to_c_bytes(data);
    *out_len = data.size();
    return out;
  });
}

// ---- Slide image -------------------------------------------------------------------------------

uint8_t* quarn_render_section(const QuarnDocument* doc, int32_t index, const char* options_json, size_t* out_len,
                              char** out_report) noexcept {
  // out_report is optional. When it is given it is cleared along with out_len, so on failure the
  // host sees NULL and 0.
  return guard<std::uint8_t*>(nullptr, [&]() -> FfiResult<std::uint8_t*> {
    if (doc == nullptr || out_len == nullptr) return invalid_argument("doc and out_len must not be null");
    // From here on these are what a failure leaves.
    *out_len = 0;
    if (out_report != nullptr) *out_report = nullptr;
    raster::FfiSlideRasterOptions record;
    if (options_json != nullptr) {
      auto text = c_str_utf8(options_json);
      if (!text) return tl::unexpected<FfiError>(std::move(text.error()));
      // The options are read before the index is checked, so a malformed options_json is reported
      // even when the index is also bad.
      auto read = raster::read_slide_options_record(*text);
      // The reader's message alone, without a prefix of this call's own.
      if (!read) return invalid_argument(std::move(read.error()));
      record = std::move(*read);
    }
    // Only a negative index is refused here. An index past the last slide is left to render_slide
    // to report.
    if (index < 0) return invalid_argument(fmt::format("index must not be negative, got {}", index));
    // Only handles parsed from a presentation carry a reader. Other formats, and handles from
    // adopt_document, are refused as an unsupported format.
    if (doc->presentation_reader() == nullptr) {
      return tl::unexpected<FfiError>(
          ffi_err(Error::unsupported_format("rendering a section is supported for .pptx presentations")));
    }
    const raster::SlideRasterOptions options = raster::to_raster_options(std::move(record));
    const pptx::PptxParser& reader = *doc->presentation_reader();
    // Relationship ids are collected in slide order, so index i selects slide i, matching section
    // i of the document.
    std::vector<std::string> rel_ids;
    rel_ids.reserve(reader.slides().size());
    for (const auto& slide : reader.slides()) rel_ids.push_back(slide.rel_id);
    // The lookup lambda captures the reader by reference. The reader lives in the handle, so it
    // outlives this call.
    const raster::SlideSource source{reader.container(), rel_ids,
                                     [&reader](std::string_view id) -> std::optional<std::string_view> {
                                       // Resolves a relationship id to its target. The returned
                                       // view points into the reader's map, and an unknown id
                                       // yields nullopt.
                                       const auto it = reader.rels().find(id);
                                       if (it == reader.rels().end()) return std::nullopt;
                                       return std::string_view(it->second);
                                     },
                                     reader.presentation_part()};
    // The index is non-negative here, so the cast keeps its value.
    auto slide = raster::render_slide(source, static_cast<std::size_t>(index), options);
    if (!slide) return tl::unexpected<FfiError>(ffi_err(slide.error()));
    // slide_answer writes out_len and out_report only once both the PNG and the report exist.
    return slide_answer(*slide, out_len, out_report);
  });
}

}  // extern "C"
