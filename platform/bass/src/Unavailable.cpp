// CD access and the system-codec encoder are not provided yet and fail with
// BASS_ERROR_NOTAVAIL.
#include "Internal.h"

using namespace bass;

extern "C" {

BASSDEF(BOOL) BASS_CD_GetInfo(DWORD, BASS_CD_INFO *) { return Fail(BASS_ERROR_NOTAVAIL, FALSE); }
BASSDEF(BOOL) BASS_CD_IsReady(DWORD) { return Fail(BASS_ERROR_NOTAVAIL, FALSE); }
BASSDEF(DWORD) BASS_CD_GetTracks(DWORD) { return Fail(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(-1)); }
BASSDEF(DWORD) BASS_CD_GetTrackLength(DWORD, DWORD) { return Fail(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(-1)); }
BASSDEF(const char *) BASS_CD_GetID(DWORD, DWORD) { return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char *>(nullptr)); }
BASSDEF(HSTREAM) BASS_CD_StreamCreate(DWORD, DWORD, DWORD) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }
BASSDEF(BOOL) BASS_CD_Analog_Play(DWORD, DWORD, DWORD) { return Fail(BASS_ERROR_NOTAVAIL, FALSE); }
BASSDEF(BOOL) BASS_CD_Analog_Stop(DWORD) { return Fail(BASS_ERROR_NOTAVAIL, FALSE); }
BASSDEF(DWORD) BASS_CD_Analog_IsActive(DWORD) { return Fail(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(BASS_ACTIVE_STOPPED)); }
BASSDEF(DWORD) BASS_CD_Analog_GetPosition(DWORD) { return Fail(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(-1)); }

BASSDEF(DWORD) BASS_Encode_GetACMFormat(DWORD, void *, DWORD, const char *, DWORD) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }
BASSDEF(HENCODE) BASS_Encode_StartACMFile(DWORD, const void *, DWORD, const char *) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }

}  // extern "C"
