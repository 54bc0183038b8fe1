#pragma once
// The WAV writer tap, recording into an encoder and conversion of files.
//
// Threads. WAVWriterDSPProc runs on the sound library's mixer thread and
// EncoderRecordProc on its recording thread; everything else runs on the main
// thread. The WAV writer's file is shared under a mutex; its data count and
// failure flag are atomics the main thread reads.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

#include "bass.h"
#include "engine/EncoderList.h"
#include "engine/EngineApi.h"

class QProgressBar;

struct BASSAPI_Encoder_Structure {
  QString Name, CommandLine, OutputPath, Extension, InputBits;
};
extern BASSAPI_Encoder_Structure CurrentEncoder;
extern HRECORD RecordHandle;

// The WAV writer: a 16-bit PCM file of whatever the playing channel sends
// through its DSP chain. The header always says 16 bits, the channel count
// given at the open and the rate; blocks of another channel count are mixed
// down or spread. A failed write, or a file about to pass 4 GiB (its sizes
// are 32-bit), stops the writing; the close then tells the user.
void BASSAPI_OpenWAVWriter(uint8_t channels, uint32_t sampleRate, uint8_t bitsPerSample);
void BASSAPI_CloseWAVWriter();
void BASSAPI_StartWAVWriterDSP();
void BASSAPI_StopWAVWriterDSP();
void WAVWriterDSPProc(HDSP handle, DWORD channel, void *buffer, DWORD length, void *user);
int16_t FloatToSample16(float x);

void StartRecording();
void StopRecording();
// The codec dialog of the "ACM (Internal)" encoder: the codecs the sound
// library offers (libavcodec's) in order and the default's index; returns the
// chosen index, -1 when cancelled. A Qt list dialog unless tests replace it.
std::function<int(const QStringList &codecs, int defaultIndex)> &AcmCodecChooser();
BOOL EncoderRecordProc(HRECORD handle, const void *buffer, DWORD length, void *user);
void BASSAPI_SelectRecordingInput();

// Why a conversion cannot use the encoder of that index (none of that
// number, or the system codec, which only records); empty when it can.
QString ConversionEncoderRefusal(int32_t encoderIndex);
// True for the list's system codec: a run of conversions asks once, before
// its first file, so the run gives one box, not one a file.
bool EncoderOnlyRecords(int32_t encoderIndex);
bool BASSAPI_ConvertFile(const QString &inputFile, const QString &outputName, const QString &outputFolder,
                         bool useOutputFolder, int32_t encoderIndex, QProgressBar *progressBar,
                         bool keepSubfolders, const TVELMAP_AUDIOVIDEO_API_AudioFileTags &tags, bool *cancel);
// True while a conversion or a run of them runs (a second conversion is
// refused meanwhile; the close, transport and playlist commands wait).
bool ConversionRunning();
// Sets the Cancel flag of the file being converted and cancels the run it
// belongs to: the conversion stops at its next block.
void CancelRunningConversion();
// A run of conversions, one file after the other: ConversionRunning() stays
// true between them; Cancelled() once CancelRunningConversion() was called.
class TConversionRun {
 public:
  TConversionRun();
  ~TConversionRun();
  TConversionRun(const TConversionRun &) = delete;
  TConversionRun &operator=(const TConversionRun &) = delete;
  bool Cancelled() const;
};

// Steps, plain functions.
// Splits a command line into arguments: blanks separate, double quotes group,
// a backslash escapes a double quote or a backslash (the sound library reads
// the joined line back with the same rules).
QStringList SplitEncoderCommandLine(const QString &line);
QString JoinEncoderArguments(const QStringList &args);
// The encoder's command line for the sound library: the template is split
// into arguments first, then "%outputfile%" and the tag placeholders are
// replaced inside each argument, so no tag text can add an argument or reach
// a shell. "%06" is the file name of tags' FileName without its folder and
// extension. With tags null only "%outputfile%" is replaced.
QString BuildEncoderCommandLine(const QString &templ, const QString &outputFile,
                                const TVELMAP_AUDIOVIDEO_API_AudioFileTags *tags);
// One path part made from outside text: no "/", no control characters, never
// "." or ".." or empty.
QString SanitizeFileNamePart(const QString &part);
// The output path (without extension) of a conversion; the file always stays
// inside outputFolder when useOutputFolder is set.
QString ConversionOutputPath(const QString &outputName, const QString &outputFolder, bool useOutputFolder,
                             bool keepSubfolders);
DWORD EncoderInputBitsFlags(const QString &inputBits);
// One file on disk under two names: the same name (without regard to case),
// the same path once links are resolved, or the same device and inode.
bool SameFileOnDisk(const QString &first, const QString &second);
// The line of an encoder's error output that says what went wrong: the first
// that speaks of an error, else the last; cut to a length a window can show.
QString EncoderErrorLine(const QString &errorOutput);
// The message of a conversion whose encoder failed: the file, the encoder's
// exit status and its error line.
QString ConversionFailureText(const QString &inputFile, const QString &encoderName, const BASS_ENCODE_REPORT &report);
bool FileHasAtMostTwoChannels(const QString &fileName);
