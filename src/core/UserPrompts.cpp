/*
 * Routes every box through one replaceable UserPrompts object, by default QtPrompts, whose dialogs
 * show captions and texts cut and wrapped by PromptCaption and PromptText. Start-up messages can
 * be queued by HoldStartUpMessages and are shown in order by ShowHeldStartUpMessages.
 * RecordingPrompts answers from queues instead of showing anything.
 */
#include "core/UserPrompts.h"

#include "core/ProgramVersionInfo.h"
#include "core/TestEventLog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace {

constexpr int MaxPromptCaptionCharacters = 200;
const QChar Ellipsis(0x2026);

// The caption of a box: its own, else the program's name (never the
// executable's, which Qt would show).
QString PromptCaption(const QString &caption) {
  // An empty caption gives the product name; any other is cut to its first 200 characters.
  return caption.isEmpty() ? ProgramVersion.ProductName : caption.left(MaxPromptCaptionCharacters);
}

class QtPrompts : public UserPrompts {
public:
  PromptResult message(PromptKind kind, const QString &caption, const QString &text,
                       PromptButtons buttons) override {
    // Whole-program tests read what the person was told, a line per box, and
    // the answer.
    TestEventLog("message", QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    const std::unique_ptr<QMessageBox> box = MakePromptMessageBox(kind, caption, text, buttons);
    PromptResult result = PromptResult::Ok;
    // Any return other than Cancel, Yes or No counts as Ok.
    switch (box->exec()) {
      case QMessageBox::Cancel: result = PromptResult::Cancel; break;
      case QMessageBox::Yes: result = PromptResult::Yes; break;
      case QMessageBox::No: result = PromptResult::No; break;
      default: break;
    }
    // Indexed by int(result), so this must follow the declaration order of PromptResult.
    static const char *const names[] = {"Ok", "Cancel", "Yes", "No"};
    TestEventLog("prompt-answer", QString::fromLatin1(names[int(result)]));
    return result;
  }

  bool input(const QString &caption, const QString &prompt, QString &value) override {
    QInputDialog dialog;
    dialog.setWindowTitle(PromptCaption(caption));
    dialog.setLabelText(PromptText(prompt));
    // Every label is plain text, so a prompt can never be rendered as HTML.
    for (QLabel *label : dialog.findChildren<QLabel *>()) label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(value);
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
  }
};

std::unique_ptr<UserPrompts> &current() {
  // Created on the first call, so Prompts() always has an object.
  static std::unique_ptr<UserPrompts> prompts = std::make_unique<QtPrompts>();
  return prompts;
}

}  // namespace

UserPrompts &Prompts() { return *current(); }

QString PromptText(const QString &text) {
  // Cut first, so a megabyte costs no more than the part that is shown.
  QString shown = text.left(MaxPromptTextCharacters);
  // Measured before the line ends are joined, because each "\r\n" becoming "\n" shortens the text.
  bool cut = shown.size() < text.size();
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // A run without a blank cannot wrap: it would make the box wider than the
  // screen. Break it.
  QString broken;
  // At most one inserted break per MaxPromptRunCharacters characters.
  broken.reserve(shown.size() + shown.size() / MaxPromptRunCharacters);
  int run = 0;
  for (const QChar c : shown) {
    // A space, a newline included, restarts the run. For 250 characters without a blank, a break
    // goes before the 101st and the 201st, giving lines of 100, 100 and 50.
    run = c.isSpace() ? 0 : run + 1;
    if (run > MaxPromptRunCharacters) {
      broken += QLatin1Char('\n');
      run = 1;
    }
    broken += c;
  }
  QStringList lines = broken.split(QLatin1Char('\n'));
  // Counted after the breaking, so inserted breaks count towards the 30 lines.
  if (lines.size() > MaxPromptTextLines) {
    lines.resize(MaxPromptTextLines);
    cut = true;
  }
  QString result = lines.join(QLatin1Char('\n'));
  if (cut) result += Ellipsis;
  return result;
}

std::unique_ptr<QMessageBox> MakePromptMessageBox(PromptKind kind, const QString &caption, const QString &text,
                                                  PromptButtons buttons) {
  QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
  switch (buttons) {
    case PromptButtons::Ok: qtButtons = QMessageBox::Ok; break;
    case PromptButtons::OkCancel: qtButtons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case PromptButtons::YesNo: qtButtons = QMessageBox::Yes | QMessageBox::No; break;
    case PromptButtons::YesNoCancel: qtButtons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
  }
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == PromptKind::Warning) icon = QMessageBox::Warning;
  if (kind == PromptKind::Error) icon = QMessageBox::Critical;
  if (kind == PromptKind::Question) icon = QMessageBox::Question;
  auto box = std::make_unique<QMessageBox>(icon, PromptCaption(caption), QString(), qtButtons);
  box->setTextFormat(Qt::PlainText);
  box->setText(PromptText(text));
  return box;
}

std::unique_ptr<UserPrompts> SetPrompts(std::unique_ptr<UserPrompts> prompts) {
  // A null argument puts back the default, which keeps Prompts() from ever being null.
  if (!prompts) prompts = std::make_unique<QtPrompts>();
  // The caller gets the previous object back and owns it.
  std::swap(prompts, current());
  return prompts;
}

void PublishPromptsToPlugins() {
  // Without an application object nothing is published.
  if (qApp) qApp->setProperty(kPluginPromptsProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&Prompts)));
}

void ShowMessage(const QString &text) {
  Prompts().message(PromptKind::Information, QString(), text);
}

namespace {
struct HeldStartUpMessages {
  bool holding = false;
  QList<std::pair<PromptKind, QString>> messages;
};
HeldStartUpMessages &Held() {
  static HeldStartUpMessages held;
  return held;
}
}  // namespace

void HoldStartUpMessages() { Held().holding = true; }

void ShowHeldStartUpMessages() {
  // Cleared first, so a ShowStartUpMessage call made while one of these boxes runs shows its own
  // box at once.
  Held().holding = false;
  // A box runs a message loop: one taken out at a time.
  while (!Held().messages.isEmpty()) {
    // Taken off the list before its box runs, so a nested call sees only the messages still
    // waiting.
    const auto [kind, text] = Held().messages.takeFirst();
    Prompts().message(kind, QString(), text);
  }
}

void ShowStartUpMessage(const QString &text, PromptKind kind) {
  if (!Held().holding) {
    Prompts().message(kind, QString(), text);
    return;
  }
  // A handful of files: a start that finds the same one again and again
  // tells it once.
  for (const auto &held : Held().messages)
    if (held.second == text) return;
  Held().messages.append({kind, text});
}

void ShowError(const QString &text) { Prompts().message(PromptKind::Error, QString(), text); }

bool AskYesNo(const QString &caption, const QString &text) {
  return Prompts().message(PromptKind::Question, caption, text, PromptButtons::YesNo) ==
         PromptResult::Yes;
}

PromptResult RecordingPrompts::message(PromptKind kind, const QString &caption,
                                       const QString &text, PromptButtons) {
  shown.append({kind, caption, text});
  // Answers are taken in order, and the buttons are ignored.
  return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

bool RecordingPrompts::input(const QString &caption, const QString &prompt, QString &value) {
  // An input box is recorded as a Question; an empty inputAnswers reads as a cancel.
  shown.append({PromptKind::Question, caption, prompt});
  if (inputAnswers.isEmpty()) return false;
  value = inputAnswers.takeFirst();
  return true;
}
