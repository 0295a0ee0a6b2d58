#pragma once
// The surface may include from below, not above.
#include "common/FileIo.h"
#include "engine/HtmlPageWriter.h"
