/*
 * Reads and writes the encoder list, one line of four keyed values per encoder, escaped so that a
 * value can hold ";". The lines fill the fixed array Encoders. LoadEncodersFromFile reads the
 * file, falls back to DefaultEncoderLines when the file cannot be used, and passes the lines to
 * SetEncodersFromList. SaveEncodersToFile writes EncodersToList back. Each replacement of the list
 * raises a counter that EncodersChangeCount reports.
 */
#include "engine/EncoderList.h"

#include "core/OwnFiles.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"

EncodersStructure Encoders;

const char *const AcmEncoderName = "ACM (Internal)";
const char *const WavWriterEncoderName = "WAV Writer";

namespace {

// The keys in the order EncoderToLine writes them. EncoderFromLine looks for each key only at the
// front of what is left, in this order, so a line with its keys in another order gives some fields
// empty.
const char *const Keys[4] = {"EncName=", "EncCmdLine=", "EncOutputFileExt=", "EncInputBits="};

QString EscapeValue(const QString &value) {
  QString out;
  for (int i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == ';') out += "\\;";
    else if (c == '\\' && (i + 1 == value.size() || value[i + 1] == ';' || value[i + 1] == '\\')) out += "\\\\";
    else out += c;
  }
  return out;
}

// Cuts "key value;" from the front of rest when rest starts with the key
// (ignoring case); otherwise the value is empty and rest stays as it is.
QString CutValue(QString &rest, const QString &key) {
  if (!rest.startsWith(key, Qt::CaseInsensitive)) return {};
  QString value;
  int i = key.size();
  for (; i < rest.size(); ++i) {
    const QChar c = rest[i];
    // Only "\;" and "\\" are escapes. A backslash before any other character, or as the last
    // character, is kept as it is.
    if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == ';' || rest[i + 1] == '\\')) {
      value += rest[++i];
    } else if (c == ';') {
      break;
    } else {
      value += c;
    }
  }
  // Skips the ";" that ended the value. When the line ran out without one, i + 1 is past the end
  // and rest becomes empty.
  rest = rest.mid(i + 1);
  return value;
}

bool OnPath(const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

}  // namespace

QString EncoderListFileName() { return ProgramFolderPath() + "/velmap5encoders.ini"; }

QString EncoderToLine(const EncoderStructure &e) {
  const QString values[4] = {e.EncName, e.EncCmdLine, e.EncOutputFileExt, e.EncInputBits};
  QString line;
  for (int k = 0; k < 4; ++k) line += QString(Keys[k]) + EscapeValue(values[k]) + ";";
  return line;
}

EncoderStructure EncoderFromLine(const QString &line) {
  QString rest = line;
  EncoderStructure e;
  e.EncName = CutValue(rest, Keys[0]);
  e.EncCmdLine = CutValue(rest, Keys[1]);
  e.EncOutputFileExt = CutValue(rest, Keys[2]);
  e.EncInputBits = CutValue(rest, Keys[3]);
  return e;
}

// With findProgram null the PATH is searched. The program is the first blank-separated word of
// each command line. The two built-in entries have only "%outputfile%" there, so they are always
// kept.
QStringList DefaultEncoderLines(bool (*findProgram)(const QString &)) {
  if (!findProgram) findProgram = OnPath;
  const EncoderStructure all[] = {
      {AcmEncoderName, "%outputfile%", ".wav", "32"},
      {WavWriterEncoderName, "%outputfile%", ".wav", "32"},
      {"OGGEnc", "oggenc -o %outputfile% -", ".ogg", "32"},
      {"OGGEnc with Tags",
       "oggenc -t \"%01\" -a \"%02\" -l \"%03\" -d \"%04\" -G \"%05\" -N \"%09\" -o %outputfile% -", ".ogg", "32"},
      {"LAME", "lame --preset standard - %outputfile%", ".mp3", "24"},
      {"LAME with Tags",
       "lame --preset standard --tt \"%01\" --ta \"%02\" --tl \"%03\" --ty \"%04\" --tg \"%05\" --tn \"%09\" - "
       "%outputfile%",
       ".mp3", "24"},
      {"FLAC", "flac -f - -o %outputfile%", ".flac", "24"},
      {"FLAC with Tags",
       "flac -T \"TITLE=%01\" -T \"ARTIST=%02\" -T \"ALBUM=%03\" -T \"DATE=%04\" -T \"GENRE=%05\" -T "
       "\"TRACKNUMBER=%09\" -f - -o %outputfile%",
       ".flac", "24"},
      {"OpusEnc", "opusenc - %outputfile%", ".opus", "24"},
      {"OpusEnc with Tags",
       "opusenc --title \"%01\" --artist \"%02\" --album \"%03\" --date \"%04\" --genre \"%05\" --comment "
       "\"TRACKNUMBER=%09\" - %outputfile%",
       ".opus", "24"},
  };
  QStringList lines;
  for (const EncoderStructure &e : all) {
    const QString program = e.EncCmdLine.section(' ', 0, 0);
    if (program != "%outputfile%" && !findProgram(program)) continue;
    lines << EncoderToLine(e);
  }
  return lines;
}

namespace {
uint64_t EncoderChanges = 0;  // main thread only
}  // namespace

void MarkEncodersChanged() { ++EncoderChanges; }

uint64_t EncodersChangeCount() { return EncoderChanges; }

// Empties the list before parsing. Lines past the 99th are dropped, and a line with no keys still
// takes a slot with every field empty. Options_LastUsedEncoder goes to 0 when it lies outside a
// non-empty list; with no lines it is left as it is.
void SetEncodersFromList(const QStringList &lines) {
  MarkEncodersChanged();
  Encoders.Count = 0;
  for (const QString &line : lines) {
    if (Encoders.Count >= MaxEncoders) break;
    Encoders.Items[Encoders.Count++] = EncoderFromLine(line);
  }
  if (Encoders.Count > 0 &&
      (Options_LastUsedEncoder.Value < 0 || Options_LastUsedEncoder.Value >= Encoders.Count))
    Options_LastUsedEncoder.Value = 0;
}

QStringList EncodersToList() {
  QStringList lines;
  for (int i = 0; i < Encoders.Count; ++i) lines << EncoderToLine(Encoders.Items[i]);
  return lines;
}

// Every branch ends in SetEncodersFromList. If SetAsideOversizedOwnFile returns true, a start-up
// message is shown and the defaults are used. A file that opens gives its non-empty lines, with
// the CR of CRLF removed; it gives the defaults instead when it holds a NUL byte, or when it has
// lines but none of them names an encoder. An empty file gives an empty list. A missing file gives
// the defaults silently. A file that exists but will not open gives the defaults after a start-up
// message.
void LoadEncodersFromFile() {
  QFile file(OwnFileName(EncoderListFileName()));
  QStringList lines;
  QString oversized;
  QString movedTo;
  if (SetAsideOversizedOwnFile(file.fileName(), MaxOwnTextFileBytes, QStringLiteral("encoder list"), oversized,
                               &movedTo)) {
    if (!movedTo.isEmpty()) NoteOwnFileRead(EncoderListFileName(), nullptr);
    ShowStartUpMessage(oversized + QStringLiteral("\nThe default encoders list is used."));
    lines = DefaultEncoderLines();
  } else if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    file.close();
    NoteOwnFileRead(EncoderListFileName(), &bytes);
    for (const QString &line : QString::fromUtf8(bytes).split('\n')) {
      QString trimmed = line;
      if (trimmed.endsWith('\r')) trimmed.chop(1);
      if (!trimmed.isEmpty()) lines << trimmed;
    }
    // No encoder at all in it (binary or other text): the shut-down would
    // write the default list over it, so its bytes are kept first.
    const bool noEncoder = std::none_of(lines.begin(), lines.end(),
                                        [](const QString &line) { return !EncoderFromLine(line).EncName.isEmpty(); });
    if (bytes.contains('\0') || (!lines.isEmpty() && noEncoder)) {
      QString backup;
      KeepDamagedFileCopy(EncoderListFileName(), backup);
      Prompts().message(PromptKind::Information, "",
                        "File with Encoders (velmap5encoders.ini) is damaged\nPress OK to Load Default Encoders List");
      lines = DefaultEncoderLines();
    }
  } else if (!file.exists()) {
    NoteOwnFileRead(EncoderListFileName(), nullptr);
    lines = DefaultEncoderLines();  // a first start: nothing to complain about
  } else {
    // Read while the program starts: the box waits until the start is done.
    ShowStartUpMessage("File with Encoders (velmap5encoders.ini) is damaged\nPress OK to Load Default Encoders List");
    lines = DefaultEncoderLines();
  }
  SetEncodersFromList(lines);
}

bool SaveEncodersToFile() {
  QByteArray bytes;
  // Lines end in CRLF, and the reader drops the CR, so the saved list reads back line for line.
  for (const QString &line : EncodersToList()) bytes += (line + "\r\n").toUtf8();
  const bool ok = WriteOwnFile(EncoderListFileName(), bytes, QStringLiteral("encoder list"));
  if (!ok) Prompts().message(PromptKind::Error, "", "Error While Saving velmap5encoders.ini");
  return ok;
}
