#pragma once
// Angle brackets reach the same folders as quotes do.
#include <surface/DrawSurface.h>
#include <app/ConversionJob.h>
