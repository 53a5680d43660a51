/* A host built against an installed quarn. */
#include <quarn.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  if (strcmp(quarn_version(), QUARN_VERSION_STRING) != 0) return 1;
  if (quarn_parse_bytes(NULL, 0) != NULL || quarn_last_error_kind() != QUARN_ERROR_INVALID_ARGUMENT) return 2;
  printf("quarn %s\n", quarn_version());
  return 0;
}
