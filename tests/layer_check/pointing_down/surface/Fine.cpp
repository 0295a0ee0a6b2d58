// Every way of writing an include that stays on its layer or below.
#include "surface/DrawSurface.h"
#include <settings/ModulePath.h>
#include "../common/FileIo.h"
#include "./Local.h"
#include "support/PdfBuilder.h"
#include <include/lumora_engine.h>
#include <cairo/cairo.h>
#include <vector>
