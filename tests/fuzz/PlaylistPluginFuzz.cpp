// The m3u/pls plug-in: any playlist text reads into records that decode
// whole, and those records save back through the plug-in. The first byte
// picks the format.
#include "PluginFuzzSupport.h"

#include <QFileInfo>

QList<QByteArray> FuzzSeeds() {
  return {QByteArray("\x00#EXTM3U\n#EXTINF:123,Artist - Title\nsong.mp3\nhttp://radio.example/live\n", 70),
          QByteArray("\x01\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,\xC3\xBC\r\n..\\sub\\b.ogg\r\nfile:///x/c.wav\r\n"),
          QByteArray("\x02[playlist]\nFile1=a.mp3\nTitle1=A\nLength1=10\nFile2=/b.ogg\nNumberOfEntries=2\nVersion=2\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const char *const names[] = {"list.m3u", "list.m3u8", "list.pls"};
  const QString path = WritePluginInput(names, data, size);
  Tvpinput_plugin_structure *plugin = vpinput_Plugin_Interface();
  bool opened = false;
  const QByteArray records = OpenWithPlugin(plugin, path, opened);
  if (opened) {
    // Saved back in the same format (records handed over as the host does).
    plugin->ResultStream->SaveData = reinterpret_cast<const uint8_t *>(records.constData());
    plugin->ResultStream->SaveSize = uint64_t(records.size());
    const QString out = FuzzScratchFolder() + QStringLiteral("/out-") + QFileInfo(path).fileName();
    FUZZ_CHECK(plugin->ExtractFile(out.toUtf8().constData(), "") == 0);
    plugin->ResultStream->SaveData = nullptr;
    plugin->ResultStream->SaveSize = 0;
  }
  plugin->Finish();
  return 0;
}
