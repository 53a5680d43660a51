// Removing U+0000 from every text of a document. A NUL is never visible text, and one left in a run
// would make every text output of the document fail at the C boundary, so the binary readers, whose
// strings can carry it, take it out of everything they built.
#pragma once

#include "model/document.h"

namespace quarn::model {

// Removes every NUL character from the texts of `document`: runs, link targets, note labels, names,
// alt texts, styles, metadata and resource properties. Texts without one are left untouched (and
// uncopied, so shared texts stay shared).
void remove_nul_characters(Document& document);

}  // namespace quarn::model
