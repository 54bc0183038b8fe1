#include "core/UserPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {

class QtPrompts : public UserPrompts {
public:
  PromptResult message(PromptKind kind, const QString &caption, const QString &text,
                       PromptButtons buttons) override {
    QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
    switch (buttons) {
      case PromptButtons::Ok: qtButtons = QMessageBox::Ok; break;
      case PromptButtons::OkCancel: qtButtons = QMessageBox::Ok | QMessageBox::Cancel; break;
      case PromptButtons::YesNo: qtButtons = QMessageBox::Yes | QMessageBox::No; break;
      case PromptButtons::YesNoCancel:
        qtButtons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == PromptKind::Warning) icon = QMessageBox::Warning;
    if (kind == PromptKind::Error) icon = QMessageBox::Critical;
    if (kind == PromptKind::Question) icon = QMessageBox::Question;
    QString title = caption.isEmpty() ? QApplication::applicationName() : caption;
    QMessageBox box(icon, title, text, qtButtons);
    switch (box.exec()) {
      case QMessageBox::Cancel: return PromptResult::Cancel;
      case QMessageBox::Yes: return PromptResult::Yes;
      case QMessageBox::No: return PromptResult::No;
      default: return PromptResult::Ok;
    }
  }

  bool input(const QString &caption, const QString &prompt, QString &value) override {
    bool ok = false;
    QString answer = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = answer;
    return ok;
  }
};

std::unique_ptr<UserPrompts> &current() {
  static std::unique_ptr<UserPrompts> prompts = std::make_unique<QtPrompts>();
  return prompts;
}

}  // namespace

UserPrompts &Prompts() { return *current(); }

std::unique_ptr<UserPrompts> SetPrompts(std::unique_ptr<UserPrompts> prompts) {
  if (!prompts) prompts = std::make_unique<QtPrompts>();
  std::swap(prompts, current());
  return prompts;
}

void PublishPromptsToPlugins() {
  if (qApp) qApp->setProperty(kPluginPromptsProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&Prompts)));
}

void ShowMessage(const QString &text) {
  Prompts().message(PromptKind::Information, QString(), text);
}

void ShowError(const QString &text) { Prompts().message(PromptKind::Error, QString(), text); }

bool AskYesNo(const QString &caption, const QString &text) {
  return Prompts().message(PromptKind::Question, caption, text, PromptButtons::YesNo) ==
         PromptResult::Yes;
}

PromptResult RecordingPrompts::message(PromptKind kind, const QString &caption,
                                       const QString &text, PromptButtons) {
  shown.append({kind, caption, text});
  return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

bool RecordingPrompts::input(const QString &caption, const QString &prompt, QString &value) {
  shown.append({PromptKind::Question, caption, prompt});
  if (inputAnswers.isEmpty()) return false;
  value = inputAnswers.takeFirst();
  return true;
}
