/*
 * Builds and tears down the shared state of the skin tests. The constructor resets the skin
 * engine, points the program path into a temporary directory, rebuilds the settings table,
 * installs recording prompts and clears the skin globals; the destructor puts back the saved
 * prompts and clears the path. TestSkinWindows gathers its six windows into one TSkinForms.
 * WriteFolderSkin copies the built-in position file, edits keys in it and writes it into a folder
 * with any extra files.
 */
#include "SkinTestSupport.h"

#include "support/TestUtil.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "skin/DefaultSkin.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

SkinTestEnvironment::SkinTestEnvironment() {
  InitialiseSkinEngine();
  SetProgramExecutablePath(dir_.path() + QStringLiteral("/velmap5"));
  InitSettingsTable();
  auto prompts = std::make_unique<RecordingPrompts>();
  // Taken before the move, since the unique_ptr is empty afterwards; SetPrompts then owns the
  // object this points to.
  prompts_ = prompts.get();
  // Kept so the destructor can hand the earlier prompts back.
  previous_ = SetPrompts(std::move(prompts));
  FirstSkinUnload = true;
  SkinLoaded = false;
  SkinForms = TSkinForms();
}

SkinTestEnvironment::~SkinTestEnvironment() {
  SetPrompts(std::move(previous_));
  SetProgramExecutablePath(QString());
  SkinLoaded = false;
}

QString SkinTestEnvironment::ProgramFolder() const { return dir_.path() + QLatin1Char('/'); }

TSkinForms TestSkinWindows::Forms() {
  TSkinForms forms;
  forms.Deck = &deck;
  forms.Equalizer = &equalizer;
  forms.PlaylistEditor = &playlist;
  forms.VisualsScreen = &visuals;
  forms.Library = &library;
  forms.FullScreenBar = &fullScreen;
  return forms;
}

void WriteFolderSkin(const QString &folder, const QList<QPair<QString, QString>> &positionChanges,
                     const QList<QPair<QString, QByteArray>> &files) {
  QByteArray builtIn;
  // ASSERT_TRUE returns from this void function on failure, so nothing is written.
  ASSERT_TRUE(ReadBuiltInSkinFile(QStringLiteral("velmapskin"), builtIn));
  QString text = QString::fromUtf8(builtIn);
  for (const auto &change : positionChanges) {
    // The key is escaped and matched case-insensitively as a whole line; with value "5,5",
    // "VOLUME=1,2" becomes "Volume=5,5". A null value removes the text but keeps its newline, and
    // a missing key is appended.
    const QRegularExpression line(QStringLiteral("(?im)^") + QRegularExpression::escape(change.first) +
                                  QStringLiteral("=.*$"));
    if (change.second.isNull()) text.remove(line);
    else if (text.contains(line)) text.replace(line, change.first + QLatin1Char('=') + change.second);
    else text += change.first + QLatin1Char('=') + change.second + QLatin1Char('\n');
  }
  testutil::WriteFile(folder + QStringLiteral("/velmapskin.ini"), text.toUtf8());
  for (const auto &file : files) testutil::WriteFile(folder + QLatin1Char('/') + file.first, file.second);
}
