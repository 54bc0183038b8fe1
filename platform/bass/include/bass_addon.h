/*
 * bass_addon.h: the interface between libbass.so and its add-ons
 * (bass*.so loaded with BASS_PluginLoad).
 *
 * An add-on exports one C function, BASS_AddonQuery, returning a table that
 * lives as long as the add-on is loaded. libbass asks the add-ons, in load
 * order, to open a file that its built-in decoders refused. A decoder hands
 * out interleaved 32-bit float frames; libbass does everything else
 * (buffering, DSP, output, positions).
 */
#ifndef VELMORA_BASS_ADDON_H
#define VELMORA_BASS_ADDON_H

#include "bass.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BASS_ADDON_ABI 1

typedef struct {
    DWORD freq;        /* sample rate */
    DWORD chans;       /* channel count */
    DWORD ctype;       /* BASS_CTYPE_* reported for the channel */
    DWORD origres;     /* bits of the source, 0 = unknown */
    QWORD frames;      /* length in frames, 0 = unknown */
} BASS_ADDON_STREAMINFO;

typedef struct BASS_ADDON_TABLE {
    DWORD abi;                      /* BASS_ADDON_ABI */
    const BASS_PLUGININFO *info;    /* what BASS_PluginGetInfo returns */
    /* Opens a UTF-8 path; NULL when the add-on does not take the file
     * (*error set to a BASS_ERROR_* code). */
    void *(*open)(const char *path, BASS_ADDON_STREAMINFO *out, int *error);
    /* Decodes up to maxframes frames into out; returns frames written,
     * 0 at the end, -1 on a fatal error. */
    long (*read)(void *decoder, float *out, DWORD maxframes);
    /* Seeks to a frame; returns FALSE when it cannot. */
    BOOL (*seek)(void *decoder, QWORD frame);
    /* A tag list in the BASS_ChannelGetTags form, or NULL. */
    const char *(*tags)(void *decoder, DWORD type);
    void (*close)(void *decoder);
} BASS_ADDON_TABLE;

typedef const BASS_ADDON_TABLE *(BASS_ADDON_QUERY)(DWORD bassversion);
#define BASS_ADDON_QUERY_NAME "BASS_AddonQuery"

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_BASS_ADDON_H */
