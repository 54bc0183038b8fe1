/*
 * Sonique visualisation module interface of the Velmora Audio Player.
 *
 * A visualisation module is a shared library with the extension ".svp" kept
 * below the player's "visplugins" folder (for example
 * "visplugins/default/SoniqueVisTemplates.svp"). It exports one C function,
 * QueryModule, that returns the address of its module record. The player
 * hosts one module at a time.
 *
 * Contract, module side:
 *  - QueryModule() takes no arguments and returns the address of the module's
 *    own SoniqueVisModule. The module owns the record and its Name text; both
 *    stay valid until the library is unloaded. The host never frees or writes
 *    them. QueryModule may be called more than once and has no other effect;
 *    the preferences list calls it on a library it loads only to read Name,
 *    Version and Flags.
 *  - A null entry means "not provided". The host checks Initialize, Render
 *    and Clicked before calling them; a module without Initialize is loaded
 *    but never drawn.
 *  - Every entry uses the C calling convention and must not let a C++
 *    exception escape (the host catches what it can; a crash inside a module
 *    ends the player).
 *  - Deinit is never called: a module releases what it holds when the library
 *    is unloaded (destructors, or a function marked destructor).
 *
 * Order of calls:
 *    QueryModule                                    main thread
 *    OpenSettings(ini) then Initialize              main thread
 *    { Render ... }  about every 15 ms              render thread
 *    Clicked(x, y, buttons)  at any time            main thread
 *    SaveSettings(ini)                              main thread, after the
 *                                                   render thread has ended
 *    the host unloads the library (dlclose)
 *  Render and Clicked can run at the same time on their two threads: a module
 *  whose Clicked changes what Render reads keeps that change atomic.
 *
 * Settings: OpenSettings and SaveSettings get the absolute path of "vis.ini"
 * in the program folder, zero-terminated UTF-8. The file is shared by all
 * modules: a module keeps to its own section and leaves the rest as it found
 * it. Results of both are ignored.
 *
 * Render(Pixels, Width, Height, Pitch, Data) (render thread):
 *  - Pixels: Height rows of Pitch 32-bit pixels each (Pitch >= Width, in
 *    PIXELS, not bytes); only the first Width pixels of a row are shown.
 *    A pixel is the 32-bit value 0xXXRRGGBB in the machine's byte order
 *    (blue in the lowest byte); the top byte is ignored.
 *  - The buffer belongs to the host and is valid only during the call. It
 *    keeps what the module drew last time unless Flags has
 *    SONIQUE_VIS_CLEAR_BUFFER, in which case it is all 0 on entry. After a
 *    resize the module gets a new buffer, all 0, with the new sizes.
 *  - Data belongs to the host and is valid only during the call; it holds
 *    the waveform when Flags has SONIQUE_VIS_WANTS_WAVEFORM and the spectrum
 *    when Flags has SONIQUE_VIS_WANTS_SPECTRUM, else what it held last time.
 *  - Returns non-zero when it drew a new picture; only then is it shown.
 *
 * Clicked(X, Y, Buttons) (main thread): a press on the picture, in pixels of
 * the picture; Buttons 1 is the left button. Sent only when Version is not 0.
 */
#ifndef SONIQUE_VIS_H
#define SONIQUE_VIS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the module record. */
#define SONIQUE_VIS_WANTS_WAVEFORM 1u
#define SONIQUE_VIS_WANTS_SPECTRUM 2u
#define SONIQUE_VIS_CLEAR_BUFFER 4u

/* What the module sees of the music at one frame; owned by the host. */
typedef struct SoniqueVisData {
  uint32_t MillisSec;         /* play time counter in milliseconds */
  int8_t Waveform[2][512];    /* left, right: samples scaled to -128..127 */
  uint8_t Spectrum[2][256];   /* left, right: 256 bands, low to high, 0..127 */
} SoniqueVisData;

typedef void (*SoniqueVisInitializeProc)(void);
typedef uint8_t (*SoniqueVisRenderProc)(uint32_t *Pixels, int32_t Width, int32_t Height,
                                        int32_t Pitch, SoniqueVisData *Data);
typedef uint8_t (*SoniqueVisSettingsProc)(const char *FileName);
typedef void (*SoniqueVisDeinitProc)(void);
typedef void (*SoniqueVisClickedProc)(int32_t X, int32_t Y, int32_t Buttons);

/* The module record, owned by the module. */
typedef struct SoniqueVisModule {
  uint32_t Version;                      /* 0: the module gets no clicks */
  const char *Name;                      /* zero-terminated UTF-8 */
  uint32_t Flags;                        /* SONIQUE_VIS_* */
  SoniqueVisInitializeProc Initialize;
  SoniqueVisRenderProc Render;
  SoniqueVisSettingsProc SaveSettings;
  SoniqueVisSettingsProc OpenSettings;
  SoniqueVisDeinitProc Deinit;           /* never called */
  SoniqueVisClickedProc Clicked;
} SoniqueVisModule;

typedef SoniqueVisModule *(*SoniqueVisQueryModuleProc)(void);
#define SONIQUE_VIS_EXPORT_NAME "QueryModule"

#ifdef __cplusplus
#define SONIQUE_VIS_STATIC_ASSERT static_assert
#else
#define SONIQUE_VIS_STATIC_ASSERT _Static_assert
#endif
/* LP64 layout: the host and every module agree on these. */
SONIQUE_VIS_STATIC_ASSERT(sizeof(SoniqueVisData) == 1540, "SoniqueVisData is 1540 bytes");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisData, Waveform) == 4, "Waveform at 4");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisData, Spectrum) == 1028, "Spectrum at 1028");
SONIQUE_VIS_STATIC_ASSERT(sizeof(void *) == 8, "the record below is laid out for LP64");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, Name) == 8, "Name at 8");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, Flags) == 16, "Flags at 16");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, Initialize) == 24, "Initialize at 24");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, Render) == 32, "Render at 32");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, SaveSettings) == 40, "SaveSettings at 40");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, OpenSettings) == 48, "OpenSettings at 48");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, Deinit) == 56, "Deinit at 56");
SONIQUE_VIS_STATIC_ASSERT(offsetof(SoniqueVisModule, Clicked) == 64, "Clicked at 64");
SONIQUE_VIS_STATIC_ASSERT(sizeof(SoniqueVisModule) == 72, "SoniqueVisModule is 72 bytes");

/* Modules export: SoniqueVisModule *QueryModule(void); */

#ifdef __cplusplus
}
#endif

#endif /* SONIQUE_VIS_H */
