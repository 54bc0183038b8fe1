#include "library/LibraryFileWriter.h"

#include "core/UserPrompts.h"

TLibraryFileWriter::TLibraryFileWriter()
    : Thread_("vm5-libwriter", [](bool Written) {
        if (!Written) ShowMessage(QStringLiteral("Saving CDDatabase Failed..."));
      }) {}

void TLibraryFileWriter::Write(TSnapshot Entries, const QString &FileName) {
  Thread_.Write([Entries = std::move(Entries), FileName]() mutable {
    const bool Written = Entries && WriteLibraryFile(*Entries, FileName);
    // Let go before the next write is taken: the list's next change then
    // needs no copy of its own.
    TLibraryItems::ReleaseSnapshot(Entries);
    return Written;
  });
}
