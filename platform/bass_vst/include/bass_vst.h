/*
 * bass_vst.so: the effect add-on of the sound library (libbass.so).
 *
 * It runs an effect as a DSP on a channel of the libbass.so loaded in the same
 * process, so the player's channel handles are valid here. On Linux the
 * effects are LV2 plug-ins, hosted through lilv (editors through suil):
 *  - an effect is named by its bundle folder ("/path/amp.lv2"), by a bundle
 *    folder and one of its plug-ins ("/path/mda.lv2#<plug-in URI>"), or by a
 *    plug-in URI installed on the system;
 *  - its parameters are the plug-in's control input ports, values normalised
 *    to 0..1 over each port's range;
 *  - its programs are the plug-in's presets;
 *  - its editor is the plug-in's X11 UI, embedded into a given X11 window.
 * Every call runs on the caller's (main) thread except the processing, which
 * runs as a DSP callback on the sound library's mixing thread.
 */
#ifndef BASS_VST_H
#define BASS_VST_H

#include <stdint.h>

#include "bass.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef BASS_VST_EXPORT
#define BASS_VST_EXPORT(type) __attribute__((visibility("default"))) type
#endif

/* Editor parent: an X11 window id (0 takes the editor out). */
typedef uintptr_t BASS_VST_WINDOW;

typedef struct {
    DWORD channelHandle;    /* the channel the effect runs on */
    DWORD uniqueID;         /* 0: LV2 plug-ins have URIs instead */
    DWORD effectVersion;    /* lv2:minorVersion * 1000 + microVersion, or 0 */
    DWORD effectVstVersion; /* 0 */
    DWORD hostVstVersion;   /* 0 */
    char effectName[80];    /* the plug-in's name, zero-terminated */
    char vendorName[80];    /* its author, zero-terminated */
    char productName[80];   /* its URI (cut to fit), zero-terminated */
    DWORD chansIn;          /* audio inputs of one plug-in instance */
    DWORD chansOut;         /* audio outputs of one plug-in instance */
    DWORD initialDelay;     /* always 0: processing adds no latency */
    DWORD hasEditor;        /* 1 when the plug-in has an X11 UI */
    DWORD editorWidth;      /* pixels, 0 when the UI does not say */
    DWORD editorHeight;     /* pixels, 0 when the UI does not say */
    void *aeffect;          /* always 0 */
    DWORD isInstrument;     /* always 0 */
    DWORD dspHandle;        /* the sound library's DSP handle */
} BASS_VST_INFO;

typedef struct {
    char name[16];      /* the port's name, cut to fit */
    char unit[16];      /* its unit symbol, if any */
    char display[16];   /* the current value in the port's own units */
    float defaultValue; /* normalised 0..1 */
} BASS_VST_PARAM_INFO;


typedef DWORD(BASS_VST_PROC)(DWORD vstHandle, DWORD action, DWORD param1, DWORD param2, void *user);

BASS_VST_EXPORT(DWORD) BASS_VST_ChannelSetDSP(DWORD chan, const void *effect, DWORD flags, int priority);
BASS_VST_EXPORT(BOOL) BASS_VST_ChannelRemoveDSP(DWORD chan, DWORD vstHandle);
BASS_VST_EXPORT(BOOL) BASS_VST_EmbedEditor(DWORD vstHandle, BASS_VST_WINDOW parentWindow);
BASS_VST_EXPORT(BOOL) BASS_VST_SetScope(DWORD vstHandle, DWORD scope);
BASS_VST_EXPORT(BOOL) BASS_VST_GetInfo(DWORD vstHandle, BASS_VST_INFO *ret);
BASS_VST_EXPORT(float) BASS_VST_GetParam(DWORD vstHandle, int paramIndex);
BASS_VST_EXPORT(BOOL) BASS_VST_SetParam(DWORD vstHandle, int paramIndex, float value);
BASS_VST_EXPORT(int) BASS_VST_GetParamCount(DWORD vstHandle);
BASS_VST_EXPORT(BOOL) BASS_VST_GetParamInfo(DWORD vstHandle, int paramIndex, BASS_VST_PARAM_INFO *ret);
BASS_VST_EXPORT(BOOL) BASS_VST_Resume(DWORD vstHandle);
BASS_VST_EXPORT(BOOL) BASS_VST_SetCallback(DWORD vstHandle, BASS_VST_PROC *proc, void *user);
BASS_VST_EXPORT(BOOL) BASS_VST_SetLanguage(const char *lang);
BASS_VST_EXPORT(BOOL) BASS_VST_GetBypass(DWORD vstHandle);
BASS_VST_EXPORT(BOOL) BASS_VST_SetBypass(DWORD vstHandle, BOOL state);
BASS_VST_EXPORT(const float *) BASS_VST_GetProgramParam(DWORD vstHandle, int programIndex);
BASS_VST_EXPORT(BOOL) BASS_VST_SetProgramParam(DWORD vstHandle, int programIndex, const float *param, DWORD length);
BASS_VST_EXPORT(int) BASS_VST_GetProgramCount(DWORD vstHandle);
BASS_VST_EXPORT(int) BASS_VST_GetProgram(DWORD vstHandle);
BASS_VST_EXPORT(BOOL) BASS_VST_SetProgram(DWORD vstHandle, int programIndex);
BASS_VST_EXPORT(const char *) BASS_VST_GetProgramName(DWORD vstHandle, int programIndex);
BASS_VST_EXPORT(BOOL) BASS_VST_SetProgramName(DWORD vstHandle, int programIndex, const char *name);
BASS_VST_EXPORT(DWORD) BASS_VST_ChannelCreate(DWORD freq, DWORD chans, const void *effect, DWORD flags);
BASS_VST_EXPORT(BOOL) BASS_VST_ChannelFree(DWORD vstHandle);
BASS_VST_EXPORT(BOOL) BASS_VST_ProcessEvent(DWORD vstHandle, int midiCh, int event, int param);
BASS_VST_EXPORT(BOOL) BASS_VST_ProcessEventRaw(DWORD vstHandle, const void *event, DWORD length);

#ifdef __cplusplus
}
#endif

#endif /* BASS_VST_H */
