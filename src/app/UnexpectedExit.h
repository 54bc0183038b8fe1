#pragma once
// The program ends through the deck's close query: it saves the files and
// stops every thread before the message loop returns. Two other roads end
// the process while threads still run: the toolkit calls exit(1) by itself
// when the connection to the display breaks (a logout, a crashed or
// restarted X server, a closed remote session), and any library may call
// exit(). The static destructors would then run under those threads (a
// condition variable destroyed while a thread waits on it blocks for ever).
//
// Both roads are taken over here. The toolkit warns that the connection
// broke on the main thread just before it exits; that warning, and failing
// it an exit handler, run EndWithoutClose once: it saves what the close query
// saves without a window (settings, encoder and server lists, waiting delayed
// saves, the library file, the playlist) and stops and joins the
// visualisation thread, the background downloads, the freedb workers, the
// library file's writer, the Internet connect thread and the sound library's
// threads (mixer, sync, downloads, recording), with messages going to
// standard error. It processes no events: the broken
// connection would only exit again.

// After the application object exists, on the main thread: hooks the
// toolkit's messages and registers the exit handler.
void InstallUnexpectedExitHandling();
// Registers the exit handler once more, right before the engine and the
// visualisation module start, so that it runs before the destructors of
// everything made until then (exit handlers run in reverse order).
void RegisterExitHandlerAgain();
// The message loop has returned: stops what may still run (idempotent), so
// that a later exit finds nothing to stop.
void StopThreadsAfterMessageLoop();
// The end is decided and every thread of ours should be joined: under the
// test event log only, registers an exit handler that logs
// "static-destruction-threads" with the names of our threads still running
// (none: nothing after it). Registered last, it runs first of the exit
// handlers and static destructors, which run in reverse order of
// registration: so it sees what they would run under.
void WatchThreadsAtStaticDestruction();
