// The program's own files against other writers: a tool that only touches a
// file is none, another copy's content is never written over and this copy's
// goes to a file of its own, told once.
#include "CoreTestSupport.h"

#include "core/OwnFiles.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <utime.h>

namespace {

class OwnFiles : public ProgramFolderTest {
protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ForgetOwnFiles();
  }
  void TearDown() override {
    ForgetOwnFiles();
    ProgramFolderTest::TearDown();
  }
  QStringList KeptFiles() const {
    return QDir(folder.path()).entryList({QStringLiteral("*(copy of *")}, QDir::Files);
  }
};

struct OtherWriterCase {
  const char *name;
  bool fileAtStart;                       // the load found a file
  std::function<void(const QString &)> other;  // what happens to it meanwhile
  bool keptApart;                         // this copy's save goes to a file of its own
};

void Touch(const QString &file) {
  // A backup or sync tool: new times, same bytes.
  const struct utimbuf later{2000000000, 2000000000};
  ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &later), 0);
}

void RewriteSameBytes(const QString &file) {
  // A copy that saved the very same content (a new file renamed into place).
  const QByteArray bytes = testutil::ReadFile(file);
  QFile::remove(file);
  testutil::WriteFile(file, bytes);
}

const OtherWriterCase OtherWriterCases[] = {
    {"Nobody", true, [](const QString &) {}, false},
    {"ToolTouchesIt", true, Touch, false},
    {"SameBytesWrittenAgain", true, RewriteSameBytes, false},
    {"PersonDeletesIt", true, [](const QString &f) { QFile::remove(f); }, false},
    {"AnotherCopyWritesIt", true, [](const QString &f) { testutil::WriteFile(f, "the other copy's"); }, true},
    {"AnotherCopyMakesIt", false, [](const QString &f) { testutil::WriteFile(f, "the other copy's"); }, true},
};

TEST_F(OwnFiles, AnotherWriterIsToldByTheContent) {
  for (const OtherWriterCase &c : OtherWriterCases) {
    SCOPED_TRACE(c.name);
    ForgetOwnFiles();
    prompts->shown.clear();
    for (const QString &kept : KeptFiles()) QFile::remove(InFolder(kept));
    const QString file = InFolder(QStringLiteral("velmap5.vpl"));
    QFile::remove(file);
    if (c.fileAtStart) {
      testutil::WriteFile(file, "as read");
      const QByteArray read = testutil::ReadFile(file);
      NoteOwnFileRead(file, &read);
    } else {
      NoteOwnFileRead(file, nullptr);
    }
    c.other(file);
    const QByteArray before = testutil::ReadFile(file);

    ASSERT_TRUE(WriteOwnFile(file, "this copy's", QStringLiteral("playlist")));
    ASSERT_TRUE(WriteOwnFile(file, "this copy's, later", QStringLiteral("playlist")));
    if (!c.keptApart) {
      EXPECT_EQ(testutil::ReadFile(file), QByteArray("this copy's, later"));
      EXPECT_EQ(OwnFileName(file), file);
      EXPECT_TRUE(KeptFiles().isEmpty());
      EXPECT_TRUE(prompts->shown.isEmpty()) << PromptTexts().join('|').toStdString();
      // As this copy left it, until anyone else comes by.
      EXPECT_TRUE(OwnFileAsLeft(file));
      Touch(file);
      EXPECT_FALSE(OwnFileAsLeft(file));
      continue;
    }
    // The other copy's file stays; this copy's later saves go to its own.
    EXPECT_EQ(testutil::ReadFile(file), before);
    ASSERT_EQ(KeptFiles().size(), 1);
    const QString kept = InFolder(KeptFiles().value(0));
    EXPECT_TRUE(kept.startsWith(InFolder(QStringLiteral("velmap5 (copy of ")))) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(QStringLiteral(").vpl"))) << kept.toStdString();
    EXPECT_EQ(testutil::ReadFile(kept), QByteArray("this copy's, later"));
    EXPECT_EQ(OwnFileName(file), kept);
    EXPECT_FALSE(OwnFileAsLeft(file));
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.contains(kept)) << prompts->shown[0].text.toStdString();
    EXPECT_TRUE(prompts->shown[0].text.contains(QStringLiteral("another copy")));
  }
}

// A file the program never read as its own (a playlist saved elsewhere) is
// written as it is, whoever wrote it before.
TEST_F(OwnFiles, AFileNeverReadAsOwnIsWrittenAsItIs) {
  const QString file = InFolder(QStringLiteral("exported.vpl"));
  testutil::WriteFile(file, "someone's");
  ASSERT_TRUE(WriteOwnFile(file, "this copy's", QStringLiteral("playlist")));
  EXPECT_EQ(testutil::ReadFile(file), QByteArray("this copy's"));
  EXPECT_TRUE(KeptFiles().isEmpty());
}

}  // namespace
