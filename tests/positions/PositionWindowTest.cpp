// The position list window, the sample editor, and the stored positions on the stage map, on
// the demo database.

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include "PositionFixture.h"
#include "config/data/Settings.h"
#include "motion/Move.h"
#include "positions/windows/FormPOSEDIT.h"
#include "positions/windows/FormPOSITION.h"
#include "positions/windows/FormSTAGEMAP.h"
#include "shell/RunState.h"
#include "support/AccessibleNames.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

template <class T>
T* Child(QWidget& w, const char* name) {
  T* child = w.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST_F(PositionTest, ListWindowShowsTheDatabaseAndFollowsTheOptions) {
  FormPOSITION form;
  ASSERT_TRUE(form.Load()) << ui.MessageLines().back();
  EXPECT_EQ(form.windowTitle(), "Position Database");
  EXPECT_TRUE(Child<QRadioButton>(form, "OptionWavescan")->isChecked());
  Child<QRadioButton>(form, "OptionUnknown")->click();
  auto* list = Child<QListWidget>(form, "ListDigitize");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text().toStdString(), "Un    1 Fid 2 Basalt glass BG-1");
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(Child<QLabel>(form, "LabelNumberofPositions")->text(), " 18");
  auto* grid = Child<QTableView>(form, "GridDigitize")->model();
  EXPECT_EQ(grid->columnCount(), 7);
  EXPECT_EQ(grid->headerData(5, Qt::Horizontal).toString(), "Grain #");
  EXPECT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->index(0, 1).data().toString(), "  51885.60");
  EXPECT_EQ(Child<QLabel>(form, "LabelSetups")->text(), "Sample Setup Number =  5");
  EXPECT_TRUE(Child<QWidget>(form, "SpinButtonOrder")->isEnabled());

  // Stage needs stage maps and the stage map window.
  auto* stage = Child<QPushButton>(form, "CommandStage");
  EXPECT_FALSE(stage->isEnabled());
  Ini().StageBitMapCount = 1;
  bool opened = false;
  FormPOSITION::SetStageMapOpener([&] { opened = true; });
  form.ReLoadClicked();
  EXPECT_TRUE(stage->isEnabled());
  stage->click();
  EXPECT_TRUE(opened);
  FormPOSITION::SetStageMapOpener(nullptr);

  form.ApplyMoveEnables(MoveEnables{false, false, true, true});
  EXPECT_FALSE(Child<QPushButton>(form, "CommandGo")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(form, "CommandUpdate")->isEnabled());
}

TEST_F(PositionTest, EveryControlReadsANameOfItsOwn) {
  FormPOSITION list;
  ASSERT_TRUE(list.Load()) << ui.MessageLines().back();
  PositionSample sample;
  EXPECT_TRUE(PositionGetSample(7, sample));
  FormPOSEDIT editor;
  EXPECT_TRUE(editor.Load(sample));
  const std::pair<const char*, QWidget*> windows[] = {{"position list", &list},
                                                      {"editor", &editor}};
  for (const auto& [window, root] : windows)
    EXPECT_EQ(ControlsWithoutOwnName(*root), std::vector<std::string>{}) << window;
}

// Tab leaves the grid (the arrows move within it), and the grid looks different while it has
// the focus.
TEST_F(PositionTest, TabLeavesTheGridWhichShowsItHasTheFocus) {
  FormPOSITION form;
  ASSERT_TRUE(form.Load()) << ui.MessageLines().back();
  form.show();
  form.activateWindow();
  for (int i = 0; i < 100 && !form.isActiveWindow(); ++i) QApplication::processEvents();
  ASSERT_TRUE(form.isActiveWindow());
  Child<QRadioButton>(form, "OptionUnknown")->click();
  auto* grid = Child<QTableView>(form, "GridDigitize");
  ASSERT_GT(grid->model()->rowCount(), 1);
  // The mark is a border in the highlight colour, two pixels wide, whichever cell is current.
  const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
  auto marked = [grid, highlight] {
    const QImage image = grid->grab().toImage();
    const int y = image.height() / 2;
    return image.pixelColor(0, y) == highlight && image.pixelColor(1, y) == highlight;
  };
  form.findChild<QPushButton*>("CommandGo")->setFocus();
  EXPECT_FALSE(marked());
  grid->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), grid);
  EXPECT_TRUE(marked()) << "no focus mark";
  for (auto [key, modifiers] :
       {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QKeyEvent tab(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(grid, &tab);
    EXPECT_NE(QApplication::focusWidget(), grid) << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
  }
}

TEST_F(PositionTest, EditorKeepsTheOperatorsEntriesWhenACheckFails) {
  PositionSample sample;
  EXPECT_TRUE(PositionGetSample(7, sample));
  FormPOSEDIT editor;
  EXPECT_TRUE(editor.Load(sample));
  EXPECT_EQ(editor.windowTitle(), "Edit Position Sample");
  EXPECT_FALSE(Child<QLineEdit>(editor, "TextTakeOff")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(editor, "ComboFiducialSets")->currentText(),
            "Fid 2 Unknown mount, scratch marks");
  Child<QLineEdit>(editor, "TextMagnification")->setText("5");
  Child<QLineEdit>(editor, "TextSampleName")->setText("Basalt glass BG-2");
  editor.OkClicked();
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"PositionEditSave: Magnification is out "
                                                        "of range!"});
  EXPECT_EQ(Child<QLineEdit>(editor, "TextSampleName")->text(), "Basalt glass BG-2");
  Child<QLineEdit>(editor, "TextMagnification")->setText("800");
  editor.OkClicked();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  EXPECT_TRUE(PositionGetSample(7, sample));
  EXPECT_EQ(sample.Name, "Basalt glass BG-2");
  EXPECT_EQ(sample.Magnification, 800.0f);
}

// Cancel leaves the file as it was, whatever the operator typed or browsed to.
TEST_F(PositionTest, EditorCancelWritesNothing) {
  PositionSample sample;
  EXPECT_TRUE(PositionGetSample(7, sample));
  const std::string before = Bytes(DbPath());
  FormPOSEDIT editor;
  EXPECT_TRUE(editor.Load(sample));
  Child<QLineEdit>(editor, "TextSampleName")->setText("Basalt glass BG-2");
  Child<QLineEdit>(editor, "TextMagnification")->setText("800");
  Child<QPushButton>(editor, "Command2")->click();
  EXPECT_EQ(editor.result(), QDialog::Rejected);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Bytes(DbPath()), before);
}

// The list shows a sample; the stage map marks its positions, and a click on a marker goes to
// the stored position through the list's Go.
TEST_F(PositionTest, AMarkerOnTheStageMapGoesToItsStoredPosition) {
  // Map 1 of the demo spans 3130..76880 x 3120..76870: 590 pixels square is 125 a pixel, so
  // (33130, 51870) lies at (240, 590 - 390).
  RawDb(DbPath()).Exec(
      "UPDATE Position SET StageX = 33130, StageY = 51870 WHERE PosToRow = 9 AND PosOrder = 3");
  const float storedZ = static_cast<float>(
      RawDb(DbPath()).Real("SELECT StageZ FROM Position WHERE PosToRow = 9 AND PosOrder = 3"));
  PlaceStage(20000.0f, 20000.0f, 500.0f);
  FormSTAGEMAP* map = FormSTAGEMAP::LoadHidden();
  map->resize(590, map->height());
  EXPECT_TRUE(map->MoveLoadStageMap());
  ASSERT_EQ(map->size(), QSize(590, 590));
  {
    FormPOSITION list;
    ASSERT_TRUE(list.Load());
    list.OptionClicked(2);  // the last unknown is shown
    ASSERT_EQ(list.Model().Sample.Name, "Pyroxene rim");

    ui.answers = {IDYES};
    map->ClickMap(QPointF(241, 199));
    ASSERT_EQ(ui.MessageLines(), std::vector<std::string>{
                                     "MoveStageMapGoToMarker: Go to position 3 of Pyroxene rim?"});
    const auto& ini = Ini();
    EXPECT_TRUE(MoveTable().MoveFlag[ini.XMotor]);
    EXPECT_FLOAT_EQ(MoveTable().MoveTarget[ini.XMotor], 33130);
    EXPECT_FLOAT_EQ(MoveTable().MoveTarget[ini.YMotor], 51870);
    EXPECT_FLOAT_EQ(MoveTable().MoveTarget[ini.ZMotor], storedZ);

    // While a move runs, the list's Go refuses, as its button would.
    tavrin::Run().MoveRunning = true;
    ui.messages.clear();
    ui.answers = {IDYES};
    map->ClickMap(QPointF(240, 200));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, kMoveBusyText);
    tavrin::Run().MoveRunning = false;

    // Another sample shown: its positions are marked instead.
    list.OptionClicked(1);
    const std::vector<StageMapMarker> markers = StageMapMarkers(590, 590);
    EXPECT_EQ(markers.size(), list.Model().Positions.size());
    EXPECT_FALSE(StageMapMarkerAt(markers, 240, 200));
  }
  // The list closed: nothing is marked.
  EXPECT_TRUE(StageMapMarkers(590, 590).empty());
  delete map;
}

// A single click (or arrow key) on a sample shows it in the grid, as a double-click did; Edit,
// then Cancel, leaves the sample and the grid row where they were.
TEST_F(PositionTest, ListWindowShowsTheClickedSampleAndKeepsItAfterEditCancel) {
  FormPOSITION form;
  ASSERT_TRUE(form.Load());
  Child<QRadioButton>(form, "OptionUnknown")->click();
  auto* list = Child<QListWidget>(form, "ListDigitize");
  auto* grid = Child<QTableView>(form, "GridDigitize");
  auto* count = Child<QLabel>(form, "LabelNumberofPositions");
  ASSERT_EQ(list->count(), 3);
  // The last sample (4 positions) is shown at the start; the first has 6 (sqlite3 on the file).
  EXPECT_EQ(grid->model()->rowCount(), 4);
  list->setCurrentRow(0);
  EXPECT_EQ(grid->model()->rowCount(), 6);
  EXPECT_EQ(list->currentRow(), 0);

  list->setCurrentRow(2);
  ASSERT_EQ(grid->model()->rowCount(), 4);
  grid->selectRow(2);
  // Cancel the editor as soon as it is up.
  QTimer::singleShot(0, [] {
    if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget())) editor->reject();
  });
  form.EditClicked();
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(grid->model()->rowCount(), 4);
  ASSERT_FALSE(grid->selectionModel()->selectedRows().isEmpty());
  EXPECT_EQ(grid->selectionModel()->selectedRows().first().row(), 2);
  EXPECT_EQ(count->text(), " 18");
}

// At its opening size the grid shows more rows than the sample list, which still shows five.
TEST_F(PositionTest, ListWindowGivesTheGridTheRoom) {
  FormPOSITION form;
  ASSERT_TRUE(form.Load());
  form.show();
  QApplication::processEvents();
  auto* list = Child<QListWidget>(form, "ListDigitize");
  auto* grid = Child<QTableView>(form, "GridDigitize");
  const int rowHeight = grid->verticalHeader()->defaultSectionSize();
  const int gridRows = grid->viewport()->height() / rowHeight;
  const int listRows = list->viewport()->height() / list->sizeHintForRow(0);
  EXPECT_GE(gridRows, 12);
  EXPECT_GE(listRows, 5);
  EXPECT_GT(gridRows, listRows);
}

}  // namespace
