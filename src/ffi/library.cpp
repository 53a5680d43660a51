// The shared library's own translation unit: its exports come whole from the ffi area.
#include "quarn.h"
