#pragma once
// Helpers of the sound library tests: fixtures made with ffmpeg, a small
// tracker module written byte by byte, decoding channels pulled to the end,
// and a loopback ICY radio server.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bass.h"
#include "support/TestUtil.h"

namespace basstest {

// BASS_Init on a device for the life of a test; BASS_Free at the end.
class Session {
public:
    explicit Session(int device = 0, DWORD freq = 44100);
    ~Session();
    bool ok = false;
};

// Runs ffmpeg with the given arguments (no shell); true on success.
bool Ffmpeg(const QStringList &args);
// A stereo 44.1 kHz sine (peak 0.5 unless given) of the given frequency and
// length, encoded by the output file's extension (wav, mp3, ogg, flac...).
std::string MakeSine(const QTemporaryDir &dir, const QString &name, int hz, double seconds,
                     const QStringList &extra = {}, double amplitude = 0.5);
// Writes a 4-channel ProTracker module: one square-wave sample named
// "Square", one note, a pattern break after 16 rows (1.92 s at speed 6).
std::string WriteModule(const QTemporaryDir &dir, const QString &name, const char *title);

using testutil::Mp4TextItem;
using testutil::Mp4WithItems;
// An item whose 64-bit size wraps past the end of memory when added to its
// offset.
QByteArray Mp4WrappingItem();

// Pulls a decoding channel to its end as floats (bounded by maxSeconds).
std::vector<float> DecodeAll(DWORD handle, double maxSeconds = 120.0);
// Index of the largest value.
int PeakBin(const float *values, int count);
// Largest absolute sample of one channel of interleaved data.
float PeakOf(const std::vector<float> &data, int chans, int channel);

// Waits (polling) until pred is true or the limit passes; returns pred().
template <typename Pred>
bool WaitFor(Pred pred, int limitMs = 10000) {
    for (int waited = 0; waited < limitMs && !pred(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
}

// A one-connection radio server on 127.0.0.1. Mode Radio answers with
// ICY (or HTTP/1.0) headers and sends the MP3 with metadata blocks every
// metaint bytes: "First Song" at the start, "Second Song" from the middle.
// Mode Silent accepts and never answers; NotFound answers 404; Stall sends
// the headers and half the stream, then goes quiet; File answers as a web
// server does with a file (Content-Length, no icy headers or blocks).
// Metaint 0 sends the data as it is, without metadata blocks. Everything ends
// within 20 s.
class IcyServer {
public:
    // HostileTitles: the audio (looped) one byte per metadata block, each
    // block a new title of 4 KB, for as long as the client reads.
    enum class Mode { Radio, Silent, NotFound, Stall, HostileTitles, File };
    IcyServer(Mode mode, std::vector<char> mp3, bool icyStatusLine, int metaint = 4096);
    ~IcyServer();
    std::string Url() const;
    std::string request() const { return request_; }
    // The client's connection was taken in.
    bool ClientArrived() const { return clientArrived_; }
    // The client closed the connection (HostileTitles, Silent).
    bool ClientGone() const { return clientGone_; }
    unsigned long long BytesSent() const { return bytesSent_; }

private:
    void Serve();
    void ServeHostileTitles(int fd, const std::string &head);
    Mode mode_;
    std::vector<char> mp3_;
    bool icyStatus_;
    int metaint_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clientArrived_{false};
    std::atomic<bool> clientGone_{false};
    std::atomic<unsigned long long> bytesSent_{0};
    std::string request_;
    std::thread thread_;
};

}  // namespace basstest
