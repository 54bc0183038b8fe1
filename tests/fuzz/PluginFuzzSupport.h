#pragma once
// For the input plug-in targets: the plug-in compiled into the target, the
// input written to a scratch file named by the first byte, and the check
// that the records it hands over decode whole, as the host reads them.
#include "FuzzSupport.h"
#include "plugins/PlaylistEntry.h"
#include "vpinput_plugin.h"

extern "C" Tvpinput_plugin_structure *vpinput_Plugin_Interface(void);

// Writes data[1..] as names[data[0] % count]; returns its path (size > 0).
template <size_t count>
QString WritePluginInput(const char *const (&names)[count], const uint8_t *data, size_t size) {
  return FuzzWriteScratchFile(QString::fromLatin1(names[data[0] % count]),
                              QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
}

// Begins and opens the file; on success checks the result's records and
// returns their bytes (else an empty array and false in opened).
inline QByteArray OpenWithPlugin(Tvpinput_plugin_structure *plugin, const QString &path, bool &opened) {
  FUZZ_CHECK(plugin->Begin() == 0);
  opened = plugin->OpenFile(path.toUtf8().constData()) == 0;
  if (!opened) return {};
  const Tvpinput_plugin_Result &result = *plugin->ResultStream;
  TPlaylistStream stream;
  stream.Data = QByteArray(reinterpret_cast<const char *>(result.RecordData), qsizetype(result.RecordSize));
  TPlayListBoxItem record;
  while (ReadPlayListBoxItem(stream, record)) {
  }
  FUZZ_CHECK(stream.Position == stream.Size());
  return stream.Data;
}
