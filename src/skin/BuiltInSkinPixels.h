#pragma once
// The pictures of the built-in skin, as the build stores them: one pack of
// 32-bit RGB pixels (QImage::Format_RGB32, native byte order) that is part of
// the program file (BuiltInSkinPixels.cpp includes it with the assembler's
// .incbin). A picture is used where it lies: nothing is decoded or copied at
// a skin load, and only the pages a window draws are ever read.
//
// Layout: a header, Count index entries, then each picture's rows at an
// offset aligned to PixelPackAlignment. The generator that writes it runs on
// the machine that builds the program, so the byte order is that of the
// program.
#include <cstdint>

constexpr char PixelPackMagic[16] = "VELMORA-PIXELS1";
constexpr uint32_t PixelPackAlignment = 64;

struct TPixelPackHeader {
  char Magic[16];
  uint32_t Count;
  uint32_t Reserved[3];
};

struct TPixelPackEntry {
  char Name[48];  // base name, NUL-terminated
  uint32_t Offset;  // from the start of the pack
  uint32_t Width;
  uint32_t Height;
  uint32_t Reserved;
};

static_assert(sizeof(TPixelPackHeader) == 32 && sizeof(TPixelPackEntry) == 64, "the pack layout is fixed");
