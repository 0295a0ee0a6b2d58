#pragma once
// What a document says about itself that its site's pages pass on to readers
// and search engines: the catalog's language and the information
// dictionary's subject or title.
#include "engine/PageHead.h"
#include "lumora_engine.h"

namespace lumora {

// The language is the catalog's /Lang when it is a well-formed tag; the
// description the document's subject, else its title. Empty fields for what
// the document lacks, and for an invalid handle.
DocumentTraits DocumentTraitsOf(EngineHandle handle);

} // namespace lumora
