#include "deck/PlayPlaylistEntry.h"

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/ProgramVersionInfo.h"
#include "core/Settings.h"
#include "engine/BassPlayback.h"
#include "engine/BassRecording.h"
#include "engine/EngineApi.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditor.h"
#include "playlist/PlaylistItemTags.h"
#include "core/TestEventLog.h"
#include "core/UserPrompts.h"
#include "deck/DeckWindow.h"
#include "plugins/InputPluginHost.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

TPlayListBoxItem CurrentPlaylistItem;

TPlayEntryHooks &PlayEntryHooks() {
  static TPlayEntryHooks hooks;
  return hooks;
}

// ---- Choosing the entry --------------------------------------------------------

namespace {
// Entries played in the current shuffle round, by index.
std::vector<bool> ShufflePlayed;

int RandomBelow(int count) { return count > 0 ? std::rand() % count : 0; }
}  // namespace

void ResetShuffleRound() { ShufflePlayed.clear(); }

int ShufflePickPrevious(int Count, int Current) {
  if (Count <= 1) return Count == 1 ? 0 : -1;
  if (Current < 0 || Current >= Count) return RandomBelow(Count);
  // Uniform over the other entries (never the one playing).
  const int pick = RandomBelow(Count - 1);
  return pick >= Current ? pick + 1 : pick;
}

int ShufflePickNext(int Count, int Current) {
  if (Count <= 1) return Count == 1 ? 0 : -1;
  if (int(ShufflePlayed.size()) != Count) ShufflePlayed.assign(size_t(Count), false);
  if (Current >= 0 && Current < Count) ShufflePlayed[size_t(Current)] = true;
  std::vector<int> left;
  for (int k = 0; k < Count; ++k)
    if (!ShufflePlayed[size_t(k)]) left.push_back(k);
  if (left.empty()) {
    // Every entry has played: a new round, which starts with any entry but
    // the one playing. That entry still belongs to the new round: it comes
    // again later in it.
    ShufflePlayed.assign(size_t(Count), false);
    return ShufflePickPrevious(Count, Current);
  }
  return left[size_t(RandomBelow(int(left.size())))];
}

int ChoosePlaylistEntryIndex(uint8_t Mode, int CurrentIndex, int Count, int FocusedIndex, bool Shuffle,
                             bool Repeat, bool &StopAtEnd, const std::function<int(int, int)> &ShufflePick) {
  StopAtEnd = false;
  int i = CurrentIndex;
  switch (Mode) {
    case PlayEntry_Previous:
      i = (Shuffle && Count > 0) ? ShufflePick(Count, i) : i - 1;
      if (i < 0) i = Count - 1;
      // A stored index past the end (the list shrank): back from there is the last entry.
      if (i > Count - 1) i = Count - 1;
      break;
    case PlayEntry_PlaySelected:
      i = FocusedIndex;
      if (i < 0 && Count > 0) i = 0;
      if (i > Count - 1) i = 0;
      break;
    case PlayEntry_Resume:
      if (i > Count - 1) i = 0;
      break;
    case PlayEntry_Next:
      i = (Shuffle && Count > 0) ? ShufflePick(Count, i) : i + 1;
      if (i > Count - 1) {
        i = 0;
        if (!Repeat) StopAtEnd = true;
      }
      break;
    default:
      return -1;
  }
  return i < 0 ? -1 : i;
}

// ---- Effects, artwork, indicator ---------------------------------------------------

namespace {
void CallIfBound(VELMAP_AUDIOVIDEO_API_Procedure procedure) {
  if (procedure) procedure();
}

void SwitchEntryEffects(bool on) {
  if (Options_EQOnButtonState.Value) {
    EqualizerEnabled = on;
    CallIfBound(VELMAP_AUDIOVIDEO_API_ApplyEqualizerState);
    if (on && PlayEntryHooks().EqualizerHandSlidersToEngine) PlayEntryHooks().EqualizerHandSlidersToEngine();
  }
  if (FadeLengthSetting > 0) {
    FadeEnabled = on;
    CallIfBound(VELMAP_AUDIOVIDEO_API_ApplyFadeState);
  }
  if (Options_EQAutoButtonState.Value) {
    DynamicAmplificationEnabled = on;
    CallIfBound(VELMAP_AUDIOVIDEO_API_ApplyDynamicAmplificationState);
  }
  if (Options_LastVPDSPState.Value) {
    DSPPluginEnabled = on;
    CallIfBound(VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState);
  }
}
}  // namespace

void DetachEntryEffects() { SwitchEntryEffects(false); }
void AttachEntryEffects() { SwitchEntryEffects(true); }

void ShowEntryArtwork(const TPlayListBoxItem &Item) {
  DeckArtworkBitmap = QImage();
  QImage picture;
  // The album picture beside the file, else the no-artwork picture.
  LoadArtworkPicture(Item.PlaylistItemFileName, Item.PlaylistItemArtist, Item.PlaylistItemAlbum, picture,
                     NoArtworkPictureFile);
  if (picture.isNull()) return;
  const StringIdentStructure &canvas = SkinControls[DeckForm_ArtworkCanvas];
  if (canvas.Width <= 0 || canvas.Height <= 0) return;
  QImage bitmap(canvas.Width, canvas.Height, QImage::Format_RGB32);
  bitmap.fill(Qt::black);
  QPainter painter(&bitmap);
  StretchDrawKeepingAspect(painter, 0, 0, canvas.Width, canvas.Height, picture);
  painter.end();
  DeckArtworkBitmap = bitmap;
}

void ShowNoMediaTypeIndicator() {
  // Nothing to name: the light and the name of the entry before must not
  // stay on show, so the idle animation starts from its first phase.
  MediaIndicatorState = 0;
  MediaIndicatorIdle = true;
  SetControlHint(DeckForm_mp3modCDVideoUrlTextWindow, QString());
  SetControlText(DeckForm_mp3modCDVideoUrlTextWindow, QString());
}

void ShowMediaTypeIndicator() {
  switch (CurrentMediaType.load()) {
    case 0: MediaIndicatorState = 10; break;
    case 1: MediaIndicatorState = 14; break;
    case 2: MediaIndicatorState = 11; break;
    case 3:
    case 4: MediaIndicatorState = 12; break;
    case 5: MediaIndicatorState = 13; break;
    case 9: ShowNoMediaTypeIndicator(); break;
    default: break;
  }
}

// ---- Advanced playlist mode --------------------------------------------------------------

int AdvancedPlaylistSliderControl(int k) {
  switch (k) {
    case 0: return DeckForm_PitchImage;
    case 1: return EqualizerForm_EQTempoImage;
    case 2: return EqualizerForm_EQSampleRateImage;
    case 3: return EqualizerForm_EQPreAmpImage;
    default: return (k >= 4 && k < PlaylistItemSliderCount) ? EqualizerForm_EQBand1Image + 2 * (k - 4) : -1;
  }
}

namespace {
bool AdvancedPlaylistApplies() {
  const int i = CurrentPlaylistIndex();
  return Options_PlaylistAdvancedMode.Value && i >= 0 && i < PlayListBox.Count();
}
}  // namespace

void AdvancedPlaylist_SetALLValuesToPlayerFromCurrentPlayListBoxItem() {
  if (!AdvancedPlaylistApplies()) return;
  // A copy: the slider handlers may store their values back into the entry.
  const TPlayListBoxItem item = PlayListBox.Item(CurrentPlaylistIndex());
  for (int k = 0; k < PlaylistItemSliderCount; ++k)
    SetControlValueInRange(AdvancedPlaylistSliderControl(k), 0, 100, item.PlaylistItemSliderValues[size_t(k)]);
}

void AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(int ControlId) {
  if (!AdvancedPlaylistApplies()) return;
  for (int k = 0; k < PlaylistItemSliderCount; ++k) {
    if (AdvancedPlaylistSliderControl(k) != ControlId) continue;
    const int index = CurrentPlaylistIndex();
    TPlayListBoxItem item = PlayListBox.Item(index);
    item.PlaylistItemSliderValues[size_t(k)] = GetControlValue(ControlId);
    SetPlaylistEntry(PlayListBox, index, item);
    return;
  }
}

// ---- Temporary copies of archive members -----------------------------------------------------

bool IsExtractedTemporaryFile(const QString &FileName) {
  return !FileName.isEmpty() && QFileInfo::exists(FileName) && IsInsideTempUnzipped(FileName);
}

namespace {
// The path the member of an archive entry is played from, after extracting
// it; empty when extraction fails or the member name would lead outside the
// folder (the entry then fails like a file that cannot be opened). When the
// archive reader refused the member (a link, a name leading outside the
// folder, far more bytes than the archive could honestly hold), Refusal says
// which member and why. The extraction runs on a thread of ours while this
// one waits in its event loop (ExtractArchiveEntries); Cancelled: a road out
// ended the wait, and nothing of the member was left.
QString ExtractArchiveMember(const QString &EntryName, QString &Refusal, bool &Cancelled) {
  Refusal.clear();
  Cancelled = false;
  QString archivePath, memberName, extension;
  SplitArchiveFileName(EntryName, archivePath, memberName, extension);
  if (memberName.isEmpty()) return QString();
  const QString folder = TempUnzippedFolder();
  if (!ExtractArchiveEntries(archivePath, memberName, folder)) {
    Cancelled = LastArchiveUseCancelled();
    const QString why = LastArchiveExtractionFailure();
    // One pass of arg: a "%1" in a member's name stays as it is.
    if (!why.isEmpty())
      Refusal = QStringLiteral("The member \"%1\" of the archive %2 was not played: %3.")
                    .arg(memberName, archivePath, why);
    return QString();
  }
  QString member = memberName;
  member.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString target = QDir::cleanPath(folder + QLatin1Char('/') + member);
  if (!target.startsWith(folder + QLatin1Char('/'))) return QString();
  return target;
}

// Only files that really lie in the program's temporary folder are ever
// deleted.
void DeleteExtractedCopy() {
  if (IsExtractedTemporaryFile(CurrentFileName)) QFile::remove(CurrentFileName);
}

// Stops and releases the media of the previous entry.
void ReleaseCurrentMedia() {
  if (WAVWriterActive) CallIfBound(VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP);
  CallIfBound(VELMAP_AUDIOVIDEO_API_Resume);
  CallIfBound(VELMAP_AUDIOVIDEO_API_Stop);
  DetachEntryEffects();
  CallIfBound(VELMAP_AUDIOVIDEO_API_CloseCurrentFile);
  // An extracted archive member goes with it.
  DeleteExtractedCopy();
}

void ApplyVisualEffectForMediaType(VELMAP_AUDIOVIDEO_API_MediaFileType oldType) {
  TPlayEntryHooks &hooks = PlayEntryHooks();
  const bool onEqualizer = SkinControls[EqualizerForm_EQGraphicsEffectsCanvas].Visible;
  SettingsVariableIntegerRecord &setting = onEqualizer ? Options_EQCurrentVisualEffect : Options_DeckCurrentVisualEffect;
  const bool video = CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtVIDEOStream;
  if (setting.Value == 7) {
    if (video) {
      if (hooks.StopVisPlugin) hooks.StopVisPlugin();
    } else if (oldType == VELMAP_AUDIOVIDEO_API_mtVIDEOStream) {
      if (hooks.StartVisPlugin) hooks.StartVisPlugin();
    }
    return;
  }
  const bool visualsVisible = hooks.VisualsScreenVisible && hooks.VisualsScreenVisible();
  if (video && !visualsVisible) {
    // The click advances the effect to 7, which shows the visuals window.
    setting.Value = 6;
    if (hooks.ClickEffectCanvas)
      hooks.ClickEffectCanvas(onEqualizer ? EqualizerForm_EQGraphicsEffectsCanvas : DeckForm_GraphicsEffectsCanvas);
  }
}

}  // namespace

void RefreshPlayingEntryHints() {
  if (CurrentPlaylistItem.PlaylistItemFileName.isEmpty()) return;
  const int Number = Options_PlayListBoxCurrentSongIndex.Value + 1;
  SetControlHintFromTags(DeckForm_SongArtistWindow, CurrentPlaylistItem,
                         SkinParameters.DeckForm_SongArtistWindowFormattingString, Number);
  SetControlHintFromTags(DeckForm_SongTitleWindow, CurrentPlaylistItem,
                         SkinParameters.DeckForm_SongTitleWindowFormattingString, Number);
}

namespace {
QString ApplicationTitleAround(const QString &Texts) {
  return QStringLiteral("Velmora Audio Player v") + ProgramVersion.ProductVersion + QStringLiteral(" (") + Texts +
         QStringLiteral(")     ");
}
}  // namespace

void ShowApplicationTitle(const QString &Texts) {
  ApplicationTitleText = ApplicationTitleAround(Texts);
  SetApplicationTitle(ApplicationTitleText);
  TestEventLog("window-title", Texts);
}

void ShowStationApplicationTitle(const QString &StreamTitle, const QString &StationName) {
  // Without a stream title (yet) the name stands alone, not as " - name".
  const QString texts = StreamTitle.isEmpty() || StationName.isEmpty()
                            ? StreamTitle + StationName
                            : StreamTitle + QStringLiteral(" - ") + StationName;
  if (ApplicationTitleAround(texts) != ApplicationTitleText) ShowApplicationTitle(texts);
}

namespace {
// The artist and title windows, the application title and the artwork from
// CurrentPlaylistItem; the two windows' text animation starts again.
void ShowPlayingEntryTexts() {
  RefreshPlayingEntryHints();
  ShowApplicationTitle(CurrentPlaylistItem.PlaylistItemTitle + QStringLiteral(" - ") +
                       CurrentPlaylistItem.PlaylistItemArtist);
  ShowEntryArtwork(CurrentPlaylistItem);
  ArtistScrollPosition = 0;
  TitleScrollPosition = 0;
}

bool SameEntryTexts(const TPlayListBoxItem &a, const TPlayListBoxItem &b) {
  return a.PlaylistItemArtist == b.PlaylistItemArtist && a.PlaylistItemTitle == b.PlaylistItemTitle &&
         a.PlaylistItemAlbum == b.PlaylistItemAlbum && a.PlaylistItemGenre == b.PlaylistItemGenre &&
         a.PlaylistItemYear == b.PlaylistItemYear && a.PlaylistItemTrack == b.PlaylistItemTrack;
}
}  // namespace

void FollowPlayingEntryRecord(int Index) {
  if (Index != CurrentPlaylistIndex() || Index < 0 || Index >= PlayListBox.Count()) return;
  const TPlayListBoxItem &record = PlayListBox.Item(Index);
  // The line must still hold the entry that was started.
  if (record.PlaylistItemFileName != CurrentPlaylistItem.PlaylistItemFileName || record == CurrentPlaylistItem)
    return;
  const bool textsChanged = !SameEntryTexts(record, CurrentPlaylistItem);
  CurrentPlaylistItem = record;
  // A station's own texts hold the deck while it plays (its name is what
  // changed the record).
  if (!textsChanged || CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtShoutcastStream ||
      EngineConnectInProgress())
    return;
  ShowPlayingEntryTexts();
  TestEventLog("entry-texts", GetControlHint(DeckForm_SongArtistWindow) + QLatin1Char('|') +
                                  GetControlHint(DeckForm_SongTitleWindow));
}

namespace {
// The reading of InternetFileTags the deck shows (0: none yet).
uint64_t InternetFileTagsShown = 0;
}  // namespace

bool FollowInternetFileEntry() {
  uint64_t generation = 0;
  const TVELMAP_AUDIOVIDEO_API_AudioFileTags tags = InternetFileTagsSnapshot(generation);
  const bool hasTags = !tags.Title.trimmed().isEmpty() || !tags.Artist.trimmed().isEmpty();
  const bool newTags = hasTags && generation != InternetFileTagsShown;
  const int index = CurrentPlaylistIndex();
  // Only a line that still holds the entry that was started takes them; the
  // deck shows them either way.
  const bool lineHolds = index >= 0 && index < PlayListBox.Count() &&
                         PlayListBox.Item(index).PlaylistItemFileName == CurrentPlaylistItem.PlaylistItemFileName;
  TPlayListBoxItem record = lineHolds ? PlayListBox.Item(index) : CurrentPlaylistItem;
  const int64_t length = MediaLengthSeconds.load();
  if (length > 0) record.PlaylistItemPlaybackLength = int32_t(std::min<int64_t>(length, INT32_MAX));
  if (newTags) {
    InternetFileTagsShown = generation;
    PutTagsIntoPlaylistItem(tags, QString(), QString(), record);
  }
  // Read now: a later drawing of the line must not read the address again.
  record.PlaylistItemTagsRead = 1;
  if (lineHolds && !(record == PlayListBox.Item(index))) {
    const bool newLength = record.PlaylistItemPlaybackLength != PlayListBox.Item(index).PlaylistItemPlaybackLength;
    SetPlaylistEntry(PlayListBox, index, record);
    if (newLength)
      TestEventLog("entry-length", QStringLiteral("%1|%2").arg(record.PlaylistItemPlaybackLength)
                                       .arg(PlayListBox.PlaylistTotalSeconds()));
  }
  CurrentPlaylistItem = record;
  if (newTags) {
    ShowPlayingEntryTexts();
    TestEventLog("entry-texts", GetControlHint(DeckForm_SongArtistWindow) + QLatin1Char('|') +
                                    GetControlHint(DeckForm_SongTitleWindow));
  }
  return hasTags;
}

namespace {

// One attempt at the chosen entry: done, its open failed silently (the
// caller moves on to the next entry), it was refused with the halt option
// on (the routine stays on it, stopped, as for any defective file), or its
// connect was ended by the person (the command that ended it follows).
enum class TAttempt { Done, FailedSilently, Halted, ConnectCancelled, ExtractionCancelled };

// Refused archive members of one command: the first is shown when the
// command ends, the others only counted, so that a list of many refused
// members gives one message rather than one box after another.
struct TRefusedMembers {
  QString first;
  int more = 0;

  void Note(const QString &refusal) {
    if (first.isEmpty()) first = refusal;
    else ++more;
  }
  void Add(const TRefusedMembers &other) {
    if (other.first.isEmpty()) return;
    if (first.isEmpty()) {
      first = other.first;
      more += other.more;
    } else {
      more += 1 + other.more;
    }
  }
  void Show() const {
    // A command run while the box waits adds no box of its own on top: its
    // refusals are told in one box once this one closes.
    static bool boxOpen = false;
    static TRefusedMembers waiting;
    if (first.isEmpty()) return;
    if (boxOpen) {
      waiting.Add(*this);
      return;
    }
    boxOpen = true;
    for (TRefusedMembers next = *this; !next.first.isEmpty(); next = std::exchange(waiting, TRefusedMembers())) {
      QString text = next.first;
      if (next.more == 1)
        text += QStringLiteral("\n\n1 more refused archive member was skipped as well.");
      else if (next.more > 1)
        text += QStringLiteral("\n\n%1 more refused archive members were skipped as well.").arg(next.more);
      Prompts().message(PromptKind::Error, QStringLiteral("Error"), text);
    }
    boxOpen = false;
  }
};

// A list's lengths come from what the files' headers say (or what a list
// file stated); the opened file's own length is exact, and its line keeps
// it. Sections and archive members keep theirs (their line is no file of
// its own length).
void StoreExactLength(int i) {
  const auto type = CurrentMediaType.load();
  if (type != VELMAP_AUDIOVIDEO_API_mtStream && type != VELMAP_AUDIOVIDEO_API_mtMOD) return;
  if (SectionStartSeconds != SectionEndSeconds || i >= PlayListBox.Count() || PlayListBox.Text(i) != CurrentFileName)
    return;
  const int32_t seconds = int32_t(MediaLengthSeconds.load());
  if (seconds <= 0 || PlayListBox.Item(i).PlaylistItemPlaybackLength == seconds) return;
  PlayListBox.SetItemLength(i, seconds);
  CurrentPlaylistItem.PlaylistItemPlaybackLength = seconds;
}

TAttempt StartEntry(int i, bool StopAtEnd, TRefusedMembers &Refused) {
  PlayListBox.ItemIndex = i;
  // The playlist's view follows the entry, as it follows every focused line.
  ScrollListBoxToShowLine(PlayListBox, i);
  SetCurrentPlaylistIndex(i);
  PlayListBox.Invalidate();
  // A line never drawn holds only its file name: its tags are read now, as
  // its drawing would read them, so the deck, the title and the status
  // block show the entry's own texts from its start.
  FillPlaylistEntryTags(i);
  const TPlayListBoxItem record = PlayListBox.Item(i);

  QString refusal;
  bool cancelled = false;
  if (MediaFileTypeOfFile(record.PlaylistItemFileName) == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES)
    CurrentFileName = ExtractArchiveMember(record.PlaylistItemFileName, refusal, cancelled);
  else
    CurrentFileName = PlayListBox.Text(i);
  // A road out during the extraction: the command ends here, the close follows.
  if (cancelled) return TAttempt::ExtractionCancelled;
  if (!refusal.isEmpty()) Refused.Note(refusal);

  CurrentPlaylistItem = record;
  SectionStartSeconds = record.PlaylistItemSectionStart;
  SectionEndSeconds = record.PlaylistItemSectionEnd;

  ShowPlayingEntryTexts();

  const VELMAP_AUDIOVIDEO_API_MediaFileType oldType = CurrentMediaType.load();
  AdvancedPlaylist_SetALLValuesToPlayerFromCurrentPlayListBoxItem();
  DetachEntryEffects();
  if (!refusal.isEmpty()) {
    // Nothing was opened: the entry is as unsupported as a file that fails.
    CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
    ShowNoMediaTypeIndicator();
    return PlaylistHaltOnDefectiveFile ? TAttempt::Halted : TAttempt::FailedSilently;
  }
  // While a station connects the deck says so, not what it did before.
  if (MediaFileTypeOfFile(CurrentFileName) == VELMAP_AUDIOVIDEO_API_mtShoutcastStream)
    SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Connecting"));
  TestEventLog("entry-opening", CurrentFileName);
  if (CurrentFileName.isEmpty() || !VELMAP_AUDIOVIDEO_API_OpenCurrentFile ||
      !VELMAP_AUDIOVIDEO_API_OpenCurrentFile()) {
    // The indicator names no type for the failed entry (the next one that
    // opens lights its own).
    ShowNoMediaTypeIndicator();
    return EngineConnectCancelled() ? TAttempt::ConnectCancelled : TAttempt::FailedSilently;
  }

  StoreExactLength(i);
  AttachEntryEffects();
  if (WAVWriterActive) CallIfBound(VELMAP_AUDIOVIDEO_API_StartWAVWriterDSP);
  ApplyVisualEffectForMediaType(oldType);
  MediaIndicatorIdle = false;
  ShowMediaTypeIndicator();

  SetControlValue(DeckForm_PosBarImage, 0);
  CallSkinControlHandler(DeckForm_PosBarImage);
  SetControlValue(FullScreenForm_FSPosBarImage, 0);
  CallIfBound(VELMAP_AUDIOVIDEO_API_Stop);
  if (StopAtEnd) return TAttempt::Done;

  VolumeSetting = GetControlValue(DeckForm_VolumeImage);
  CallIfBound(VELMAP_AUDIOVIDEO_API_SetVolume);
  PanSetting = GetControlValue(DeckForm_BalanceImage);
  CallIfBound(VELMAP_AUDIOVIDEO_API_SetPan);
  PitchSetting = GetControlValue(DeckForm_PitchImage);
  CallIfBound(VELMAP_AUDIOVIDEO_API_SetPitch);
  TempoSetting = GetControlValue(EqualizerForm_EQTempoImage);
  CallIfBound(VELMAP_AUDIOVIDEO_API_SetTempo);
  RateSetting = GetControlValue(EqualizerForm_EQSampleRateImage);
  CallIfBound(VELMAP_AUDIOVIDEO_API_SetSampleRate);
  if (VELMAP_AUDIOVIDEO_API_Play) VELMAP_AUDIOVIDEO_API_Play();
  WakeRestingTimers();
  TestEventLog("entry-started", GetControlHint(DeckForm_SongArtistWindow) + QLatin1Char('|') +
                                    GetControlHint(DeckForm_SongTitleWindow) + QLatin1Char('|') + CurrentFileName);
  return TAttempt::Done;
}

// Opening an Internet stream processes window messages while it waits; a
// command arriving then must not start a second run of the routine. A
// conversion processes them too: nothing opens until it has returned.
bool PlayEntryRunning = false;
}  // namespace

void PlayPlaylistEntry(uint8_t Mode) {
  if (PlayEntryRunning || EngineConnectInProgress() || ConversionRunning()) return;
  PlayEntryRunning = true;
  PlaylistHaltOnDefectiveFile = Options_PlaylistHaltOnDefectiveFile.Value;

  // Each entry is tried at most once per command: when every entry has
  // failed, the routine ends with the media closed.
  int failures = 0;
  uint8_t mode = Mode;
  // Once the end of the list is reached with repeat off, the command ends
  // stopped: when the first entry fails, the tries after it load the next
  // entry without playing it (else the list would go round for ever).
  bool stopAtEnd = false;
  TRefusedMembers refused;
  for (;;) {
    const int count = PlayListBox.Count();
    bool wrapped = false;
    const bool shuffle = Options_ShuffleButtonState.Value;
    const int i = ChoosePlaylistEntryIndex(
        mode, CurrentPlaylistIndex(), count, PlayListBox.ItemIndex, shuffle, Options_RepeatButtonState.Value,
        wrapped, mode == PlayEntry_Previous ? ShufflePickPrevious : ShufflePickNext);
    stopAtEnd = stopAtEnd || wrapped;
    if (i < 0) break;
    if (PlayEntryHooks().ShowPlaylistScrollBar) PlayEntryHooks().ShowPlaylistScrollBar();
    PlayListBox.Invalidate();
    if (mode != PlayEntry_Resume) ReleaseCurrentMedia();
    if (count <= 0) break;
    if (mode == PlayEntry_Resume) {
      CallIfBound(VELMAP_AUDIOVIDEO_API_Resume);
      WakeRestingTimers();
      break;
    }
    const TAttempt attempt = StartEntry(i, stopAtEnd, refused);
    if (attempt == TAttempt::Halted) break;
    // An extracted copy that will not play goes now rather than at exit:
    // the first entry loaded at the end of the list is extracted again by
    // Play (the engine keeps the file it opened), and a failed one is done.
    if (attempt == TAttempt::Done) {
      if (stopAtEnd) DeleteExtractedCopy();
      break;
    }
    // A connect the person ended: the command that ended it follows. Only
    // this attempt's own cancel counts; a later failure moves on as usual.
    if (attempt == TAttempt::ConnectCancelled || attempt == TAttempt::ExtractionCancelled) break;
    if (++failures >= count) {
      DeleteExtractedCopy();
      break;
    }
    mode = PlayEntry_Next;
  }
  PlayEntryRunning = false;
  // Shown once the entry that follows has started (the box waits for the
  // person while the music plays), outside the routine: the next track may
  // start meanwhile.
  refused.Show();
}
