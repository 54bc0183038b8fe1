#pragma once
// Audio CD tracks in the engine. A track is named "Track" + its number from 1
// (two digits at least) + ".CDA" inside its drive's folder: for a CD image,
// the folder holding its CUE sheet; for a drive of the computer, its device
// node (as in "/dev/sr0/Track01.CDA"). The drive numbers are the sound
// library's, so the track names of the same disc stay the same from run to
// run as long as the drives and images are.
//
// Threads. Main thread only.
#include <QString>
#include <QStringList>

#include "bass.h"

// The folder of a drive's tracks, without a trailing delimiter; empty for
// no such drive.
QString CDDriveFolder(int Drive);
// Drive := the drive whose folder is the name's folder (-1 when none);
// Track := the number after "Track" minus 1 (so "Track00.CDA" gives -1).
// False when the file name is not a CD track name.
bool ParseCDTrackFileName(const QString &FileName, int &Drive, int &Track);
// The names of the disc's audio tracks in Folder (a trailing delimiter is
// added); *DataTrack set when the disc holds a data track.
QStringList CDTrackNames(int Drive, const QString &Folder, bool *DataTrack);
// The names of the audio tracks of a CUE sheet's CD image, which is made a
// drive of the sound library for the rest of the run (BASS_CD_AddImage):
// its tracks sit beside the sheet, as those of VELMORA_CD_IMAGES do. Empty,
// with Why set, when there are none: the sheet or the data file it names
// (the BIN file) missing or unreadable, not a regular file, no audio track.
// Reads the sheet and the image: the exception to "main thread only" above,
// for the adding's worker (the sound library's CD calls take their own lock).
QStringList CueImageTrackNames(const QString &CueSheet, QString &Why);
// The text one drive's report shows.
QString CDDriveReportText(int Drive, const BASS_CD_INFO &Info);

// The engine operations 42 to 44.
void BASSAPI_GetCDDriveReport();
void BASSAPI_GetCDDiscID();
bool BASSAPI_GetCDTrackList();
