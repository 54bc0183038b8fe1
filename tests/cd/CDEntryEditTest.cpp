// The CD entry editor and the match chooser: field checks, extended texts,
// and the dialogs driven as the user would (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMimeData>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "cd/CDEntryEditor.h"
#include "core/CommonRoutines.h"
#include "core/UserPrompts.h"
#include "library/AlbumArtwork.h"

namespace {

// Exercises the CD entry editor and the match chooser: FieldsOfEntry, ValidateCDEntryFields and
// ExtendedTextLines are called directly, while ShowEntryInEditForm and ChooseMatchInDialog run
// modal dialogs that WhenShown drives from inside their own event loops. The CDEntryEdit fixture
// installs a RecordingPrompts object before each test and hands the previous one back afterwards,
// so message boxes are recorded rather than shown and their text can be checked. The artwork test
// also swaps the artwork folder, the picture loader and the chooser and install hooks, and
// restores each of them at its end. UnknownEntry builds a two-track disc record that
// SetEntryToUnknown fills with placeholders.
TCDDBEntry UnknownEntry() {
  TCDDBEntry entry;
  entry.DiscID = "7a0b9c0a";
  entry.QueryString = "7a0b9c0a 2 150 300 20";
  entry.Category = "rock";
  SetEntryToUnknown(entry);
  return entry;
}

// Fixture for tests that must see the prompts the editor raises.
class CDEntryEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before the move, so the fixture can still read the recorder after
    // SetPrompts owns it; previous keeps the old object for TearDown.
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    previous = SetPrompts(std::move(recorder));
  }
  // Handing the old prompts object back means later tests in the same binary get the usual
  // prompts, not this recorder.
  void TearDown() override { SetPrompts(std::move(previous)); }
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previous;
};

// Runs Step on the modal dialog once it is up.
template <typename Dialog, typename Step>
void WhenShown(Step step) {
  // A zero-delay single shot only runs once an event loop processes events, and here that is the
  // modal dialog's own loop, so activeModalWidget is already the dialog when the step runs.
  QTimer::singleShot(0, [step] {
    auto *dialog = dynamic_cast<Dialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    step(dialog);
  });
}

}  // namespace

// With Category and DiscID cleared, every checked field of the unknown entry fails; the messages
// come joined with \r endings, in the order category, disc id, title, artist, then each track by
// number.
TEST(CDEntryFields, ChecksListTheInvalidFieldsInOrder) {
  TCDEntryFields unknown = FieldsOfEntry(UnknownEntry());
  unknown.Category.clear();
  unknown.DiscID.clear();
  EXPECT_EQ(ValidateCDEntryFields(unknown), "Category field is Invalid\rDiscID field is Invalid\r"
                                            "CD Title field is Invalid\rCD Artist field is Invalid\r"
                                            "Track 1 field is Invalid\rTrack 2 field is Invalid\r");
  // An empty artist passes, although the unknown placeholder did not; the first title is another
  // track's placeholder and the second differs from its own only in case, and both pass.
  TCDEntryFields fine = FieldsOfEntry(UnknownEntry());
  fine.Album = "Night Roads";
  fine.Artist = "";
  fine.TrackTitles = {"Track 2", "track 2"};  // exact comparisons only
  EXPECT_EQ(ValidateCDEntryFields(fine), "");

  // FieldsOfEntry turns a category with path characters into an empty one and lower-cases an
  // upper-case one.
  TCDDBEntry foreign = UnknownEntry();
  foreign.Category = "../../x";
  EXPECT_EQ(FieldsOfEntry(foreign).Category, "");
  foreign.Category = "JAZZ";
  EXPECT_EQ(FieldsOfEntry(foreign).Category, "jazz");
}

TEST(CDEntryFields, ExtendedTextsShowOnePieceALine) {
  // Each separator shown (a doubled backslash, the escaped \n and \t sequences, and //) splits the
  // text, giving one line per piece; an empty text gives no lines at all rather than one empty
  // line.
  EXPECT_EQ(ExtendedTextLines("Side one\\\\Side two"), QStringList({"Side one", "Side two"}));
  EXPECT_EQ(ExtendedTextLines("a\\nb\\tc//d"), QStringList({"a", "b", "c", "d"}));
  EXPECT_TRUE(ExtendedTextLines("").isEmpty());
}

TEST_F(CDEntryEdit, InvalidSubmitKeepsTheDialogOpenWithWhatWasTyped) {
  TCDDBEntry entry = UnknownEntry();
  // The escaped newline in track 1's text must appear as a real line break in the memo and come
  // back into the entry unescaped.
  entry.ExtendedTrackData = {"first\\nnotes", ""};
  WhenShown<TCDEntryEditForm>([this](TCDEntryEditForm *form) {
    EXPECT_EQ(form->ExtendedTracksDataMemo->toPlainText(), "first\nnotes");
    form->CDTitleEdit->setText("Night Roads");
    // The first Ok has only the title filled, so validation fails and the dialog stays up; the
    // recorded prompt is the field list with a heading line added in front.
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
    // The trailing blank lines are typed on purpose: the entry receives the disc text without
    // them.
    form->ExtendedCDInfoMemo->setPlainText("Live\nin winter\n\n");
    form->OKButton->click();
  });
  // Returns true only after the second, valid Ok, and by then the form's fields have been written
  // back into entry; the category was never touched and stays as it was.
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
    // Button2 leaves the editor without saving: the call returns false and the title typed into
    // the form never reaches the entry.
    form->Button2->click();
  });
  EXPECT_FALSE(ShowEntryInEditForm(entry));
  EXPECT_EQ(entry.DiscTitle, "Unknown Title");
}

// OK starts disabled and becomes enabled once a row is current; accepting returns that row's index
// (1 here), while Button2 gives -1 even with a row selected.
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

namespace {
// Loads pictures with plain QImage::load, so the artwork code reads real files during the test.
bool QtPictureLoader(const QString &FileName, QImage &Picture) { return Picture.load(FileName); }

// Writes an 8×8 picture of one colour, its format taken from the upper-cased suffix (png gives
// PNG, jpg gives JPG), and returns the name so the call can sit inside an expression.
QString PictureFile(const QString &FileName, QColor Colour) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Colour);
  EXPECT_TRUE(image.save(FileName, QFileInfo(FileName).suffix().toUpper().toLatin1()));
  return FileName;
}

// Samples the centre pixel of the shown pixmap; with no pixmap the result is an invalid QColor,
// which tells "nothing shown" apart from any real colour.
QColor ShownColour(const TCDEntryEditForm &form) {
  const QImage shown = form.CDAlbumArtworkImage->pixmap().toImage();
  return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}
}  // namespace

TEST_F(CDEntryEdit, TheArtworkPanelInstallsChosenAndDroppedPicturesIntoTheCDArtworkFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The trailing slash matters because expected paths below are built by plain concatenation; the
  // folder does not exist yet, so the checks that files appear in it show that installing creates
  // it.
  const QString folder = dir.filePath("cdartwork/");  // not there yet
  const QString savedFolder = CDArtworkFolder;
  CDArtworkFolder = folder;
  SetArtworkPictureLoader(QtPictureLoader);
  // A copy of the shared hooks; the assignments below change the object CDArtworkHooks returns by
  // reference, so this copy is what puts it back at the end.
  const TCDArtworkHooks savedHooks = CDArtworkHooks();
  QStringList chooserFolders;
  QString chosen = PictureFile(dir.filePath("IMG_0001.PNG"), Qt::green);
  // Stands in for the file dialog: it records the folder it would open in and returns the green
  // PNG at once.
  CDArtworkHooks().ChooseFile = [&](const QString &start) {
    chooserFolders << start;
    return chosen;
  };
  // Installs through InstallAlbumArtwork and then calls RefreshDisplay on its result.
  CDArtworkHooks().Install = [](const QString &Folder, const QString &Artist, const QString &Album,
                                const QString &Source) {
    return InstallAlbumArtwork(Folder, Artist, Album, Source).RefreshDisplay();
  };

  TCDDBEntry entry = UnknownEntry();
  entry.DiscArtist = "The Lanterns";
  entry.DiscTitle = "Night Roads";
  {
    TCDEntryEditForm form(entry);
    EXPECT_EQ(form.LoadCDArtwork->text(), "Load Artwork");
    EXPECT_EQ(form.LoadCDArtwork->toolTip(), "Load CD Artwork");
    EXPECT_EQ(form.CDAlbumArtworkImage->size(), QSize(200, 200));
    EXPECT_TRUE(form.acceptDrops());
    form.show();
    EXPECT_FALSE(ShownColour(form).isValid());  // no artwork yet

    // "Load Artwork": the chosen picture under the album's name, shown.
    form.LoadCDArtwork->click();
    // The chooser opens in the artwork folder as an absolute path, and the picture is installed as
    // "Artist - Album" with the source's suffix kept exactly as given, here upper-case PNG.
    EXPECT_EQ(chooserFolders, QStringList{QDir(folder).absolutePath()});
    EXPECT_TRUE(QFileInfo::exists(folder + "The Lanterns - Night Roads.PNG"));
    EXPECT_EQ(ShownColour(form), QColor(Qt::green));

    // A dropped jpg comes first in the lookup order.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(PictureFile(dir.filePath("drop.jpg"), Qt::red))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // JPEG is lossy, so the drop is checked only as mostly red rather than as an exact colour.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    EXPECT_TRUE(QFileInfo::exists(folder + "The Lanterns - Night Roads.jpg"));
    EXPECT_GT(ShownColour(form).red(), 200);

    // The name follows the fields as they stand.
    form.ArtistTitleEdit->setText("Lanterns");
    form.LoadCDArtwork->click();
    // No prompt appeared during any of the three installs.
    EXPECT_TRUE(QFileInfo::exists(folder + "Lanterns - Night Roads.PNG"));
    EXPECT_TRUE(prompts->shown.isEmpty());
    form.hide();
  }
  // A new editor of the same disc shows its artwork at once.
  {
    TCDEntryEditForm form(entry);
    form.show();
    // A fresh form shows the stored artwork as soon as it is shown; red again means the jpg is
    // still chosen over the PNG files beside it.
    EXPECT_GT(ShownColour(form).red(), 200);
    form.hide();
  }
  // Without a disc id nothing is asked or installed.
  entry.DiscID.clear();
  {
    TCDEntryEditForm form(entry);
    form.show();
    form.LoadCDArtwork->click();
    // The count is still two, from the two earlier clicks, so the chooser was not called for an
    // entry without a disc id.
    EXPECT_EQ(chooserFolders.size(), 2);
    form.hide();
  }
  // Restores the hooks, the loader and the folder the test replaced.
  CDArtworkHooks() = savedHooks;
  SetArtworkPictureLoader(nullptr);
  CDArtworkFolder = savedFolder;
}
