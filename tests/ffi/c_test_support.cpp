// Hands the C test a document built in code.
#include "test_documents.h"

extern "C" QuarnDocument* quarn_test_full_document(void) {
  return quarn::test_support::handle_of(quarn::test_support::full_document());
}
