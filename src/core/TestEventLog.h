#pragma once
// Start-up, hand-over, message and shut-down events for the tests that drive the
// program as a separate process. When the environment variable
// VELMAP5_TEST_EVENT_LOG names a file, each event is appended to it as one
// line "<pid> <event> <detail>"; otherwise nothing happens. The log only
// reports what the program does; it changes none of it.
#include <QString>

void TestEventLog(const char *event, const QString &detail = QString());

// Under the event log only: called with each event after it is logged. The
// program's test hook (src/app/UnexpectedExit) ends the program there at a
// moment a test names, to take each road out at each moment of the start and
// of the end.
using TTestEventHook = void (*)(const char *event);
void SetTestEventHook(TTestEventHook Hook);
