#pragma once
// A fixture for the layer check: the surface may include from below, not above.
#include "common/FileIo.h"
#include "engine/HtmlPageWriter.h"
