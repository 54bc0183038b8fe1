// The general plug-in host against four test plug-ins (one working, one whose
// Init returns 1, one that throws, one without the export): loading every
// plug-in of the folder, Init with the folder, Config, and the shut-down
// order, last loaded first.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"
#include "plugins/GeneralPluginHost.h"
#include "support/TestUtil.h"

namespace {

class GeneralPluginHost : public ::testing::Test {
protected:
  QTemporaryDir program;
  RecordingPrompts *prompts = nullptr;

  void SetUp() override {
    ASSERT_TRUE(program.isValid());
    SetProgramExecutablePath(program.filePath(QStringLiteral("velmap5")));
    QDir().mkpath(program.filePath(QStringLiteral("genplugins")));
    setenv("VPGEN_TEST_LOG", program.filePath(QStringLiteral("calls.log")).toUtf8().constData(), 1);
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    SetPrompts(std::move(recorder));
  }
  void TearDown() override {
    UnloadAllGenericPlugins();
    SetPrompts(nullptr);
    SetProgramExecutablePath(QString());
    unsetenv("VPGEN_TEST_LOG");
  }
  // Copies test plug-in <tag> into the plug-in folder under a name.
  void Install(const char *tag, const QString &name) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_GEN_PLUGIN_DIR "/vpgen_%1.so").arg(tag), Folder() + name));
  }
  QString Folder() { return program.filePath(QStringLiteral("genplugins/")); }
  QStringList Log() {
    return QString::fromUtf8(testutil::ReadFile(program.filePath(QStringLiteral("calls.log"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QStringList Shown() {
    QStringList texts;
    for (const auto &prompt : prompts->shown) texts << prompt.text;
    return texts;
  }
  bool LibraryLoaded(const QString &name) {
    void *handle = dlopen(QFile::encodeName(Folder() + name).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }
};

TEST_F(GeneralPluginHost, LoadsEveryPluginInitsThemAndQuitsLastFirst) {
  Install("a", QStringLiteral("vpgen_a.so"));
  Install("b", QStringLiteral("vpgen_b.so"));
  Install("c", QStringLiteral("vpgen_c.so"));
  Install("d", QStringLiteral("vpgen_d.so"));
  testutil::WriteFile(Folder() + QStringLiteral("readme.txt"), "not a plug-in");
  Install("a", QStringLiteral("other_a.so"));  // not named vpgen_*.so: never loaded
  Install("a", QStringLiteral("vpgen_a.so.old"));

  LoadAllGenericPlugins(4242);
  // The one without the export is told about and skipped; the others load,
  // the ones whose Init failed or threw included.
  EXPECT_EQ(Shown(), QStringList({QStringLiteral("Error Loading gen plugin: ") + Folder() + "vpgen_d.so"}));
  ASSERT_EQ(GenPluginTable.LoadedGenPluginCount, 3);
  ASSERT_EQ(GenPluginTable.LoadedGenPlugins.size(), 3);
  const QString init = QStringLiteral(" Init ") + Folder() + QStringLiteral(" window=4242 module");
  EXPECT_EQ(Log(), QStringList({"a Interface", "a" + init, "b Interface", "b" + init, "c Interface", "c" + init}));
  for (int i = 0; i < 3; ++i) {
    const TGenPluginRecord *record = GenPluginTable.LoadedGenPlugins[i];
    EXPECT_TRUE(record->Loaded) << i;
    EXPECT_EQ(record->FileName, Folder() + QStringLiteral("vpgen_%1.so").arg(QChar('a' + i)));
    EXPECT_EQ(record->Plugin->ModuleHandle, record->LibHandle);
    EXPECT_EQ(record->Plugin->HostWindowHandle, 4242u);
    EXPECT_EQ(GenPluginDescription(record), QStringLiteral("Test plug-in %1").arg(QChar('a' + i)));
    EXPECT_EQ(GenPluginVersion(record), uint32_t(i + 1));
  }
  // Init's result: 0, 1, and 65535 for the one that throws.
  QFile::remove(program.filePath(QStringLiteral("calls.log")));
  EXPECT_EQ(CallGenPluginInit(GenPluginTable.LoadedGenPlugins[0], Folder()), 0);
  EXPECT_EQ(CallGenPluginInit(GenPluginTable.LoadedGenPlugins[1], Folder()), 1);
  EXPECT_EQ(CallGenPluginInit(GenPluginTable.LoadedGenPlugins[2], Folder()), VPGEN_INIT_FAILED);

  // Every loaded plug-in gets Config, whatever its Init said; a throw is dropped.
  QFile::remove(program.filePath(QStringLiteral("calls.log")));
  for (TGenPluginRecord *record : GenPluginTable.LoadedGenPlugins) CallGenPluginConfig(record);
  EXPECT_EQ(Log(), QStringList({"a Config", "b Config", "c Config"}));

  QFile::remove(program.filePath(QStringLiteral("calls.log")));
  UnloadAllGenericPlugins();
  EXPECT_EQ(Log(), QStringList({"c Quit", "b Quit", "a Quit"}));
  EXPECT_EQ(GenPluginTable.LoadedGenPluginCount, 0);
  EXPECT_TRUE(GenPluginTable.LoadedGenPlugins.isEmpty());
  for (const char *name : {"vpgen_a.so", "vpgen_b.so", "vpgen_c.so"})
    EXPECT_FALSE(LibraryLoaded(QString::fromLatin1(name))) << name;
}

TEST_F(GeneralPluginHost, UnloadAloneNeverCallsQuit) {
  Install("a", QStringLiteral("vpgen_a.so"));
  TGenPluginRecord *record = nullptr;
  ASSERT_TRUE(LoadGenPlugin(record, Folder() + QStringLiteral("vpgen_a.so"), 0));
  UnloadGenPlugin(record);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(Log(), QStringList({"a Interface"}));
  // Calls on nothing do nothing.
  CallGenPluginConfig(nullptr);
  CallGenPluginQuit(nullptr);
  EXPECT_EQ(CallGenPluginInit(nullptr, Folder()), VPGEN_INIT_FAILED);
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(GeneralPluginHost, LoadsOnlyFromItsFolderByAbsolutePath) {
  Install("a", QStringLiteral("vpgen_a.so"));
  QDir().mkpath(Folder() + QStringLiteral("sub"));
  Install("a", QStringLiteral("sub/vpgen_a.so"));
  for (const QString &name : {QStringLiteral("../genplugins/vpgen_a.so"), QStringLiteral("sub/vpgen_a.so"),
                              QStringLiteral(".."), QStringLiteral("sub\\vpgen_a.so"), QString()}) {
    prompts->shown.clear();
    TGenPluginRecord *record = nullptr;
    EXPECT_FALSE(LoadGenPluginByName(record, name, 0)) << name.toStdString();
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Shown(), QStringList({"Error Loading gen plugin: " + Folder() + name}));
  }
  // A relative path is never handed to the library loader's search.
  prompts->shown.clear();
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Folder()));
  TGenPluginRecord *record = nullptr;
  EXPECT_FALSE(LoadGenPlugin(record, QStringLiteral("vpgen_a.so"), 0));
  QDir::setCurrent(old);
  EXPECT_EQ(Shown(), QStringList({QStringLiteral("Error Loading gen plugin: vpgen_a.so")}));
  EXPECT_TRUE(Log().isEmpty());

  // A plug-in in a subfolder is not loaded at start-up; names match without
  // regard to case.
  QFile::rename(Folder() + QStringLiteral("vpgen_a.so"), Folder() + QStringLiteral("VPGEN_UPPER.SO"));
  LoadAllGenericPlugins(0);
  ASSERT_EQ(GenPluginTable.LoadedGenPluginCount, 1);
  EXPECT_EQ(GenPluginTable.LoadedGenPlugins[0]->FileName, Folder() + QStringLiteral("VPGEN_UPPER.SO"));
}

}  // namespace
