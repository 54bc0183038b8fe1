/*
 * Fills and reads a plug-in's result record: entries are serialised into one byte buffer that
 * Record points into, and its saved bytes are parsed back into entries.
 */
#include "InputPluginCommon.h"

void TInputPluginResult::Clear() {
  Record = Tvpinput_plugin_Result{};
  Records.clear();
}

void TInputPluginResult::SetRecords(const QList<TPlayListBoxItem> &Entries) {
  TPlaylistStream Stream;
  for (const TPlayListBoxItem &Entry : Entries) WritePlayListBoxItem(Stream, Entry);
  SetRecordBytes(std::move(Stream.Data));
}

// Record's data pointer refers into Records, so it stays valid only while Records is left
// unchanged.
void TInputPluginResult::SetRecordBytes(QByteArray Bytes) {
  Records = std::move(Bytes);
  Record.RecordData = reinterpret_cast<const uint8_t *>(Records.constData());
  Record.RecordSize = uint64_t(Records.size());
}

QList<TPlayListBoxItem> TInputPluginResult::SaveRecords() const {
  QList<TPlayListBoxItem> Entries;
  // Saved bytes are parsed only when present and under 1 << 30 (1 GiB); otherwise the list comes
  // back empty.
  if (Record.SaveData && Record.SaveSize > 0 && Record.SaveSize < (uint64_t(1) << 30))
    ReadPlayListBoxItems(QByteArray(reinterpret_cast<const char *>(Record.SaveData),
                                    qsizetype(Record.SaveSize)),
                         Entries);
  return Entries;
}
