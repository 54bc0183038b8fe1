// Places the built-in skin's pixel pack (written by the skin generator at
// build time) in the program's read-only data, aligned for 32-bit rows.
// Assembled from the file as it is: no multi-megabyte array for the compiler.
#include "defaultskin_pixels.h"

#ifndef VELMORA_DEFAULT_SKIN_PIXELS_FILE
#error "the build names the pixel pack"
#endif

// The digest stands in the assembly text, so a compiler cache that hashes
// this file's text sees a changed pack.
__asm__(".pushsection .rodata.velmora_default_skin_pixels, \"a\", @progbits\n"
        "# pack " VELMORA_DEFAULT_SKIN_PIXELS_DIGEST "\n"
        ".balign 64\n"
        ".globl VelmoraDefaultSkinPixels\n"
        ".hidden VelmoraDefaultSkinPixels\n"
        "VelmoraDefaultSkinPixels:\n"
        ".incbin \"" VELMORA_DEFAULT_SKIN_PIXELS_FILE "\"\n"
        ".globl VelmoraDefaultSkinPixelsEnd\n"
        ".hidden VelmoraDefaultSkinPixelsEnd\n"
        "VelmoraDefaultSkinPixelsEnd:\n"
        ".popsection\n");
