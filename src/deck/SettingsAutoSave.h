#pragma once
// The settings file is written a moment after a setting changed, not only at
// exit, so a crash or a kill loses at most the last moments. The settings
// are plain values every unit writes at will: the deck's tick compares them
// (with the windows' places and sliders stored into them first, as the skin
// unload does) against what it saw last, and a difference starts the save.
// Nothing else wakes: an idle player keeps the deck's one timer.
//
// The encoder and freedb server lists are written whole a moment after they
// changed: their editors count each change, and the tick compares the
// counts. A save of the settings first writes the library and list files
// that do not exist yet, so that a start after a crash never takes a file
// the first session had no time to write for one that was lost.

// From the end of the second start-up phase (the settings were read and the
// skin applied) to the close query, whose skin unload writes the file.
void StartSettingsAutoSave();
void StopSettingsAutoSave();
// Called by the deck's display timer.
void CheckSettingsForChanges();
// The program ends without its close query (the display is gone): the
// list files and the settings file are written as the close writes them
// (with the windows' places), and the automatic save stops.
void SaveSettingsBeforeExit();
