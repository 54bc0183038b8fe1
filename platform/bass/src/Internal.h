#pragma once
// Shared internals of libbass (not exported).
#include "bass.h"

namespace bass {
void SetError(int code);
}
