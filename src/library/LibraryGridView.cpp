/*
 * Draws the library grid and its header in the skin's library colours, changes keyboard navigation
 * and selection, and moves column widths between the settings and the header. A column enumeration
 * value is turned into a grid column through the library model's GridColumnOf, so every width call
 * depends on LibraryModelOf finding that model. SetLibraryColumnWidths and
 * StoreLibraryColumnWidths are the two directions of one round trip. Library dialogs run through a
 * replaceable function object and are centred on a screen.
 */
#include "library/LibraryGridView.h"

#include "library/LibraryActions.h"
#include "skin/SkinFiles.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QPainterPath>
#include <QTableView>

void TLibraryCellDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const {
  const TDatabaseTextSettings &Look = DatabaseTextSettings;
  const bool Selected = Option.state & QStyle::State_Selected;
  // The painter is shared across cells, so its state is saved and then restored.
  Painter->save();
  Painter->fillRect(Option.rect, SkinColorToQColor(Selected ? Look.SelectedBG : Look.NormalBG));
  Painter->setFont(Option.font);
  Painter->setPen(SkinColorToQColor(Look.Normal));
  const QRect TextRect = Option.rect.adjusted(2, 0, -2, 0);
  // Text is inset 2 pixels on each side and elided at the right when it does not fit; selection
  // changes only the background colour.
  const QString Text = Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, TextRect.width());
  Painter->drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter, Text);
  Painter->restore();
}

QModelIndex TLibraryGridTable::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) {
  const QModelIndex Moved = QTableView::moveCursor(Action, Modifiers);
  const QModelIndex Current = currentIndex();
  if ((Action == MoveHome || Action == MoveEnd) && (Modifiers & Qt::ControlModifier) && Moved.isValid() &&
      Current.isValid())
    return Moved.sibling(Moved.row(), Current.column());
  return Moved;
}

QItemSelectionModel::SelectionFlags TLibraryGridTable::selectionCommand(const QModelIndex &Index,
                                                                        const QEvent *Event) const {
  if (Event && Event->type() == QEvent::KeyPress) {
    const auto *Key = static_cast<const QKeyEvent *>(Event);
    const Qt::KeyboardModifiers Both = Qt::ShiftModifier | Qt::ControlModifier;
    switch (Key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        // Only with both Shift and Ctrl held; SelectCurrent replaces the selection since the
        // anchor, so the range runs from the anchor to the new row.
        if ((Key->modifiers() & Both) == Both) return QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows;
        break;
      default:
        break;
    }
  }
  return QTableView::selectionCommand(Index, Event);
}

TLibraryHeaderView::TLibraryHeaderView(QWidget *Parent) : QHeaderView(Qt::Horizontal, Parent) {
  setSectionsClickable(true);
  // Clickable sections take the sort clicks, and movable sections allow the drags that
  // SortColumnAfterMove follows.
  setSectionsMovable(true);
  setHighlightSections(false);
}

void TLibraryHeaderView::paintSection(QPainter *Painter, const QRect &Rect, int LogicalIndex) const {
  const TDatabaseTextSettings &Look = DatabaseTextSettings;
  const QColor Text = SkinColorToQColor(Look.Normal);
  Painter->save();
  Painter->fillRect(Rect, SkinColorToQColor(Look.Headers));
  Painter->setPen(Text);
  // The right and bottom edges are drawn so that neighbouring headers show a grid line between
  // them.
  Painter->drawLine(Rect.topRight(), Rect.bottomRight());
  Painter->drawLine(Rect.bottomLeft(), Rect.bottomRight());
  Painter->setFont(font());
  QRect TextRect = Rect.adjusted(2, 0, -2, 0);
  if (LogicalIndex == SortColumn) {
    // The triangle spans from right-11 to right-3, so the text stops at right-15 and does not
    // overlap it.
    TextRect.setRight(Rect.right() - 15);
    const int X = Rect.right() - 11, Y = Rect.center().y();
    QPainterPath Triangle;
    if (SortAscending) {
      // Base at Y+2 and apex at Y-3 make the triangle point up.
      Triangle.moveTo(X, Y + 2);
      Triangle.lineTo(X + 8, Y + 2);
      Triangle.lineTo(X + 4, Y - 3);
    } else {
      Triangle.moveTo(X, Y - 2);
      Triangle.lineTo(X + 8, Y - 2);
      Triangle.lineTo(X + 4, Y + 3);
    }
    Painter->fillPath(Triangle, Text);
  }
  const QString Title = model() ? model()->headerData(LogicalIndex, Qt::Horizontal).toString() : QString();
  Painter->drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter,
                    Painter->fontMetrics().elidedText(Title, Qt::ElideRight, std::max(0, TextRect.width())));
  Painter->restore();
}

std::array<Lib_ColumnRecord, 16> &LibraryColumnRecords() {
  // Built once, on the first call; every later call returns the same array.
  static std::array<Lib_ColumnRecord, 16> Records = [] {
    std::array<Lib_ColumnRecord, 16> Filled;
    for (int Id = 0; Id < 16; ++Id) Filled[size_t(Id)] = {LibraryColumnTitle(Id), 64};
    return Filled;
  }();
  return Records;
}

TLibraryTableModel *LibraryModelOf(const QTableView &Grid) { return qobject_cast<TLibraryTableModel *>(Grid.model()); }

int LibraryGridColumnWidth(const QTableView &Grid, int Id) {
  const TLibraryTableModel *Model = LibraryModelOf(Grid);
  const int Column = Model ? Model->GridColumnOf(Id) : -1;
  // An Id with no grid column and a hidden column both read as 0.
  if (Column < 0 || Grid.horizontalHeader()->isSectionHidden(Column)) return 0;
  return Grid.horizontalHeader()->sectionSize(Column);
}

void SetLibraryGridColumnWidth(QTableView &Grid, int Id, int Width) {
  const TLibraryTableModel *Model = LibraryModelOf(Grid);
  const int Column = Model ? Model->GridColumnOf(Id) : -1;
  if (Column < 0) return;
  QHeaderView *Header = Grid.horizontalHeader();
  if (Width <= 0) {
    // Hiding leaves the section's size as it was.
    Header->setSectionHidden(Column, true);
    return;
  }
  Header->setSectionHidden(Column, false);
  Header->resizeSection(Column, Width);
}

int LibraryLengthColumnMinimumWidth(const QTableView &Grid) {
  // The cell's text margins (2 pixels each side), the grid line and a pixel of air.
  return Grid.fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 8;
}

void SetLibraryColumnWidths(QTableView &Grid) {
  for (int Id = 0; Id < LibraryColumnCount; ++Id)
    SetLibraryGridColumnWidth(Grid, Id, LibraryColumnWidthSetting(Id).Value);
  // The default width was measured for a narrower font than ours: a shown
  // Length column is widened until it holds a whole time, not "00:..".
  const int Length = LibraryGridColumnWidth(Grid, idLib_FilePlaybackLength);
  // The check comes after all widths are applied, so it measures the width just set from the
  // settings.
  if (Length > 0 && Length < LibraryLengthColumnMinimumWidth(Grid))
    SetLibraryGridColumnWidth(Grid, idLib_FilePlaybackLength, LibraryLengthColumnMinimumWidth(Grid));
  Grid.viewport()->update();
}

void StoreLibraryColumnWidths(const QTableView &Grid) {
  // Without the library model every width would read as 0, so nothing is stored rather than zeros.
  if (!LibraryModelOf(Grid)) return;
  for (int Id = 0; Id < LibraryColumnCount; ++Id) LibraryColumnWidthSetting(Id).Value = LibraryGridColumnWidth(Grid, Id);
}

std::function<int(QDialog &)> &LibraryDialogRunner() {
  // Returned by reference, so assigning a new runner changes every later RunLibraryDialog call.
  static std::function<int(QDialog &)> Runner = [](QDialog &Dialog) { return Dialog.exec(); };
  return Runner;
}

int RunLibraryDialog(QDialog &Dialog) { return LibraryDialogRunner()(Dialog); }

void CentreDialogOnScreen(QDialog &Dialog) {
  // Resized first so that the centring uses the final size.
  Dialog.adjustSize();
  const QWidget *Parent = Dialog.parentWidget();
  const QScreen *Screen = Parent && Parent->screen() ? Parent->screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  const QRect Area = Screen->availableGeometry();
  QRect Frame(QPoint(), Dialog.size());
  Frame.moveCenter(Area.center());
  // The clamp keeps the title bar on screen: a 1200-pixel-high dialog in a 1080-pixel area would
  // centre at top -60 and is placed at the area's top instead.
  Dialog.move(std::max(Frame.left(), Area.left()), std::max(Frame.top(), Area.top()));
}
