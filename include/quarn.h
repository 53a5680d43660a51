/* quarn: read office documents (DOCX, XLSX, PPTX, Word, Excel and PowerPoint 97-2003) and render
 * them as Markdown, plain text, JSON and delimited tables. This is the library's only public header.
 *
 * Conventions shared by every function below:
 * - Text is NUL-terminated UTF-8, in both directions.
 * - Every text result (char*) is a new buffer that the caller owns and releases with
 *   quarn_free_string. Every byte result (uint8_t*) is a new buffer that the caller owns and
 *   releases with quarn_free_bytes and the length the call wrote through out_len. Never release
 *   a result with free() or another allocator, and never hand one kind to the other function.
 * - Failure is a NULL result (pointer results) or -1 (counts). The calling thread's last error
 *   then holds a kind (QUARN_ERROR_*) and a message: read them with quarn_last_error_kind and
 *   quarn_last_error before the thread's next call into the library.
 * - Every call except quarn_version, quarn_last_error, quarn_last_error_kind and the three release
 *   functions (quarn_free_document, quarn_free_string, quarn_free_bytes) clears the calling
 *   thread's last error first, so success leaves kind 0.
 * - Nothing escapes a call: an internal fault is reported as QUARN_ERROR_PANIC.
 * - No text result is longer than 2147483647 bytes (2^31 - 1, the longest a host that keeps lengths
 *   in signed 32-bit integers can take). A text that would be longer is refused before it is built,
 *   as QUARN_ERROR_RENDER with its size in the message ("Render error: the Markdown would be at least
 *   N bytes, past the limit of 2147483647 bytes"); the document stays usable for other calls.
 * - Threads: the library keeps one last error per thread; the only state it shares between
 *   threads is the list of system fonts, found once per process by the first slide image that
 *   allows system fonts (a thread that needs it meanwhile waits) and only read afterwards.
 *   A QuarnDocument is used by one thread at a time; separate documents are independent and may
 *   be used on different threads at once. Results never point into a document: they stay
 *   valid after quarn_free_document.
 */
#ifndef QUARN_H
#define QUARN_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(QUARN_BUILDING_LIBRARY)
#define QUARN_API __declspec(dllexport)
#else
#define QUARN_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define QUARN_API __attribute__((visibility("default")))
#else
#define QUARN_API
#endif

/* C++ hosts see that no exception ever leaves a call. */
#if defined(__cplusplus)
#define QUARN_NOEXCEPT noexcept
#else
#define QUARN_NOEXCEPT
#endif

#define QUARN_VERSION_STRING "0.23.0"

/* Error kinds, as returned by quarn_last_error_kind. No other values occur. */
#define QUARN_ERROR_NONE 0                 /* no error: the last call succeeded */
#define QUARN_ERROR_IO 2                   /* reading the file failed */
#define QUARN_ERROR_UNKNOWN_FORMAT 3       /* the input is none of the supported formats */
#define QUARN_ERROR_UNSUPPORTED_FORMAT 4   /* recognised, but cannot be read or rendered so */
#define QUARN_ERROR_ZIP 5                  /* damaged or unsupported ZIP archive */
#define QUARN_ERROR_XML 6                  /* an XML part failed to parse */
#define QUARN_ERROR_INVALID_DATA 7         /* content structurally wrong for its format */
#define QUARN_ERROR_MISSING_COMPONENT 8    /* a required part or entry is absent */
#define QUARN_ERROR_ENCODING 9             /* bytes not decodable in their encoding */
#define QUARN_ERROR_STYLE_NOT_FOUND 10     /* reserved */
#define QUARN_ERROR_RESOURCE_NOT_FOUND 11  /* no resource with the given id */
#define QUARN_ERROR_ENCRYPTED 12           /* encrypted or password-protected; never decrypted */
#define QUARN_ERROR_RENDER 13              /* a writer failed, or its text would pass the limit */
#define QUARN_ERROR_INVALID_ARGUMENT 100   /* NULL, non-UTF-8 text, bad flags or options */
#define QUARN_ERROR_PANIC 101              /* an internal fault was caught at the boundary */
#define QUARN_ERROR_INVALID_OUTPUT 102     /* a text result would contain a NUL byte */
#define QUARN_ERROR_SECTION_OUT_OF_RANGE 300 /* a section index at or past the section count */

/* Flag bits of quarn_to_markdown. Bit 1 (value 2) is accepted and changes nothing. */
#define QUARN_FLAG_FRONTMATTER 1u        /* YAML front matter from the metadata */
#define QUARN_FLAG_PARAGRAPH_SPACING 4u  /* blank line between paragraphs (the default) */
#define QUARN_FLAG_REFINE 8u             /* run the Markdown refinement pass */
#define QUARN_FLAG_NO_ESCAPE 16u         /* do not escape Markdown punctuation in text */
#define QUARN_FLAGS_DEFINED 0x1fu        /* every bit the library defines */

#ifdef __cplusplus
extern "C" {
#endif

/* A parsed document. Opaque: created by quarn_parse_file or quarn_parse_bytes, destroyed by
 * quarn_free_document. Never changed by any other call. */
typedef struct QuarnDocument QuarnDocument;

/* ---- Version and last error ---------------------------------------------------------------- */

/* The library's version, "0.23.0" (QUARN_VERSION_STRING). Static: never released.
 * Does not touch the last error. Any thread, any time. */
QUARN_API const char* quarn_version(void) QUARN_NOEXCEPT;

/* The message of the calling thread's last error, or NULL when there is none (or when the
 * message could not be kept as a C string). Owned by the library: do not release it. Valid
 * until the thread's next call other than the version, last-error and release functions, or
 * until the thread exits. Does not change the last error. */
QUARN_API const char* quarn_last_error(void) QUARN_NOEXCEPT;

/* The kind of the calling thread's last error (QUARN_ERROR_*); QUARN_ERROR_NONE when the last
 * call succeeded or none was made yet. Does not change the last error. */
QUARN_API int32_t quarn_last_error_kind(void) QUARN_NOEXCEPT;

/* ---- Parsing and release ----------------------------------------------------------------- */

/* Reads the document at `path` (UTF-8, the operating system's syntax); the format is found
 * from the content alone. Returns a new document owned by the caller (release with
 * quarn_free_document), or NULL on failure: `path` NULL or not UTF-8 (INVALID_ARGUMENT), the
 * file cannot be opened or read or is not a regular file (IO), no known format (UNKNOWN_FORMAT),
 * or the reader's error. Any thread. */
QUARN_API QuarnDocument* quarn_parse_file(const char* path) QUARN_NOEXCEPT;

/* Reads the document in the `len` bytes at `data`. The bytes are copied as needed: the caller
 * may change or release its buffer once the call returns. Returns a new document owned by the
 * caller (release with quarn_free_document), or NULL on failure: `data` NULL
 * (INVALID_ARGUMENT, `len` not examined), no known format (UNKNOWN_FORMAT, also for `len` 0),
 * or the reader's error. Any thread. */
QUARN_API QuarnDocument* quarn_parse_bytes(const uint8_t* data, size_t len) QUARN_NOEXCEPT;

/* Destroys `doc` and everything it owns. NULL is ignored. Results obtained earlier stay valid.
 * Does not touch the last error. `doc` must not be in use on another thread. */
QUARN_API void quarn_free_document(QuarnDocument* doc) QUARN_NOEXCEPT;

/* Releases a text returned by any function of this header (char* results and the report of
 * quarn_render_section). NULL is ignored. Does not touch the last error. */
QUARN_API void quarn_free_string(char* s) QUARN_NOEXCEPT;

/* Releases a byte buffer returned by quarn_get_resource_data or quarn_render_section; `len` is
 * the length the call wrote through its out_len. Nothing happens when `ptr` is NULL or `len`
 * is 0. Does not touch the last error. */
QUARN_API void quarn_free_bytes(uint8_t* ptr, size_t len) QUARN_NOEXCEPT;

/* ---- Counts ----------------------------------------------------------------------------------- */

/* The number of sections of `doc` (pages are not sections: a word-processing document usually
 * has one, a workbook one per sheet, a presentation one per slide). -1 when `doc` is NULL
 * (INVALID_ARGUMENT). */
QUARN_API int32_t quarn_section_count(const QuarnDocument* doc) QUARN_NOEXCEPT;

/* The number of resources (pictures, media, embedded parts) of `doc`. -1 when `doc` is NULL
 * (INVALID_ARGUMENT). */
QUARN_API int32_t quarn_resource_count(const QuarnDocument* doc) QUARN_NOEXCEPT;

/* ---- Renderings -------------------------------------------------------------------------------- */

/* Markdown of `doc` with the default options changed by `flags` (QUARN_FLAG_*). Returns a new
 * text (release with quarn_free_string) or NULL: `doc` NULL or a bit outside
 * QUARN_FLAGS_DEFINED (INVALID_ARGUMENT), a text past the result limit, refined or not (RENDER),
 * or INVALID_OUTPUT. */
QUARN_API char* quarn_to_markdown(const QuarnDocument* doc, uint32_t flags) QUARN_NOEXCEPT;

/* Markdown of `doc` with options from the JSON object `options_json` (NULL: the defaults;
 * unknown keys are refused). Returns a new text (release with quarn_free_string) or NULL:
 * `doc` NULL, `options_json` not UTF-8, or an option record that cannot be read or holds a
 * value out of range (INVALID_ARGUMENT, the message starting "invalid options_json: " for the
 * last two), a text past the result limit, refined or not (RENDER), or INVALID_OUTPUT. */
QUARN_API char* quarn_to_markdown_with_options(const QuarnDocument* doc, const char* options_json) QUARN_NOEXCEPT;

/* Plain-text rendering of `doc` (tables drawn with box characters) with the default options.
 * Returns a new text (release with quarn_free_string) or NULL: `doc` NULL (INVALID_ARGUMENT),
 * a text past the result limit (RENDER), or INVALID_OUTPUT. */
QUARN_API char* quarn_to_text(const QuarnDocument* doc) QUARN_NOEXCEPT;

/* The JSON form of the whole document model, resource bytes left out: compact when `format`
 * is 1, pretty (two-space indentation) for every other value. Returns a new text (release
 * with quarn_free_string) or NULL: `doc` NULL (INVALID_ARGUMENT) or a text past the result limit
 * (RENDER). */
QUARN_API char* quarn_to_json(const QuarnDocument* doc, int32_t format) QUARN_NOEXCEPT;

/* The document's bare text: paragraphs and table rows on lines of their own, cells separated
 * by tabs, no markup. Returns a new text (release with quarn_free_string) or NULL: `doc` NULL
 * (INVALID_ARGUMENT), a text past the result limit (RENDER), or the text holds a NUL character
 * (INVALID_OUTPUT). */
QUARN_API char* quarn_plain_text(const QuarnDocument* doc) QUARN_NOEXCEPT;

/* ---- Document queries ---------------------------------------------------------------------- */

/* The document's title as a new text (release with quarn_free_string). NULL with the last error
 * at QUARN_ERROR_NONE when the document has no title; NULL with an error on failure: `doc` NULL
 * (INVALID_ARGUMENT) or the title holds a NUL character (INVALID_OUTPUT). */
QUARN_API char* quarn_get_title(const QuarnDocument* doc) QUARN_NOEXCEPT;

/* The document's author; as quarn_get_title. */
QUARN_API char* quarn_get_author(const QuarnDocument* doc) QUARN_NOEXCEPT;

/* Every table of the document (nested tables included, depth first after their parent) as a
 * compact JSON array of {"index":n,"section":s,"text":"..."}: `section` counted from 1, `index`
 * from 1 within its section, `text` the table as delimited lines ending in "\r\n", fields
 * separated by a tab when `tab_separated` is not 0 and by a comma when it is 0. Every row has as
 * many fields as the table's grid has columns. Returns a new text (release with quarn_free_string)
 * or NULL: `doc` NULL (INVALID_ARGUMENT), or the whole answer would pass the result limit (RENDER:
 * the call fails, not one table of it, so an answer always holds every table). */
QUARN_API char* quarn_tables(const QuarnDocument* doc, int32_t tab_separated) QUARN_NOEXCEPT;

/* The ids of every resource as a compact JSON array of strings, in an order that is the same
 * for every call on one document. Returns a new text (release with quarn_free_string) or NULL:
 * `doc` NULL (INVALID_ARGUMENT). */
QUARN_API char* quarn_get_resource_ids(const QuarnDocument* doc) QUARN_NOEXCEPT;

/* The properties of the resource `resource_id` (exact, case-sensitive) as a compact JSON object
 * with the keys alt_text, companion_of, filename, height, id, mime_type, role, size, type and
 * width (null for absent values). Returns a new text (release with quarn_free_string) or NULL:
 * `doc` or `resource_id` NULL or `resource_id` not UTF-8 (INVALID_ARGUMENT), or no such
 * resource (RESOURCE_NOT_FOUND). */
QUARN_API char* quarn_get_resource_info(const QuarnDocument* doc, const char* resource_id) QUARN_NOEXCEPT;

/* The bytes of the resource `resource_id` in a new buffer of exactly their length, written
 * through `out_len` (release with quarn_free_bytes and that length). A resource of 0 bytes gives
 * a non-NULL pointer that must not be read, with 0 written. NULL on failure: `doc`,
 * `resource_id` or `out_len` NULL (INVALID_ARGUMENT; nothing written through `out_len`),
 * `resource_id` not UTF-8 (INVALID_ARGUMENT) or no such resource (RESOURCE_NOT_FOUND); in these
 * last cases 0 is written through `out_len`. */
QUARN_API uint8_t* quarn_get_resource_data(const QuarnDocument* doc, const char* resource_id,
                                           size_t* out_len) QUARN_NOEXCEPT;

/* ---- Slide image --------------------------------------------------------------------------- */

/* Draws slide `index` (from 0) of a presentation as PNG bytes in a new buffer, its length
 * written through `out_len` (release with quarn_free_bytes and that length). `options_json`
 * (NULL: defaults) is a JSON object with the optional keys "dpi" (number, default 150),
 * "font_dirs" (array of folder paths) and "system_fonts" (boolean, default true). When
 * `out_report` is not NULL it receives a new text (release with quarn_free_string): a compact
 * JSON object {"gaps":{...},"height":h,"substituted_text_runs":n,"width":w} telling what could
 * not be drawn faithfully. NULL on failure: `doc` or `out_len` NULL (INVALID_ARGUMENT, nothing
 * written through any argument); otherwise 0 is written through `out_len` and NULL through
 * `out_report`, with INVALID_ARGUMENT for an unreadable option record or a negative `index`,
 * UNSUPPORTED_FORMAT for a document that is not a .pptx presentation, SECTION_OUT_OF_RANGE for
 * an index at or past quarn_section_count, RENDER for a bad resolution or an image too large,
 * or the reader's error. The presentation is drawn afresh on every call. */
QUARN_API uint8_t* quarn_render_section(const QuarnDocument* doc, int32_t index,
                                        const char* options_json, size_t* out_len,
                                        char** out_report) QUARN_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUARN_H */
