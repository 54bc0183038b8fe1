#pragma once
// Generated media of the video tests and a wait that keeps events flowing.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

#include "support/TestUtil.h"

namespace mediatest {

// ffmpeg's testsrc (320 x 240 unless given) with a 440 Hz tone; extra output
// options choose the codec. False when ffmpeg fails.
bool MakeTestVideo(const QString &path, double seconds, const QStringList &outputOptions,
                   const QString &size = QStringLiteral("320x240"));
// A DVD folder (VIDEO_TS) made by dvdauthor from one generated MPEG-2 title;
// returns the path of its VIDEO_TS.IFO, empty on failure.
QString MakeDvdFolder(const QString &folder, double seconds);
// A type-0 MIDI file: a few piano notes, half a second each.
QByteArray MakeMidiFile();
// Processes events until the condition holds or the bound runs out.
bool WaitUntil(const std::function<bool()> &condition, int boundMs);
// Processes events for a while.
void Pump(int ms);
// Whether the picture shows testsrc's colour bars at the top: the eight bar
// colours at the centres of the picture's eighths of Rect, one row down.
bool HasTestsrcBars(const QImage &picture, const QRect &rect, QString *why = nullptr);
using testutil::Mp4WithItems;
// count free-form items. The framework's MP4 demuxer takes minutes over
// 100,000 of them before its first picture.
QByteArray Mp4WithManyItems(QByteArray mp4, int count, bool InUdta = false);
using testutil::Mp4TextItem;
// Heap bytes in use now, every arena and mapped block counted.
uint64_t HeapInUse();
// Root mean square of the 16-bit samples of a WAV file's data, 0 when none.
double WavRms(const QString &path);

}  // namespace mediatest
