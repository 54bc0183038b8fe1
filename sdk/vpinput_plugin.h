/*
 * Input plug-in interface of the Velmora Audio Player.
 *
 * An input plug-in is a shared library "inputplugins/vpinput_<name>.so" under
 * the program folder. It exports one C function,
 *
 *     Tvpinput_plugin_structure *vpinput_Plugin_Interface(void);
 *
 * which returns the address of the plug-in's own, static record. The player
 * calls it once per load, writes its two host fields and then uses the entry
 * points below, always on its main thread, with one exception: a playlist
 * plug-in that sets VPINPUT_FLAG_THREAD_SAFE in its Info's Flags may have its
 * OpenFile called on another thread of the player (one call at a time, never
 * at the same time as another entry point; Begin and Finish stay on the main
 * thread), so that a long read does not hold the player's windows; an
 * archive plug-in that sets it may have a whole use (Begin to Finish) made on
 * another thread of the player, never two uses at once (archives are listed
 * and members extracted there, compressed skins unpacked), and may let such
 * a use be broken off (vpinput_Set_Cancel_Query below). Every
 * entry point uses the C calling convention; a NULL entry means "not
 * provided".
 *
 * Kinds of plug-in (Tvpinput_plugin_INFO.PluginType):
 *   0 stream        its extensions are offered as playable files, nothing else
 *   1 playlist      OpenFile reads a playlist file; ExtractFile writes one
 *   2 archive       OpenFile lists the members; ExtractFile extracts members
 *   3 picture       OpenFile decodes a picture
 *   4 skin archive  ExtractFile unpacks a compressed skin found in SearchFolder
 *
 * One use of a plug-in is always Begin, then OpenFile and/or ExtractFile, then
 * Finish. Finish is called even when OpenFile or ExtractFile failed.
 *
 * Texts are zero-terminated UTF-8, never NULL (an empty text is ""). Paths use
 * "/". Results of 0 mean success; anything else is failure (the host itself
 * uses 65535 for "not called" or "failed inside the plug-in").
 *
 * Results cross the boundary as plain data in the plug-in's
 * Tvpinput_plugin_Result record (ResultStream), owned by the plug-in and valid
 * from OpenFile until Finish. The host copies what it needs, checks every
 * length and size first, and never frees or changes plug-in memory.
 *
 * Playlist and archive results are playlist records in the byte layout of the
 * player's playlist file: a headerless, countless run of records, every number
 * little-endian, each record:
 *     6 x (int32 byte length N >= 0, then N bytes of UTF-8, no terminator):
 *         file name, artist, title, album, genre, year
 *     int32 track, int32 section start (s), int32 section end (s, 0 = end),
 *     int32 playback length (s), int64 file size (bytes, -1 = not found),
 *     int32 file date (packed DOS date/time, -1 = not found),
 *     14 x int32 slider values (0..100, 50 = neutral), uint8 tags-read flag
 * so a record takes 24 + (sum of the string lengths) + 85 bytes. An archive
 * plug-in returns one record per member, the member's path inside the archive
 * (with "/" between folders) in the file-name field. An empty result
 * (RecordSize 0) is a valid, empty list.
 *
 * Picture results are 32-bit pixels, each a native-endian uint32 0xAARRGGBB
 * (not premultiplied), rows PictureStride bytes apart, top row first.
 */
#ifndef VPINPUT_PLUGIN_H
#define VPINPUT_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Plug-in types. */
#define VPINPUT_TYPE_STREAM 0u
#define VPINPUT_TYPE_PLAYLIST 1u
#define VPINPUT_TYPE_ARCHIVE 2u
#define VPINPUT_TYPE_PICTURE 3u
#define VPINPUT_TYPE_SKINARCHIVE 4u

/* The host reads at most this many format records, whatever FormatCount says. */
#define VPINPUT_MAX_FORMATS 15

/* Tvpinput_plugin_Result.PictureFormat */
#define VPINPUT_PICTURE_ARGB32 1u

/* Result of an entry point that was not called or failed inside. */
#define VPINPUT_RESULT_FAILED 65535

/* Failures of an archive's ExtractFile (and OpenFile) that the host can
 * explain to the person; any other non-zero result is a plain failure
 * (unreadable or damaged archive, a write that failed). Nothing of a failed
 * extraction is left on disk. */
#define VPINPUT_EXTRACT_UNSAFE_MEMBER 2u /* a link, a special file, or a name that
                                            leaves the folder ("..", absolute) */
#define VPINPUT_EXTRACT_TOO_LARGE 3u     /* a member or the whole would write more
                                            than the plug-in's bounds */
#define VPINPUT_EXTRACT_NOT_REGULAR 4u   /* the archive is a pipe, a device or a
                                            socket, not a regular file */
#define VPINPUT_EXTRACT_TOO_MANY_MEMBERS 5u /* the archive holds more members
                                               than the plug-in's bound */
#define VPINPUT_EXTRACT_CANCELLED 6u   /* the host's cancel query answered yes
                                          (see vpinput_Set_Cancel_Query) */

/* One file format: a description and its extension with the dot (".zip"),
 * compared by the host without regard to case. A skin-archive plug-in may
 * name a whole file ("skin.pak") instead of an extension. */
typedef struct Tvpinput_plugin_Format_Record {
  const char *Description; /*  0 */
  const char *Extension;   /*  8 */
} Tvpinput_plugin_Format_Record;

/* Tvpinput_plugin_INFO.Flags */
#define VPINPUT_FLAG_THREAD_SAFE 1u /* see the top of this file */

/* The plug-in's description, owned by the plug-in. */
typedef struct Tvpinput_plugin_INFO {
  uint32_t Version;        /*  0: shown in decimal as the handler version */
  union {                  /*  4: VPINPUT_FLAG_*; plug-ins written before the */
    uint32_t Flags;        /*     flags were defined hold 0 here (Reserved0) */
    uint32_t Reserved0;
  };
  const char *Description; /*  8 */
  uint32_t PluginType;     /* 16: VPINPUT_TYPE_* */
  uint32_t Reserved1;      /* 20: 0 */
  const char *SearchFolder; /* 24: skin archives: the folder under the program
                               folder where their files lie ("skins"); else "" */
  uint32_t FormatCount;    /* 32: records in Formats (at most VPINPUT_MAX_FORMATS) */
  uint32_t Reserved2;      /* 36: 0 */
  const Tvpinput_plugin_Format_Record *Formats; /* 40 */
} Tvpinput_plugin_INFO;

/* What the last OpenFile produced, and what the host hands to ExtractFile
 * when it saves a playlist. The record itself is owned by the plug-in. */
typedef struct Tvpinput_plugin_Result {
  /* Written by playlist and archive plug-ins in OpenFile, valid until Finish:
   * RecordSize bytes of playlist records (see above); RecordData may be NULL
   * when RecordSize is 0. */
  const uint8_t *RecordData; /*  0 */
  uint64_t RecordSize;       /*  8 */
  /* Written by picture plug-ins in OpenFile, valid until Finish. */
  const uint8_t *PicturePixels; /* 16 */
  int32_t PictureWidth;      /* 24: pixels, > 0 */
  int32_t PictureHeight;     /* 28: pixels, > 0 */
  int32_t PictureStride;     /* 32: bytes from one row to the next, >= 4 x width */
  uint32_t PictureFormat;    /* 36: VPINPUT_PICTURE_ARGB32 */
  /* Written by the host before ExtractFile when it saves a playlist through a
   * playlist plug-in: the playlist as records (layout above), valid only
   * during that ExtractFile call. NULL and 0 otherwise. */
  const uint8_t *SaveData;   /* 40 */
  uint64_t SaveSize;         /* 48 */
} Tvpinput_plugin_Result;

/* The plug-in's entry points, owned by the plug-in (a static record). */
typedef struct Tvpinput_plugin_structure {
  uint64_t HostWindowHandle; /*  0: the player's main window (X11 id, or 0);
                                written by the host after the export call */
  void *ModuleHandle;        /*  8: the library handle the host got from dlopen;
                                written by the host */
  Tvpinput_plugin_Result *ResultStream; /* 16: the plug-in's result record, or
                                NULL when it offers none */
  const Tvpinput_plugin_INFO *Info;     /* 24: formats and type */
  /* Called before each use; 0 = ready. Clears the result record. */
  int32_t (*Begin)(void);                                  /* 32 */
  /* Reads a playlist, lists an archive or decodes a picture into the result
   * record; 0 = success. */
  int32_t (*OpenFile)(const char *input_plugin_InputFileName); /* 40 */
  /* Archive: input_plugin_OutputFileName is the archive's path, "/", and a
   * member mask ("*" for every member, else one member's path inside the
   * archive); the members are written below input_plugin_OutputDirectory,
   * keeping their folders. Playlist: writes SaveData to the file
   * input_plugin_OutputFileName in the plug-in's format (the folder is ""),
   * whole or not at all; playlist formats are text with one name per line,
   * so the host leaves out entries whose file name holds a line break.
   * Skin archive: input_plugin_OutputFileName is the folder, "/" and the skin
   * file's name. 0 = success. */
  int32_t (*ExtractFile)(const char *input_plugin_OutputFileName,
                         const char *input_plugin_OutputDirectory); /* 48 */
  /* Releases what the last OpenFile produced. */
  void (*Finish)(void);                                    /* 56 */
} Tvpinput_plugin_structure;

/* The export every input plug-in provides. */
typedef Tvpinput_plugin_structure *(*Tvpinput_Plugin_Interface)(void);
#define VPINPUT_EXPORT_NAME "vpinput_Plugin_Interface"

/* An optional second export of an archive plug-in that sets
 * VPINPUT_FLAG_THREAD_SAFE, so that a long use made on another thread ends
 * soon when the player closes:
 *
 *     void vpinput_Set_Cancel_Query(Tvpinput_Cancel_Query Cancelled, void *Context);
 *
 * The host calls it on the thread of the use, right after Begin, and with
 * NULL before Finish. While a query is set, OpenFile and ExtractFile call
 * Cancelled(Context) often (at every read of the archive, every member, every
 * block written) and, once it returns non-zero, return
 * VPINPUT_EXTRACT_CANCELLED soon, nothing of the extraction left on disk.
 * Plug-ins without the export run every use to its end. */
typedef int32_t (*Tvpinput_Cancel_Query)(void *Context);
typedef void (*Tvpinput_Set_Cancel_Query)(Tvpinput_Cancel_Query Cancelled, void *Context);
#define VPINPUT_SET_CANCEL_QUERY_NAME "vpinput_Set_Cancel_Query"

/* The layout is fixed: host and plug-ins are built separately. */
#ifdef __cplusplus
#define VPINPUT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VPINPUT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
VPINPUT_STATIC_ASSERT(sizeof(void *) == 8, "the interface is laid out for LP64");
VPINPUT_STATIC_ASSERT(sizeof(Tvpinput_plugin_Format_Record) == 16, "format record size");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Format_Record, Extension) == 8, "Extension");
VPINPUT_STATIC_ASSERT(sizeof(Tvpinput_plugin_INFO) == 48, "info record size");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_INFO, Flags) == 4, "Flags");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_INFO, Description) == 8, "Description");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_INFO, PluginType) == 16, "PluginType");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_INFO, SearchFolder) == 24, "SearchFolder");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_INFO, FormatCount) == 32, "FormatCount");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_INFO, Formats) == 40, "Formats");
VPINPUT_STATIC_ASSERT(sizeof(Tvpinput_plugin_Result) == 56, "result record size");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Result, RecordSize) == 8, "RecordSize");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Result, PicturePixels) == 16, "PicturePixels");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Result, PictureWidth) == 24, "PictureWidth");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Result, PictureStride) == 32, "PictureStride");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Result, PictureFormat) == 36, "PictureFormat");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Result, SaveData) == 40, "SaveData");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_Result, SaveSize) == 48, "SaveSize");
VPINPUT_STATIC_ASSERT(sizeof(Tvpinput_plugin_structure) == 64, "plug-in record size");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_structure, ModuleHandle) == 8, "ModuleHandle");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_structure, ResultStream) == 16, "ResultStream");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_structure, Info) == 24, "Info");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_structure, Begin) == 32, "Begin");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_structure, OpenFile) == 40, "OpenFile");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_structure, ExtractFile) == 48, "ExtractFile");
VPINPUT_STATIC_ASSERT(offsetof(Tvpinput_plugin_structure, Finish) == 56, "Finish");

#ifdef __cplusplus
}
#endif

#endif /* VPINPUT_PLUGIN_H */
