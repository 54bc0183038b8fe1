#pragma once
// An encoder attached to a channel (Encode.cpp). Guarded by its channel's
// lock; the handle table by the encoder mutex.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bass.h"

namespace bass {

class Channel;
class CodecWriter;

struct Encoder {
    ~Encoder();
    HENCODE handle = 0;
    DWORD channel = 0;
    DWORD freq = 0, chans = 0, bits = 16;
    bool isFloat = false;
    bool toPipe = true;      // a program's standard input; else a WAV file
    std::unique_ptr<CodecWriter> codec;  // a system-codec file instead of either
    bool autoFree = false;
    bool active = false;
    bool failed = false;     // a write failed
    int exitStatus = 0;
    bool hadProgram = false; // a program was started (exitStatus is its own)
    int fd = -1;
    pid_t pid = -1;
    // The program's standard error, read by a thread of its own so that a
    // talkative encoder never blocks on a full pipe; only its start and its
    // end are kept (ErrorOutput).
    int errFd = -1;
    std::thread errReader;
    std::atomic<bool> errStop{false};
    std::mutex errMutex;
    std::string errHead, errTail;
    bool errCut = false;
    unsigned long long dataBytes = 0;
    std::vector<char> converted;

    // Converts and writes a block; false once the encoder has stopped.
    bool Feed(const float *buf, DWORD frames);
    // Closes the input (WAV file: sizes set) and waits for the program;
    // true when everything was written and the program ended with status 0.
    bool Finish();
    // The program is still running (reaps it when it has ended).
    bool ProcessRunning();
    // What the program wrote to its standard error: the start, and the end
    // after a line "..." when there was more than both hold.
    std::string ErrorOutput();
    void ReadErrors();
    void KeepErrors(const char *data, size_t size);
};

// Splits an encoder command line into arguments: blanks separate, double
// quotes group, a backslash escapes a double quote or a backslash.
std::vector<std::string> SplitCommandLine(const std::string &line);
// A 44-byte PCM (or IEEE float) WAV header; 0xFFFFFFFF data bytes = unknown.
std::string WavHeader(DWORD freq, DWORD chans, DWORD bits, bool isFloat, uint32_t dataBytes);
std::shared_ptr<Encoder> StartEncoder(Channel &ch, const std::string &cmdline, DWORD flags, int *error);
// Stops and forgets every encoder of a channel (the channel is being freed).
void StopChannelEncoders(Channel &ch);

}  // namespace bass
