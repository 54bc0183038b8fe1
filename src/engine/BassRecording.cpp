#include "engine/BassRecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QProgressBar>
#include <QSet>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/CommonRoutines.h"
#include "core/TestEventLog.h"
#include "core/UserPrompts.h"
#include "engine/BassBackEnd.h"
#include "engine/BassCD.h"

BASSAPI_Encoder_Structure CurrentEncoder;
HRECORD RecordHandle = 0;

namespace {

// WAV writer state shared with the mixer thread.
std::mutex WAVFileMutex;
FILE *WAVFileHandle = nullptr;
uint16_t WAVFileChannels = 2;
std::atomic<bool> WAVWriteFailed{false};
std::atomic<bool> WAVSizeLimitReached{false};
HDSP WAVWriterDSPHandle = 0;
DWORD WAVWriterDSPChannel = 0;

bool ConversionActive = false;
// The Cancel flag of the file being converted, and a run of conversions
// (several files one after the other) with its own cancel.
bool *ActiveConversionCancel = nullptr;
int ConversionRunDepth = 0;
bool ConversionRunCancel = false;
// The files the conversions of the current run wrote (resolved paths): a
// later file of the run whose name comes out the same never overwrites one,
// even when the first was moved away meanwhile.
QSet<QString> ConversionRunWrittenFiles;

constexpr uint64_t WAVDataLimit = 0xFFFFFFFFull - 36;

void PutLE(std::vector<unsigned char> &out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> WAVHeader(uint16_t channels, uint32_t rate, uint32_t dataBytes) {
  std::vector<unsigned char> h;
  auto text = [&](const char *s) { h.insert(h.end(), s, s + 4); };
  text("RIFF");
  PutLE(h, dataBytes + 36, 4);
  text("WAVE");
  text("fmt ");
  PutLE(h, 16, 4);
  PutLE(h, 1, 2);
  PutLE(h, channels, 2);
  PutLE(h, rate, 4);
  PutLE(h, rate * channels * 2, 4);
  PutLE(h, channels * 2u, 2);
  PutLE(h, 16, 2);
  text("data");
  PutLE(h, dataBytes, 4);
  return h;
}

bool SameName(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

const char *const EncoderStartFailure =
    "1. You haven't donwloaded the encoder files.\n"
    "2. You haven't installed these files to the same path with bass.dll.\n"
    "3. The command line string you have created for encoder is wrong.";

void ErrorMessage(const QString &text) { Prompts().message(PromptKind::Error, "Error", text); }

// A name an encoder must not write to: a file (or a link, even a dangling
// one, which the encoder would follow) is there.
bool OutputNameTaken(const QString &path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

// A recording never writes over a file that is there (an earlier take of the
// same name): it gets the first free " (2)", " (3)" ... name.
QString UnusedRecordingOutputPath(const QString &path, const QString &extension) {
  QString name = path;
  for (int n = 2; OutputNameTaken(name + extension); ++n) name = path + " (" + QString::number(n) + ")";
  if (name != path)
    TestEventLog("recording-renamed",
                 path + extension + " -> " + name + extension + " (a file of that name is there already)");
  return name;
}

// Scope of a conversion: refuses re-entry through processed events.
struct ConversionGuard {
  explicit ConversionGuard(bool *cancel) {
    ConversionActive = true;
    ActiveConversionCancel = cancel;
  }
  ~ConversionGuard() {
    ConversionActive = false;
    ActiveConversionCancel = nullptr;
  }
};

// Texts from outside (an encoder's error output) reach a window cut to this.
constexpr int MaxShownErrorLine = 300;

}  // namespace

// ---------------------------------------------------------------------------
// WAV writer
// ---------------------------------------------------------------------------

int16_t FloatToSample16(float x) {
  const float v = std::trunc(x * 32768.0f);
  if (!(v > -32768.0f)) return -32768;  // NaN counts as the lowest value
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(v);
}

void BASSAPI_OpenWAVWriter(uint8_t channels, uint32_t sampleRate, uint8_t /*bitsPerSample*/) {
  // A file still open is finished first: its sizes are patched, as a close
  // would, rather than left at 0.
  BASSAPI_CloseWAVWriter();
  // The data are always 16-bit: the header says so whatever was asked.
  std::lock_guard<std::mutex> guard(WAVFileMutex);
  if (WAVFileHandle) fclose(WAVFileHandle);  // not active: nothing was written to it
  WAVFileChannels = channels == 1 ? 1 : 2;
  WAVWriteFailed = false;
  WAVSizeLimitReached = false;
  WAVDataBytes = 0;
  WAVFileHandle = fopen(QFile::encodeName(WAVOutputFileName).constData(), "wb");
  if (!WAVFileHandle) {
    WAVWriterActive = false;
    Prompts().message(PromptKind::Error, "Error", "Couldn't create the WAV file\n" + WAVOutputFileName);
    return;
  }
  const auto header = WAVHeader(WAVFileChannels, sampleRate, 0);
  if (fwrite(header.data(), 1, header.size(), WAVFileHandle) != header.size()) WAVWriteFailed = true;
  WAVWriterActive = true;
}

void BASSAPI_CloseWAVWriter() {
  if (!WAVWriterActive) return;
  WAVWriterActive = false;
  bool failed = false;
  {
    std::lock_guard<std::mutex> guard(WAVFileMutex);
    if (!WAVFileHandle) return;
    const uint32_t data = WAVDataBytes;
    unsigned char sizes[4];
    auto patch = [&](long at, uint32_t value) {
      for (int i = 0; i < 4; ++i) sizes[i] = static_cast<unsigned char>(value >> (8 * i));
      return fseek(WAVFileHandle, at, SEEK_SET) == 0 && fwrite(sizes, 1, 4, WAVFileHandle) == 4;
    };
    if (!patch(4, data + 36) || !patch(40, data)) WAVWriteFailed = true;
    if (fclose(WAVFileHandle) != 0) WAVWriteFailed = true;
    WAVFileHandle = nullptr;
    failed = WAVWriteFailed;
  }
  if (failed)
    Prompts().message(PromptKind::Error, "Error",
                      "Writing the WAV file failed (is the disk full?)\nThe file is incomplete:\n" + WAVOutputFileName);
  else if (WAVSizeLimitReached)
    Prompts().message(PromptKind::Warning, "Warning",
                      "The WAV file reached its size limit of 4 GB;\nwriting stopped there:\n" + WAVOutputFileName);
}

void WAVWriterDSPProc(HDSP, DWORD channel, void *buffer, DWORD length, void *) {
  if (!buffer || length == 0) return;
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(channel, &info) || info.chans == 0) return;
  const auto *samples = static_cast<const float *>(buffer);
  const size_t frames = length / (sizeof(float) * info.chans);  // a partial frame is left out
  // The file and its channel count change together under the mutex (a new
  // open): the block is made for the file it goes into.
  std::lock_guard<std::mutex> guard(WAVFileMutex);
  if (!WAVFileHandle || WAVWriteFailed || WAVSizeLimitReached) return;
  const uint16_t outChans = WAVFileChannels;
  std::vector<int16_t> out(frames * outChans);
  for (size_t f = 0; f < frames; ++f) {
    const float *in = samples + f * info.chans;
    if (outChans == 1) {
      float sum = 0.0f;
      for (DWORD c = 0; c < info.chans; ++c) sum += in[c];
      out[f] = FloatToSample16(sum / static_cast<float>(info.chans));
    } else {
      out[2 * f] = FloatToSample16(in[0]);
      out[2 * f + 1] = FloatToSample16(in[info.chans > 1 ? 1 : 0]);
    }
  }
  const size_t bytes = out.size() * sizeof(int16_t);
  if (WAVDataBytes + uint64_t(bytes) > WAVDataLimit) {
    WAVSizeLimitReached = true;
    return;
  }
  if (fwrite(out.data(), 1, bytes, WAVFileHandle) != bytes || fflush(WAVFileHandle) != 0) {
    WAVWriteFailed = true;
    return;
  }
  WAVDataBytes += static_cast<uint32_t>(bytes);
}

void BASSAPI_StartWAVWriterDSP() {
  const auto type = CurrentMediaType.load();
  if (type > VELMAP_AUDIOVIDEO_API_mtCDTrack) return;
  const DWORD handle = CurrentChannelHandle();
  BASS_CHANNELINFO info{};
  if (!handle || !BASS_ChannelGetInfo(handle, &info) || info.chans < 1 || info.chans > 2) return;
  WAVWriterDSPHandle = BASS_ChannelSetDSP(handle, WAVWriterDSPProc, nullptr, 1);
  WAVWriterDSPChannel = WAVWriterDSPHandle ? handle : 0;
}

void BASSAPI_StopWAVWriterDSP() {
  if (WAVWriterDSPHandle) BASS_ChannelRemoveDSP(WAVWriterDSPChannel, WAVWriterDSPHandle);
  WAVWriterDSPHandle = 0;
  WAVWriterDSPChannel = 0;
}

// ---------------------------------------------------------------------------
// Command lines and output names
// ---------------------------------------------------------------------------

QStringList SplitEncoderCommandLine(const QString &line) {
  QStringList args;
  QString current;
  bool inArg = false, quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
      current += line[++i];
      inArg = true;
    } else if (c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inArg) args << current;
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args << current;
  return args;
}

QString JoinEncoderArguments(const QStringList &args) {
  QStringList quoted;
  for (QString a : args) {
    a.replace("\\", "\\\\");
    a.replace("\"", "\\\"");
    quoted << "\"" + a + "\"";
  }
  return quoted.join(' ');
}

QString BuildEncoderCommandLine(const QString &templ, const QString &outputFile,
                                const TVELMAP_AUDIOVIDEO_API_AudioFileTags *tags) {
  QStringList args = SplitEncoderCommandLine(templ);
  for (QString &a : args) {
    // Tags first: a title holding "%outputfile%" stays text.
    if (tags) {
      // %06: the source's file name without folder and extension, as the
      // name format of converted CD tracks has it.
      const QString sourceName = QFileInfo(QString(tags->FileName).replace('\\', '/')).completeBaseName();
      const std::pair<const char *, QString> values[] = {{"%01", tags->Title}, {"%02", tags->Artist},
                                                         {"%03", tags->Album}, {"%04", tags->Year},
                                                         {"%05", tags->Genre}, {"%06", sourceName},
                                                         {"%09", tags->Track}};
      // One pass over the argument, so replaced text is never searched again.
      QString out;
      for (int i = 0; i < a.size();) {
        bool done = false;
        for (const auto &v : values) {
          if (a.mid(i, 3).compare(QLatin1String(v.first), Qt::CaseInsensitive) == 0) {
            out += v.second;
            i += 3;
            done = true;
            break;
          }
        }
        if (!done && a.mid(i, 12).compare(QLatin1String("%outputfile%"), Qt::CaseInsensitive) == 0) {
          out += outputFile;
          i += 12;
          done = true;
        }
        if (!done) out += a[i++];
      }
      a = out;
    } else {
      ReplaceAllText(a, "%outputfile%", outputFile, false);
    }
  }
  return JoinEncoderArguments(args);
}

QString SanitizeFileNamePart(const QString &part) {
  QString out;
  for (const QChar c : part) out += (c == '/' || c == '\\' || c.unicode() < 32 || c.unicode() == 127) ? QChar('_') : c;
  out = out.trimmed();
  if (out.isEmpty() || out == "." || out == "..") out = "_";
  return out;
}

static QString WithoutMediaExtension(const QString &name) {
  const int dot = int(name.lastIndexOf('.'));
  if (dot <= 0) return name;
  const QString suffix = name.mid(dot + 1);
  bool extensionShape = !suffix.isEmpty() && suffix.size() <= 8;
  for (const QChar c : suffix) extensionShape = extensionShape && c.isLetterOrNumber();
  if (!extensionShape) return name;
  // With the file-type table filled, only a type it knows is an extension:
  // "01 - St.Elmo" keeps its "Elmo".
  if (SupportedFileTypeCount() > 0 && !IsSupportedFileType(name.mid(dot))) return name;
  return name.left(dot);
}

QString ConversionOutputPath(const QString &outputName, const QString &outputFolder, bool useOutputFolder,
                             bool keepSubfolders) {
  const QString normal = QString(outputName).replace('\\', '/');
  const QString fileName = WithoutMediaExtension(SanitizeFileNamePart(normal.section('/', -1)));
  const QString base = fileName.isEmpty() ? QString("_") : fileName;
  if (!useOutputFolder) {
    const int slash = normal.lastIndexOf('/');
    return (slash >= 0 ? normal.left(slash + 1) : QString()) + base;
  }
  QString folder = QDir::cleanPath(outputFolder);
  if (keepSubfolders && normal.contains('/')) {
    for (const QString &part : normal.section('/', 0, -2).split('/', Qt::SkipEmptyParts))
      folder += "/" + SanitizeFileNamePart(part);
    QDir().mkpath(folder);
  }
  return folder + "/" + base;
}

DWORD EncoderInputBitsFlags(const QString &inputBits) {
  bool ok = false;
  const int bits = inputBits.trimmed().toInt(&ok);
  if (!ok) return 0;
  switch (bits) {
    case 8: return BASS_ENCODE_FP_8BIT;
    case 16: return BASS_ENCODE_FP_16BIT;
    case 24: return BASS_ENCODE_FP_24BIT;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

BOOL EncoderRecordProc(HRECORD handle, const void *, DWORD, void *) {
  const DWORD state = BASS_Encode_IsActive(handle);
  return state != BASS_ACTIVE_STOPPED && state != BASS_ACTIVE_PAUSED;
}

void StopRecording() {
  RecordingState = 2;
  if (RecordHandle) BASS_ChannelStop(RecordHandle);
  RecordHandle = 0;
}

std::function<int(const QStringList &, int)> &AcmCodecChooser() {
  static std::function<int(const QStringList &, int)> chooser = [](const QStringList &codecs, int defaultIndex) {
    bool ok = false;
    const QString item = QInputDialog::getItem(nullptr, "Sound Selection", "Format:", codecs, defaultIndex, false, &ok);
    return ok ? int(codecs.indexOf(item)) : -1;
  };
  return chooser;
}

namespace {

// The sound library's codec dialog, answered by AcmCodecChooser.
BOOL AcmChooserProc(const char *, const BASS_ACMFORMAT *formats, DWORD count, DWORD *choice, void *) {
  QStringList names;
  for (DWORD i = 0; i < count; ++i) names << QString::fromUtf8(formats[i].name);
  const int chosen = AcmCodecChooser()(names, int(*choice));
  if (chosen < 0 || chosen >= names.size()) return FALSE;
  *choice = DWORD(chosen);
  return TRUE;
}

// The format of the last system-codec recording: the next dialog's default.
std::vector<char> AcmFormat;

// The system-codec start: the codec dialog, then the file. The codec writes
// its own container, so the output takes the chosen format's extension
// (CurrentEncoder.Extension follows it, for the windows that show the name).
// Returns false when it did not start; a cancelled dialog says nothing.
bool StartAcmRecording() {
  BASS_Encode_SetACMChooser(AcmChooserProc, nullptr);
  const DWORD size = BASS_Encode_GetACMFormat(0, nullptr, 0, nullptr, 0);
  if (size < sizeof(BASS_ACMFORMAT)) {
    ShowBassErrorCodeMessage("Couldn't start encoding");
    return false;
  }
  AcmFormat.resize(size);
  const DWORD got = BASS_Encode_GetACMFormat(RecordHandle, AcmFormat.data(), size, nullptr, BASS_ACM_DEFAULT);
  if (got == 0 && BASS_ErrorGetCode() == BASS_ERROR_ACM_CANCEL) return false;
  if (got != 0) {
    const auto *format = reinterpret_cast<const BASS_ACMFORMAT *>(AcmFormat.data());
    CurrentEncoder.Extension = QString::fromUtf8(format->extension);
    CurrentEncoder.OutputPath = UnusedRecordingOutputPath(CurrentEncoder.OutputPath, CurrentEncoder.Extension);
    const QString outputFile = CurrentEncoder.OutputPath + CurrentEncoder.Extension;
    if (BASS_Encode_StartACMFile(RecordHandle, format, BASS_ENCODE_AUTOFREE, QFile::encodeName(outputFile).constData()))
      return true;
  }
  ShowBassErrorCodeMessage("Couldn't start encoding");
  return false;
}

}  // namespace

void StartRecording() {
  RecordingState = 0;
  if (!SameName(CurrentEncoder.Name, AcmEncoderName))
    CurrentEncoder.OutputPath = UnusedRecordingOutputPath(CurrentEncoder.OutputPath, CurrentEncoder.Extension);
  const QString outputFile = CurrentEncoder.OutputPath + CurrentEncoder.Extension;
  DWORD flags = BASS_RECORD_PAUSE;
  if (FloatDSPEnabled) flags |= BASS_SAMPLE_FLOAT;
  RecordHandle = BASS_RecordStart(RecordingSampleRateSetting, RecordingChannelsSetting, flags, EncoderRecordProc, nullptr);
  if (!RecordHandle) {
    ShowBassErrorCodeMessage("Couldn't start recording");
    RecordingState = 2;
  } else if (SameName(CurrentEncoder.Name, AcmEncoderName)) {
    if (!StartAcmRecording()) RecordingState = 2;
  } else {
    DWORD encodeFlags = BASS_ENCODE_AUTOFREE | EncoderInputBitsFlags(CurrentEncoder.InputBits);
    QString line;
    if (SameName(CurrentEncoder.Name, WavWriterEncoderName)) {
      encodeFlags |= BASS_ENCODE_PCM;
      line = outputFile;
    } else {
      line = BuildEncoderCommandLine(CurrentEncoder.CommandLine, outputFile, nullptr);
    }
    if (!BASS_Encode_Start(RecordHandle, line.toUtf8().constData(), encodeFlags, nullptr, nullptr)) {
      ShowBassErrorCodeMessage("Couldn't start encoding with : " + CurrentEncoder.Name + "\nPossible reasons are:\n" +
                               EncoderStartFailure);
      RecordingState = 2;
    }
  }
  if (RecordingState == 2) StopRecording();
  else BASS_ChannelPlay(RecordHandle, FALSE);
}

void BASSAPI_SelectRecordingInput() {
  for (int i = 0; BASS_RecordSetInput(i, BASS_INPUT_OFF, -1); ++i) {
  }
  BASS_RecordSetInput(RecordingInputIndex, BASS_INPUT_ON, -1);
}

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------

bool ConversionRunning() { return ConversionActive || ConversionRunDepth > 0; }

void CancelRunningConversion() {
  if (ConversionRunDepth > 0) ConversionRunCancel = true;
  if (ActiveConversionCancel) *ActiveConversionCancel = true;
}

TConversionRun::TConversionRun() {
  if (ConversionRunDepth++ == 0) {
    ConversionRunCancel = false;
    ConversionRunWrittenFiles.clear();
  }
}

TConversionRun::~TConversionRun() { --ConversionRunDepth; }

bool TConversionRun::Cancelled() const { return ConversionRunCancel; }

namespace {

// A path as the file system resolves it: links followed; for a file not yet
// there, its folder's resolved path and its name.
QString ResolvedPath(const QString &path) {
  const QFileInfo info(path);
  if (info.exists()) return info.canonicalFilePath();
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + "/" + info.fileName();
}

}  // namespace

bool SameFileOnDisk(const QString &first, const QString &second) {
  if (first.compare(second, Qt::CaseInsensitive) == 0) return true;
  // Through a symbolic link two names can be one file...
  if (ResolvedPath(first).compare(ResolvedPath(second), Qt::CaseInsensitive) == 0) return true;
  // ...and through a bind mount or a hard link, even with different
  // resolved paths: then both exist and are one inode of one device.
  struct stat a {}, b {};
  return stat(QFile::encodeName(first).constData(), &a) == 0 && stat(QFile::encodeName(second).constData(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString EncoderErrorLine(const QString &errorOutput) {
  static const char *const errorWords[] = {"error", "can't", "cannot", "could not", "couldn't", "failed", "unable",
                                           "denied", "no such", "not a directory", "no space", "invalid"};
  QString last;
  // Progress lines end with a carriage return alone.
  for (const QString &raw : QString(errorOutput).replace('\r', '\n').split('\n')) {
    const QString line = raw.simplified();
    if (line.isEmpty() || line == "...") continue;
    for (const char *word : errorWords)
      if (line.contains(QLatin1String(word), Qt::CaseInsensitive)) return line.left(MaxShownErrorLine);
    last = line;
  }
  return last.left(MaxShownErrorLine);
}

QString ConversionFailureText(const QString &inputFile, const QString &encoderName, const BASS_ENCODE_REPORT &report) {
  QString why;
  if (report.exitStatus > 0)
    why = "The encoder \"" + encoderName + "\" ended with exit status " + QString::number(report.exitStatus) + ".";
  else if (report.writeFailed)
    why = report.exitStatus < 0 ? QString("Writing the output file failed (is the disk full?).")
                                : "The encoder \"" + encoderName + "\" stopped taking the sound.";
  else
    why = "The encoder \"" + encoderName + "\" ended before the end of the file.";
  const QString line = EncoderErrorLine(QString::fromUtf8(report.errorOutput));
  if (!line.isEmpty()) why += "\n" + line;
  return "Converting failed:\n" + inputFile + "\n\n" + why;
}

bool FileHasAtMostTwoChannels(const QString &fileName) {
  const auto type = MediaFileTypeOfFile(fileName);
  if (type == VELMAP_AUDIOVIDEO_API_mtCDTrack) return true;
  if (type != VELMAP_AUDIOVIDEO_API_mtStream && type != VELMAP_AUDIOVIDEO_API_mtMOD) return false;
  const QByteArray name = fileName.toUtf8();
  const DWORD probe = type == VELMAP_AUDIOVIDEO_API_mtStream
                          ? BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, BASS_STREAM_DECODE | BASS_UNICODE)
                          : BASS_MusicLoad(FALSE, name.constData(), 0, 0, BASS_MUSIC_DECODE | BASS_UNICODE, 0);
  if (!probe) return false;
  BASS_CHANNELINFO info{};
  const bool ok = BASS_ChannelGetInfo(probe, &info) && info.chans < 3;
  if (type == VELMAP_AUDIOVIDEO_API_mtStream) BASS_StreamFree(probe);
  else BASS_MusicFree(probe);
  return ok;
}

namespace {

bool EncodeDecodedChannel(const QString &inputFile, const QString &outputFile, const QString &encoderName,
                          const QString &commandLine, DWORD flags, QProgressBar *progress, bool *cancel) {
  if (progress) {
    progress->setMinimum(0);
    progress->setMaximum(100);
    progress->setValue(0);
  }
  const auto type = MediaFileTypeOfFile(inputFile);
  const QByteArray name = inputFile.toUtf8();
  DWORD channel = 0;
  if (type == VELMAP_AUDIOVIDEO_API_mtStream) {
    channel = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, StreamCreateFlags(0) | BASS_STREAM_DECODE | BASS_UNICODE);
  } else if (type == VELMAP_AUDIOVIDEO_API_mtMOD) {
    channel = BASS_MusicLoad(FALSE, name.constData(), 0, 0,
                             StreamCreateFlags(ModuleLoadFlags()) | BASS_STREAM_DECODE | BASS_UNICODE, 0);
  } else if (type == VELMAP_AUDIOVIDEO_API_mtCDTrack || type == VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack) {
    if (PlayState != 2) {
      ErrorMessage("You can't encode CD Tracks when\nthe player is playing a CD Track.\nPlease STOP CD Track playback first!!!");
      return false;
    }
    // The drive the name is on, not the one last played from.
    int drive = -1, track = -1;
    if (ParseCDTrackFileName(inputFile, drive, track) && drive >= 0 && track >= 0)
      channel = BASS_CD_StreamCreate(DWORD(drive), DWORD(track), StreamCreateFlags(0) | BASS_STREAM_DECODE);
  } else if (type == VELMAP_AUDIOVIDEO_API_mtVIDEOStream) {
    ErrorMessage("VIDEO Files conversion is\nnot a supported feature.");
    return false;
  }
  if (!channel) return false;

  bool ok = true;
  bool cancelled = false;
  const QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
  const HENCODE encoder = BASS_Encode_Start(channel, commandLine.toUtf8().constData(), flags, nullptr, nullptr);
  if (!encoder) {
    // The built-in writer opens the file itself: a folder it cannot write
    // to is the reason, not the encoder programs.
    if ((flags & BASS_ENCODE_PCM) && BASS_ErrorGetCode() == BASS_ERROR_CREATE)
      ErrorMessage("Converting failed:\n" + inputFile + "\n\nCouldn't create the output file:\n" + outputFile);
    else
      Prompts().message(PromptKind::Information, "Error",
                        QString("Couldn't start encoding.\nPossible reasons are:\n") + EncoderStartFailure +
                            "\n\nConverting failed:\n" + inputFile);
    ok = false;
  } else {
    std::vector<char> buffer(8192);
    while (ok && BASS_ChannelIsActive(channel) != BASS_ACTIVE_STOPPED) {
      if (cancel && *cancel) {
        ok = false;
        cancelled = true;
        break;
      }
      BASS_ChannelGetData(channel, buffer.data(), DWORD(buffer.size()));
      const QWORD position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
      if (BASS_Encode_IsActive(encoder) != BASS_ACTIVE_PLAYING) ok = false;
      // A source of unknown or zero length shows no progress until it ends.
      if (length != QWORD(-1) && length > 0) {
        if (position > length) ok = false;
        if (progress) progress->setValue(int(std::min<QWORD>(100, position * 100 / length)));
      }
      QCoreApplication::processEvents();
    }
    const bool stopped = BASS_Encode_Stop(encoder);
    BASS_ENCODE_REPORT report{};
    const bool reported = BASS_Encode_GetLastReport(&report);
    if (!stopped) ok = false;
    // An encoder that failed says so, with what it wrote about it; a
    // cancelled one was stopped on purpose.
    if (!ok && !cancelled && reported) ErrorMessage(ConversionFailureText(inputFile, encoderName, report));
  }
  if (type == VELMAP_AUDIOVIDEO_API_mtMOD) BASS_MusicFree(channel);
  else BASS_StreamFree(channel);
  if (ok && progress) progress->setValue(100);
  // A stopped or failed conversion leaves no partial file behind.
  if (!ok && encoder) QFile::remove(outputFile);
  return ok;
}

}  // namespace

// The system codec only records: it needs a person to pick a codec for each
// file, and a conversion runs unattended.
bool EncoderOnlyRecords(int32_t encoderIndex) {
  return encoderIndex >= 0 && encoderIndex < Encoders.Count && SameName(Encoders.Items[encoderIndex].EncName, AcmEncoderName);
}

QString ConversionEncoderRefusal(int32_t encoderIndex) {
  if (encoderIndex < 0 || encoderIndex >= Encoders.Count)
    return "There is no encoder number " + QString::number(encoderIndex + 1) +
           " in the encoder list.\nChoose an encoder and try again.";
  if (EncoderOnlyRecords(encoderIndex))
    return QStringLiteral("The encoder \"") + QLatin1String(AcmEncoderName) +
           QStringLiteral("\" only records: it cannot convert files.\n"
                          "Choose another encoder under Options, Encoders Options in the Preferences\n"
                          "(the small button at the left end of the deck's title bar) and try again.");
  return QString();
}

bool BASSAPI_ConvertFile(const QString &inputFile, const QString &outputName, const QString &outputFolder,
                         bool useOutputFolder, int32_t encoderIndex, QProgressBar *progressBar, bool keepSubfolders,
                         const TVELMAP_AUDIOVIDEO_API_AudioFileTags &tags, bool *cancel) {
  if (ConversionActive) return false;  // reached again through processed events
  ConversionGuard guard(cancel);
  const QString refusal = ConversionEncoderRefusal(encoderIndex);
  if (!refusal.isEmpty()) {
    ErrorMessage(refusal);
    return false;
  }
  const EncoderStructure &entry = Encoders.Items[encoderIndex];
  // A conversion on its own is a run of one.
  if (ConversionRunDepth == 0) ConversionRunWrittenFiles.clear();
  const QString plainPath = ConversionOutputPath(outputName, outputFolder, useOutputFolder, keepSubfolders);
  // The files themselves are compared, not their names: an output folder
  // that reaches the source's folder through a link would otherwise have
  // the encoder overwrite the file it reads.
  if (SameFileOnDisk(plainPath + entry.EncOutputFileExt, inputFile)) {
    ErrorMessage("INPUT filename can't be\nthe same as OUTPUT.");
    return false;
  }
  // A file that is there already (an earlier file of this run, of an earlier
  // run, or the person's own) is never written over: the new one gets a number.
  QString outputPath = plainPath;
  for (int n = 2; ConversionRunWrittenFiles.contains(ResolvedPath(outputPath + entry.EncOutputFileExt)) ||
                  OutputNameTaken(outputPath + entry.EncOutputFileExt);
       ++n)
    outputPath = plainPath + " (" + QString::number(n) + ")";
  if (outputPath != plainPath)
    TestEventLog("conversion-renamed", plainPath + entry.EncOutputFileExt + " -> " + outputPath +
                                           entry.EncOutputFileExt + " (a file of that name is there already)");
  CurrentEncoder = {entry.EncName, entry.EncCmdLine, outputPath, entry.EncOutputFileExt, entry.EncInputBits};
  const QString outputFile = outputPath + entry.EncOutputFileExt;
  if (SameFileOnDisk(outputFile, inputFile)) {
    ErrorMessage("INPUT filename can't be\nthe same as OUTPUT.");
    return false;
  }
  DWORD flags = EncoderInputBitsFlags(entry.EncInputBits);
  QString line;
  if (SameName(entry.EncName, WavWriterEncoderName)) {
    flags |= BASS_ENCODE_PCM;
    line = outputFile;
  } else {
    TVELMAP_AUDIOVIDEO_API_AudioFileTags named = tags;
    if (named.FileName.isEmpty()) named.FileName = inputFile;
    line = BuildEncoderCommandLine(entry.EncCmdLine, outputFile, &named);
  }
  if (!FileHasAtMostTwoChannels(inputFile)) {
    ErrorMessage("Converting Operations can't\nbe used with Multi Channel Files");
    return false;
  }
  const bool converted = EncodeDecodedChannel(inputFile, outputFile, entry.EncName, line, flags, progressBar, cancel);
  if (converted) ConversionRunWrittenFiles.insert(ResolvedPath(outputFile));
  return converted;
}
