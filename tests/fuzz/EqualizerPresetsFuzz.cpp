// The equalizer presets file as the presets dialog loads it: a file that
// reads is saved and read again to the same table; a damaged one keeps the
// slots before the damage, its old bytes stay whole in the backup, and the
// file written in its place reads to the same table.
#include "FuzzSupport.h"
#include "equalizer/EqualizerPresets.h"
#include "deck/PlayPlaylistEntry.h"
#include "deck/PlayerCommands.h"

#include <QDir>

// The dialog's command hook and window look-up belong to the player's
// handlers; no window runs here.
TCommandHooks &CommandHooks() {
  static TCommandHooks hooks;
  return hooks;
}
TSkinUnitTemplateForm *SkinWindowOf(TSkinFormLink *) { return nullptr; }
// The sound and the playing entry a preset reaches: no engine or playlist here.
TPlayEntryHooks &PlayEntryHooks() {
  static TPlayEntryHooks hooks;
  return hooks;
}
void AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(int) {}

namespace {
bool SameRecord(const EQPresetsRecord &a, const EQPresetsRecord &b) {
  return a.Name == b.Name && SamePresetValues(a, b) && a.PresetUsed == b.PresetUsed &&
         a.PresetUserDefined == b.PresetUserDefined;
}

bool SameTable(const EQPresetsStructure &a, const EQPresetsStructure &b) {
  if (a.Count != b.Count) return false;
  for (int i = 0; i < a.Count; ++i)
    if (!SameRecord(a.Presets[size_t(i)], b.Presets[size_t(i)])) return false;
  return true;
}

QByteArray UserSlot(const char *name, int value, const char *used) {
  QByteArray slot = QByteArray(name) + "\r\n";
  for (int i = 0; i <= EqualizerPresetBands; ++i) slot += QByteArray::number(value + i) + "\r\n";
  return slot + used + "\r\nTrue\r\n";
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  const QByteArray empty = EqualizerPresetsFileBytes(PresetsToStringList(table));
  QByteArray mine = UserSlot("Loud", 60, "True") + UserSlot("M\xC3\xBCnchen", 40, "1");
  for (int i = 2; i < UserEqualizerPresets; ++i) mine += UserSlot("User Preset <Empty>", 50, "False");
  return {empty, mine, UserSlot("Cut short", 50, "true").left(40), QByteArray("Name\n50\nx\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QDir(FuzzScratchFolder()).removeRecursively();
  QDir().mkpath(FuzzScratchFolder());
  const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
  const QString file = FuzzWriteScratchFile(QStringLiteral("velmap5.eqp"), input);
  EQPresetsStructure table;
  const EQPresetsLoadResult loaded = LoadEqualizerPresetsFile(file, table);
  FUZZ_CHECK(loaded.FileRead && loaded.Written);
  FUZZ_CHECK(table.Count == EqualizerPresetSlots);
  if (loaded.Damaged) {
    FUZZ_CHECK(FuzzReadFile(file + QStringLiteral(".bak")) == input);
    EQPresetsStructure again;
    const EQPresetsLoadResult reloaded = LoadEqualizerPresetsFile(file, again);
    FUZZ_CHECK(!reloaded.Damaged && SameTable(table, again));
  }
  // Saved and read back, the table is the same.
  const QStringList lines = PresetsToStringList(table);
  FUZZ_CHECK(EqualizerPresetsFileLines(EqualizerPresetsFileBytes(lines)) == lines);
  EQPresetsStructure copy;
  ResetEqualizerPresets(copy);
  FUZZ_CHECK(StringListToPresets(lines, copy).Valid && SameTable(table, copy));
  return 0;
}
