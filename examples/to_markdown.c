/* Prints the Markdown of the document at the path given, the way a host program uses quarn. */
#include <stdio.h>

#include "quarn.h"

static int report_failure(const char* what, const char* path) {
  const char* message = quarn_last_error();
  fprintf(stderr, "%s: %s failed: error kind %d: %s\n", path, what, (int)quarn_last_error_kind(),
          message != NULL ? message : "(no message)");
  return 1;
}

int main(int argc, char** argv) {
  QuarnDocument* doc;
  char* markdown;

  if (argc != 2) {
    fprintf(stderr, "usage: %s DOCUMENT\n", argv[0]);
    return 2;
  }
  doc = quarn_parse_file(argv[1]);
  if (doc == NULL) return report_failure("quarn_parse_file", argv[1]);

  markdown = quarn_to_markdown(doc, 0);
  if (markdown == NULL) {
    /* Read the error before any other call clears it; releasing keeps it. */
    int status = report_failure("quarn_to_markdown", argv[1]);
    quarn_free_document(doc);
    return status;
  }
  fputs(markdown, stdout);
  fputc('\n', stdout); /* the Markdown is trimmed; end its last line */
  quarn_free_string(markdown);
  quarn_free_document(doc);
  return 0;
}
