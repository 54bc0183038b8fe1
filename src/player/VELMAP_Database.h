#pragma once
// The media library window: a skinned window whose grid is a Qt table view
// over the library model. The library lives from the window's show (the file
// is read whole) to its hide (the file is written back and the list freed).
#include <QPointer>
#include <memory>

#include "library/LibraryTableModel.h"
#include "skin/SkinUnitTemplate.h"

class QScrollArea;
class QTableView;
class QTimer;

class TVELMAP_DatabaseForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  explicit TVELMAP_DatabaseForm(QWidget *parent = nullptr);
  ~TVELMAP_DatabaseForm() override;

  QWidget *DBScrollBox = nullptr;
  QTableView *CDDatabaseStringGrid = nullptr;
  QTimer *Timer1 = nullptr;  // 400 ms, created stopped

  // The list and its rows exist only while the window is shown.
  std::unique_ptr<TLibraryItems> LibraryItems;
  TLibraryGridRows LibraryRows;
  TLibraryTableModel *Model() const { return Model_; }

  bool SortAscending = false;  // direction of the last sort, one flag for all columns
  int SortColumn = -1;         // grid column of the last sort

  void FormShow() override;
  void FormHide() override;
  void FormResize();
  void Timer1Timer();
  void CDDatabaseStringGridHeaderClick(int GridColumn);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  TLibraryTableModel *Model_ = nullptr;
  TLibraryItems EmptyItems_;  // what the model reads while no library is loaded
};

extern TVELMAP_DatabaseForm *LibraryForm;

// Creates the window, registers it with the skin engine and fills the deck's
// timer hook.
void CreateDatabaseForm();
void EnableLibraryTimer(bool Enabled);
