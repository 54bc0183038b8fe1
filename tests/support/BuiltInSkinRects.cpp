#include "support/BuiltInSkinRects.h"

#include <QTemporaryDir>
#include <memory>

#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"
#include "skin/SkinWindow.h"
#include "skin/SkinState.h"

QRect BuiltInSkinControlRect(int controlId) {
  // Loaded into a throw-away program folder with recorded prompts, and
  // unloaded again, so the test's own state is as it was.
  QTemporaryDir dir;
  SetProgramExecutablePath(dir.filePath(QStringLiteral("velmap5")));
  auto previous = SetPrompts(std::make_unique<RecordingPrompts>());
  InitSettingsTable();
  InitialiseSkinEngine();
  FirstSkinUnload = true;
  TSkinUnitTemplateForm deck;
  TSkinForms forms;
  forms.Deck = &deck;
  LoadSkin(QStringLiteral("Default"), forms);
  const QRect rect = SkinControlRect(controlId);
  FirstSkinUnload = true;
  UnloadSkin(forms);
  SetPrompts(std::move(previous));
  SetProgramExecutablePath(QString());
  return rect;
}
