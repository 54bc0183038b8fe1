// A scriptable input plug-in for the host tests. Built several times with
// different tags, types and extensions (see CMakeLists.txt); the test steers
// it and reads what it was called with through vptest_State().
#include <cstring>
#include <stdexcept>

#include "platform/plugins/InputPluginCommon.h"
#include "tests/plugins/TestInputPlugin.h"

namespace {

// The test sets and reads State through vptest_State; the host reads the record held in Result.
TestPluginState State;
TInputPluginResult Result;
// Two rows of three pixels: with a stride of 12 each row skips its third pixel, while
// ModeBadPicture's stride of 4 is smaller than one row of two 4-byte pixels.
const uint32_t Pixels[2 * 3] = {0xFFFF0000, 0xFF00FF00, 0xDEADBEEF, 0xFF0000FF, 0x80FFFFFF, 0xDEADBEEF};

const Tvpinput_plugin_Format_Record Formats[] = {
    {"Test format", TEST_PLUGIN_EXTENSION1},
    {"Test format 2", TEST_PLUGIN_EXTENSION2},
};
const Tvpinput_plugin_INFO Info = {7, 0, "Test plug-in " TEST_PLUGIN_TAG, TEST_PLUGIN_TYPE, 0,
                                   TEST_PLUGIN_SEARCH_FOLDER, 2, 0, Formats};

// Copies at most 1023 characters and always terminates, so To must hold 1024 bytes.
void Copy(char *To, const char *From) {
  std::strncpy(To, From, 1023);
  To[1023] = '\0';
}

int32_t Begin() {
  ++State.BeginCalls;
  // The call is counted before throwing, so the test sees the attempt.
  if (State.Mode == ModeThrow) throw std::runtime_error("Begin");
  Result.Clear();
  return 0;
}

int32_t OpenFile(const char *Name) {
  ++State.OpenCalls;
  Copy(State.LastOpen, Name);
  if (State.Mode == ModeThrow) throw std::runtime_error("OpenFile");
  switch (State.Mode) {
    case ModeRecords:
      // The records include a ../ name and a name in a sub-folder.
      Result.SetRecords({NewPlayListBoxItem(QStringLiteral(TEST_PLUGIN_TAG "-one.mp3")),
                         NewPlayListBoxItem(QStringLiteral("../evil.mp3")),
                         NewPlayListBoxItem(QStringLiteral("sub/" TEST_PLUGIN_TAG "-two.ogg"))});
      break;
    case ModeEmpty:
      Result.SetRecords({});
      break;
    case ModeDamaged:
      Result.SetRecords({NewPlayListBoxItem(QStringLiteral("kept.mp3")),
                         NewPlayListBoxItem(QStringLiteral("lost.mp3"))});
      // Declaring one byte fewer than was written leaves the last record incomplete.
      Result.Record.RecordSize -= 1;
      break;
    case ModePicture:
    case ModeBadPicture:
      Result.Record.PicturePixels = reinterpret_cast<const uint8_t *>(Pixels);
      Result.Record.PictureWidth = 2;
      Result.Record.PictureHeight = 2;
      Result.Record.PictureStride = State.Mode == ModePicture ? 12 : 4;
      Result.Record.PictureFormat = VPINPUT_PICTURE_ARGB32;
      break;
  }
  return State.OpenResult;
}

int32_t ExtractFile(const char *Name, const char *Folder) {
  ++State.ExtractCalls;
  Copy(State.LastExtractName, Name);
  Copy(State.LastExtractFolder, Folder);
  if (State.Mode == ModeThrow) throw std::runtime_error("ExtractFile");
  return State.ExtractResult;
}

void Finish() {
  ++State.FinishCalls;
  // Clearing here drops the records before the next Begin.
  Result.Clear();
}

// Result.Record keeps a fixed address, so the host reads each OpenFile's result through this one
// pointer.
Tvpinput_plugin_structure Plugin = {0, nullptr, &Result.Record, &Info,
                                    Begin, OpenFile, ExtractFile, Finish};

}  // namespace

VPINPUT_PLUGIN_EXPORT Tvpinput_plugin_structure *vpinput_Plugin_Interface(void) { return &Plugin; }
// This is exported beside the plug-in interface so tests can reach State through dlsym.
VPINPUT_PLUGIN_EXPORT TestPluginState *vptest_State(void) { return &State; }
