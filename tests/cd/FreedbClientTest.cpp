// The freedb client against a loopback server of this test (127.0.0.1, a
// fixed list of answers, stops within seconds): matches, reads, submission
// headers, time-outs and hostile answers.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "cd/FreedbClient.h"
#include "core/CurlLibraryTestHooks.h"
#include "core/UserPrompts.h"
#include "tests/cd/LoopbackFreedb.h"

using cdtest::LoopbackFreedb;

namespace {

// Tests TCDDBConnect on its own against LoopbackFreedb: each test lists the server's answers in
// order, runs a request, then inspects the raw HTTP requests the server recorded and the prompts
// raised. The fixture fills in the login, client and server fields, puts the local database in a
// temporary folder, installs RecordingPrompts and makes the match chooser and entry editor fail
// the test unless a test replaces them, so no dialog can open unnoticed. BodyOf returns what
// follows the blank line ending a recorded request's headers, which is its form-encoded body.
QByteArray BodyOf(const QByteArray &request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }

// The second track title carries markup and path characters and EXTD carries an escape, to show
// that both are kept as sent.
const QByteArray kReadAnswer =
    "210 rock 7a0b9c0a CD database entry follows (until terminating `.')\r\n"
    "# xmcd\r\n#\r\n# Revision: 2\r\n#\r\nDISCID=7a0b9c0a\r\n"
    "DTITLE=The Lanterns / Night Roads\r\nDYEAR=2004\r\nDGENRE=Indie\r\n"
    "TTITLE0=One\r\nTTITLE1=<script>../../Two</script>\r\nTTITLE2=Three\r\n"
    "EXTD=Notes\\nmore\r\nEXTT0=\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=\r\n.\r\n";

class FreedbClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    previous = SetPrompts(std::move(recorder));
    client.UserName = "listener";
    client.HostName = "mailhost";
    client.ClientName = "My Player";
    client.ClientVersion = "5.0";
    client.ServerAddress = "127.0.0.1";
    client.LocalCDDBPath = dir.filePath("localcddatabase");
    // A 5 s bound on each transfer unless a test changes it.
    client.TotalTimeoutSeconds = 5;
    entry.DiscID = "7a0b9c0a";
    entry.QueryString = "7a0b9c0a 3 150 21052 41830 789";
    entry.DiscTitle = "Before";
    // No dialog ever opens here: a test that expects one answers it.
    client.ChooseMatch = [](const QStringList &) {
      ADD_FAILURE() << "match chooser";
      return -1;
    };
    client.EditEntry = [](TCDDBEntry &) {
      ADD_FAILURE() << "entry editor";
      return false;
    };
  }
  void TearDown() override { SetPrompts(std::move(previous)); }
  // A port of 0 gives the client nothing to connect to, so the test stops here.
  void Use(LoopbackFreedb &server) {
    ASSERT_NE(server.port(), 0);
    client.ServerPort = server.port();
  }

  QTemporaryDir dir;
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previous;
  TCDDBConnect client;
  TCDDBEntry entry;
};

}  // namespace

TEST_F(FreedbClient, ExactMatchIsReadWithTheDiscsOwnId) {
  // The query answer names a different id (11111111), yet the read must use the disc's own id
  // together with the category from that answer.
  LoopbackFreedb server({{"200 rock 11111111 The Lanterns / Night Roads\r\n"}, {kReadAnswer}});
  Use(server);
  ASSERT_TRUE(client.CDDBQuery(entry));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].startsWith("POST /~cddb/cddb.cgi HTTP/1.1\r\n"));
  // Spaces in the query and hello become '+', the client name's space becomes '_', and protocol
  // level 5 is sent.
  EXPECT_EQ(BodyOf(requests[0]), "cmd=cddb+query+7a0b9c0a+3+150+21052+41830+789"
                                 "&hello=listener+mailhost+My_Player+5.0&proto=5");
  EXPECT_TRUE(BodyOf(requests[1]).startsWith("cmd=cddb+read+rock+7a0b9c0a&"));
  EXPECT_EQ(entry.DiscTitle, "Night Roads");
  EXPECT_EQ(entry.Category, "rock");
  EXPECT_EQ(entry.TrackTitles, QStringList({"One", "<script>../../Two</script>", "Three"}));
  EXPECT_EQ(entry.ExtendedDiscData, "Notes\\nmore");  // kept escaped
  // Exactly one prompt, the success message.
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, "OK, received CD information from freedb servers.");
}

TEST_F(FreedbClient, SeveralMatchesOfferTheLinesAndCancelSendsNothingMore) {
  // A 211 answer: the status line, two candidate lines and the dot line; only the candidate lines
  // must reach the chooser.
  const QByteArray matches = "211 close matches found\r\nrock 7a0b9c0a Lanterns / Night\r\n"
                             "jazz 7a0b9c0b Lanterns / Night (live)\r\n.\r\n";
  for (int answer : {1, -1}) {
    LoopbackFreedb server({{matches}, {kReadAnswer}});
    Use(server);
    QStringList offered;
    client.ChooseMatch = [&](const QStringList &lines) {
      offered = lines;
      return answer;
    };
    TCDDBEntry looked = entry;
    // Answer 1 reads the second candidate's category and id; -1 stops after the query and leaves
    // the entry unchanged.
    EXPECT_EQ(client.CDDBQuery(looked), answer >= 0);
    EXPECT_EQ(offered, QStringList({"rock 7a0b9c0a Lanterns / Night", "jazz 7a0b9c0b Lanterns / Night (live)"}));
    const auto requests = server.requests();
    if (answer >= 0) {
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_TRUE(BodyOf(requests[1]).startsWith("cmd=cddb+read+jazz+7a0b9c0b&"));
      EXPECT_EQ(looked.DiscID, "7a0b9c0a");  // the disc in the drive keeps its id
      EXPECT_EQ(looked.Category, "jazz");
    } else {
      EXPECT_EQ(requests.size(), 1u);
      EXPECT_EQ(looked.DiscTitle, "Before");
    }
  }
}

TEST_F(FreedbClient, NoMatchOpensTheEditorAndSubmitsWithTheHeaders) {
  // A 202 "no match" answer opens the editor; after it is accepted the entry is submitted and
  // stored locally.
  LoopbackFreedb server({{"202 No match for disc ID 7a0b9c0a.\r\n"}, {"200 Submission OK\r\n"}});
  Use(server);
  int edits = 0;
  client.EditEntry = [&](TCDDBEntry &edited) {
    ++edits;
    // The editor receives one placeholder title for each of the three tracks in the query string.
    EXPECT_EQ(edited.TrackTitles, QStringList({"Track 1", "Track 2", "Track 3"}));
    edited.DiscArtist = "Me";
    edited.DiscTitle = "Mine";
    edited.Category = "folk";
    return true;
  };
  ASSERT_TRUE(client.CDDBQuery(entry));
  EXPECT_EQ(edits, 1);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const QByteArray &submit = requests[1];
  EXPECT_TRUE(submit.startsWith("POST /~cddb/submit.cgi HTTP/1.1\r\n"));
  for (const char *header : {"Category: folk\r\n", "Discid: 7a0b9c0a\r\n", "User-Email: listener@mailhost\r\n",
                             "Submit-Mode: test\r\n", "Charset: ISO-8859-1\r\n",
                             "X-Cddbd-Note: Sent by My Player 5.0\r\n"})
    EXPECT_TRUE(submit.contains(header)) << header;
  // The submitted DTITLE joins the edited artist and title with " / ".
  EXPECT_TRUE(BodyOf(submit).contains("DTITLE=Me / Mine\r\n"));
  // The local copy is filed under the edited category, not under any from the server.
  EXPECT_TRUE(QFile::exists(client.LocalCDDBPath + "/folk/7a0b9c0a"));
  EXPECT_EQ(prompts->shown.last().text, "OK, submission has been sent to freedb servers.");
}

TEST_F(FreedbClient, StallingServerTimesOutAndLeavesTheEntry) {
  LoopbackFreedb server({{"", true}});
  Use(server);
  // The server never answers, so the 1 s bound ends the query and the error text starts with a
  // fixed lead.
  client.TotalTimeoutSeconds = 1;
  EXPECT_FALSE(client.CDDBQuery(entry));
  EXPECT_EQ(entry.DiscTitle, "Before");
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_TRUE(prompts->shown[0].text.startsWith("The freedb server did not answer: ")) << prompts->shown[0].text.toStdString();
}

TEST_F(FreedbClient, AMissingNetworkLibraryIsNamedAndSendsNothing) {
  LoopbackFreedb server({{kReadAnswer}});
  Use(server);
  {
    // Only while this object lives is the named library used in place of the network library, and
    // it cannot be loaded, so nothing is sent and the error names that library.
    TCurlLibraryReplacedForTests missing("libcurl-not-installed.so.4");
    EXPECT_FALSE(client.CDDBQuery(entry));
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(entry.DiscTitle, "Before");
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_TRUE(prompts->shown[0].text.startsWith(
      "The freedb server did not answer: The network library libcurl-not-installed.so.4 could not be loaded: "))
      << prompts->shown[0].text.toStdString();
}

TEST_F(FreedbClient, HostileAndUnexpectedAnswersChangeNothing) {
  struct Case {
    QByteArray answer;
    QString message;
  };
  // A category with path parts, an error status, an empty answer and an overlong one.
  const Case cases[] = {
      {"200 ../../x 7a0b9c0a Title\r\n", "Unexpected response - 200 ../../x 7a0b9c0a Title"},
      {"403 Database entry is corrupt.\r\n", "Unexpected response - 403 Database entry is corrupt."},
      {"", "Unexpected response - "},
      // An answer of any length gets a message box of a sane length.
      {"403 " + QByteArray(5000, 'x') + "\r\n", "Unexpected response - 403 " + QString(996, 'x') + "..."},
  };
  for (const Case &c : cases) {
    LoopbackFreedb server({{c.answer}, {kReadAnswer}});
    Use(server);
    prompts->shown.clear();
    TCDDBEntry looked = entry;
    EXPECT_FALSE(client.CDDBQuery(looked));
    // Only the query was sent: no read follows an answer the client rejects.
    EXPECT_EQ(server.requests().size(), 1u) << c.answer.toStdString();
    EXPECT_EQ(looked.DiscTitle, "Before");
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, c.message);
  }
  // The path-like category created nothing outside the database folder.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

TEST_F(FreedbClient, TextsOfTheUserAreEncodedInRequests) {
  LoopbackFreedb server({{"210 OK, site information follows (until terminating `.')\r\n"
                          "freedb.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Somewhere\r\n.\r\n"}});
  Use(server);
  // The user and host typed by the user carry characters that would break the form body.
  client.UserName = "a&cmd=x";
  client.HostName = "b c";
  const QStringList lines = client.CDDBSites();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(client.LastResponseCode, 210);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // '&' becomes %26, '=' %3D and the space %20, while the '+' signs between the hello fields stay
  // as separators.
  EXPECT_EQ(BodyOf(requests[0]), "cmd=sites&hello=a%26cmd%3Dx+b%20c+My_Player+5.0&proto=5");
}

TEST_F(FreedbClient, TextsAreDecodedAndSentInTheCharsetOfTheProtocolLevel) {
  struct Case {
    const char *what;
    int level;
    QByteArray artistBytes;  // as the server sends it
    QString edited;          // the album the user types in the editor
    QByteArray charset;      // the submission's header
    QByteArray editedBytes;  // the album as sent
  };
  // At level 5 the server's bytes are read as ISO-8859-1 and a submission is sent in it when the
  // text fits, otherwise in UTF-8 with a header saying so; level 6 uses UTF-8 both ways.
  const Case cases[] = {
      {"level 5: ISO-8859-1 both ways", 5, "Bj\xf6rk", QString::fromUtf8("J\xc3\xb3ga"), "Charset: ISO-8859-1\r\n",
       "J\xf3ga"},
      {"level 5, a text ISO-8859-1 cannot hold: UTF-8, said so", 5, "Bj\xf6rk",
       QString::fromUtf8("\xe6\x9d\xb1\xe4\xba\xac"), "Charset: UTF-8\r\n", "\xe6\x9d\xb1\xe4\xba\xac"},
      {"level 6: UTF-8 both ways", 6, "Bj\xc3\xb6rk", QString::fromUtf8("J\xc3\xb3ga"), "Charset: UTF-8\r\n",
       "J\xc3\xb3ga"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray read = "210 rock 7a0b9c0a CD database entry follows (until terminating `.')\r\n"
                            "# xmcd\r\n#\r\n# Revision: 2\r\n#\r\nDISCID=7a0b9c0a\r\nDTITLE=" +
                            c.artistBytes + " / Homogenic\r\nDYEAR=1997\r\nDGENRE=Pop\r\n"
                                            "TTITLE0=Hunter\r\nTTITLE1=Bachelorette\r\nTTITLE2=All Is Full\r\n"
                                            "EXTD=\r\nEXTT0=\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=\r\n.\r\n";
    LoopbackFreedb server({{"200 rock 7a0b9c0a Homogenic\r\n"}, {read}, {"200 Submission OK\r\n"}});
    Use(server);
    client.ServerProtocolLevel = c.level;
    TCDDBEntry looked = entry;
    ASSERT_TRUE(client.CDDBQuery(looked));
    EXPECT_EQ(looked.DiscArtist, QString::fromUtf8("Bj\xc3\xb6rk"));
    // Stored and read back from the local database the same.
    ASSERT_TRUE(client.SaveCDEntryToLocalDatabase(looked));
    TCDDBEntry stored;
    stored.DiscID = "7a0b9c0a";
    ASSERT_TRUE(client.LoadCDEntryFromLocalDatabase(stored, false));
    EXPECT_EQ(stored.DiscArtist, QString::fromUtf8("Bj\xc3\xb6rk"));

    looked.DiscTitle = c.edited;
    ASSERT_TRUE(client.SubmitCDEntry(looked));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].contains(c.charset));
    // The artist is re-encoded in the charset the header names: one byte under ISO-8859-1, two
    // under UTF-8.
    EXPECT_TRUE(BodyOf(requests[2]).contains("DTITLE=Bj" + QByteArray(c.charset.contains("ISO") ? "\xf6" : "\xc3\xb6") + "rk / " +
                                             c.editedBytes + "\r\n"));
    // Removes the stored file so the next case starts without it.
    QFile::remove(client.LocalCDDBPath + "/rock/7a0b9c0a");
  }
}

TEST_F(FreedbClient, AnEightBitLocalEntryIsReadAsWindows1252) {
  // Written by older versions and other programs: no UTF-8 in it.
  QDir().mkpath(client.LocalCDDBPath + "/misc");
  QFile file(client.LocalCDDBPath + "/misc/7a0b9c0a");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Eight-bit bytes that are not valid UTF-8, including some in the 0x80–0x9F range, where
  // ISO-8859-1 has only control codes.
  file.write("# xmcd\n#\nDISCID=7a0b9c0a\nDTITLE=Sigur R\xf3s / \x93()\x94\nTTITLE0=Untitled\n");
  file.close();
  TCDDBEntry stored;
  stored.DiscID = "7a0b9c0a";
  ASSERT_TRUE(client.LoadCDEntryFromLocalDatabase(stored, false));
  EXPECT_EQ(stored.DiscArtist, QString::fromUtf8("Sigur R\xc3\xb3s"));
  // Those bytes decode to the Windows-1252 characters, not to control codes.
  EXPECT_EQ(stored.DiscTitle, QString::fromUtf8("\xe2\x80\x9c()\xe2\x80\x9d"));
}

TEST_F(FreedbClient, TheUserEmailHeaderIsTheAddressAsTyped) {
  LoopbackFreedb server({{"200 Submission OK\r\n"}});
  Use(server);
  client.UserName = "first.last+cd";
  client.HostName = "mail-host.example";
  entry.Category = "rock";
  entry.TrackTitles = QStringList{"A", "B", "C"};
  entry.ExtendedTrackData = QStringList{"", "", ""};
  ASSERT_TRUE(client.SubmitCDEntry(entry));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The header joins user and host with '@' as they stand, with no encoding of the '+' or the
  // dots.
  EXPECT_TRUE(requests[0].contains("\r\nUser-Email: first.last+cd@mail-host.example\r\n"));
}

TEST_F(FreedbClient, RequestsShowTheBusyCursorAndRestoreIt) {
  // The sites request is answered; the query that follows stalls until its 1 s bound runs out.
  LoopbackFreedb server({{"210 OK, site information follows (until terminating `.')\r\n.\r\n"}, {"", true}});
  Use(server);
  client.TotalTimeoutSeconds = 1;
  QList<int> shapes;
  const auto shape = [] {
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
  };
  // Each send and receive callback records the cursor shape at that moment, or -1 when no override
  // cursor is set.
  client.OnSendData = [&](const QString &) { shapes << shape(); };
  client.OnReceiveData = [&](const QString &) { shapes << shape(); };
  client.CDDBSites();
  EXPECT_EQ(shape(), -1);
  client.CDDBQuery(entry);  // no answer: the cursor comes back all the same
  EXPECT_EQ(shape(), -1);
  // Every sample shows the wait cursor, and once each request has returned, even the one that
  // timed out, no override cursor is left.
  EXPECT_EQ(shapes, QList<int>({Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
}

// A server that sends one byte a second: while the request waits the main
// thread goes on handling events (a timer keeps firing), a second request
// asked for meanwhile is refused without reaching the server, and Cancel
// ends the request at once, without a message and with the entry untouched.
TEST_F(FreedbClient, ASlowServerLeavesEventsRunningAndCancelEndsTheRequest) {
  using Clock = std::chrono::steady_clock;
  LoopbackFreedb server({{kReadAnswer, false, true}});
  Use(server);
  // The slow answer alone would outlast this bound, so only the cancel can end the request in
  // time.
  client.TotalTimeoutSeconds = 15;  // the answer alone would take minutes
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  bool runningWhenCancelled = false;
  int ticksWhenCancelled = 0;
  QString nestedError;
  Clock::time_point cancelledAt;
  // Fires 1.5 s into the query's wait: checks that the request is running, tries a nested sites
  // request, which must be refused with an error text before it reaches the server, then cancels.
  QTimer::singleShot(1500, [&] {
    runningWhenCancelled = client.RequestRunning();
    ticksWhenCancelled = ticks;
    client.CDDBSites();
    nestedError = client.LastTransferError;
    cancelledAt = Clock::now();
    client.CancelRequest();
  });
  EXPECT_FALSE(client.CDDBQuery(entry));
  const Clock::duration cancelTook = Clock::now() - cancelledAt;
  EXPECT_TRUE(runningWhenCancelled);
  EXPECT_GE(ticksWhenCancelled, 10);  // 1.5 s of a 20 ms timer, most of them at least
  EXPECT_EQ(nestedError, "another freedb request is under way");
  EXPECT_TRUE(client.LastRequestCancelled);
  EXPECT_FALSE(client.RequestRunning());
  // A generous bound: without the cancel the request would run 15 s.
  EXPECT_LT(cancelTook, std::chrono::seconds(5));
  // Prints the measured cancel time for information only; nothing depends on it.
  std::printf("Cancel ended the request after %.0f ms\n",
              std::chrono::duration<double, std::milli>(cancelTook).count());
  // Only the first query reached the server; the nested request never did.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(entry.DiscTitle, "Before");
  EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
}

namespace {

// Counts the entries under /proc/self/task, one per thread of this process.
int ThreadsOfThisProcess() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// The program ends from inside a request's wait (its display went away, or
// an exit()) and never returns to the loop: the end cancels the request and
// joins its worker, so no thread of ours is inside libcurl while the static
// destructors run. The request, should its caller return, reads as cancelled.
TEST_F(FreedbClient, TheProgramsEndJoinsTheWorkerOfARequestItNeverReturnsTo) {
  LoopbackFreedb server({{"", true}});
  Use(server);
  client.TotalTimeoutSeconds = 15;
  // The first count, taken before the query, is the baseline the worker's thread is compared with.
  const int threadsBefore = ThreadsOfThisProcess();
  bool runningBefore = false, runningAfter = true;
  int threadsWhileRunning = 0, threadsAfter = 0;
  // Half a second into the stalled query there must be exactly one extra thread, the worker;
  // CancelAndJoinFreedbRequests is expected to end it and take the count back down.
  QTimer::singleShot(500, [&] {
    runningBefore = FreedbRequestRunning();
    threadsWhileRunning = ThreadsOfThisProcess();
    CancelAndJoinFreedbRequests();
    // A joined thread leaves /proc a moment after the join returns (the
    // kernel reaps it last); a worker left running stays for its 15 s.
    for (int i = 0; i < 2000 && ThreadsOfThisProcess() > threadsBefore; ++i) QThread::usleep(1000);
    threadsAfter = ThreadsOfThisProcess();
    // Both must still read as running: the worker has been joined, but the CDDBQuery call that
    // started it has not yet returned.
    runningAfter = client.RequestRunning() && FreedbRequestRunning();
  });
  EXPECT_FALSE(client.CDDBQuery(entry));
  EXPECT_TRUE(runningBefore);
  EXPECT_EQ(threadsWhileRunning, threadsBefore + 1);
  EXPECT_EQ(threadsAfter, threadsBefore);
  EXPECT_TRUE(runningAfter);  // its caller still waits further down the stack
  EXPECT_TRUE(client.LastRequestCancelled);
  // Once the query has returned, no request is running any more.
  EXPECT_FALSE(FreedbRequestRunning());
  EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
}

}  // namespace
