/*
 * General plug-in interface of the Velmora Audio Player.
 *
 * A general plug-in is a shared library "vpgen_<anything>.so" in the player's
 * "genplugins" folder. Every such library is loaded at start-up, in the order
 * of its file name, and stays loaded until the player closes. It exports one C
 * function, vpgen_Plugin_Interface, that returns the address of a record of
 * entry points. The interface gives a plug-in nothing but its own folder and
 * the player's main window: what it does is its own business.
 *
 * Contract, plug-in side:
 *  - vpgen_Plugin_Interface() takes no arguments and returns the address of
 *    the plug-in's own Tvpgen_plugin_structure. The plug-in owns the record and
 *    everything it points to (Info, texts); it must stay valid until the
 *    library is unloaded. The host never frees it. A null result counts as a
 *    missing export.
 *  - Right after the export call the host writes HostWindowHandle and
 *    ModuleHandle into the record; the plug-in must not rely on them earlier.
 *  - A null entry means "not provided"; every entry is optional.
 *  - Every entry uses the C calling convention and runs on the host's main
 *    thread. Entries must not let a C++ exception escape: the host catches
 *    what it can (a throwing Init counts as failure, result 65535), but a
 *    crash inside a plug-in ends the player.
 *  - Info, when set, is read by the host for its preferences page only
 *    (description and version); Reserved is 0.
 *
 * Order of calls:
 *    vpgen_Plugin_Interface
 *    host writes HostWindowHandle, ModuleHandle
 *    Init(folder)     returns 0 on success. A failing Init does NOT unload the
 *                     plug-in: it stays listed and still gets Config and Quit
 *    Config           any number of times (the user's "Configure" button)
 *    Quit             once, at shut-down; plug-ins hear Quit last loaded first
 *    the host unloads the library (dlclose)
 *
 * Texts passed to the plug-in are zero-terminated UTF-8 and never null; the
 * folder given to Init is absolute and ends with "/".
 */
#ifndef VPGEN_PLUGIN_H
#define VPGEN_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Description of a plug-in, shown on the player's preferences page. */
typedef struct Tvpgen_plugin_INFO {
  uint32_t Version;        /* the plug-in's own version number */
  const char *Description; /* zero-terminated text owned by the plug-in, or null */
  uint32_t Reserved;       /* 0 */
} Tvpgen_plugin_INFO;

typedef int32_t (*Tvpgen_InitProc)(const char *gen_plugin_Root_Dir);
typedef void (*Tvpgen_VoidProc)(void);

/* The record of entry points, owned by the plug-in. */
typedef struct Tvpgen_plugin_structure {
  uintptr_t HostWindowHandle; /* written by the host: its main window id (X11 window), or 0 */
  void *ModuleHandle;         /* written by the host: the library handle it got from dlopen */
  Tvpgen_plugin_INFO *Info;   /* the plug-in's description, or null */
  Tvpgen_InitProc Init;       /* start; argument: the plug-in folder; 0 = success */
  Tvpgen_VoidProc Config;     /* show the plug-in's own settings */
  Tvpgen_VoidProc Quit;       /* last call before the library is unloaded */
} Tvpgen_plugin_structure;

/* The one export of a general plug-in; plug-ins declare it with VPGEN_EXPORT. */
#define VPGEN_EXPORT __attribute__((visibility("default")))
typedef Tvpgen_plugin_structure *(*Tvpgen_Plugin_InterfaceProc)(void);
#define VPGEN_PLUGIN_INTERFACE_NAME "vpgen_Plugin_Interface"

/* Result of a guarded Init that failed, threw, was missing or was not called. */
#define VPGEN_INIT_FAILED 65535

#ifdef __cplusplus
}
#endif

/* The layout is shared by separately built libraries: pin it (LP64). */
#if defined(__cplusplus)
#define VPGEN_STATIC_ASSERT static_assert
#else
#define VPGEN_STATIC_ASSERT _Static_assert
#endif
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
VPGEN_STATIC_ASSERT(sizeof(Tvpgen_plugin_INFO) == 24, "Tvpgen_plugin_INFO size");
VPGEN_STATIC_ASSERT(offsetof(Tvpgen_plugin_INFO, Description) == 8, "Description offset");
VPGEN_STATIC_ASSERT(offsetof(Tvpgen_plugin_INFO, Reserved) == 16, "Reserved offset");
VPGEN_STATIC_ASSERT(sizeof(Tvpgen_plugin_structure) == 48, "Tvpgen_plugin_structure size");
VPGEN_STATIC_ASSERT(offsetof(Tvpgen_plugin_structure, ModuleHandle) == 8, "ModuleHandle offset");
VPGEN_STATIC_ASSERT(offsetof(Tvpgen_plugin_structure, Info) == 16, "Info offset");
VPGEN_STATIC_ASSERT(offsetof(Tvpgen_plugin_structure, Init) == 24, "Init offset");
VPGEN_STATIC_ASSERT(offsetof(Tvpgen_plugin_structure, Config) == 32, "Config offset");
VPGEN_STATIC_ASSERT(offsetof(Tvpgen_plugin_structure, Quit) == 40, "Quit offset");
#else
#error "The general plug-in interface is laid out for 64-bit (LP64) platforms."
#endif
#undef VPGEN_STATIC_ASSERT

#endif /* VPGEN_PLUGIN_H */
