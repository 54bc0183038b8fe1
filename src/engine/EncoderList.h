#pragma once
// The encoder list: what recording and conversion hand the sound to. Kept in
// "velmap5encoders.ini" in the program folder, one encoder per line:
//   EncName=<name>;EncCmdLine=<command line>;EncOutputFileExt=<.ext>;EncInputBits=<bits>;
// A value runs to the next ";". So that a command line can still hold one, a
// ";" inside a value is written as "\;" and a backslash before a ";" as "\\";
// the reader undoes both (older files never hold either). Plain functions, no
// window: the preferences page and the recording dialog call them.
#include <QString>
#include <QStringList>
#include <cstdint>

struct EncoderStructure {
  QString EncName, EncCmdLine, EncOutputFileExt, EncInputBits;
};

constexpr int MaxEncoders = 99;

struct EncodersStructure {
  int32_t Count = 0;
  EncoderStructure Items[MaxEncoders];
};
extern EncodersStructure Encoders;

// Names of the two built-in paths (compared without regard to case).
extern const char *const AcmEncoderName;        // "ACM (Internal)"
extern const char *const WavWriterEncoderName;  // "WAV Writer"

QString EncoderListFileName();  // program folder + "velmap5encoders.ini"

// One line of the file and back. A line with a key missing gives that field
// empty and still reads the others.
QString EncoderToLine(const EncoderStructure &encoder);
EncoderStructure EncoderFromLine(const QString &line);

// The default list: the system codec, the WAV writer, and for each of oggenc,
// lame, flac and opusenc that is installed a plain and a tagging line.
// findProgram says whether a program is available (the PATH by default).
QStringList DefaultEncoderLines(bool (*findProgram)(const QString &) = nullptr);

// Parses lines into Encoders (at most 99; later lines are dropped) and keeps
// Options_LastUsedEncoder inside the list.
void SetEncodersFromList(const QStringList &lines);
QStringList EncodersToList();
// Every change of Encoders is marked where it is made: the settings autosave
// writes the file a moment after the count moved, without comparing lists.
void MarkEncodersChanged();
uint64_t EncodersChangeCount();

// Reads the file (the default list when there is none, and after a message
// when it cannot be read)
// and writes it whole (temporary file, then rename; a message on failure).
void LoadEncodersFromFile();
bool SaveEncodersToFile();
