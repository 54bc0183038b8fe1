// The freedb server list: line format, the built-in list, the file in the
// program folder, and replacement by a server's published list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <QTemporaryDir>

#include "cd/FreedbServers.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "support/TestUtil.h"
#include "tests/cd/LoopbackFreedb.h"

using cdtest::LoopbackFreedb;

namespace {

class FreedbServers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetProgramExecutablePath(dir.filePath("velmap5"));
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    previous = SetPrompts(std::move(recorder));
    QStringList defaults;
    ResetServerListToDefault(defaults);
    UpdatefreedbServersFromLines(defaults);
    Options_freedbLastUsedServer.Value = 0;
  }
  void TearDown() override {
    SetPrompts(std::move(previous));
    SetProgramExecutablePath(QString());
  }
  QTemporaryDir dir;
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previous;
};

QByteArray SitesAnswer(const QStringList &servers) {
  return ("210 OK, site information follows (until terminating `.')\r\n" + servers.join("\r\n") + "\r\n.\r\n")
      .toUtf8();
}

}  // namespace

TEST_F(FreedbServers, LinesParseIntoFieldsAndWriteBackTheSame) {
  struct Case {
    QString line;
    freedbServerStructure expected;
    bool sameWhenWritten;
  };
  const Case cases[] = {
      {"de.example.org http 80 /~cddb/cddb.cgi N052.53 E013.31 Berlin, Germany",
       {"de.example.org", TServerType1::HTTP, 5, "80", "/~cddb/cddb.cgi", "N052.53", "E013.31", "Berlin, Germany"},
       true},
      {"old.example.org cddbp 8880 - N000.00 W000.00 Somewhere",
       {"old.example.org", TServerType1::CDDBP, 5, "8880", "-", "N000.00", "W000.00", "Somewhere"},
       true},
      // Two blanks make an empty field; a last field without a blank is empty.
      {"a  80", {"a", TServerType1::CDDBP, 5, "", "", "", "", "a  80"}, false},
      // A host name alone, as typed by hand: an HTTP server like the built-in ones.
      {"hand.example.org", {"hand.example.org", TServerType1::HTTP, 5, "80", "/~cddb/cddb.cgi", "", "", ""}, false},
  };
  for (const Case &c : cases) {
    freedbServerStructure server;
    SetServerVariablesFromString(server, c.line);
    EXPECT_EQ(server.host, c.expected.host) << c.line.toStdString();
    EXPECT_EQ(server.serverType, c.expected.serverType) << c.line.toStdString();
    EXPECT_EQ(server.port, c.expected.port) << c.line.toStdString();
    EXPECT_EQ(server.path, c.expected.path) << c.line.toStdString();
    EXPECT_EQ(server.latitude, c.expected.latitude) << c.line.toStdString();
    EXPECT_EQ(server.longitude, c.expected.longitude) << c.line.toStdString();
    if (c.sameWhenWritten) {
      EXPECT_EQ(server.description, c.expected.description);
      EXPECT_EQ(freedbServerLine(server), c.line);
    }
  }
  TCDDBConnect client;
  freedbServerStructure server;
  SetServerVariablesFromString(server, "x.example.org http eighty /p N1 E2 Here");
  SetCDDBComponentServerVariables(client, server);
  EXPECT_EQ(client.ServerAddress, "x.example.org");
  EXPECT_EQ(client.ProxyPort, 80);
  EXPECT_EQ(client.ServerAdditionalAddress, "/p");
}

TEST_F(FreedbServers, FileKeepsTheListAndAMissingOrUnreadableFileGivesTheBuiltInOne) {
  EXPECT_EQ(freedbServers.count, 12);
  EXPECT_EQ(freedbServers.servers[11].description, "Launceston, Australia");
  UpdatefreedbServersFromLines({"one.example.org http 80 /a N1 E1 First place", "two.example.org http 81 /b N2 E2 Second"});
  Options_freedbLastUsedServer.Value = 7;
  SavefreedbServersToFile();
  EXPECT_EQ(testutil::ReadFile(dir.filePath("velmap5freedbservers.ini")),
            "one.example.org http 80 /a N1 E1 First place\ntwo.example.org http 81 /b N2 E2 Second\n");
  UpdatefreedbServersFromLines({});
  LoadfreedbServersFromFile();
  ASSERT_EQ(freedbServers.count, 2);
  EXPECT_EQ(freedbServers.servers[1].port, "81");
  EXPECT_EQ(Options_freedbLastUsedServer.Value, 0);  // beyond the list
  EXPECT_TRUE(prompts->shown.isEmpty());

  // No file yet is a first start: the built-in list, without a message.
  QFile::remove(dir.filePath("velmap5freedbservers.ini"));
  UpdatefreedbServersFromLines({});
  LoadfreedbServersFromFile(true);
  EXPECT_EQ(freedbServers.count, 12);
  EXPECT_TRUE(prompts->shown.isEmpty());

  // A list missing after the first start, one that cannot be read, one that
  // holds no server: each is told about and the built-in list used; bytes
  // that were there are kept in a backup. A missing list was never damaged,
  // and is not called so.
  const QString damaged =
      "File with Server List (velmap5freedbservers.ini) is damaged\rPress OK to Load Default Server List";
  const QString missing =
      "File with Server List (velmap5freedbservers.ini) was not found\rThe Default Server List is used";
  struct Case {
    const char *what;
    bool directory;
    QByteArray bytes;  // written unless empty (and no directory)
    bool backup;
    const QString &message;
  };
  const Case cases[] = {
      {"lost", false, "", false, missing},
      {"a folder in its place", true, "", false, damaged},
      {"blank lines only", false, "\n \n\n", true, damaged},
      {"binary bytes", false, QByteArray("one.example.org http 80 /a") + '\0' + "\x01 N1 E1 x\n", true, damaged},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = dir.filePath("velmap5freedbservers.ini");
    QFile::remove(name);
    QDir(dir.path()).rmdir("velmap5freedbservers.ini");
    QFile::remove(name + ".bak");
    if (c.directory) ASSERT_TRUE(QDir(dir.path()).mkdir("velmap5freedbservers.ini"));
    else if (!c.bytes.isEmpty()) testutil::WriteFile(name, c.bytes);
    UpdatefreedbServersFromLines({});
    prompts->shown.clear();
    LoadfreedbServersFromFile(false);
    EXPECT_EQ(freedbServers.count, 12);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, c.message);
    EXPECT_EQ(QFileInfo::exists(name + ".bak"), c.backup);
    if (c.backup) {
      EXPECT_EQ(testutil::ReadFile(name + ".bak"), c.bytes);
    }
  }
}

TEST_F(FreedbServers, PublishedListReplacesOnlyWithUsableServers) {
  QStringList many;
  for (int i = 0; i < 150; ++i) many << QString("s%1.example.org http 80 /~cddb/cddb.cgi N0 E0 Place %1").arg(i);
  struct Case {
    QByteArray answer;
    int count;
    QString firstHost;
  };
  const Case cases[] = {
      {SitesAnswer({"a.example.org http 80 /c N0 E0 A", "b.example.org cddbp 8880 - N0 E0 B",
                    "c.example.org HTTP 80 /c N0 E0 C"}),
       2, "a.example.org"},
      // Only servers this client can't use: the list stays as it was.
      {SitesAnswer({"b.example.org cddbp 8880 - N0 E0 B"}), 12, "127.0.0.1"},
      {SitesAnswer(many), 100, "s0.example.org"},
      // Refused: the list stays (the chosen server is the loopback one).
      {"401 No site information available.\r\n", 12, "127.0.0.1"},
  };
  for (const Case &c : cases) {
    QStringList defaults;
    ResetServerListToDefault(defaults);
    UpdatefreedbServersFromLines(defaults);
    LoopbackFreedb server({{c.answer}});
    ASSERT_NE(server.port(), 0);
    freedbServers.servers[0].host = "127.0.0.1";
    freedbServers.servers[0].port = QString::number(server.port());
    TCDDBConnect client;
    LoadfreedbServersFromInternet(client);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(freedbServers.count, c.count) << c.answer.left(40).toStdString();
    EXPECT_EQ(freedbServers.servers[0].host, c.firstHost);
  }
}

// A file whose first hundred lines name no host, then a server: the list is
// that server, and it loads the same after a save (the next start). A line of
// a host name alone keeps its host.
TEST_F(FreedbServers, LinesWithoutAHostAreNoServersAndTheListLoadsTheSameAfterASave) {
  struct Case {
    const char *what;
    QByteArray file;
    QStringList hosts;
  };
  QByteArray hostless;
  for (int i = 0; i < 100; ++i) hostless += i % 2 ? "\n" : " http 80 /~cddb/cddb.cgi N0 E0 No host\n";
  const Case cases[] = {
      {"a hundred lines without a host, then a server", hostless + "late.example.org http 80 /c N0 E0 Late\n",
       {"late.example.org"}},
      {"a host name alone", "hand.example.org\nde.example.org http 80 /c N0 E0 Berlin\n",
       {"hand.example.org", "de.example.org"}},
  };
  const QString name = dir.filePath("velmap5freedbservers.ini");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testutil::WriteFile(name, c.file);
    prompts->shown.clear();
    LoadfreedbServersFromFile();
    for (int round = 0; round < 2; ++round) {
      QStringList hosts;
      for (int i = 0; i < freedbServers.count; ++i) hosts << freedbServers.servers[i].host;
      EXPECT_EQ(hosts, c.hosts) << "round " << round;
      EXPECT_TRUE(prompts->shown.isEmpty());
      SavefreedbServersToFile();
      LoadfreedbServersFromFile();
    }
  }
}

// "Get Servers List" that fails keeps the user's own servers, and says so.
TEST_F(FreedbServers, AFailedDownloadKeepsTheUsersServers) {
  int closedPort = 0;
  {
    LoopbackFreedb gone({});
    closedPort = gone.port();
  }
  struct Case {
    const char *what;
    std::vector<LoopbackFreedb::Answer> answers;  // none: a closed port
    QString message;                              // how the message starts
  };
  const Case cases[] = {
      {"an HTTP error", {{"Internal Server Error\r\n", false, false, 500}},
       "Internal Server Error\rThe server list stays as it was."},
      {"a closed port", {}, "Getting Server from Internet Failed: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackFreedb server(c.answers);
    const int port = c.answers.empty() ? closedPort : server.port();
    UpdatefreedbServersFromLines({QString("127.0.0.1 http %1 /~cddb/cddb.cgi N0 E0 My own server").arg(port),
                                  "mine.example.org http 80 /~cddb/cddb.cgi N0 E0 Another of mine"});
    Options_freedbLastUsedServer.Value = 0;
    prompts->shown.clear();
    TCDDBConnect client;
    LoadfreedbServersFromInternet(client);
    ASSERT_EQ(freedbServers.count, 2);
    EXPECT_EQ(freedbServers.servers[0].description, "My own server");
    EXPECT_EQ(freedbServers.servers[1].host, "mine.example.org");
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.startsWith(c.message)) << prompts->shown[0].text.toStdString();
    EXPECT_TRUE(prompts->shown[0].text.endsWith("\rThe server list stays as it was."));
  }
}
