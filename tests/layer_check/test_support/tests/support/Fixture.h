#pragma once
// The test fixtures sit on the lowest layer they include from.
#include "common/FileIo.h"
#include "engine/HtmlPageWriter.h"
