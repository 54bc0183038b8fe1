#include "playlist/PlaylistFindDialog.h"

#include "core/SearchHistory.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "playlist/PlaylistBox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

const char *const PlaylistSearchHistorySection = "PLSearchHistory";
TPlaylistFindDialogForm *PlaylistFindDialogForm = nullptr;

namespace {

// Field numbers follow the order of FieldButtons; any value outside 0..2 searches the file name.
const QString &SearchedText(const TPlayListBoxItem &Item, int Field) {
  switch (Field) {
    case 0: return Item.PlaylistItemArtist;
    case 1: return Item.PlaylistItemTitle;
    case 2: return Item.PlaylistItemAlbum;
    default: return Item.PlaylistItemFileName;
  }
}

}  // namespace

int SearchPlaylist(TPlayListBox &ListBox, int Field, const QString &Text, int Mode) {
  const int count = ListBox.Count();
  if (count == 0) return -1;
  int first = 0;
  if (Mode == 1) {
    const int focused = ListBox.ItemIndex >= 0 && ListBox.ItemIndex < count ? ListBox.ItemIndex : count - 1;
    first = focused + 1 >= count ? 0 : focused + 1;
  }
  const QString wanted = Text.toUpper();
  // An empty text skips the loop and ends in the not-found message. Upper-casing both sides makes
  // the substring test ignore case.
  for (int i = first; i < count && !wanted.isEmpty(); ++i) {
    if (!SearchedText(ListBox.Item(i), Field).toUpper().contains(wanted)) continue;
    // Only the previously focused line gives way to the match; no other line
    // changes its selection.
    ListBox.BeginUpdate();
    if (ListBox.ItemIndex >= 0 && ListBox.ItemIndex < count) ListBox.SetSelected(ListBox.ItemIndex, false);
    ListBox.SetSelected(i, true);
    ListBox.ItemIndex = i;
    // This only scrolls up; a match below the visible lines leaves TopIndex as it is here.
    if (i < ListBox.TopIndex) ListBox.TopIndex = i;
    ListBox.Invalidate();
    ListBox.EndUpdate();
    return i;
  }
  // The message quotes the text as typed, not upper-cased.
  Prompts().message(PromptKind::Information, QStringLiteral("Information"),
                    QStringLiteral("Search String '%1' NOT Found").arg(Text));
  return -1;
}

// This overload fixes the limit, so the history never holds more than PlaylistSearchHistoryLimit
// texts.
void AddToSearchHistory(QStringList &History, const QString &Text) {
  AddToSearchHistory(History, Text, PlaylistSearchHistoryLimit);
}

QStringList LoadComboBoxRecent(const QString &IniFileName) {
  return LoadSearchHistory(IniFileName, QLatin1String(PlaylistSearchHistorySection), PlaylistSearchHistoryLimit);
}

void SaveComboBoxRecent(const QString &IniFileName, const QStringList &History) {
  SaveSearchHistory(IniFileName, QLatin1String(PlaylistSearchHistorySection), History);
}

// ---- The window ----------------------------------------------------------------------

TPlaylistFindDialogForm::TPlaylistFindDialogForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Search Playlist"));  // the menu item that opens it
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Text to Find:"), this));
  ComboBoxWithMemory = new QComboBox(this);
  ComboBoxWithMemory->setEditable(true);
  // NoInsert keeps Enter from adding the text itself; ExecuteButtonClick rebuilds the list through
  // AddToSearchHistory, which decides the order and the length.
  ComboBoxWithMemory->setInsertPolicy(QComboBox::NoInsert);
  layout->addWidget(ComboBoxWithMemory);

  auto *groups = new QHBoxLayout();
  auto *fieldGroup = new QGroupBox(QStringLiteral("Search for "), this);
  auto *fieldLayout = new QVBoxLayout(fieldGroup);
  const char *const fieldNames[] = {"Artist Name", "Song Name", "Album Name", "Filename"};
  for (int i = 0; i < 4; ++i) {
    FieldButtons[i] = new QRadioButton(QLatin1String(fieldNames[i]), fieldGroup);
    fieldLayout->addWidget(FieldButtons[i]);
  }
  FieldButtons[0]->setChecked(true);
  auto *modeGroup = new QGroupBox(QStringLiteral("Search Options"), this);
  auto *modeLayout = new QVBoxLayout(modeGroup);
  const char *const modeNames[] = {"From Start", "From Current"};
  for (int i = 0; i < 2; ++i) {
    ModeButtons[i] = new QRadioButton(QLatin1String(modeNames[i]), modeGroup);
    modeLayout->addWidget(ModeButtons[i]);
  }
  ModeButtons[0]->setChecked(true);
  groups->addWidget(fieldGroup);
  groups->addWidget(modeGroup);
  layout->addLayout(groups);

  auto *buttons = new QHBoxLayout();
  auto *executeButton = new QPushButton(QStringLiteral("Find"), this);
  auto *okButton = new QPushButton(QStringLiteral("OK"), this);
  buttons->addStretch();
  buttons->addWidget(executeButton);
  buttons->addWidget(okButton);
  layout->addLayout(buttons);
  connect(executeButton, &QPushButton::clicked, this, &TPlaylistFindDialogForm::ExecuteButtonClick);
  connect(okButton, &QPushButton::clicked, this, &QDialog::close);
  // Enter in the text runs the search.
  connect(ComboBoxWithMemory->lineEdit(), &QLineEdit::returnPressed, this, &TPlaylistFindDialogForm::ExecuteButtonClick);
  // With autoDefault off, Enter in the text is left to the returnPressed connection instead of
  // also pressing a dialog button.
  executeButton->setAutoDefault(false);
  okButton->setAutoDefault(false);
}

// The combo box items, top first, are the history in the order it is saved.
QStringList TPlaylistFindDialogForm::History() const {
  QStringList history;
  for (int i = 0; i < ComboBoxWithMemory->count(); ++i) history.append(ComboBoxWithMemory->itemText(i));
  return history;
}

void TPlaylistFindDialogForm::ExecuteButtonClick() {
  const QString text = ComboBoxWithMemory->currentText();
  QStringList history = History();
  AddToSearchHistory(history, text);
  // Clearing the combo box also clears its edit text, which is why the text is kept above and set
  // again after the items are rebuilt.
  ComboBoxWithMemory->clear();
  ComboBoxWithMemory->addItems(history);
  ComboBoxWithMemory->setCurrentText(text);
  int field = 0, mode = 0;
  for (int i = 0; i < 4; ++i)
    if (FieldButtons[i]->isChecked()) field = i;
  if (ModeButtons[1]->isChecked()) mode = 1;
  // The returned line is not used; the not-found message is the only feedback.
  SearchPlaylist(PlayListBox, field, text, mode);
}

void TPlaylistFindDialogForm::showEvent(QShowEvent *event) {
  // The typed text is kept across the reload for the same reason as in ExecuteButtonClick.
  const QString text = ComboBoxWithMemory->currentText();
  ComboBoxWithMemory->clear();
  ComboBoxWithMemory->addItems(LoadComboBoxRecent(SettingsFileName()));
  ComboBoxWithMemory->setCurrentText(text);
  QDialog::showEvent(event);
}

void TPlaylistFindDialogForm::hideEvent(QHideEvent *event) {
  // The history is saved on every hide, including when OK closes the dialog.
  SaveComboBoxRecent(SettingsFileName(), History());
  QDialog::hideEvent(event);
}

void CreatePlaylistFindDialogForm() {
  // The dialog is created on first use and has no parent; later calls reuse the same window.
  if (!PlaylistFindDialogForm) PlaylistFindDialogForm = new TPlaylistFindDialogForm();
}

void ShowPlaylistFindDialog() {
  CreatePlaylistFindDialogForm();
  // Calling show, raise and activateWindow together also brings an already open dialog to the
  // front.
  PlaylistFindDialogForm->show();
  PlaylistFindDialogForm->raise();
  PlaylistFindDialogForm->activateWindow();
}
