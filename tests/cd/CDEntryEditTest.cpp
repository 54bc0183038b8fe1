// The CD entry editor and the match chooser: field checks, extended texts,
// and the dialogs driven as the user would (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "cd/CDEntryEditFrm.h"
#include "core/UserPrompts.h"

namespace {

TCDDBEntry UnknownEntry() {
  TCDDBEntry entry;
  entry.DiscID = "7a0b9c0a";
  entry.QueryString = "7a0b9c0a 2 150 300 20";
  entry.Category = "rock";
  SetEntryToUnknown(entry);
  return entry;
}

class CDEntryEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    previous = SetPrompts(std::move(recorder));
  }
  void TearDown() override { SetPrompts(std::move(previous)); }
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previous;
};

// Runs Step on the modal dialog once it is up.
template <typename Dialog, typename Step>
void WhenShown(Step step) {
  QTimer::singleShot(0, [step] {
    auto *dialog = dynamic_cast<Dialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    step(dialog);
  });
}

}  // namespace

TEST(CDEntryFields, ChecksListTheInvalidFieldsInOrder) {
  TCDEntryFields unknown = FieldsOfEntry(UnknownEntry());
  unknown.Category.clear();
  unknown.DiscID.clear();
  EXPECT_EQ(ValidateCDEntryFields(unknown), "Category field is Invalid\rDiscID field is Invalid\r"
                                            "CD Title field is Invalid\rCD Artist field is Invalid\r"
                                            "Track 1 field is Invalid\rTrack 2 field is Invalid\r");
  TCDEntryFields fine = FieldsOfEntry(UnknownEntry());
  fine.Album = "Night Roads";
  fine.Artist = "";
  fine.TrackTitles = {"Track 2", "track 2"};  // exact comparisons only
  EXPECT_EQ(ValidateCDEntryFields(fine), "");

  TCDDBEntry foreign = UnknownEntry();
  foreign.Category = "../../x";
  EXPECT_EQ(FieldsOfEntry(foreign).Category, "");
  foreign.Category = "JAZZ";
  EXPECT_EQ(FieldsOfEntry(foreign).Category, "jazz");
}

TEST(CDEntryFields, ExtendedTextsShowOnePieceALine) {
  EXPECT_EQ(ExtendedTextLines("Side one\\\\Side two"), QStringList({"Side one", "Side two"}));
  EXPECT_EQ(ExtendedTextLines("a\\nb\\tc//d"), QStringList({"a", "b", "c", "d"}));
  EXPECT_TRUE(ExtendedTextLines("").isEmpty());
}

TEST_F(CDEntryEdit, InvalidSubmitKeepsTheDialogOpenWithWhatWasTyped) {
  TCDDBEntry entry = UnknownEntry();
  entry.ExtendedTrackData = {"first\\nnotes", ""};
  WhenShown<TCDEntryEditForm>([this](TCDEntryEditForm *form) {
    EXPECT_EQ(form->ExtendedTracksDataMemo->toPlainText(), "first\nnotes");
    form->CDTitleEdit->setText("Night Roads");
    form->OKButton->click();
    // Still open, the typed album still there.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CDTitleEdit->text(), "Night Roads");
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, "The following fields are Invalid:\rCD Artist field is Invalid\r"
                                      "Track 1 field is Invalid\rTrack 2 field is Invalid\r");
    form->ArtistTitleEdit->setText("The Lanterns");
    form->TracksGrid->item(0, 1)->setText("Harbour Lights");
    form->TracksGrid->item(1, 1)->setText("Long Way Home");
    form->ExtendedCDInfoMemo->setPlainText("Live\nin winter\n\n");
    form->OKButton->click();
  });
  ASSERT_TRUE(ShowEntryInEditForm(entry));
  EXPECT_EQ(entry.DiscTitle, "Night Roads");
  EXPECT_EQ(entry.DiscArtist, "The Lanterns");
  EXPECT_EQ(entry.Category, "rock");
  EXPECT_EQ(entry.TrackTitles, QStringList({"Harbour Lights", "Long Way Home"}));
  EXPECT_EQ(entry.ExtendedDiscData, "Live\nin winter");
  EXPECT_EQ(entry.ExtendedTrackData, QStringList({"first\nnotes", ""}));
}

TEST_F(CDEntryEdit, LeavingWithOkKeepsTheEntry) {
  TCDDBEntry entry = UnknownEntry();
  WhenShown<TCDEntryEditForm>([](TCDEntryEditForm *form) {
    form->CDTitleEdit->setText("Changed");
    form->Button2->click();
  });
  EXPECT_FALSE(ShowEntryInEditForm(entry));
  EXPECT_EQ(entry.DiscTitle, "Unknown Title");
}

TEST_F(CDEntryEdit, MatchChooserNeedsASelection) {
  const QStringList matches{"rock 7a0b9c0a One", "jazz 7a0b9c0b Two"};
  WhenShown<TCDDBMultipleMatchesForm>([](TCDDBMultipleMatchesForm *form) {
    EXPECT_FALSE(form->OKButton->isEnabled());
    EXPECT_EQ(form->MatchesList->count(), 2);
    form->MatchesList->setCurrentRow(1);
    EXPECT_TRUE(form->OKButton->isEnabled());
    form->OKButton->click();
  });
  EXPECT_EQ(ChooseMatchInDialog(matches), 1);
  WhenShown<TCDDBMultipleMatchesForm>([](TCDDBMultipleMatchesForm *form) {
    form->MatchesList->setCurrentRow(0);
    form->Button2->click();
  });
  EXPECT_EQ(ChooseMatchInDialog(matches), -1);
}
