/*
 * bass.h: the C interface of libbass.so, Velmora's sound library.
 *
 * One header for the whole family the player calls: the core (BASS_*),
 * the tempo and effects part (BASS_FX_*), CD access (BASS_CD_*), encoding
 * (BASS_Encode_*) and tag reading (TAGS_*).
 *
 * Contract, in short:
 * - Handles are 32-bit numbers; 0 means failure. After any call,
 *   BASS_ErrorGetCode() gives the error of the calling thread (0 = none).
 * - File names and URLs are UTF-8 on Linux. BASS_UNICODE is accepted and
 *   changes nothing (it does not mean UTF-16 here).
 * - Every channel delivers 32-bit float samples inside; BASS_SAMPLE_FLOAT
 *   only says the caller wants floats from BASS_ChannelGetData. Positions
 *   and lengths in bytes (BASS_POS_BYTE) count bytes of the channel's
 *   sample format: 4 bytes per sample with BASS_SAMPLE_FLOAT, otherwise 2.
 * - DSP callbacks always receive float samples (interleaved, in place).
 * - DSP, sync, download and stream callbacks run on the library's own
 *   threads, never on the caller's.
 */
#ifndef VELMORA_BASS_H
#define VELMORA_BASS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(BASS_BUILDING_LIBRARY)
#define BASSDEF(type) __attribute__((visibility("default"))) type
#else
#define BASSDEF(type) type
#endif

/* ---- basic types ---------------------------------------------------- */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

typedef DWORD HMUSIC;   /* module (tracker music) channel */
typedef DWORD HSAMPLE;  /* sample (not used by the player) */
typedef DWORD HCHANNEL; /* any playable channel */
typedef DWORD HSTREAM;  /* stream channel */
typedef DWORD HRECORD;  /* recording channel */
typedef DWORD HSYNC;    /* sync on a channel */
typedef DWORD HDSP;     /* DSP callback on a channel */
typedef DWORD HFX;      /* built-in effect on a channel */
typedef DWORD HPLUGIN;  /* loaded add-on */
typedef DWORD HENCODE;  /* encoder on a channel */

#define BASSVERSION 0x204           /* high word of BASS_GetVersion */
#define BASSVERSIONTEXT "2.4"

/* ---- error codes (BASS_ErrorGetCode) -------------------------------- */
#define BASS_OK 0
#define BASS_ERROR_MEM 1        /* memory error */
#define BASS_ERROR_FILEOPEN 2   /* can't open the file */
#define BASS_ERROR_DRIVER 3     /* can't find a free sound driver */
#define BASS_ERROR_BUFLOST 4    /* the sample buffer was lost */
#define BASS_ERROR_HANDLE 5     /* invalid handle */
#define BASS_ERROR_FORMAT 6     /* unsupported sample format */
#define BASS_ERROR_POSITION 7   /* invalid position */
#define BASS_ERROR_INIT 8       /* BASS_Init has not been successfully called */
#define BASS_ERROR_START 9      /* BASS_Start has not been successfully called */
#define BASS_ERROR_NOCD 12      /* no CD in drive */
#define BASS_ERROR_CDTRACK 13   /* invalid track number */
#define BASS_ERROR_ALREADY 14   /* already initialized/paused/whatever */
#define BASS_ERROR_NOTAUDIO 17  /* not an audio track */
#define BASS_ERROR_NOCHAN 18    /* can't get a free channel */
#define BASS_ERROR_ILLTYPE 19   /* an illegal type was specified */
#define BASS_ERROR_ILLPARAM 20  /* an illegal parameter was specified */
#define BASS_ERROR_NO3D 21      /* no 3D support */
#define BASS_ERROR_NOEAX 22     /* no EAX support */
#define BASS_ERROR_DEVICE 23    /* illegal device number */
#define BASS_ERROR_NOPLAY 24    /* not playing */
#define BASS_ERROR_FREQ 25      /* illegal sample rate */
#define BASS_ERROR_NOTFILE 27   /* the stream is not a file stream */
#define BASS_ERROR_NOHW 29      /* no hardware voices available */
#define BASS_ERROR_EMPTY 31     /* the module has no sequence data */
#define BASS_ERROR_NONET 32     /* no internet connection could be opened */
#define BASS_ERROR_CREATE 33    /* couldn't create the file */
#define BASS_ERROR_NOFX 34      /* effects are not enabled */
#define BASS_ERROR_NOTAVAIL 37  /* requested data is not available */
#define BASS_ERROR_DECODE 38    /* the channel is a "decoding channel" */
#define BASS_ERROR_DX 39        /* sufficient platform version not installed */
#define BASS_ERROR_TIMEOUT 40   /* connection timed out */
#define BASS_ERROR_FILEFORM 41  /* unsupported file format */
#define BASS_ERROR_SPEAKER 42   /* unavailable speaker */
#define BASS_ERROR_VERSION 43   /* invalid library version (used by add-ons) */
#define BASS_ERROR_CODEC 44     /* codec is not available/supported */
#define BASS_ERROR_ENDED 45     /* the channel/file has ended */
#define BASS_ERROR_BUSY 46      /* the device is busy */
#define BASS_ERROR_UNKNOWN -1   /* some other problem */
#define BASS_ERROR_ACM_CANCEL 2000 /* codec choice cancelled */

/* ---- configuration (BASS_SetConfig / BASS_GetConfig) ---------------- */
#define BASS_CONFIG_BUFFER 0        /* playback buffer length, ms (10..5000) */
#define BASS_CONFIG_UPDATEPERIOD 1  /* mixer period, ms */
#define BASS_CONFIG_FLOATDSP 2      /* DSP in float: always on, accepted */
#define BASS_CONFIG_NET_TIMEOUT 3   /* connect/read time-out of URL streams, ms */
#define BASS_CONFIG_NET_BUFFER 4    /* URL stream buffer length, ms */
#define BASS_CONFIG_NET_AGENT 5     /* user agent (BASS_SetConfigPtr) */

/* ---- BASS_Init flags ------------------------------------------------ */
#define BASS_DEVICE_8BITS 0x1
#define BASS_DEVICE_MONO 0x2
#define BASS_DEVICE_LATENCY 0x100   /* measure latency into BASS_INFO */

/* BASS_DEVICEINFO.flags */
#define BASS_DEVICE_ENABLED 0x1
#define BASS_DEVICE_DEFAULT 0x2
#define BASS_DEVICE_INIT 0x4

/* BASS_INFO.flags: device capability bits */
#define DSCAPS_CONTINUOUSRATE 0x10
#define DSCAPS_EMULDRIVER 0x20
#define DSCAPS_CERTIFIED 0x40
#define DSCAPS_SECONDARYMONO 0x100
#define DSCAPS_SECONDARYSTEREO 0x200
#define DSCAPS_SECONDARY8BIT 0x400
#define DSCAPS_SECONDARY16BIT 0x800

/* ---- sample, stream and module flags -------------------------------- */
#define BASS_SAMPLE_8BITS 0x1
#define BASS_SAMPLE_MONO 0x2
#define BASS_SAMPLE_LOOP 0x4
#define BASS_SAMPLE_FLOAT 0x100

#define BASS_STREAM_PRESCAN 0x20000   /* exact length and seek table up front */
#define BASS_STREAM_AUTOFREE 0x40000  /* free when it stops or ends */
#define BASS_STREAM_BLOCK 0x100000    /* URL: download in blocks, no seeking */
#define BASS_STREAM_DECODE 0x200000   /* decoding channel: pulled by BASS_ChannelGetData */
#define BASS_STREAM_STATUS 0x800000   /* URL: pass headers to the DOWNLOADPROC */
/* This library's own: the length from what the file's headers say (MPEG
   Xing/Info/VBRI headers, else an estimate from sampled frames; container
   durations), read in a bounded number of bytes whatever the file's size.
   For a channel made to learn a length, not for playing. */
#define BASS_STREAM_HEADERLENGTH 0x400000

#define BASS_MUSIC_RAMP 0x200         /* volume ramping */
#define BASS_MUSIC_RAMPS 0x400        /* "sensitive" ramping */
#define BASS_MUSIC_SURROUND 0x800
#define BASS_MUSIC_SURROUND2 0x1000
#define BASS_MUSIC_FT2MOD 0x2000      /* FastTracker 2 playback */
#define BASS_MUSIC_PT1MOD 0x4000      /* ProTracker 1 playback */
#define BASS_MUSIC_NONINTER 0x10000   /* no interpolation */
#define BASS_MUSIC_PRESCAN BASS_STREAM_PRESCAN
#define BASS_MUSIC_AUTOFREE BASS_STREAM_AUTOFREE
#define BASS_MUSIC_DECODE BASS_STREAM_DECODE
#define BASS_MUSIC_FLOAT BASS_SAMPLE_FLOAT
#define BASS_MUSIC_MONO BASS_SAMPLE_MONO
#define BASS_MUSIC_LOOP BASS_SAMPLE_LOOP

#define BASS_UNICODE 0x80000000       /* accepted; names are UTF-8 anyway */

/* STREAMPROC special values and return flag */
#define BASS_STREAMPROC_END 0x80000000 /* OR'ed into a STREAMPROC result: stream ends */

/* ---- channel types (BASS_CHANNELINFO.ctype) ------------------------- */
#define BASS_CTYPE_SAMPLE 1
#define BASS_CTYPE_RECORD 2
#define BASS_CTYPE_STREAM 0x10000
#define BASS_CTYPE_STREAM_OGG 0x10002
#define BASS_CTYPE_STREAM_MP1 0x10003
#define BASS_CTYPE_STREAM_MP2 0x10004
#define BASS_CTYPE_STREAM_MP3 0x10005
#define BASS_CTYPE_STREAM_AIFF 0x10006
#define BASS_CTYPE_STREAM_CD 0x10200
#define BASS_CTYPE_STREAM_WAV 0x40000
#define BASS_CTYPE_STREAM_PLUGIN 0x50000 /* decoded by an add-on */
#define BASS_CTYPE_STREAM_OTHER 0x60000  /* another format decoded by FFmpeg */
#define BASS_CTYPE_STREAM_TEMPO 0x1F200
#define BASS_CTYPE_MUSIC_MOD 0x20000
#define BASS_CTYPE_MUSIC_MTM 0x20001
#define BASS_CTYPE_MUSIC_S3M 0x20002
#define BASS_CTYPE_MUSIC_XM 0x20003
#define BASS_CTYPE_MUSIC_IT 0x20004

/* ---- channel attributes (BASS_ChannelSetAttribute) ------------------ */
#define BASS_ATTRIB_FREQ 1          /* playback rate, Hz (0 = original) */
#define BASS_ATTRIB_VOL 2           /* 0 .. 1 */
#define BASS_ATTRIB_PAN 3           /* -1 (left) .. +1 (right) */
#define BASS_ATTRIB_MUSIC_PANSEP 0x102  /* module pan separation, 0 .. 100 % */
#define BASS_ATTRIB_TEMPO 0x10000       /* tempo stream: tempo change, percent (-95 .. 5000) */
#define BASS_ATTRIB_TEMPO_PITCH 0x10001 /* tempo stream: pitch change, semitones (-60 .. 60) */
#define BASS_ATTRIB_TEMPO_FREQ 0x10002  /* tempo stream: playback rate, Hz */

/* ---- BASS_ChannelIsActive ------------------------------------------- */
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

/* ---- position modes ------------------------------------------------- */
#define BASS_POS_BYTE 0
#define BASS_POS_MUSIC_ORDER 1

/* ---- sync types (BASS_ChannelSetSync) ------------------------------- */
#define BASS_SYNC_POS 0           /* param = byte position */
#define BASS_SYNC_END 2           /* the channel reached its end */
#define BASS_SYNC_META 4          /* ICY/META title changed; data unused */
#define BASS_SYNC_STALL 6         /* data = 0 stalled, 1 resumed */
#define BASS_SYNC_DOWNLOAD 7      /* URL download complete */
#define BASS_SYNC_FREE 8          /* the channel was freed */
#define BASS_SYNC_OGG_CHANGE 12   /* new Ogg logical stream (comments changed) */
#define BASS_SYNC_WMA_META 0x10100 /* WMA/ASF metadata changed */
#define BASS_SYNC_MIXTIME 0x40000000 /* call at once on the mixing thread */
#define BASS_SYNC_ONETIME 0x80000000 /* remove after the first call */

/* ---- BASS_ChannelGetData length flags ------------------------------- */
#define BASS_DATA_AVAILABLE 0          /* bytes buffered */
#define BASS_DATA_FLOAT 0x40000000     /* return floats whatever the format */
#define BASS_DATA_FFT256 0x80000000    /* 128 floats */
#define BASS_DATA_FFT512 0x80000001    /* 256 floats */
#define BASS_DATA_FFT1024 0x80000002   /* 512 floats */
#define BASS_DATA_FFT2048 0x80000003   /* 1024 floats */
#define BASS_DATA_FFT_INDIVIDUAL 0x10  /* one FFT per channel, interleaved */
#define BASS_DATA_FFT_NOWINDOW 0x20    /* no Hann window */

/* ---- tag types (BASS_ChannelGetTags) --------------------------------
 * Lists are zero-terminated UTF-8 lines ended by an empty line. */
#define BASS_TAG_ID3 0          /* ID3v1 record (128 bytes) */
#define BASS_TAG_ID3V2 1        /* raw ID3v2 block */
#define BASS_TAG_OGG 2          /* Vorbis comments "key=value" list */
#define BASS_TAG_HTTP 3         /* HTTP response header lines */
#define BASS_TAG_ICY 4          /* ICY response header lines */
#define BASS_TAG_META 5         /* last ICY metadata text, e.g. "StreamTitle='x';" */
#define BASS_TAG_APE 6          /* APE tag "key=value" list */
#define BASS_TAG_MP4 7          /* MP4 metadata "key=value" list */
#define BASS_TAG_WMA 8          /* WMA/ASF metadata "key=value" list */
#define BASS_TAG_MUSIC_NAME 0x10000    /* module name */
#define BASS_TAG_MUSIC_MESSAGE 0x10001 /* module message text */
#define BASS_TAG_MUSIC_ORDERS 0x10002
#define BASS_TAG_MUSIC_INST 0x10100    /* + instrument number (0-based) */
#define BASS_TAG_MUSIC_SAMPLE 0x10300  /* + sample number (0-based) */

/* ---- built-in effects (BASS_ChannelSetFX) --------------------------- */
#define BASS_FX_BFX_DAMP 0x10008   /* dynamic amplification, BASS_BFX_DAMP */

/* BASS_FX flags */
#define BASS_FX_FREESOURCE 0x10000000 /* tempo stream: freeing it frees the source */

/* lChannel bits of BFX effects */
#define BASS_BFX_CHANALL -1
#define BASS_BFX_CHANNONE 0
#define BASS_BFX_CHAN1 1
#define BASS_BFX_CHAN2 2

/* ---- recording ------------------------------------------------------ */
#define BASS_RECORD_PAUSE 0x8000   /* start paused */
#define BASS_INPUT_OFF 0x10000
#define BASS_INPUT_ON 0x20000
#define BASS_INPUT_TYPE_MASK 0xff000000
#define BASS_INPUT_TYPE_UNDEF 0x00000000
#define BASS_INPUT_TYPE_DIGITAL 0x01000000
#define BASS_INPUT_TYPE_LINE 0x02000000
#define BASS_INPUT_TYPE_MIC 0x03000000
#define BASS_INPUT_TYPE_SYNTH 0x04000000
#define BASS_INPUT_TYPE_CD 0x05000000
#define BASS_INPUT_TYPE_PHONE 0x06000000
#define BASS_INPUT_TYPE_SPEAKER 0x07000000
#define BASS_INPUT_TYPE_WAVE 0x08000000
#define BASS_INPUT_TYPE_AUX 0x09000000
#define BASS_INPUT_TYPE_ANALOG 0x0a000000

/* ---- encoding ------------------------------------------------------- */
#define BASS_ENCODE_NOHEAD 0x1      /* no WAV header to the encoder */
#define BASS_ENCODE_FP_8BIT 0x2
#define BASS_ENCODE_FP_16BIT 0x4
#define BASS_ENCODE_FP_24BIT 0x6
#define BASS_ENCODE_FP_32BIT 0x8
#define BASS_ENCODE_PCM 0x40        /* write plain WAV to the file named as "command line" */
#define BASS_ENCODE_AUTOFREE 0x40000 /* stop when the channel is freed */
#define BASS_ACM_DEFAULT 0x1   /* the format in "form" is the chooser's default */
#define BASS_ACM_SUGGEST 0x8   /* no chooser: take the codec whose format tag is HIWORD(flags) */
/* Format tags of the system codecs (BASS_ACMFORMAT.wFormatTag). */
#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_MPEGLAYER3 0x0055
#define WAVE_FORMAT_MPEG_AAC 0x00FF
#define WAVE_FORMAT_VORBIS 0x6771
#define WAVE_FORMAT_OPUS 0x704F
#define WAVE_FORMAT_FLAC 0xF1AC

/* ---- CD ------------------------------------------------------------- */
#define BASS_CDID_UPC 1
#define BASS_CDID_CDDB 2    /* "discid tracks offset... seconds" */
#define BASS_CDID_CDDB2 3
#define BASS_CDID_TEXT 4
/* BASS_CD_INFO.rwflags bits */
#define BASS_CD_RWFLAG_READCDR 0x1
#define BASS_CD_RWFLAG_READCDRW 0x2
#define BASS_CD_RWFLAG_READCDRW2 0x4
#define BASS_CD_RWFLAG_READDVD 0x8
#define BASS_CD_RWFLAG_READDVDR 0x10
#define BASS_CD_RWFLAG_READDVDRAM 0x20
#define BASS_CD_RWFLAG_READANALOG 0x10000
#define BASS_CD_RWFLAG_READM2F1 0x100000
#define BASS_CD_RWFLAG_READM2F2 0x200000
#define BASS_CD_RWFLAG_READMULTI 0x400000
#define BASS_CD_RWFLAG_READCDDA 0x1000000
#define BASS_CD_RWFLAG_READCDDASIA 0x2000000
#define BASS_CD_RWFLAG_READSUBCHAN 0x4000000
#define BASS_CD_RWFLAG_READSUBCHANDI 0x8000000
#define BASS_CD_RWFLAG_READUPC 0x40000000

/* ---- structures ----------------------------------------------------- */
typedef struct {
    const char *name;   /* description, UTF-8 */
    const char *driver; /* driver/back-end name */
    DWORD flags;        /* BASS_DEVICE_ENABLED / _DEFAULT / _INIT */
} BASS_DEVICEINFO;

typedef struct {
    DWORD flags;     /* DSCAPS_* */
    DWORD hwsize;    /* total hardware memory (0: software mixing only) */
    DWORD hwfree;    /* free hardware memory */
    DWORD freesam;   /* free sample slots */
    DWORD free3d;    /* free 3D sample slots */
    DWORD minrate;   /* minimum sample rate */
    DWORD maxrate;   /* maximum sample rate */
    BOOL eax;        /* always FALSE */
    DWORD minbuf;    /* recommended minimum buffer length, ms */
    DWORD dsver;     /* platform audio API version (SDL major version) */
    DWORD latency;   /* output latency, ms */
    DWORD initflags; /* flags given to BASS_Init */
    DWORD speakers;  /* output channels */
    DWORD freq;      /* output sample rate */
} BASS_INFO;

typedef struct {
    DWORD freq;           /* sample rate */
    DWORD chans;          /* channel count */
    DWORD flags;          /* BASS_SAMPLE_* / BASS_STREAM_* / BASS_MUSIC_* */
    DWORD ctype;          /* BASS_CTYPE_* */
    DWORD origres;        /* original resolution in bits (0 = unknown) */
    HPLUGIN plugin;       /* add-on that decodes it, 0 = built in */
    HSAMPLE sample;       /* always 0 */
    const char *filename; /* file name or URL, if any */
} BASS_CHANNELINFO;

typedef struct {
    DWORD ctype;      /* channel type the add-on reports */
    const char *name; /* format description, e.g. "Free Lossless Audio Codec" */
    const char *exts; /* masks separated by ';', e.g. "*.flac;*.fla" */
} BASS_PLUGINFORM;

typedef struct {
    DWORD version;                  /* add-on version, 0xAABBCCDD */
    DWORD formatc;                  /* number of formats */
    const BASS_PLUGINFORM *formats; /* the formats */
} BASS_PLUGININFO;

typedef struct {
    float fTarget;  /* target level, 0 .. 1 */
    float fQuiet;   /* level below which nothing is amplified, 0 .. 1 */
    float fRate;    /* gain change per second, 0 .. 1 */
    float fGain;    /* starting gain factor (>= 1 typical) */
    float fDelay;   /* seconds of look-back for the peak, 0 .. */
    int lChannel;   /* BASS_BFX_CHAN* bits, BASS_BFX_CHANALL = all */
} BASS_BFX_DAMP;

typedef struct {
    const char *vendor;
    const char *product;
    const char *rev;
    int letter;      /* drive letter index, 0 = A (-1 when none) */
    DWORD rwflags;   /* BASS_CD_RWFLAG_* */
    BOOL canopen;
    BOOL canlock;
    DWORD maxspeed;  /* KB/s */
    DWORD cache;     /* KB */
    BOOL cdtext;
} BASS_CD_INFO;

/* ---- callbacks ------------------------------------------------------ */
/* User stream: fill up to length bytes; return bytes written, OR'ed with
 * BASS_STREAMPROC_END when the stream ends. Runs on the library's thread. */
typedef DWORD(STREAMPROC)(HSTREAM handle, void *buffer, DWORD length, void *user);
#define STREAMPROC_DUMMY ((STREAMPROC *)0)  /* no callback: silent stream */

/* DSP: float samples, interleaved, processed in place; length in bytes. */
typedef void(DSPPROC)(HDSP handle, DWORD channel, void *buffer, DWORD length, void *user);

/* Sync: data depends on the sync type. */
typedef void(SYNCPROC)(HSYNC handle, DWORD channel, DWORD data, void *user);

/* URL download: buffer holds received file data; with BASS_STREAM_STATUS
 * a call with length 0 carries the response header lines (zero-terminated
 * lines ended by an empty one); buffer NULL means the download ended. */
typedef void(DOWNLOADPROC)(const void *buffer, DWORD length, void *user);

/* Recording: return FALSE to stop. */
typedef BOOL(RECORDPROC)(HRECORD handle, const void *buffer, DWORD length, void *user);

/* The system-codec ("ACM") encoders are libavcodec's. A format names one
 * codec: the wave-format head says what it writes for the channel it was
 * chosen for (rate, channels, nominal bytes per second); the rest names the
 * libavcodec encoder, the extension of the file type written (its own
 * container: ".flac", ".ogg", ".mp3"...) and a text for a chooser. */
typedef struct {
    WORD wFormatTag;       /* WAVE_FORMAT_* */
    WORD nChannels;
    DWORD nSamplesPerSec;  /* the rate written (Opus: 48000) */
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;   /* 16 for PCM, 0 for compressed codecs */
    WORD cbSize;           /* bytes after this head */
    char codec[32];        /* libavcodec encoder name */
    char extension[8];     /* with its dot */
    char name[64];         /* "FLAC lossless", "MP3 192 kbit/s"... */
} BASS_ACMFORMAT;

/* The codec dialog: BASS_Encode_GetACMFormat hands the formats it can offer
 * to the chooser the host installed; *choice holds the default index on entry
 * and the chosen one on return. FALSE = cancelled. */
typedef BOOL(ACMCHOOSEPROC)(const char *title, const BASS_ACMFORMAT *formats, DWORD count, DWORD *choice,
                            void *user);

/* Encoder output, when the caller takes the encoded data itself. */
typedef void(ENCODEPROC)(HENCODE handle, DWORD channel, const void *buffer, DWORD length, void *user);

/* ---- set-up --------------------------------------------------------- */
BASSDEF(DWORD) BASS_GetVersion(void);
BASSDEF(BOOL) BASS_SetConfig(DWORD option, DWORD value);
BASSDEF(DWORD) BASS_GetConfig(DWORD option);
BASSDEF(BOOL) BASS_SetConfigPtr(DWORD option, const void *value);
/* device -1 = default output (SDL2), 0 = no sound (real-time clock), 1.. = SDL2 output devices */
BASSDEF(BOOL) BASS_Init(int device, DWORD freq, DWORD flags, void *win, const void *clsid);
BASSDEF(BOOL) BASS_Free(void);
BASSDEF(BOOL) BASS_Start(void);
BASSDEF(BOOL) BASS_Stop(void);
BASSDEF(BOOL) BASS_Pause(void);
BASSDEF(BOOL) BASS_GetInfo(BASS_INFO *info);
/* device 0 = "No sound", 1 = "Default", 2.. = SDL2 output devices */
BASSDEF(BOOL) BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO *info);
BASSDEF(DWORD) BASS_GetDevice(void);
BASSDEF(float) BASS_GetCPU(void);
BASSDEF(int) BASS_ErrorGetCode(void);

BASSDEF(HPLUGIN) BASS_PluginLoad(const char *file, DWORD flags);
BASSDEF(BOOL) BASS_PluginFree(HPLUGIN handle); /* 0 = all */
BASSDEF(const BASS_PLUGININFO *) BASS_PluginGetInfo(HPLUGIN handle);

/* ---- streams and modules -------------------------------------------- */
BASSDEF(HSTREAM) BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC *proc, void *user);
/* mem FALSE: file is a UTF-8 path, offset/length select part of it (length 0 = to the end).
 * mem TRUE: file points to length bytes that stay valid while the stream lives. */
BASSDEF(HSTREAM) BASS_StreamCreateFile(BOOL mem, const void *file, QWORD offset, QWORD length, DWORD flags);
BASSDEF(HSTREAM) BASS_StreamCreateURL(const char *url, DWORD offset, DWORD flags, DOWNLOADPROC *proc, void *user);
/* This library's own addition: ends the URL stream creates given this user
 * pointer (not NULL; one pointer per create). A create in progress closes its
 * connection and fails at once with BASS_ERROR_ENDED; one that has not started
 * yet fails the same way when it starts (the last few such pointers are kept).
 * A create already done is not touched: its caller frees the stream. Other
 * creates go on as before. */
BASSDEF(BOOL) BASS_StreamCancelURL(void *user);
BASSDEF(BOOL) BASS_StreamFree(HSTREAM handle);
BASSDEF(QWORD) BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);
#define BASS_FILEPOS_CURRENT 0
#define BASS_FILEPOS_DOWNLOAD 1
#define BASS_FILEPOS_END 2
#define BASS_FILEPOS_START 3
#define BASS_FILEPOS_CONNECTED 4

BASSDEF(HMUSIC) BASS_MusicLoad(BOOL mem, const void *file, QWORD offset, DWORD length, DWORD flags, DWORD freq);
BASSDEF(BOOL) BASS_MusicFree(HMUSIC handle);

/* ---- channels ------------------------------------------------------- */
BASSDEF(BOOL) BASS_ChannelPlay(DWORD handle, BOOL restart);
BASSDEF(BOOL) BASS_ChannelStop(DWORD handle);
BASSDEF(BOOL) BASS_ChannelPause(DWORD handle);
BASSDEF(DWORD) BASS_ChannelIsActive(DWORD handle);
BASSDEF(BOOL) BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO *info);
BASSDEF(QWORD) BASS_ChannelGetLength(DWORD handle, DWORD mode);     /* (QWORD)-1 on failure */
BASSDEF(QWORD) BASS_ChannelGetPosition(DWORD handle, DWORD mode);   /* (QWORD)-1 on failure */
BASSDEF(BOOL) BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
BASSDEF(double) BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos); /* negative on failure */
BASSDEF(QWORD) BASS_ChannelSeconds2Bytes(DWORD handle, double pos); /* (QWORD)-1 on failure */
BASSDEF(BOOL) BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
BASSDEF(BOOL) BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float *value);
BASSDEF(const char *) BASS_ChannelGetTags(DWORD handle, DWORD tags);
BASSDEF(HSYNC) BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC *proc, void *user);
BASSDEF(BOOL) BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
BASSDEF(HDSP) BASS_ChannelSetDSP(DWORD handle, DSPPROC *proc, void *user, int priority);
BASSDEF(BOOL) BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp); /* waits for a running callback */
BASSDEF(HFX) BASS_ChannelSetFX(DWORD handle, DWORD type, int priority);
BASSDEF(BOOL) BASS_ChannelRemoveFX(DWORD handle, HFX fx);
BASSDEF(BOOL) BASS_FXSetParameters(HFX handle, const void *params);
BASSDEF(BOOL) BASS_FXGetParameters(HFX handle, void *params);
/* length: bytes wanted, or BASS_DATA_*; decoding channels are pulled (decoded)
 * by this call; playing channels return what was last sent to the output. */
BASSDEF(DWORD) BASS_ChannelGetData(DWORD handle, void *buffer, DWORD length); /* (DWORD)-1 on failure */
BASSDEF(DWORD) BASS_ChannelGetLevel(DWORD handle); /* left low word, right high word, 0..32768; (DWORD)-1 on failure */

/* ---- recording ------------------------------------------------------ */
BASSDEF(BOOL) BASS_RecordInit(int device);
BASSDEF(BOOL) BASS_RecordFree(void);
BASSDEF(const char *) BASS_RecordGetInputName(int input);     /* NULL ends the list */
BASSDEF(DWORD) BASS_RecordGetInput(int input, float *volume);  /* BASS_INPUT_TYPE_* | BASS_INPUT_OFF; (DWORD)-1 on failure */
BASSDEF(BOOL) BASS_RecordSetInput(int input, DWORD flags, float volume); /* volume < 0 = unchanged */
BASSDEF(HRECORD) BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC *proc, void *user);

/* ---- tempo and effects ---------------------------------------------- */
BASSDEF(DWORD) BASS_FX_GetVersion(void);
/* chan must be a decoding channel; the result replaces it for playback.
 * Its position and length are those of the source, in the source's bytes. */
BASSDEF(HSTREAM) BASS_FX_TempoCreate(DWORD chan, DWORD flags);
BASSDEF(DWORD) BASS_FX_TempoGetSource(HSTREAM chan);

/* ---- CD ------------------------------------------------------------- */
BASSDEF(BOOL) BASS_CD_GetInfo(DWORD drive, BASS_CD_INFO *info);
BASSDEF(BOOL) BASS_CD_IsReady(DWORD drive);
BASSDEF(DWORD) BASS_CD_GetTracks(DWORD drive);                  /* (DWORD)-1 on failure */
BASSDEF(DWORD) BASS_CD_GetTrackLength(DWORD drive, DWORD track); /* bytes; (DWORD)-1 = data track / failure */
BASSDEF(const char *) BASS_CD_GetID(DWORD drive, DWORD id);
BASSDEF(HSTREAM) BASS_CD_StreamCreate(DWORD drive, DWORD track, DWORD flags);
BASSDEF(BOOL) BASS_CD_Analog_Play(DWORD drive, DWORD track, DWORD pos); /* pos in frames of 1/75 s */
BASSDEF(BOOL) BASS_CD_Analog_Stop(DWORD drive);
BASSDEF(DWORD) BASS_CD_Analog_IsActive(DWORD drive);     /* BASS_ACTIVE_* */
BASSDEF(DWORD) BASS_CD_Analog_GetPosition(DWORD drive);  /* frame in the low word, track in the high word */
/* Our own additions: the device node or CUE sheet a drive reads (nullptr for
 * no such drive), and the analog position in frames from the track's start,
 * whole (the low word above wraps after 14:33). */
BASSDEF(const char *) BASS_CD_GetDriveSource(DWORD drive);
BASSDEF(DWORD) BASS_CD_Analog_GetTrackFrame(DWORD drive); /* (DWORD)-1 when not playing */
/* Adds the CD image of a CUE sheet (an absolute path) as a drive after those of
 * VELMORA_CD_IMAGES, for the rest of the process's run, and returns its drive
 * number: the same drive when the sheet is one already. Nothing is read here.
 * (DWORD)-1 with BASS_ERROR_ILLPARAM for an empty name, BASS_ERROR_NOTAVAIL
 * without libcdio. */
BASSDEF(DWORD) BASS_CD_AddImage(const char *cue);

/* ---- encoding ------------------------------------------------------- */
BASSDEF(HENCODE) BASS_Encode_Start(DWORD handle, const char *cmdline, DWORD flags, ENCODEPROC *proc, void *user);
BASSDEF(DWORD) BASS_Encode_IsActive(DWORD handle); /* BASS_ACTIVE_* */
BASSDEF(BOOL) BASS_Encode_Stop(DWORD handle);
/* formlen 0: the size of the largest format (sizeof(BASS_ACMFORMAT)). Else
 * asks the chooser (none installed: the default is taken) and fills form;
 * returns the format's size, 0 with BASS_ERROR_ACM_CANCEL when cancelled. */
BASSDEF(DWORD) BASS_Encode_GetACMFormat(DWORD handle, void *form, DWORD formlen, const char *title, DWORD flags);
/* Writes the channel's sound through the format's codec into file, in the
 * format's own container; sizes and trailer are written at stop. */
BASSDEF(HENCODE) BASS_Encode_StartACMFile(DWORD handle, const void *form, DWORD flags, const char *file);
/* Our own addition: installs the codec dialog (NULL removes it). */
BASSDEF(BOOL) BASS_Encode_SetACMChooser(ACMCHOOSEPROC *proc, void *user);
/* Our own addition: what the last BASS_Encode_Stop on the calling thread
 * found of the encoder it stopped: the program's exit status (-1 when no
 * program ran: a WAV file or a system codec; 128 + n when signal n ended it),
 * whether a write to it failed, and what the program wrote to its standard
 * error (which never reaches the host's): its start, and its end after a line
 * "..." when there was more. FALSE when nothing was stopped on this thread. */
typedef struct {
    int exitStatus;
    BOOL writeFailed;
    char errorOutput[4200];
} BASS_ENCODE_REPORT;
BASSDEF(BOOL) BASS_Encode_GetLastReport(BASS_ENCODE_REPORT *report);

/* ---- tags ----------------------------------------------------------- */
/* format: text with %TITL %ARTI %ALBM %GNRE %YEAR %CMNT %TRCK %COMP %COPY
 * %SUBT %AART %DISC placeholders; absent tags give empty text. The result
 * stays valid until the next TAGS_Read on the same thread. */
BASSDEF(BOOL) TAGS_SetUTF8(BOOL enable);
BASSDEF(const char *) TAGS_Read(DWORD handle, const char *format);
BASSDEF(DWORD) TAGS_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_BASS_H */
