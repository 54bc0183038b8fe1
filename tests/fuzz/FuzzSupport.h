#pragma once
// Shared by the libFuzzer targets. Each target defines FuzzSeeds(): a few
// valid inputs. Run with VELMORA_FUZZ_WRITE_SEEDS=<folder>, a target writes
// them there as seed-<n> and ends, so the corpus comes from the code that
// knows the format. An oracle that finds a wrong result calls FuzzFail,
// which aborts so libFuzzer keeps the input.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

QList<QByteArray> FuzzSeeds();

[[noreturn]] void FuzzFail(const char *what);
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) FuzzFail(#condition); \
  } while (0)

// A folder of this process, emptied by the target as it needs.
QString FuzzScratchFolder();
// Writes the bytes to a file in the scratch folder; returns its path.
QString FuzzWriteScratchFile(const QString &name, const QByteArray &bytes);
// A file's bytes (empty when it cannot be read).
QByteArray FuzzReadFile(const QString &path);

// Inputs made of several files: parts joined by FuzzPartMarker. The first
// byte of a part picks what it is (the target says), the rest is its bytes.
inline constexpr char FuzzPartMarker[] = "\n--8<--\n";
QList<QByteArray> FuzzSplitParts(const QByteArray &input);
QByteArray FuzzJoinParts(const QList<QByteArray> &parts);
