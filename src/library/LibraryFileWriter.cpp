#include "library/LibraryFileWriter.h"

#include "core/UserPrompts.h"
#include "library/LibraryForSongs.h"

TLibraryFileWriter::TLibraryFileWriter()
    : Thread_("vm5-libwriter", [](bool Written) {
        if (!Written) ShowMessage(QStringLiteral("Saving CDDatabase Failed..."));
      }) {}

void TLibraryFileWriter::Write(TSnapshot Items, const QString &FileName) {
  Thread_.Write([Items = std::move(Items), FileName]() mutable {
    const bool Written = Items && WriteLibraryFile(*Items, FileName);
    // Let go before the next write is taken: the list's next change then
    // needs no copy of its own.
    TLibraryItems::ReleaseSnapshot(Items);
    return Written;
  });
}
