/* Calls every function of quarn.h from strict C99. */
#include "quarn.h"

#include <stdio.h>
#include <string.h>

QuarnDocument* quarn_test_full_document(void);

static int failures = 0;

#define CHECK(cond)                                               \
  do {                                                            \
    if (!(cond)) {                                                \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                 \
    }                                                             \
  } while (0)

static int kind_is(int32_t kind) { return quarn_last_error_kind() == kind; }

int main(void) {
  QuarnDocument* doc;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  char* text;
  uint8_t* data;
  size_t len = 0;
  char* report = NULL;

  CHECK(strcmp(quarn_version(), QUARN_VERSION_STRING) == 0);
  CHECK(quarn_last_error() == NULL);
  CHECK(kind_is(QUARN_ERROR_NONE));

  CHECK(quarn_parse_file(NULL) == NULL);
  CHECK(kind_is(QUARN_ERROR_INVALID_ARGUMENT));
  CHECK(strcmp(quarn_last_error(), "path is null") == 0);
  CHECK(quarn_parse_bytes(bytes, sizeof bytes) == NULL);
  CHECK(kind_is(QUARN_ERROR_UNKNOWN_FORMAT));
  quarn_free_document(NULL);
  quarn_free_string(NULL);
  quarn_free_bytes(NULL, 0);
  CHECK(kind_is(QUARN_ERROR_UNKNOWN_FORMAT));

  doc = quarn_test_full_document();
  CHECK(quarn_section_count(doc) == 1);
  CHECK(quarn_resource_count(doc) == 2);
  CHECK(kind_is(QUARN_ERROR_NONE));

  text = quarn_to_markdown(doc, QUARN_FLAGS_DEFINED + 1u);
  CHECK(text == NULL && kind_is(QUARN_ERROR_INVALID_ARGUMENT));
  quarn_free_string(quarn_to_markdown(doc, QUARN_FLAG_FRONTMATTER));
  quarn_free_string(quarn_to_markdown_with_options(doc, NULL));
  quarn_free_string(quarn_to_text(doc));

  text = quarn_to_json(doc, 1);
  CHECK(text != NULL && strncmp(text, "{\"format\":\"docx\"", 16) == 0);
  quarn_free_string(text);
  text = quarn_plain_text(doc);
  CHECK(text != NULL);
  quarn_free_string(text);
  text = quarn_get_title(doc);
  CHECK(text != NULL && strcmp(text, "T") == 0);
  quarn_free_string(text);
  text = quarn_get_author(doc);
  CHECK(text != NULL && strcmp(text, "A") == 0);
  quarn_free_string(text);
  text = quarn_tables(doc, 1);
  CHECK(text != NULL && text[0] == '[');
  quarn_free_string(text);
  text = quarn_get_resource_ids(doc);
  CHECK(text != NULL && strcmp(text, "[\"rId1\",\"rId2\"]") == 0);
  quarn_free_string(text);
  text = quarn_get_resource_info(doc, "rId1");
  CHECK(text != NULL);
  quarn_free_string(text);
  data = quarn_get_resource_data(doc, "rId1", &len);
  CHECK(data != NULL && len == 3 && data[2] == 3);
  quarn_free_bytes(data, len);

  data = quarn_render_section(doc, 0, NULL, &len, &report);
  CHECK(data == NULL && len == 0 && report == NULL);
  CHECK(kind_is(QUARN_ERROR_UNSUPPORTED_FORMAT));
  quarn_free_document(doc);
  CHECK(kind_is(QUARN_ERROR_UNSUPPORTED_FORMAT));

  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
