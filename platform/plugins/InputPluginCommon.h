#pragma once
// What every bundled input plug-in shares: the exported entry, and the result
// record with the bytes behind it.
#include <QByteArray>
#include <QList>

#include "plugins/PlaylistEntry.h"
#include "vpinput_plugin.h"

#define VPINPUT_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The plug-in's result record and the playlist records it points at; both
// live from OpenFile until Finish.
struct TInputPluginResult {
  Tvpinput_plugin_Result Record{};
  QByteArray Records;

  // Begin and Finish: nothing produced, nothing handed over.
  void Clear();
  // Encodes the entries and publishes them in the record.
  void SetRecords(const QList<TPlayListBoxItem> &Entries);
  // Publishes records already encoded (a stream written entry by entry).
  void SetRecordBytes(QByteArray Bytes);
  // The playlist the host handed over for saving (damaged records dropped).
  QList<TPlayListBoxItem> SaveRecords() const;
};
