// A path from the including file's folder is no way around the layers.
#include "../Local.h"
#include "../engine/PageCapture.h"
