/*
 * Two recording windows. The settings window shows the source, encoder, file name and output
 * folder read from the settings, and its first button starts or stops the recording. The progress
 * window is placed beside it while a recording runs and refreshes its figures from the recording
 * channel every 200 ms while shown. Starting first copies the last-used encoder and the recording
 * rate and channels into the engine's values, then calls StartRecording. Stopping, or a hide that
 * is not spontaneous, stops the recording and hides the progress window. The Settings button and
 * the folder chooser go through replaceable function objects.
 */
#include "dialogs/RecordingDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/CommonRoutines.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/BassRecording.h"

TRecordingDialogForm *RecordingDialogForm = nullptr;
TRecordDialogForm *RecordDialogForm = nullptr;

namespace {

// Trailing slashes are removed but a lone "/" is kept, so "/music//" gives "/music" and "/" stays
// "/".
QString WithoutTrailingSlash(QString folder) {
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder;
}

}  // namespace

std::function<QString(const QString &)> &RecordingFolderChooser() {
  // The default chooser opens the standard folder dialog, which returns an empty string when
  // cancelled.
  static std::function<QString(const QString &)> chooser = [](const QString &start) {
    return QFileDialog::getExistingDirectory(nullptr, "Output Directory", start);
  };
  return chooser;
}

std::function<void()> &ShowRecordingSettingsPage() {
  static std::function<void()> show;
  return show;
}

bool PrepareRecordingFromSettings() {
  // With no valid last-used encoder, for example -1, nothing is copied and the caller reports the
  // error.
  const int index = Options_LastUsedEncoder.Value;
  if (index < 0 || index >= Encoders.Count) return false;
  const EncoderStructure &e = Encoders.Items[index];
  CurrentEncoder.Name = e.EncName;
  CurrentEncoder.CommandLine = e.EncCmdLine;
  // For example, folder "/rec/" and file "take" give "/rec/take"; the extension is kept separately
  // in Extension.
  CurrentEncoder.OutputPath =
      WithoutTrailingSlash(Options_RecordingOutputDir.Value) + "/" + SanitizeFileNamePart(Options_EncoderOutputFile.Value);
  CurrentEncoder.Extension = e.EncOutputFileExt;
  CurrentEncoder.InputBits = e.EncInputBits;
  RecordingSampleRateSetting = uint32_t(Options_RecordingSamplingRate.Value);
  // Only the low byte of the channel setting is kept.
  RecordingChannelsSetting = uint8_t(Options_RecordingChannels.Value & 0xFF);
  return true;
}

bool RecordingTextsFromSettings(RecordingDialogTexts &texts) {
  const int input = Options_RecordingSourceInput.Value;
  // Without a listed input nothing is filled, and the window's fields keep their previous text.
  if (RecordingInputNames.isEmpty() || input < 0 || input >= RecordingInputNames.size()) return false;
  texts.Source = RecordingInputNames[input];
  const int index = Options_LastUsedEncoder.Value;
  const bool valid = index >= 0 && index < Encoders.Count;
  // With no valid encoder, the encoder field is empty and the file name has no extension.
  texts.Encoder = valid ? Encoders.Items[index].EncName : QString();
  // The name as it is written (PrepareRecordingFromSettings).
  texts.FileName = SanitizeFileNamePart(Options_EncoderOutputFile.Value) +
                   (valid ? Encoders.Items[index].EncOutputFileExt : QString());
  texts.Folder = Options_RecordingOutputDir.Value;
  return true;
}

// The places are tried in order: right of the anchor, left, below, then above, each 4 px away. For
// example, an anchor spanning (0,0) to (99,99) with size 50x50 first tries the top-left (104,0).
QPoint PlaceBesideWindow(const QRect &Anchor, const QSize &Size, const QRect &Area) {
  const int gap = 4;
  const QRect candidates[] = {
      QRect(QPoint(Anchor.right() + 1 + gap, Anchor.top()), Size),
      QRect(QPoint(Anchor.left() - gap - Size.width(), Anchor.top()), Size),
      QRect(QPoint(Anchor.left(), Anchor.bottom() + 1 + gap), Size),
      QRect(QPoint(Anchor.left(), Anchor.top() - gap - Size.height()), Size),
  };
  for (QRect place : candidates) {
    // Slid into the area; a place that then lies over the anchor is no place.
    if (place.bottom() > Area.bottom()) place.moveBottom(Area.bottom());
    if (place.right() > Area.right()) place.moveRight(Area.right());
    if (place.top() < Area.top()) place.moveTop(Area.top());
    if (place.left() < Area.left()) place.moveLeft(Area.left());
    // A window larger than the area fails the containment test, because the last slide moves its
    // left edge back into the area and the right edge falls outside.
    if (Area.contains(place) && !place.intersects(Anchor)) return place.topLeft();
  }
  // No room beside it: the screen's corner.
  return Area.topLeft();
}

// ---- Recording progress ------------------------------------------------------------------

TRecordDialogForm::TRecordDialogForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle("VELMAP Recording in progress");
  auto *layout = new QVBoxLayout(this);
  FormatLabel = new QLabel(this);
  BytesLabel = new QLabel(this);
  TimeLabel = new QLabel(this);
  layout->addWidget(FormatLabel);
  layout->addWidget(BytesLabel);
  layout->addWidget(TimeLabel);
  layout->addWidget(new QLabel("Press again the REC button to stop recording", this));
  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { UpdateFigures(); });
}

// Bytes per second is rate times bytes per sample times channels. At 44100 Hz, 2 channels and 2
// bytes, that is 176400, so 352800 recorded bytes show as 2 secs; whole seconds are truncated.
void TRecordDialogForm::UpdateFigures() {
  const uint32_t rate = RecordingSampleRateSetting;
  const uint32_t chans = RecordingChannelsSetting;
  const uint32_t bytesPerSample = FloatDSPEnabled ? 4 : 2;
  FormatLabel->setText(QString("Sampling Rate: %1 Hz\nOutput Channels: %2\nBits per Sample: %3 Bits\nBytes per Sample: %4 Bytes")
                           .arg(rate).arg(chans).arg(bytesPerSample * 8).arg(bytesPerSample));
  const QWORD bytes = RecordHandle ? BASS_ChannelGetPosition(RecordHandle, BASS_POS_BYTE) : 0;
  // BASS_ChannelGetPosition reports failure as -1, which is shown here as 0 bytes.
  const QWORD recorded = bytes == QWORD(-1) ? 0 : bytes;
  const QWORD perSecond = QWORD(rate) * bytesPerSample * chans;
  BytesLabel->setText(QString("Recorded Bytes: %1 Bytes").arg(recorded));
  // A zero rate or channel count shows 0 secs instead of dividing by zero.
  TimeLabel->setText(QString("Recording Time: %1 secs").arg(perSecond ? recorded / perSecond : 0));
}

void TRecordDialogForm::showEvent(QShowEvent *event) {
  // The figures are filled before the timer starts, so the labels are not empty during the first
  // 200 ms.
  UpdateFigures();
  Timer1->start();
  QDialog::showEvent(event);
}

void TRecordDialogForm::hideEvent(QHideEvent *event) {
  Timer1->stop();
  QDialog::hideEvent(event);
}

// ---- Recording settings ------------------------------------------------------------------

TRecordingDialogForm::TRecordingDialogForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Recording Settings");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout();
  // The fields are read-only; they change only through the settings and the folder button.
  auto edit = [this] {
    auto *e = new QLineEdit(this);
    e->setReadOnly(true);
    return e;
  };
  LabeledEdit1 = edit();
  LabeledEdit2 = edit();
  LabeledEdit3 = edit();
  LabeledEdit4 = edit();
  form->addRow("Source:", LabeledEdit1);
  form->addRow("Encoder:", LabeledEdit2);
  auto *folderRow = new QHBoxLayout();
  folderRow->addWidget(LabeledEdit3);
  ChangeOutputDirButton = new QPushButton("...", this);
  RecOutDirSpeedButton = new QPushButton("Open", this);
  folderRow->addWidget(ChangeOutputDirButton);
  folderRow->addWidget(RecOutDirSpeedButton);
  form->addRow("Output Dir:", folderRow);
  form->addRow("Filename:", LabeledEdit4);
  layout->addLayout(form);
  ProgressBar1 = new QProgressBar(this);
  layout->addWidget(ProgressBar1);
  for (const char *note : {"*Note 1: Change everything above by clicking Settings Button",
                           "*Note 2: If nothing is Recorded then check your mixer settings...."}) {
    auto *label = new QLabel(note, this);
    label->setStyleSheet("color: red; font-weight: bold");
    layout->addWidget(label);
  }
  auto *buttons = new QHBoxLayout();
  Button1 = new QPushButton("Start Recording", this);
  Button2 = new QPushButton("Settings", this);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [] {
    // When the Settings hook is empty, the click does nothing.
    if (ShowRecordingSettingsPage()) ShowRecordingSettingsPage()();
  });
  QObject::connect(ChangeOutputDirButton, &QPushButton::clicked, this, [this] { ChangeOutputDirButtonClick(); });
  QObject::connect(RecOutDirSpeedButton, &QPushButton::clicked, this,
                   [] { OpenFolderOfPath(WithoutTrailingSlash(Options_RecordingOutputDir.Value) + "/"); });
}

void TRecordingDialogForm::UpdateLabeledEditControls(const QString &source, const QString &encoder,
                                                     const QString &filename, const QString &folder) {
  LabeledEdit1->setText(source);
  LabeledEdit2->setText(encoder);
  LabeledEdit4->setText(filename);
  LabeledEdit3->setText(folder);
}

void TRecordingDialogForm::UpdateLabeledEditControlsForRecording() {
  RecordingDialogTexts texts;
  // When the settings name no valid input, the fields keep what they showed.
  if (RecordingTextsFromSettings(texts)) UpdateLabeledEditControls(texts.Source, texts.Encoder, texts.FileName, texts.Folder);
}

void TRecordingDialogForm::Button1Click() {
  // A non-zero RecordHandle means a recording is running, so the same button stops it.
  if (RecordHandle) {
    StopRecording();
    Button1->setText("Start Recording");
    HideRecordDialogForm();
    return;
  }
  if (!PrepareRecordingFromSettings()) {
    Prompts().message(PromptKind::Error, "Error", "Choose an encoder in the Settings first.");
    return;
  }
  StartRecording();
  // Only a RecordingState of 0 counts as started. Any other value leaves the button on "Start
  // Recording" and shows no progress window.
  const bool recording = RecordingState == 0;
  Button1->setText(recording ? "Stop Recording" : "Start Recording");
  // The system codec may have changed the extension to the chosen codec's.
  if (recording) LabeledEdit4->setText(QFileInfo(CurrentEncoder.OutputPath + CurrentEncoder.Extension).fileName());
  // The progress window follows the recording.
  if (recording) ShowRecordDialogBeside();
}

void TRecordingDialogForm::ShowRecordDialogBeside() {
  if (!RecordDialogForm) return;
  // Beside this window, not over its fields.
  RecordDialogForm->adjustSize();
  const QRect anchor = frameGeometry();
  // The progress window is assumed to have the same frame as this one, so this window's frame size
  // is added to its client size before placing it.
  const QSize margins = anchor.size() - size();  // this window's frame, the same for the other
  // Without any screen, the progress window is shown wherever it already was.
  const QScreen *shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
  if (shownOn)
    RecordDialogForm->move(PlaceBesideWindow(anchor, RecordDialogForm->size() + margins, shownOn->availableGeometry()));
  RecordDialogForm->show();
}

// The preferences page's one folder routine: it refuses while recording and
// refreshes the page's folder field and this window alike.
void TRecordingDialogForm::ChangeOutputDirButtonClick() {
  // This is called first so that PreferencesDialogForm exists before its Button28Click is called.
  CreatePreferencesDialogForm();
  PreferencesDialogForm->Button28Click();
}

void TRecordingDialogForm::showEvent(QShowEvent *event) {
  UpdateLabeledEditControlsForRecording();
  QDialog::showEvent(event);
}

void TRecordingDialogForm::hideEvent(QHideEvent *event) {
  // A hide the window system reports as spontaneous, such as minimising, leaves the recording
  // running. A hide the program asks for stops it.
  if (!event->spontaneous()) {
    StopRecording();
    Button1->setText("Start Recording");
    HideRecordDialogForm();
  }
  QDialog::hideEvent(event);
}

void CreateRecordingDialogForm() {
  if (!RecordingDialogForm) RecordingDialogForm = new TRecordingDialogForm();
  // The engine's show request both shows and raises the settings window; each call to this
  // function sets it again.
  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog = [] {
    RecordingDialogForm->show();
    RecordingDialogForm->raise();
  };
}

void CreateRecordDialogForm() {
  // The progress window is created once and then reused for every recording.
  if (!RecordDialogForm) RecordDialogForm = new TRecordDialogForm();
}

void HideRecordDialogForm() {
  if (RecordDialogForm) RecordDialogForm->hide();
}
