#include "core/UserPrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>

TEST(UserPrompts, RecorderAnswersFromQueueThenDefault) {
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *rec = recorder.get();
  rec->answers = {PromptResult::No};
  rec->defaultAnswer = PromptResult::Yes;
  auto previous = SetPrompts(std::move(recorder));

  EXPECT_FALSE(AskYesNo("Q", "first"));
  EXPECT_TRUE(AskYesNo("Q", "second"));
  ShowMessage("hello");
  ASSERT_EQ(rec->shown.size(), 3);
  EXPECT_EQ(rec->shown[2].text, "hello");

  SetPrompts(std::move(previous));
}

TEST(UserPrompts, OutsideTextShowsPlainAndCutSoTheButtonsStayOnScreen) {
  // A server's 1 MiB HTML answer, as an error message would quote it.
  QString html = QStringLiteral("<html><body><h1>502 Bad Gateway</h1><table>");
  while (html.size() < (1 << 20)) html += QStringLiteral("<tr><td>row</td><td><b>cell</b></td></tr>\n");
  const QString message = QStringLiteral("Server answer: ") + html;

  const std::unique_ptr<QMessageBox> box = MakePromptMessageBox(PromptKind::Error, "Download", message, PromptButtons::Ok);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_TRUE(box->text().startsWith("Server answer: <html><body><h1>502 Bad Gateway</h1>"));
  EXPECT_LE(box->text().size(), MaxPromptTextCharacters + MaxPromptTextCharacters / MaxPromptRunCharacters + 1);
  EXPECT_LE(box->text().count('\n') + 1, MaxPromptTextLines);
  EXPECT_TRUE(box->text().endsWith(QChar(0x2026)));

  // Shown (not run modally): the box and its OK button fit on the screen.
  box->show();
  const QRect screen = box->screen()->availableGeometry();
  QAbstractButton *ok = box->button(QMessageBox::Ok);
  ASSERT_NE(ok, nullptr);
  EXPECT_LE(box->frameGeometry().height(), screen.height());
  EXPECT_LE(box->frameGeometry().width(), screen.width());
  EXPECT_TRUE(box->rect().contains(ok->geometry()));
  box->hide();
}

TEST(UserPrompts, PromptTextCutsAndBreaksOnlyWhatIsTooLong) {
  struct Case {
    const char *what;
    QString text, expected;
  };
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
