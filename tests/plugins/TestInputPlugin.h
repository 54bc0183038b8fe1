#pragma once
// Steering record of the scriptable test input plug-in (TestInputPlugin.cpp).

enum TestPluginMode {
  ModeRecords = 0,    // three records, one with an unsafe name
  ModeEmpty = 1,      // an empty, valid result
  ModeDamaged = 2,    // one record, then a damaged one
  ModeThrow = 3,      // Begin, OpenFile and ExtractFile throw
  ModePicture = 4,    // a 2 x 2 picture with padded rows
  ModeBadPicture = 5  // a picture whose stride is too small
};

struct TestPluginState {
  int BeginCalls, OpenCalls, ExtractCalls, FinishCalls;
  int OpenResult, ExtractResult, Mode;
  char LastOpen[1024], LastExtractName[1024], LastExtractFolder[1024];
};
