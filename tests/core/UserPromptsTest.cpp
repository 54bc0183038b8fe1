/*
 * Checks the prompts layer. SetPrompts swaps the global prompt implementation and returns the
 * previous one, which every test that swaps puts back. RecordingPrompts records what is shown and
 * answers questions from a queue, then from a default. Start-up messages can be held, deduplicated
 * and released in order. The default implementation opens real message boxes whose outside text is
 * shown plain and shortened, and PromptText applies the breaking and cutting rules. A box given no
 * caption takes the program's name.
 */
#include "core/UserPrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

TEST(UserPrompts, RecorderAnswersFromQueueThenDefault) {
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *rec = recorder.get();
  // The first question takes the queued No; once the queue is empty, the default Yes answers.
  rec->answers = {PromptResult::No};
  rec->defaultAnswer = PromptResult::Yes;
  auto previous = SetPrompts(std::move(recorder));

  EXPECT_FALSE(AskYesNo("Q", "first"));
  EXPECT_TRUE(AskYesNo("Q", "second"));
  ShowMessage("hello");
  // Questions are recorded too, so the two questions and the message make three entries.
  ASSERT_EQ(rec->shown.size(), 3);
  EXPECT_EQ(rec->shown[2].text, "hello");

  SetPrompts(std::move(previous));
}

// While the start-up holds them, messages about its files wait and then come
// in order, each once; at other times they show at once.
TEST(UserPrompts, StartUpMessagesWaitUntilTheStartIsDone) {
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *rec = recorder.get();
  auto previous = SetPrompts(std::move(recorder));

  // While held, the repeated "library missing" is kept once. After the release, messages show
  // immediately, and a second release shows nothing again.
  HoldStartUpMessages();
  ShowStartUpMessage("library missing");
  ShowStartUpMessage("server list missing");
  ShowStartUpMessage("library missing");
  EXPECT_TRUE(rec->shown.isEmpty());
  ShowHeldStartUpMessages();
  ASSERT_EQ(rec->shown.size(), 2);
  EXPECT_EQ(rec->shown[0].text, "library missing");
  EXPECT_EQ(rec->shown[1].text, "server list missing");
  ShowStartUpMessage("later");
  ASSERT_EQ(rec->shown.size(), 3);
  ShowHeldStartUpMessages();
  EXPECT_EQ(rec->shown.size(), 3);

  SetPrompts(std::move(previous));
}

TEST(UserPrompts, OutsideTextShowsPlainAndCutSoTheButtonsStayOnScreen) {
  // A server's 1 MiB HTML answer, as an error message would quote it, shown
  // by the program's own prompts; the box is looked at and closed from inside
  // its modal loop.
  QString html = QStringLiteral("<html><body><h1>502 Bad Gateway</h1><table>");
  while (html.size() < (1 << 20)) html += QStringLiteral("<tr><td>row</td><td><b>cell</b></td></tr>\n");
  const QString message = QStringLiteral("Server answer: ") + html;

  // Passing null selects the default prompts, which open real message boxes.
  auto previous = SetPrompts(nullptr);  // the default prompts: real message boxes
  bool looked = false;
  Qt::TextFormat format = Qt::AutoText;
  QString text;
  QRect frame, screen, okButton, boxRect;
  // The message call blocks in the box's modal loop, so this zero-delay timer runs inside that
  // loop, reads the box and closes it to let the call return.
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box) {
      looked = true;
      format = box->textFormat();
      text = box->text();
      frame = box->frameGeometry();
      screen = box->screen()->availableGeometry();
      boxRect = box->rect();
      if (QAbstractButton *ok = box->button(QMessageBox::Ok)) okButton = ok->geometry();
    }
    if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
  });
  Prompts().message(PromptKind::Error, "Download", message);
  SetPrompts(std::move(previous));

  ASSERT_TRUE(looked);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_TRUE(text.startsWith("Server answer: <html><body><h1>502 Bad Gateway</h1>"));
  // The upper bound is the character limit, plus one inserted break per run of
  // MaxPromptRunCharacters, plus the ellipsis.
  EXPECT_LE(text.size(), MaxPromptTextCharacters + MaxPromptTextCharacters / MaxPromptRunCharacters + 1);
  EXPECT_LE(text.count('\n') + 1, MaxPromptTextLines);
  EXPECT_TRUE(text.endsWith(QChar(0x2026)));
  // The box and its OK button fit on the screen.
  EXPECT_LE(frame.height(), screen.height());
  EXPECT_LE(frame.width(), screen.width());
  EXPECT_FALSE(okButton.isEmpty());
  EXPECT_TRUE(boxRect.contains(okButton));
}

TEST(UserPrompts, PromptTextCutsAndBreaksOnlyWhatIsTooLong) {
  struct Case {
    const char *what;
    QString text, expected;
  };
  // 250 characters with no blank are broken every 100, giving lines of 100, 100 and 50.
  const QString run(250, QLatin1Char('x'));
  QStringList manyLines;
  for (int i = 0; i < 40; ++i) manyLines << QString::number(i);
  const Case cases[] = {
      {"a short message stays as it is", "Loading Playlist Failed...", "Loading Playlist Failed..."},
      {"line breaks of any kind become one", "Press any key to Recreate: \r/x/velmap5.eqp\r\nnext",
       "Press any key to Recreate: \n/x/velmap5.eqp\nnext"},
      {"a run without a blank is broken", "a " + run, "a " + run.left(100) + "\n" + run.mid(100, 100) + "\n" + run.mid(200)},
      {"too many lines: the first ones and an ellipsis", manyLines.join('\n'),
       manyLines.mid(0, MaxPromptTextLines).join('\n') + QChar(0x2026)},
      {"too long: cut with an ellipsis", QString(3000, QLatin1Char(' ')) + "end", QString(2000, QLatin1Char(' ')) + QChar(0x2026)},
  };
  for (const Case &c : cases) EXPECT_EQ(PromptText(c.text), c.expected) << c.what;
}

TEST(UserPrompts, BoxWithoutCaptionBearsTheProgramsName) {
  struct Case {
    QString caption, title;
  };
  // An empty caption gives the program's name as the title; a given caption is kept as it is.
  const Case cases[] = {{QString(), QStringLiteral("Velmora Audio Player")},
                        {QStringLiteral("Velmora Audio Player Update"), QStringLiteral("Velmora Audio Player Update")}};
  for (const Case &c : cases) {
    const auto box = MakePromptMessageBox(PromptKind::Information, c.caption, QStringLiteral("text"), PromptButtons::Ok);
    EXPECT_EQ(box->windowTitle(), c.title) << c.caption.toStdString();
  }
}
