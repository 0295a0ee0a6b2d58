// A test follows its folder's layer, however far up its path climbs.
#include "support/PdfBuilder.h"
#  include "../../engine/EngineHandle.h"
