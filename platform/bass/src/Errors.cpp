// Thread-local error code of the last call, as BASS_ErrorGetCode reports it.
#include "Internal.h"

namespace bass {

static thread_local int t_lastError = BASS_OK;

void SetError(int code) { t_lastError = code; }

}  // namespace bass

extern "C" {
BASSDEF(int) BASS_ErrorGetCode(void) { return bass::t_lastError; }
BASSDEF(DWORD) BASS_GetVersion(void) { return 0x02040000; }
}
