// The freedb window: the e-mail login, the server a search uses, a search
// against a loopback server of this test (found, stored, failed, refused),
// Cancel, and the window shown modally and answered through its buttons.
#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>

#include "cd/FreedbWindow.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "tests/cd/LoopbackFreedb.h"

using cdtest::LoopbackFreedb;

namespace {

// Drives the freedb window against LoopbackFreedb, a local HTTP server that replays a fixed list
// of answers. SetUp moves the program folder into a temporary directory, installs
// RecordingPrompts, makes the match chooser and entry editor fail the test if called, marks the
// shared CurrentCDDBEntry with the title "Before", then prepares the lookup and logs in; TearDown
// restores the server list, prompts and program path. UseServer lists a refusing server first and
// selects the loopback one by index, so a successful search proves the chosen server was used.
// kReadAnswer is a full read reply: status line, xmcd text and the terminating dot line.
const QByteArray kReadAnswer =
    "210 rock 7a0b9c0a CD database entry follows (until terminating `.')\r\n"
    "# xmcd\r\n#\r\n# Revision: 2\r\n#\r\nDISCID=7a0b9c0a\r\n"
    "DTITLE=The Lanterns / Night Roads\r\nDYEAR=2004\r\nDGENRE=Indie\r\n"
    "TTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Three\r\n"
    "EXTD=\r\nEXTT0=\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=\r\n.\r\n";

class FreeDBWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The client's local database and artwork folders are derived from the program's folder, so
    // pointing it into the temporary directory keeps every file the search writes there.
    SetProgramExecutablePath(dir.filePath("velmap5"));
    InitSettingsTable();
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    previous = SetPrompts(std::move(recorder));
    CreateFreeDBInterfaceForm();
    form = FreeDBInterfaceForm;
    // The window is the program-wide FreeDBInterfaceForm, so its outcome flag is set to a known
    // value before each test.
    form->Found = false;
    client = form->CDDBClient;
    // Any transfer gives up after 3 s, which keeps the stalling case short.
    client->TotalTimeoutSeconds = 3;
    client->ChooseMatch = [](const QStringList &) {
      ADD_FAILURE() << "match chooser";
      return -1;
    };
    client->EditEntry = [](TCDDBEntry &) {
      ADD_FAILURE() << "entry editor";
      return false;
    };
    *CurrentCDDBEntry = TCDDBEntry();
    CurrentCDDBEntry->DiscTitle = "Before";
    Options_freedbUserEmail.Value = "listener@mailhost";
    // Stores the disc id and query string the search will send; the login that follows splits the
    // e-mail option into user and host.
    PrepareCDLookup("7a0b9c0a", "7a0b9c0a 3 150 21052 41830 789");
    ASSERT_TRUE(LoginForfreedbRequest());
  }
  void TearDown() override {
    // A default-constructed server list replaces the one UseServer loaded.
    freedbServers = freedbServersStructure();
    SetPrompts(std::move(previous));
    SetProgramExecutablePath(QString());
  }
  // Server 0 refuses; server 1 is the loopback server, and the chosen one.
  void UseServer(const LoopbackFreedb &server) {
    // Port 9 on the loopback address is the refusing entry; index 1, set next, picks the loopback
    // server.
    UpdatefreedbServersFromLines({"127.0.0.1 http 9 /~cddb/cddb.cgi N000.00 W000.00 Nobody",
                                  QString("127.0.0.1 http %1 /~cddb/cddb.cgi N000.00 W000.00 Loopback").arg(server.port())});
    Options_freedbLastUsedServer.Value = 1;
  }
  QString Stored(const QString &category) const {
    return dir.filePath("localcddatabase/" + category + "/7a0b9c0a");
  }

  QTemporaryDir dir;
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previous;
  TFreeDBInterfaceForm *form = nullptr;
  TCDDBConnect *client = nullptr;
};

}  // namespace

// Each case gives the typed address, the answers to any input boxes, the expected outcome and
// split, the text left in the option and the number of prompts. The placeholder counts as no
// address, so the user is asked; answers are taken in turn until one contains '@', and running out
// of answers ends the login as failed. The split is at the first '@' with both halves trimmed, so
// "a@b@c" gives user "a" and host "b@c", while the stored text keeps what was typed, spaces
// included.
TEST_F(FreeDBWindow, LoginAsksUntilAnAddressIsValidAndCancelEndsIt) {
  struct Case {
    QString email;
    QStringList answers;
    bool ok;
    QString user, host, stored;
    int asked;
  };
  const QString placeholder = Options_freedbUserEmail.Default;
  const Case cases[] = {
      {"me@host.org", {}, true, "me", "host.org", "me@host.org", 0},
      {" me @ host.org ", {}, true, "me", "host.org", " me @ host.org ", 0},
      {placeholder, {"nobody", "a@b@c"}, true, "a", "b@c", "a@b@c", 2},
      {"no-at-sign", {}, false, "", "", "no-at-sign", 1},
      {placeholder, {placeholder}, false, "", "", placeholder, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.email.toStdString());
    // A fresh connection for each case, so an earlier login cannot leak into the next.
    TCDDBConnect fresh;
    prompts->shown.clear();
    prompts->inputAnswers = c.answers;
    QString email = c.email;
    EXPECT_EQ(SetfreedbUserLogin(fresh, "Velmora Audio Player", "5.0", email), c.ok);
    EXPECT_EQ(prompts->shown.size(), c.asked);
    if (c.asked) {
      EXPECT_EQ(prompts->shown[0].caption, "freedb User Login E-mail");
    }
    EXPECT_EQ(email, c.stored);
    if (c.ok) {
      EXPECT_EQ(fresh.UserName, c.user);
      EXPECT_EQ(fresh.HostName, c.host);
      EXPECT_EQ(fresh.ClientName, "Velmora Audio Player");
      EXPECT_EQ(fresh.ClientVersion, "5.0");
      EXPECT_EQ(fresh.SubmitMode, TSubmitMode::smHttpSubmit);
    } else {
      // A failed login leaves the user as "Unknown" and the submit mode at test; a successful one
      // switches it to HTTP submission.
      EXPECT_EQ(fresh.UserName, "Unknown");
      EXPECT_EQ(fresh.SubmitMode, TSubmitMode::smHttpTest);
    }
  }
}

TEST_F(FreeDBWindow, ALookUpStartsWithTheDiscAndTheProgramsFolders) {
  EXPECT_EQ(CurrentCDDBEntry->DiscID, "7a0b9c0a");
  EXPECT_EQ(CurrentCDDBEntry->QueryString, "7a0b9c0a 3 150 21052 41830 789");
  // The database folder has no trailing slash while the artwork folder has one.
  EXPECT_EQ(client->LocalCDDBPath, QDir(dir.path()).filePath("localcddatabase"));
  EXPECT_EQ(client->LocalCDArtWorkPath, QDir(dir.path()).filePath("cdartwork/"));
  EXPECT_EQ(client->UserName, "listener");
  EXPECT_EQ(client->HostName, "mailhost");
}

TEST_F(FreeDBWindow, SearchReadsFromTheChosenServerAndStoresTheEntry) {
  // Two answers in order: the query's single exact match (200), then the read.
  LoopbackFreedb server({{"200 rock 7a0b9c0a The Lanterns / Night Roads\r\n"}, {kReadAnswer}});
  UseServer(server);
  form->SearchfreedbButton->click();
  EXPECT_TRUE(form->Found);
  // On success the window accepts itself and puts its status label and Search button back.
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->Label1->text(), "Ready");
  EXPECT_TRUE(form->SearchfreedbButton->isEnabled());
  EXPECT_EQ(server.requests().size(), 2u);
  // The port of the loopback server, index 1, not of the refusing server listed first.
  EXPECT_EQ(client->ServerPort, server.port());
  EXPECT_EQ(CurrentCDDBEntry->DiscTitle, "Night Roads");
  EXPECT_EQ(CurrentCDDBEntry->TrackTitles, QStringList({"One", "Two", "Three"}));
  // The stored file is the entry's xmcd text, without status line and end mark.
  QFile stored(Stored("rock"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray text = stored.readAll();
  EXPECT_TRUE(text.startsWith("# xmcd")) << text.left(40).toStdString();
  EXPECT_TRUE(text.contains("DTITLE=The Lanterns / Night Roads"));
  EXPECT_FALSE(text.contains("210 rock"));
  EXPECT_FALSE(text.trimmed().endsWith("\n."));
}

// Three ways a search can fail: a stall past the 3 s bound, a match whose category would climb out
// of the database folder, and a status the client does not handle. Each must clear Found, show
// exactly one error, leave the entry alone and create no database folder and no file outside it.
TEST_F(FreeDBWindow, AFailedSearchClearsFoundAndStoresNothing) {
  struct Case {
    const char *what;
    std::vector<LoopbackFreedb::Answer> answers;
  };
  const Case cases[] = {
      {"a server that stalls", {{"", true}}},
      {"a hostile category", {{"200 ../../x 7a0b9c0a Title\r\n"}}},
      {"an unexpected answer", {{"500 Command syntax error\r\n"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    form->Found = true;  // the outcome of an earlier search
    prompts->shown.clear();
    LoopbackFreedb server(c.answers);
    UseServer(server);
    form->SearchfreedbButton->click();
    EXPECT_FALSE(form->Found);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].kind, PromptKind::Error);
    EXPECT_EQ(CurrentCDDBEntry->DiscTitle, "Before");
    EXPECT_FALSE(QDir(dir.filePath("localcddatabase")).exists());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
  }
}

// A search against a server that sends one byte a second: the window keeps
// repainting, Search stays off and Cancel on; Cancel, Escape or the close box
// end the request, and the window then closes without a message.
TEST_F(FreeDBWindow, ASlowServerLeavesTheWindowLiveAndCancelEndsTheSearch) {
  // Counts paint events and returns false so they still reach the window.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  struct Way {
    const char *what;
    std::function<void(TFreeDBInterfaceForm *)> cancel;
  };
  const Way ways[] = {
      {"the Cancel button", [](TFreeDBInterfaceForm *f) { f->Button2->click(); }},
      {"Escape or the close box", [](TFreeDBInterfaceForm *f) { f->reject(); }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.what);
    prompts->shown.clear();
    // The third flag makes the server send its answer slowly, so the search is still waiting when
    // the cancel arrives.
    LoopbackFreedb server({{kReadAnswer, false, true}});
    UseServer(server);
    // 15 s, so only the cancel can end the search inside the 6 s check below.
    client->TotalTimeoutSeconds = 15;
    form->show();
    PaintCounter counter;
    form->installEventFilter(&counter);
    QTimer ticker;
    // The 50 ms update requests only turn into paints if events keep being handled while the click
    // below is still inside the search.
    QObject::connect(&ticker, &QTimer::timeout, form, [this] { form->update(); });
    ticker.start(50);
    bool searching = false, searchOn = true, cancelOn = false, visible = false;
    int paints = 0;
    // Fires a second into the search: records the window's state while it waits, then cancels in
    // the way under test.
    QTimer::singleShot(1000, form, [&] {
      searching = form->Searching();
      searchOn = form->SearchfreedbButton->isEnabled();
      cancelOn = form->Button2->isEnabled();
      paints = counter.paints;
      way.cancel(form);
      visible = form->isVisible();  // the search closes the window, not the cancel
    });
    const auto start = std::chrono::steady_clock::now();
    // The click returns only once the search has ended.
    form->SearchfreedbButton->click();
    // A generous bound: without the cancel the search would run 15 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    ticker.stop();
    form->removeEventFilter(&counter);
    EXPECT_TRUE(searching);
    EXPECT_FALSE(searchOn);
    EXPECT_TRUE(cancelOn);
    EXPECT_GT(paints, 0);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(form->Searching());
    EXPECT_FALSE(form->Found);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->SearchfreedbButton->isEnabled());
    EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
    EXPECT_EQ(CurrentCDDBEntry->DiscTitle, "Before");
    // Only the query reached the server; the cancelled search never got as far as a read.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(FreeDBWindow, CancelClearsFoundAndTheServerFallsBackInsideTheList) {
  // A Found left over from before must be cleared by Cancel.
  form->Found = true;
  form->Button2->click();
  EXPECT_FALSE(form->Found);
  EXPECT_EQ(form->result(), QDialog::Rejected);

  // No list loaded: the first built-in server.
  EXPECT_EQ(ChosenfreedbServer().host, "freedb.freedb.org");
  // With two servers, index 1 picks the second, while 7 (past the end) and -3 (negative) both fall
  // back to the first.
  UpdatefreedbServersFromLines({"one.example http 80 /a N0 W0 One", "two.example http 80 /b N0 W0 Two"});
  for (int index : {1, 7, -3}) {
    Options_freedbLastUsedServer.Value = index;
    EXPECT_EQ(ChosenfreedbServer().host, index == 1 ? "two.example" : "one.example") << index;
  }
}

TEST_F(FreeDBWindow, ShownModallyItAnswersThroughItsButtons) {
  EXPECT_EQ(form->windowTitle(), "Retrieve CD Information");
  EXPECT_EQ(form->SearchfreedbButton->text(), "Search freedb");
  EXPECT_EQ(form->Button2->text(), "Cancel");
  EXPECT_EQ(form->Label1->text(), "Ready");
  LoopbackFreedb server({{"200 rock 7a0b9c0a The Lanterns / Night Roads\r\n"}, {kReadAnswer}});
  UseServer(server);
  // Cancel first, then Search: the modal call must give false and then true, and hide the window
  // each time.
  for (QPushButton *button : {form->Button2, form->SearchfreedbButton}) {
    // Queued onto the button, so the click happens inside the modal loop once the window is up.
    QTimer::singleShot(0, button, [button] { button->click(); });
    // ShowFreeDBInterfaceModally returns something callable, and calling that runs the window
    // modally.
    EXPECT_EQ(ShowFreeDBInterfaceModally()(), button == form->SearchfreedbButton);
    EXPECT_FALSE(form->isVisible());
  }
}
