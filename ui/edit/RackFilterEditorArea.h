#pragma once

// The strip window's rack area is the rack editor area of the filters.
#include "filters/RackFilterEditorArea.h"
