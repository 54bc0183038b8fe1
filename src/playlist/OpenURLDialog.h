#pragma once
// The open-URL dialog: a new address typed in, or a favourite station picked
// from an editable grid, goes to the playlist (AddURLToPlayList). The
// favourites live in "velmap5urlfavourites.ini" beside the program, a plain
// list of lines (no INI file despite its name), each
//     URLLink=<address>;URLDescription=<description>;
// read when the dialog shows and written when it hides. At most 99.
//
// The address is the text up to the ";URLDescription=" of the line and the
// description the text up to the line's last ";", so an address or a
// description with a ";" of its own (a stream such as "http://host:8000/;")
// survives a save and load; files written by older versions read the same.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QLineEdit;
class QTableWidget;

constexpr int URLFavouritesLimit = 99;

struct URLFavouriteStructure {
  QString URL;
  QString Description;
};

// Favourites 1 to Count are in use (entry 0 is unused).
struct URLFavouritesStructure {
  int32_t Count = 0;
  std::array<URLFavouriteStructure, URLFavouritesLimit + 1> Entries;
};
extern URLFavouritesStructure URLFavourites;

// Program folder + "velmap5urlfavourites.ini".
QString URLFavouritesFileName();

// One line of the file and back.
void ParseURLFavouriteLine(const QString &Line, QString &URL, QString &Description);
QString URLFavouriteLine(const URLFavouriteStructure &Favourite);
// The first 99 lines become favourites 1 to n.
void FillURLFavouritesTable(const QStringList &Lines, URLFavouritesStructure &Table);
// A missing file is an empty table. False when the file is there but cannot
// be read (the table is then empty).
bool ReadURLFavouritesFile(const QString &FileName, URLFavouritesStructure &Table);
// Written whole through a temporary file; false when that fails.
bool WriteURLFavouritesFile(const QString &FileName, const URLFavouritesStructure &Table);

// A grid cell edited: column 1 the address, 2 the description of favourite
// Row; a row beyond Count makes a new favourite. Rows past 99 are ignored.
void SetURLFavouriteCell(URLFavouritesStructure &Table, int Col, int Row, const QString &Value);
// Deletes favourite Row (1 to Count); the empty editing row is no favourite
// and removing it changes nothing.
void RemoveURLFavourite(URLFavouritesStructure &Table, int Row);

class TOpenURLDialogForm : public QDialog {
  Q_OBJECT
public:
  explicit TOpenURLDialogForm(QWidget *parent = nullptr);

  QTableWidget *FavouriteURLsStringGrid = nullptr;
  QLineEdit *ADDNewURLtoPLLabeledEdit = nullptr;

  void LoadURLFavourites();
  void SaveURLFavourites();
  void FillURLFavouritesGrid();
  void FavouriteURLsStringGridSetEditText(int Col, int Row, const QString &Value);
  // A new favourite typed into the empty last row (the playlist editor's
  // "Add Selected URLs to Favourites").
  void AddFavourite(const QString &URL, const QString &Description);
  void AddNewURLButtonClick();
  void RemoveURLButtonClick();
  void AddToPlaylistButtonClick();
  void ADDNEWURLTOPlaylistButtonClick();

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  bool filling_ = false;
};

extern TOpenURLDialogForm *OpenURLDialogForm;
void CreateOpenURLDialogForm();
void ShowOpenURLDialog();
// Shut-down: hiding the dialog writes the favourites.
void HideOpenURLDialogForm();
