#pragma once
// The files the program owns (settings, playlist, library, the encoder,
// freedb server and URL favourite lists, presets) may also be written by
// another copy of the program: one a person started while this one did not
// answer (stopped, hung), which then took over. Another writer is told by
// the content, what this copy last read or wrote there against what is there
// now, so a tool that only touches a file (a backup, a sync) is no writer.
// A file another copy wrote is never written over: this copy's content goes
// to a file of its own beside it ("velmap5 (copy of <start time>).vpl"),
// which the person is told (once a run: the name says the rest), and this
// copy's later saves of that file go
// there too, so neither copy's work is lost and saving never stops silently.
//
// Any thread may call these; the message is shown on the main thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <functional>

// The program's own load read the file (Bytes: its content) or found none
// (nullptr): from now on a write of it checks for another writer.
void NoteOwnFileRead(const QString &FileName, const QByteArray *Bytes);
// The same for a long file read a part at a time: Hash is the hash
// (OwnFileHashAlgorithm) of every byte of it.
constexpr QCryptographicHash::Algorithm OwnFileHashAlgorithm = QCryptographicHash::Md5;
void NoteOwnFileReadByHash(const QString &FileName, const QByteArray &Hash);
// The same for a small file read elsewhere (the settings): its content as
// it is now.
void NoteOwnFileAsItIs(const QString &FileName);
// Writes Bytes whole (a temporary file, then a rename) to FileName or, once
// another copy wrote FileName, to this copy's own file; What names the
// content in the message ("playlist", "settings"). A file never noted (a
// playlist saved elsewhere) is written as it is. False when writing failed.
bool WriteOwnFile(const QString &FileName, const QByteArray &Bytes, const QString &What);
// The same for content made a part at a time, so a long file is never in
// memory whole: Content hands its parts to Put in order, the same ones each
// time it is called (once to hash them, once to write them), and stops with
// false when Put gives false.
using TOwnFileContent = std::function<bool(const std::function<bool(QByteArrayView Part)> &Put)>;
bool WriteOwnFileInParts(const QString &FileName, const TOwnFileContent &Content, const QString &What);
// Whether FileName holds what this copy last wrote or read there, untouched
// since (its place and times as they were; false once kept apart).
bool OwnFileAsLeft(const QString &FileName);
// Where this copy's content of FileName is: FileName, or this copy's own
// file once another copy wrote FileName.
QString OwnFileName(const QString &FileName);
// Forgets every noted file (tests: a fresh program folder).
void ForgetOwnFiles();
