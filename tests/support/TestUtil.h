#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <vector>

namespace testutil {

// Writes bytes to a file, creating folders on the way; fails the test on error.
void WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);
// A file of holeBytes of zeros that take no disk (a sparse file) followed by
// tail, e.g. an own file's long run of empty entries ending in a damaged one.
// False on error.
bool WriteSparseFile(const QString &path, qint64 holeBytes, const QByteArray &tail);

// Little-endian numbers inside file bytes (WAV headers and the like).
uint32_t Le32(const QByteArray &bytes, int at);
uint16_t Le16(const QByteArray &bytes, int at);

// Runs a command (argv, no shell) and returns its exit code; output is discarded.
int Run(const QStringList &argv, int timeoutMs = 60000);

// Asks done() every 50 ms until it says yes, boundMs pass or going() says
// no. The first yes counts and done() is not asked again: it may search a
// display, and a search made while a window goes can fail once after it
// found what it sought.
bool WaitForFirstYes(const std::function<bool()> &done, int boundMs, const std::function<bool()> &going);

// Runs a tool that asks the X server (xdotool, xprop) and returns its
// trimmed output. A window that goes while the tool walks the windows makes
// it fail with BadWindow and print nothing: it is asked again (a few times).
QString DisplayToolOutput(QStringList argv,
                          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Generates a short fixture with ffmpeg's lavfi sources, e.g.
// MakeTone("a.wav", 1000, 2.0) or with extra output options.
bool MakeTone(const QString &path, int frequencyHz, double seconds,
              const QStringList &extraOutputOptions = {});

// Copies the build's program folder (the executable, its libraries and the
// default visualisation module, and with withInputPlugins the input plug-ins)
// into folder, so a test can run the player from a program folder of its own.
// Returns false when anything fails to copy.
bool CopyProgramFolder(const QString &folder, bool withInputPlugins = false);

// A CD image of raw 2352-byte sectors: <name>.bin and <name>.cue in folder.
// An audio track holds a tone whose level rises through the track (no two
// places of a track hold the same samples), the same on both channels; a
// track of hz 0 is a data track of zeros.
struct CdImageTrack {
  int sectors;
  int hz;
};
int16_t CdImageSample(const CdImageTrack &track, int frame);
// Returns the CUE sheet's path, empty on failure.
QString WriteCdImage(const QString &folder, const QString &name, const std::vector<CdImageTrack> &tracks);

// A TCP socket listening on 127.0.0.1 at a port the system picks: the test
// servers' first step. Returns the socket (-1 on failure) and sets port.
int ListenOnLoopback(int backlog, int &port);

// An ID3v2.3 tag of text frames ("TIT2", "TPE1"...) in order, then a
// binary frame of binaryBytes (a cover picture's place, "APIC") when not 0.
QByteArray Id3v2Tag(const QList<QPair<QByteArray, QString>> &frames, int binaryBytes = 0);
// An ID3v1 tag (128 bytes) with a title and an artist.
QByteArray Id3v1Tag(const QByteArray &title, const QByteArray &artist);

// An MP4 item of the list with one text value ("\xa9nam": the title).
QByteArray Mp4TextItem(const char *type, const QByteArray &text);
// The MP4 file (moov last, as ffmpeg writes it, with a title so that the
// list exists) with items (whole atoms) appended to its moov/udta/meta/ilst,
// the sizes of the atoms around made right; empty when it has no such list.
// InUdta: added to moov/udta itself, its "meta" renamed "free", so that the
// media framework's MP4 demuxer takes the udta for the list.
QByteArray Mp4WithItems(QByteArray mp4, const QByteArray &items, bool InUdta = false);

}  // namespace testutil
