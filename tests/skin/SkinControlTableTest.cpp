// The control table: defaults, registration and the control sets.
#include "SkinTestSupport.h"
#include "core/ProgramVersionInfo.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinState.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using K = SkinControlKind;

// Uses a table local to the test, so fields other tests change in the shared SkinControls cannot
// leak into these defaults.
TEST(SkinControlTable, DefaultsGiveKindsLinksAndStates) {
  MultimediaSkinStructure table;
  RegisterDefaultSkinControls(table);
  // Every id has its enumeration name and a kind; spot checks across the kinds.
  for (int id = 0; id < SkinControlCount; ++id) EXPECT_FALSE(table[id].Name.isEmpty()) << id;
  // Each row gives a control id with its expected kind, linked control and size reference; nearly
  // every size reference is 174, but ids 100 and 156 expect 93 and 149, and thumb 28 links to
  // itself while its track 29 links to 28.
  const struct {
    int id;
    K kind;
    int linked;
    int sizeReference;
  } rows[] = {{0, K::Marker, 174, 174},          {1, K::MainImage, 1, 174},        {27, K::PlayPauseState, 26, 174},
              {29, K::SliderTrack, 28, 174},     {28, K::SliderThumb, 28, 174},    {43, K::Canvas, 86, 174},
              {81, K::Canvas, 86, 174},          {78, K::SliderTrack, 77, 174},    {100, K::SliderTrack, 99, 93},
              {156, K::SliderTrack, 155, 149},   {103, K::MenuButton, 108, 174},   {107, K::MenuButton, 112, 174},
              {157, K::MenuButton, 157, 174},    {110, K::MenuPanel, 110, 174},    {174, K::Null, 174, 174},
              {175, K::Marker, 174, 174},        {91, K::FrameTile, 91, 174},      {45, K::GraphicSource, 45, 174},
              {173, K::TextWindow, 173, 174},    {36, K::TimeWindow, 36, 174},     {13, K::ToggleButton, 13, 174},
              {169, K::PushButton, 169, 174},    {153, K::WindowButton, 153, 174}, {26, K::TransmissionImage, 26, 174}};
  // The trace carries the id, so a failed row names its control.
  for (const auto &row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(table[row.id].Kind, row.kind);
    EXPECT_EQ(table[row.id].LinkedControl, row.linked);
    EXPECT_EQ(table[row.id].SizeReference, row.sizeReference);
  }
  EXPECT_EQ(table[DeckForm_PlayButton].Name, "DeckForm_PlayButton");
  EXPECT_EQ(table[79].ToggleState, ToggleStateOn);
  EXPECT_EQ(table[13].ToggleState, ToggleStateOff);
  EXPECT_EQ(table[27].MouseState, 3);
  EXPECT_EQ(table[7].MouseState, MouseStateReleased);
  EXPECT_EQ(table[0].Parent, Form_NullControl);
  EXPECT_EQ(table[55].Hint, "Samplerate Control ");
  EXPECT_EQ(table[120].Hint, "Unselect All files");
  EXPECT_EQ(table[166].Hint, "Play Current File");
  // Hint 41 is built from the version record at registration, so the expected text is put together
  // from the same fields; the next check keeps it from passing on an empty product name.
  EXPECT_EQ(table[41].Hint, "Welcome to " + ProgramVersion.ProductName + " v" + ProgramVersion.ProductVersion);
  EXPECT_FALSE(ProgramVersion.ProductName.isEmpty());
  EXPECT_EQ(table[42].Hint, ProgramVersion.LegalCopyright);
  EXPECT_TRUE(table[1].Hint.isEmpty());
}

// Registers into the shared SkinControls: text, drag offset and click handler set before the call
// must survive re-registration.
TEST(SkinControlTable, RegistrationKeepsRuntimeFields) {
  int calls = 0;
  SetSkinControlClickHandler(DeckForm_StopButton, [&calls] { ++calls; });
  SkinControls[DeckForm_StopButton].Text = "kept";
  SkinControls[DeckForm_StopButton].DragX = 12;
  RegisterDefaultSkinControls();
  EXPECT_EQ(SkinControls[DeckForm_StopButton].Text, "kept");
  EXPECT_EQ(SkinControls[DeckForm_StopButton].DragX, 12);
  ASSERT_TRUE(SkinControls[DeckForm_StopButton].ClickHandler);
  SkinControls[DeckForm_StopButton].ClickHandler();
  EXPECT_EQ(calls, 1);
  // The handler captures the local counter by reference, so it is cleared before the counter goes
  // out of scope.
  SetSkinControlClickHandler(DeckForm_StopButton, nullptr);
}

TEST(SkinControlTable, ControlSetsFollowParentChains) {
  MultimediaSkinStructure table;
  RegisterDefaultSkinControls(table);
  // Every control from 1 to 174 first gets VelmoraAudioPlayerControls_START as its parent, so only
  // the chains set below put controls into window sets; id 5, left alone, ends in the null set.
  for (int id = 1; id <= 174; ++id) table[id].Parent = VelmoraAudioPlayerControls_START;  // as a file without keys
  // The cast lets ids outside the enumeration, such as 200, be stored as parents.
  auto parent = [&table](int id, int p) { table[id].Parent = static_cast<VELMAPSkinControls_IDs>(p); };
  // Controls 1, 46 and 87 are their own parents; by the expectations below they root the deck,
  // equalizer and playlist editor sets, and a chain of any length through them joins that set.
  parent(1, 1);
  parent(2, 1);
  parent(3, 2);       // one level deeper
  parent(46, 46);
  parent(31, 46);     // the balance slider on the equalizer
  parent(30, 31);     // its thumb through the track
  parent(87, 87);
  parent(89, 87);
  parent(97, 89);     // the close button on a frame tile
  parent(103, 94);
  parent(94, 87);
  parent(108, 103);
  parent(113, 108);   // a panel button
  // Chains that never reach a root, whether through a loop or through a parent outside the table,
  // land in the null set, as do ids 0 and 175, which the loop above never set.
  parent(60, 61);     // a loop between two controls
  parent(61, 60);
  parent(62, 200);    // a parent outside the table
  parent(174, 172);   // the null control through the artwork canvas
  parent(172, 1);
  TSkinFormControlSets sets;
  BuildSkinFormControlSets(table, sets);
  const TSkinControlSet &deck = sets[int(SkinFormSetIndex::Deck)];
  const TSkinControlSet &eq = sets[int(SkinFormSetIndex::Equalizer)];
  const TSkinControlSet &pl = sets[int(SkinFormSetIndex::PlaylistEditor)];
  const TSkinControlSet &none = sets[int(SkinFormSetIndex::NullSet)];
  for (int id : {1, 2, 3, 172, 174}) EXPECT_TRUE(deck.Contains(id)) << id;
  for (int id : {46, 31, 30}) EXPECT_TRUE(eq.Contains(id)) << id;
  for (int id : {87, 89, 97, 94, 103, 108, 113}) EXPECT_TRUE(pl.Contains(id)) << id;
  for (int id : {0, 175, 5, 60, 61, 62}) EXPECT_TRUE(none.Contains(id)) << id;
  EXPECT_FALSE(deck.Contains(31));
  // Panel1 holds only 113, reached through 108, 103 and 94; 108 and 103 on the same chain stay out
  // of it, and 113 is also in the playlist editor set.
  const TSkinControlSet &panel1 = sets[int(SkinFormSetIndex::Panel1)];
  EXPECT_TRUE(panel1.Contains(113));
  EXPECT_EQ(panel1.Count(), 1);
  // Every id lands in exactly one window set or the null set.
  for (int id = 0; id < SkinControlCount; ++id) {
    int count = 0;
    // Contains adds as 0 or 1; the panel sets lie past NullSet, or 113 would count twice.
    for (int s = 0; s <= int(SkinFormSetIndex::NullSet); ++s) count += sets[s].Contains(id);
    EXPECT_EQ(count, 1) << id;
  }
}

// For a 38 × 38 box and a 100 × 50 picture the scale 38/100 gives 38 × 19, and the spare 19 rows
// give a top offset of 9; a zero-width picture gets the whole box, and a smaller picture of the
// same shape is stretched to fill it.
TEST(SkinControlTable, StretchKeepsAspectCentred) {
  const struct {
    int w, h, pw, ph;
    QRect expected;
  } cases[] = {{38, 38, 100, 50, QRect(0, 9, 38, 19)},   // wide picture: centred vertically
               {38, 38, 50, 100, QRect(9, 0, 19, 38)},   // tall picture: centred horizontally
               {40, 20, 0, 10, QRect(0, 0, 40, 20)},     // empty picture: the whole box
               {30, 30, 10, 10, QRect(0, 0, 30, 30)}};
  for (const auto &c : cases) EXPECT_EQ(StretchKeepingAspectRect(0, 0, c.w, c.h, c.pw, c.ph), c.expected);
  // The box origin is added to the offset: (5, 7 + 9).
  EXPECT_EQ(StretchKeepingAspectRect(5, 7, 38, 38, 100, 50).topLeft(), QPoint(5, 16));
}

// Pixels 0 and 2 carry the key colour, so the transparent copy leaves the canvas grey there and
// copies only 1 and 3.
TEST(SkinControlTable, TransparentCopyLeavesKeyColourPixels) {
  QImage source(4, 1, QImage::Format_RGB32);
  source.setPixel(0, 0, qRgb(255, 0, 255));
  source.setPixel(1, 0, qRgb(10, 20, 30));
  source.setPixel(2, 0, qRgb(255, 0, 255));
  source.setPixel(3, 0, qRgb(1, 2, 3));
  QImage canvas(4, 1, QImage::Format_RGB32);
  canvas.fill(qRgb(7, 7, 7));
  {
    // The painter lives in its own block so painting has ended before pixels are read back.
    QPainter p(&canvas);
    CopySkinBitmapRectTransparent(p, 0, 0, 4, 1, source, 0, 0, qRgb(255, 0, 255));
  }
  EXPECT_EQ(canvas.pixel(0, 0), qRgb(7, 7, 7));
  EXPECT_EQ(canvas.pixel(1, 0), qRgb(10, 20, 30));
  EXPECT_EQ(canvas.pixel(2, 0), qRgb(7, 7, 7));
  EXPECT_EQ(canvas.pixel(3, 0), qRgb(1, 2, 3));
  {
    QPainter p(&canvas);
    // The plain copy takes source pixels 2 and 3 to canvas 1 and 2, key colour included.
    CopySkinBitmapRect(p, 1, 0, 2, 1, source, 2, 0);
  }
  EXPECT_EQ(canvas.pixel(1, 0), qRgb(255, 0, 255));
  EXPECT_EQ(canvas.pixel(2, 0), qRgb(1, 2, 3));
}

// Start-up fills the constant sets: seven kinds are excluded from hit tests while push buttons are
// not, and exactly three controls, 29, 33 and 35, are masked sliders.
TEST(SkinControlTable, StartUpSetsTheConstantSets) {
  InitialiseSkinEngine();
  for (K kind : {K::TitleBar, K::FrameTile, K::SliderThumb, K::GraphicSource, K::MenuPanel, K::Marker, K::Null})
    EXPECT_TRUE(HitTestExcludedKinds.Contains(kind));
  EXPECT_FALSE(HitTestExcludedKinds.Contains(K::PushButton));
  EXPECT_EQ(MaskedSliderControls.Count(), 3);
  for (int id : {29, 33, 35}) EXPECT_TRUE(MaskedSliderControls.Contains(id));
}

}  // namespace
