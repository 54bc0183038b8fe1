#pragma once
// The single road from the player windows into the engine: every transport
// command (previous, play, pause-resume, next), the end of a track, a double
// click or Enter in the playlist ends in PlayPlaylistEntry. It picks the
// entry by mode with shuffle and repeat, releases the old media, opens the
// new one, attaches the effects, applies the entry's own slider values and
// the deck's sliders, and starts playback. Main thread only.
#include "plugins/PlaylistEntry.h"

#include <QString>
#include <cstdint>
#include <functional>

// PlayPlaylistEntry modes.
enum TPlayEntryMode : uint8_t {
  PlayEntry_Previous = 0,
  PlayEntry_PlaySelected = 1,
  PlayEntry_Resume = 2,
  PlayEntry_Next = 3
};

// A copy of the playing entry (read by the display timer and the status block).
extern TPlayListBoxItem CurrentPlaylistItem;

// The deck's artist and title hints from the playing entry with the loaded
// skin's formatting strings (a skin load leaves its own welcome texts there);
// nothing before an entry has started.
void RefreshPlayingEntryHints();
// Line Index's record was replaced: when it is the playing entry's, the
// copy CurrentPlaylistItem takes it, and changed texts (tags read when the
// line was drawn, the tag dialog, a CD look-up) reach the artist and title
// windows, the application title and the artwork; the status block reads
// the copy. A station's texts are left to the station while it plays.
void FollowPlayingEntryRecord(int Index);
// A file on a web server plays as an Internet stream: its length (once the
// engine knows it) goes to its playlist line, which the total then counts,
// and its own ID3 tags (InternetFileTags, each reading once) to the line and,
// as a local file's, to the artist and title windows, the application title
// and the status block. True while its tags are what the deck shows (the
// station's texts then stay off it). Called by the deck's timer while the
// media is an Internet stream and no connect is under way, and at its end.
bool FollowInternetFileEntry();
// The application title around Texts ("Velmora Audio Player v... (Texts)"):
// ApplicationTitleText and the deck's window title.
void ShowApplicationTitle(const QString &Texts);
// What the deck's artist and title windows show of a station (its name and
// stream title) in the application title, set only when it changes (the
// title may be scrolling).
void ShowStationApplicationTitle(const QString &StreamTitle, const QString &StationName);

// Runs the routine on the global PlayListBox. It is iterative: an entry that
// fails silently moves on to the next one, and after every entry has failed
// once in this call the routine ends. Archive members the archive reader
// refuses (links, names leading outside the folder, bombs) are told in one
// message when the call ends: the first one with its reason, the others
// counted. With the halt option on, the routine stays on a refused member.
void PlayPlaylistEntry(uint8_t Mode);

// The index the routine would choose for Mode from the current index i, the
// line count N and the focused line; StopAtEnd is set when Next wrapped with
// repeat off. With shuffle on, ShufflePick(N, i) gives the entry to go to.
// -1: nothing to play.
int ChoosePlaylistEntryIndex(uint8_t Mode, int CurrentIndex, int Count, int FocusedIndex, bool Shuffle,
                             bool Repeat, bool &StopAtEnd, const std::function<int(int, int)> &ShufflePick);

// Shuffle play: an entry that differs from Current and, for Next, one not yet
// played in this round (a round ends when every entry has played). A list of
// one entry gives that entry. Draws from the generator seeded at start-up.
int ShufflePickNext(int Count, int Current);
int ShufflePickPrevious(int Count, int Current);
// Starts a new shuffle round (nothing played yet).
void ResetShuffleRound();

// Effects of the playing channel off (Detach) or on (Attach), each one only
// when its option is on: equalizer, fade, dynamic amplification, DSP plug-in.
void DetachEntryEffects();
void AttachEntryEffects();

// Loads the entry's album picture (or the no-artwork picture) into
// DeckArtworkBitmap, sized to the deck's artwork canvas; none when it fails.
void ShowEntryArtwork(const TPlayListBoxItem &Item);
// Lights the indicator of CurrentMediaType.
void ShowMediaTypeIndicator();
// No media type to show (an entry that failed): the idle animation, and the
// media-type text window emptied.
void ShowNoMediaTypeIndicator();

// Advanced playlist mode: the current entry's fourteen slider values go to
// the pitch, tempo, rate, preamp and band sliders (each handler runs) ...
void AdvancedPlaylist_SetALLValuesToPlayerFromCurrentPlayListBoxItem();
// ... and a moved slider's value goes back into the current entry.
void AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(int ControlId);
// The skin control bound to slider value k (0-13) of an entry.
int AdvancedPlaylistSliderControl(int k);

// True when the file lies inside the program's "tempunzipped" folder (its
// canonical path, so "..", links and look-alike names do not count).
bool IsExtractedTemporaryFile(const QString &FileName);

// What the routine asks of windows that are not part of it. Each window sets
// its hook when it is created; an empty hook does nothing.
struct TPlayEntryHooks {
  // The equalizer window hands its preamp and band sliders to the engine.
  std::function<void()> EqualizerHandSlidersToEngine;
  // The visuals window: its visualisation plug-in stops for a video and
  // starts again after one; visible tells whether the window shows.
  std::function<void()> StopVisPlugin;
  std::function<void()> StartVisPlugin;
  std::function<bool()> VisualsScreenVisible;
  // A simulated click on the effect canvas of the window (81 equalizer,
  // 43 deck) that advances the visual effect.
  std::function<void(int ControlId)> ClickEffectCanvas;
  // The playlist editor shows its scroll bar and repaints the list.
  std::function<void()> ShowPlaylistScrollBar;
};
TPlayEntryHooks &PlayEntryHooks();
