#pragma once
#include "common/FileIo.h"
#include "support/JpegFiles.h"
