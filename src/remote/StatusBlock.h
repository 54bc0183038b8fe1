#pragma once
// The external-control status block: the player's state published for other
// programs in a named POSIX shared-memory object of 3345 bytes. The deck's
// display timer rewrites it every tick; the player never reads it back.
//
// The object is private to the user: created with mode 0600, and an existing
// object is used only when it belongs to this user, nobody else may write it
// and it already has the block's size (a reader or a second start may have
// it mapped, so it is never resized). The process that created the object
// unlinks it when it closes the block.
#include <QString>
#include <cstdint>

// Layout (little-endian). Each text field is 256 bytes: a length byte and up
// to 255 bytes of UTF-8, cut on a character boundary, zero behind the text.
constexpr int ApiSharedBlockSize = 3345;
constexpr uint32_t ApiSharedBlockMagic = 3344;  // the value at offset 0
constexpr int ApiTextFieldSize = 256;
enum ApiSharedBlockOffset : int {
  ApiOffset_Magic = 0,
  ApiOffset_ExecutablePath = 4,
  ApiOffset_ProgramVersion = 260,
  ApiOffset_ElapsedTime = 516,
  ApiOffset_TotalTime = 772,
  ApiOffset_Title = 1028,
  ApiOffset_Artist = 1284,
  ApiOffset_Album = 1540,
  ApiOffset_PlaylistPosition = 1796,
  ApiOffset_FileName = 2052,
  ApiOffset_Status = 2308,
  ApiOffset_Channels = 2564,
  ApiOffset_Kbps = 2820,
  ApiOffset_SampleRate = 3076,
  ApiOffset_NormalBGColour = 3332,
  ApiOffset_CurrentColour = 3336,
  ApiOffset_NormalColour = 3340
};
constexpr int ApiTextFieldCount = 13;

// What one tick publishes: the thirteen texts in offset order, then the
// three playlist colours (0x00BBGGRR).
struct TApiBlockValues {
  QString Texts[ApiTextFieldCount];
  int32_t NormalBG = 0;
  int32_t Current = 0;
  int32_t Normal = 0;
};

// Unit globals.
extern bool ApiMappingOpen;        // the block is created and mapped
extern bool ApiMappingFirstWrite;  // the next tick clears the block instead of writing it
// The object's name; tests point it elsewhere so runs never meet.
extern QString ApiMappingName;     // "/velmoraplayerapimappingfilev4"

// The unit's initialisation: closed, first write pending.
void VelmoraPlayerApiUnitInit();

// Creates or opens the object and maps it; writes 3344 at offset 0. False
// (and nothing mapped) when it cannot be created, opened, checked or mapped.
bool OpenApiMapping();
// Unmaps the block; the creator also removes the object's name.
void CloseApiMapping();

// One display-timer step (only while a skin is loaded and the block is
// open): clears the block on the first tick, else writes the current values,
// which Collect gives (the deck's, only when they are written).
void UpdateApiSharedBlock(TApiBlockValues (*Collect)());
// Between ticks (a seek): writes the current values at once, so readers see
// the new position without waiting for the next tick. Nothing while the
// first tick's clearing is still due.
void RefreshApiSharedBlock(TApiBlockValues (*Collect)());

// The writing itself, on any 3345-byte buffer.
void ClearApiSharedBlock(uint8_t *Block);
void WriteApiSharedBlock(uint8_t *Block, const TApiBlockValues &Values);
// One 256-byte text field: UTF-8 cut at 255 bytes without splitting a
// character; the bytes behind the text are zeroed.
void WriteApiTextField(uint8_t *Field, const QString &Text);
// The mapped block, or nullptr while closed.
uint8_t *ApiSharedBlock();
