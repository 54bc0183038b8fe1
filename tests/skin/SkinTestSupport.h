#pragma once
// Shared fixtures of the skin data tests: a program folder in a temporary
// directory, recorded prompts, and plain windows that take part in skin loads.
#include "skin/SkinLoading.h"

#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "core/UserPrompts.h"

// A plain top-level widget standing in for a skinned window.
class TestSkinWindow : public QWidget, public TSkinFormLink {
public:
  TestSkinWindow() : QWidget(nullptr, Qt::FramelessWindowHint) {}
  QWidget *SkinFormWidget() override { return this; }
};

// Puts the program into a temporary folder, resets the settings and the skin
// engine, installs recorded prompts; undoes all of it at the end.
class SkinTestEnvironment {
public:
  SkinTestEnvironment();
  ~SkinTestEnvironment();
  QString ProgramFolder() const;  // with a trailing "/"
  RecordingPrompts &Prompts() { return *prompts_; }

private:
  QTemporaryDir dir_;
  RecordingPrompts *prompts_ = nullptr;
  std::unique_ptr<UserPrompts> previous_;
};

// The six windows, registered in a TSkinForms.
struct TestSkinWindows {
  TestSkinWindow deck, equalizer, playlist, visuals, library, fullScreen;
  TSkinForms Forms();
};

// Writes a folder skin: a position file copied from the built-in one with
// replacements (key -> value), and any extra files.
void WriteFolderSkin(const QString &folder, const QList<QPair<QString, QString>> &positionChanges,
                     const QList<QPair<QString, QByteArray>> &files = {});
