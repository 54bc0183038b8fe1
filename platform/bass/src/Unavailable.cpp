// The system-codec encoder is not provided yet and fails with
// BASS_ERROR_NOTAVAIL.
#include "Internal.h"

using namespace bass;

extern "C" {

BASSDEF(DWORD) BASS_Encode_GetACMFormat(DWORD, void *, DWORD, const char *, DWORD) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }
BASSDEF(HENCODE) BASS_Encode_StartACMFile(DWORD, const void *, DWORD, const char *) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }

}  // extern "C"
