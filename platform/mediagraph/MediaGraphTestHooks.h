#pragma once
// Only the tests include this: they make the media framework fail to load
// and put it back afterwards.

namespace mediagraph {

// Forgets the outcome of InitialiseMediaFramework; the next one opens
// CoreFileName in place of GStreamer's core library (null: its own again).
void ReloadMediaFrameworkForTests(const char *CoreFileName);

// Counted over every probe so far: the tag events that reached the ends of
// a probe's graph, and the decoders it made.
struct TProbeTraceForTests {
  int TagEventsAtEnds = 0;
  int Decoders = 0;
};
TProbeTraceForTests ProbeTraceForTests();

}  // namespace mediagraph
