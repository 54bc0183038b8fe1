#pragma once
// The playlist's total time counts every entry, also those whose lines were
// never drawn (their tags, and so their lengths, are read only when a line
// is first drawn). A worker thread reads the lengths of such entries, a
// batch at a time, and the main thread stores them into the records, so the
// total the playlist window shows becomes the list's real one; until every
// entry is counted the window says it is still counting.
//
// The main thread drives it from the playlist window's timer (Step): each
// step looks at a bounded run of lines, so a list of hundreds of thousands
// of entries never holds the window up. Only files the sound library reads
// itself (streams and modules) are counted on the worker, through the
// engine's GetFileLength; other entries
// (stations, CD tracks, videos, archive members) keep waiting for their
// drawing. A length that cannot be read is stored as -1 (unknown). The
// worker holds one batch in and one out; StopPlaylistLengthCount cancels and
// joins it, and every road out of the program calls it before the engine
// shuts down.
#include <cstdint>

class TPlayListBox;

// Lines looked at per step, and entries read per batch. Larger batches end
// a long count sooner, but keep the player busy longer and left twice the
// memory per entry behind in the whole-program benchmark.
constexpr int PlaylistLengthScanLines = 4096;
constexpr int PlaylistLengthBatch = 256;

// One step on the main thread: stores a finished batch, starts the next.
// True while entries of the list remain to be counted.
bool StepPlaylistLengthCount(TPlayListBox &List);
// Cancels the batch being read and joins the worker (any thread road out).
void StopPlaylistLengthCount();
// Entries stored by the count since start (tests).
int64_t PlaylistLengthsCounted();
