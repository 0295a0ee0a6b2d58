#pragma once
// The public header is all a C program sees: it includes nothing of ours.
#include <stdint.h>
#include "common/FileIo.h"
