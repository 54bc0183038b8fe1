#pragma once
// The library's small dialogs: sorting, searching with remembered texts,
// choosing the visible columns, and the progress of the local CD import.
// Each works on the library grid it was given; the window runs the modal
// ones through RunLibraryDialog.
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QVBoxLayout;

// "Sort by": one radio item per grid column from 1 on; the grid's current
// column is chosen at show. OK closes with Accepted; the window sorts.
class TSortDialogForm : public QDialog {
  Q_OBJECT
public:
  explicit TSortDialogForm(QTableView *Grid, QWidget *Parent = nullptr);
  int ChosenGridColumn() const;  // -1 when none
  void ChooseGridColumn(int GridColumn);
  QGroupBox *RadioGroup1 = nullptr;
  QPushButton *OKBtn = nullptr;
  // The items are made before the show machinery sizes the dialog.
  void setVisible(bool Visible) override;

protected:
  void showEvent(QShowEvent *Event) override;

private:
  QTableView *Grid_;
  QButtonGroup *Buttons_;
  QVBoxLayout *Items_;
};

// "Search for:" with the recent texts (section "CDDBSearchHistory" of the
// settings file), a column to search in, "Find" (steps downwards through the
// matches) and "OK".
class TFindDialogForm1 : public QDialog {
  Q_OBJECT
public:
  explicit TFindDialogForm1(QTableView *Grid, QWidget *Parent = nullptr);
  QComboBox *ComboBoxWithMemory = nullptr;
  QGroupBox *RadioGroup1 = nullptr;
  QPushButton *ExecuteButton = nullptr;
  QPushButton *OKBtn = nullptr;
  QString HistoryKey = QStringLiteral("CDDBSearchHistory");
  int HistoryMax = 10;

  void ChooseGridColumn(int GridColumn);
  void ExecuteButtonClick();
  QStringList History() const;
  void LoadComboBoxRecent();
  void SaveComboBoxRecent() const;
  void setVisible(bool Visible) override;

protected:
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QTableView *Grid_;
  QButtonGroup *Buttons_;
  QVBoxLayout *Items_;
  // After a column was chosen the search starts on the first row itself, so
  // a match there is found too.
  bool FromFirstRow_ = false;
};

// One check box per column; leaving the dialog in any way shows or hides the
// columns by their boxes and stores the widths in the settings.
class TLibraryDisplayItemsForm : public QDialog {
  Q_OBJECT
public:
  explicit TLibraryDisplayItemsForm(QTableView *Grid, QWidget *Parent = nullptr);
  QCheckBox *CheckBoxOf(int Column) const { return Boxes_[Column]; }
  QPushButton *Button1 = nullptr;
  void LoadLibraryVisibleColumns();
  void ApplyLibraryVisibleColumns();

protected:
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;

private:
  QTableView *Grid_;
  QCheckBox *Boxes_[16] = {};
};

// The progress of a long operation on the main thread; Cancel sets Cancelled.
class TProgressDialogForm : public QDialog {
  Q_OBJECT
public:
  explicit TProgressDialogForm(QWidget *Parent = nullptr);
  QLabel *Label11 = nullptr;
  QProgressBar *ProgressBar1 = nullptr;
  QPushButton *Button1 = nullptr;
  bool Cancelled = false;
  // Sets the bar and the text, then lets pending events run so Cancel and
  // the windows answer.
  void UpdateProgressDialog(int Position, const QString &Text);
  // Called between the small steps of the operation: lets pending events run
  // when some time has passed since they last did (so the steps stay cheap);
  // returns Cancelled.
  bool KeepAnswering();
  // Closing the dialog (Escape, the window's close) cancels as well.
  void reject() override;

protected:
  void showEvent(QShowEvent *Event) override;

private:
  QElapsedTimer SinceEvents_;
};

extern TSortDialogForm *SortDialogForm;
extern TFindDialogForm1 *FindDialogForm1;
extern TLibraryDisplayItemsForm *LibraryDisplayItemsForm;
