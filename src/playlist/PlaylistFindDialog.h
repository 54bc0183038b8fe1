#pragma once
// The playlist search dialog: finds an entry by a piece of its artist,
// title, album or file name, from the first entry or after the focused line,
// and keeps the last ten search texts in the settings file (section
// "PLSearchHistory", keys "H0", "H1", ...). The search itself works on the
// playlist without the window.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QRadioButton;
class TPlayListBox;

constexpr int PlaylistSearchHistoryLimit = 10;
extern const char *const PlaylistSearchHistorySection;  // "PLSearchHistory"

// Field: 0 artist, 1 title, 2 album, 3 file name. Mode: 0 from the first
// line, 1 after the focused line (none counts as the last line; past the
// last line starts at line 0). The search never wraps. A match becomes the
// focused and selected line, the previously focused line is deselected, and
// the line is returned; otherwise "Search String '<text>' NOT Found" is shown
// and -1 returned. Case-insensitive substring test; an empty text never matches.
int SearchPlaylist(TPlayListBox &ListBox, int Field, const QString &Text, int Mode);

// A new text goes to the top of the history; beyond the limit the oldest goes.
void AddToSearchHistory(QStringList &History, const QString &Text);
// The history in the settings file (other sections untouched); errors give an
// empty history / are ignored.
QStringList LoadComboBoxRecent(const QString &IniFileName);
void SaveComboBoxRecent(const QString &IniFileName, const QStringList &History);

class TPlaylistFindDialogForm : public QDialog {
  Q_OBJECT
public:
  explicit TPlaylistFindDialogForm(QWidget *parent = nullptr);

  QComboBox *ComboBoxWithMemory = nullptr;
  QRadioButton *FieldButtons[4] = {};   // RadioGroup1: artist, song, album, file name
  QRadioButton *ModeButtons[2] = {};    // RadioGroup2: from start, from current

  void ExecuteButtonClick();
  QStringList History() const;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
};

extern TPlaylistFindDialogForm *PlaylistFindDialogForm;
void CreatePlaylistFindDialogForm();
void ShowPlaylistFindDialog();
