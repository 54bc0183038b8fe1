#pragma once
// Bounds of one archive extraction, shared by the archive plug-in (which
// holds an archive to them on the bytes it really reads and writes, never on
// the sizes its headers claim) and the host (which words its refusals from
// them).
#include <QFileInfo>
#include <QString>

#include <cstdint>

struct TArchiveBounds {
  int64_t MaxArchiveBytes;     // the archive file itself; 0: any size
  int64_t MaxMemberBytes;      // one member unpacked
  int64_t MaxExtractionBytes;  // everything one extraction writes
  int MaxMembers;              // files and folders, counted as they are read
};

// A music archive: its largest member is a whole CD as one WAV file (80
// minutes, 850 MB), and audio hardly packs, so what it writes stays near its
// own size. Every member costs a header read and, extracted, a file on disk,
// so tens of thousands of tiny ones are refused from their count.
inline constexpr TArchiveBounds MusicArchiveBounds = {0, int64_t(1) << 30, int64_t(4) << 30, 10000};
// A compressed skin is some thirty bitmaps and a few text files: even
// full-screen bitmaps stay far below these, and an unpacking held to them
// ends in well under a second, so the person can always close the program
// while one runs.
inline constexpr TArchiveBounds CompressedSkinBounds = {int64_t(64) << 20, int64_t(32) << 20,
                                                        int64_t(128) << 20, 1000};

// The extension the archive plug-in claims for compressed skins.
inline bool IsCompressedSkinFileName(const QString &Archive) {
  return QFileInfo(Archive).suffix().compare(QLatin1String("vsk"), Qt::CaseInsensitive) == 0;
}

inline const TArchiveBounds &ArchiveBoundsFor(const QString &Archive) {
  return IsCompressedSkinFileName(Archive) ? CompressedSkinBounds : MusicArchiveBounds;
}
