#pragma once
// Every message box, question and input box of the program goes through the
// current UserPrompts object. The default shows Qt dialogs; tests install a
// recorder so that nothing modal ever blocks an offscreen run.
#include <QString>
#include <QStringList>
#include <memory>

class QMessageBox;

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptResult { Ok, Cancel, Yes, No };
enum class PromptKind { Information, Warning, Error, Question };

class UserPrompts {
public:
  virtual ~UserPrompts() = default;
  // A message box with a fixed set of buttons.
  virtual PromptResult message(PromptKind kind, const QString &caption, const QString &text,
                               PromptButtons buttons = PromptButtons::Ok) = 0;
  // An input box; returns false when the user cancels, leaving value unchanged.
  virtual bool input(const QString &caption, const QString &prompt, QString &value) = 0;
};

// The prompts in use; never null.
UserPrompts &Prompts();
// Replace the prompts in use (tests); returns the previous object.
std::unique_ptr<UserPrompts> SetPrompts(std::unique_ptr<UserPrompts> prompts);

// Plug-in libraries cannot link the program's own prompts: the program
// publishes its Prompts function (a quintptr) as this property of the
// application object, and plug-ins call it to show their messages.
inline constexpr const char *kPluginPromptsProperty = "velmoraPluginPrompts";
void PublishPromptsToPlugins();

// What a box shows of a text, which may come from outside (a server's answer,
// a tag, a file name): plain text, never rendered as HTML, cut to
// MaxPromptTextCharacters and MaxPromptTextLines with an ellipsis, and runs
// without a blank longer than MaxPromptRunCharacters broken, so the box and
// its buttons stay on the screen.
constexpr int MaxPromptTextCharacters = 2000;
constexpr int MaxPromptTextLines = 30;
constexpr int MaxPromptRunCharacters = 100;
QString PromptText(const QString &text);
// The message box the default prompts show, not yet shown.
std::unique_ptr<QMessageBox> MakePromptMessageBox(PromptKind kind, const QString &caption, const QString &text,
                                                  PromptButtons buttons);

// Messages about the program's own files found missing or damaged while
// the program starts wait until the start is done: a box would hold the
// start, and the files given on the command line with it. The deck holds
// them from the moment the main block has its application object (the
// playlist and presets files are read before the deck shows) and shows them,
// in order, once the start is done; at any other time ShowStartUpMessage
// shows its box at once.
void HoldStartUpMessages();
void ShowHeldStartUpMessages();
void ShowStartUpMessage(const QString &text, PromptKind kind = PromptKind::Information);

// Shorthands for the common cases.
void ShowMessage(const QString &text);
void ShowError(const QString &text);
bool AskYesNo(const QString &caption, const QString &text);

// Records every prompt and answers from a queue (default answer when empty).
class RecordingPrompts : public UserPrompts {
public:
  struct Shown {
    PromptKind kind;
    QString caption;
    QString text;
  };
  QList<Shown> shown;
  QList<PromptResult> answers;
  PromptResult defaultAnswer = PromptResult::Ok;
  QStringList inputAnswers;  // popped for each input(); empty = cancel

  PromptResult message(PromptKind kind, const QString &caption, const QString &text,
                       PromptButtons buttons) override;
  bool input(const QString &caption, const QString &prompt, QString &value) override;
};
