/*
 * DSP plug-in interface of the Velmora Audio Player.
 *
 * A DSP plug-in is a shared library "vpdsp_<anything>.so" in the player's
 * "dspplugins" folder. It exports one C function, vpdsp_Plugin_Interface, that
 * returns the address of a record of entry points. The player loads at most one
 * DSP plug-in at a time.
 *
 * Contract, plug-in side:
 *  - vpdsp_Plugin_Interface() takes no arguments and returns the address of
 *    the plug-in's own Tvpdsp_plugin_structure. The plug-in owns the record and
 *    everything it points to (Info, texts); it must stay valid until the
 *    library is unloaded. The host never frees it. The export may be called
 *    more than once and must have no other effect.
 *  - Right after the export call the host writes HostWindowHandle and
 *    ModuleHandle into the record; the plug-in must not rely on them earlier.
 *  - A null entry means "not provided". Init is required: a plug-in without
 *    it fails to load.
 *  - Every entry uses the C calling convention. Entries must not let a C++
 *    exception escape: the host catches what it can (a throwing Init counts as
 *    failure, result 65535), but a crash inside a plug-in ends the player.
 *
 * Order of calls (all on the host's main thread unless said otherwise):
 *    vpdsp_Plugin_Interface
 *    host writes HostWindowHandle, ModuleHandle
 *    Init(folder)          returns 0 on success; anything else: the host
 *                          releases the library at once, no further calls
 *    AfterInit
 *    { ChannelAttach(ch) ... Process ... ChannelDetach(ch) }   per stream
 *    Config                at any time between AfterInit and BeforeQuit
 *    BeforeQuit
 *    Quit
 *    the host unloads the library (dlclose)
 *
 * Process (audio thread):
 *  - Runs on the sound library's mixing thread, once per block of the playing
 *    stream, between ChannelAttach and ChannelDetach only. It must not block,
 *    allocate without bound or call back into the player.
 *  - buffer holds `length` BYTES (not frames) of interleaved 32-bit float
 *    samples, nominally within -1.0 .. 1.0; BytesPerSample is always 4, so the
 *    block holds length / (4 * NumberOfChannels) frames. NumberOfChannels is 1
 *    or 2 and SampleRate is that of the playing media, in Hz.
 *  - The plug-in changes the samples in place and keeps the length; the
 *    buffer belongs to the host and is valid only during the call.
 *  - No Process call is running or starts after ChannelDetach has returned.
 *
 * ChannelAttach / ChannelDetach receive the sound library's handle of the
 * playing channel (a plug-in may attach its own effects to it with the sound
 * library, at priority 0, and must remove them in ChannelDetach). They are
 * called for every stream, also when Process is null or the channel has more
 * than two channels (then Process is never called).
 *
 * Texts passed to the plug-in are zero-terminated UTF-8 and never null; the
 * folder given to Init is absolute and ends with "/".
 */
#ifndef VPDSP_PLUGIN_H
#define VPDSP_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Description of a plug-in; the host does not read it. */
typedef struct Tvpdsp_plugin_INFO {
  uint32_t Version;        /* the plug-in's own version number */
  const char *Description; /* zero-terminated text owned by the plug-in */
  uint32_t Reserved;       /* 0 */
} Tvpdsp_plugin_INFO;

typedef int32_t (*Tvpdsp_InitProc)(const char *dsp_plugin_Root_Dir);
typedef void (*Tvpdsp_VoidProc)(void);
typedef void (*Tvpdsp_ProcessProc)(void *buffer, uint32_t length, int32_t BytesPerSample,
                                   int32_t NumberOfChannels, int32_t SampleRate);
typedef void (*Tvpdsp_ChannelProc)(uint32_t InputBASSChanHandle);

/* The record of entry points, owned by the plug-in. */
typedef struct Tvpdsp_plugin_structure {
  uintptr_t HostWindowHandle; /* written by the host: its main window id (X11 window), or 0 */
  void *ModuleHandle;         /* written by the host: the library handle it got from dlopen */
  Tvpdsp_plugin_INFO *Info;   /* the plug-in's description, or null */
  Tvpdsp_InitProc Init;       /* prepare; argument: the plug-in folder; 0 = success */
  Tvpdsp_VoidProc Config;     /* show the plug-in's own settings */
  Tvpdsp_ProcessProc Process; /* process one block in place; may be null */
  Tvpdsp_ChannelProc ChannelAttach; /* a stream was created: its channel handle */
  Tvpdsp_ChannelProc ChannelDetach; /* that stream is about to be freed */
  Tvpdsp_VoidProc Quit;       /* last call before the library is unloaded */
  Tvpdsp_VoidProc BeforeQuit; /* called just before Quit */
  Tvpdsp_VoidProc AfterInit;  /* called right after a successful Init */
} Tvpdsp_plugin_structure;

/* The one export of a DSP plug-in; plug-ins declare it with VPDSP_EXPORT. */
#define VPDSP_EXPORT __attribute__((visibility("default")))
typedef Tvpdsp_plugin_structure *(*Tvpdsp_Plugin_InterfaceProc)(void);
#define VPDSP_PLUGIN_INTERFACE_NAME "vpdsp_Plugin_Interface"

/* Result of a guarded Init that failed, threw or was missing. */
#define VPDSP_INIT_FAILED 65535

#ifdef __cplusplus
}
#endif

/* The layout is shared by two separately built libraries: pin it (LP64). */
#if defined(__cplusplus)
#define VPDSP_STATIC_ASSERT static_assert
#else
#define VPDSP_STATIC_ASSERT _Static_assert
#endif
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
VPDSP_STATIC_ASSERT(sizeof(Tvpdsp_plugin_INFO) == 24, "Tvpdsp_plugin_INFO size");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_INFO, Description) == 8, "Description offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_INFO, Reserved) == 16, "Reserved offset");
VPDSP_STATIC_ASSERT(sizeof(Tvpdsp_plugin_structure) == 88, "Tvpdsp_plugin_structure size");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, ModuleHandle) == 8, "ModuleHandle offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, Info) == 16, "Info offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, Init) == 24, "Init offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, Config) == 32, "Config offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, Process) == 40, "Process offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, ChannelAttach) == 48, "ChannelAttach offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, ChannelDetach) == 56, "ChannelDetach offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, Quit) == 64, "Quit offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, BeforeQuit) == 72, "BeforeQuit offset");
VPDSP_STATIC_ASSERT(offsetof(Tvpdsp_plugin_structure, AfterInit) == 80, "AfterInit offset");
#else
#error "The DSP plug-in interface is laid out for 64-bit (LP64) platforms."
#endif
#undef VPDSP_STATIC_ASSERT

#endif /* VPDSP_PLUGIN_H */
