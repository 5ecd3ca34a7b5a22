/*
 * Provides the non-modal position database window, of which at most one exists, held by a guarded
 * pointer so it is built again after a close deletes it. The window owns a PositionListModel. Each
 * handler runs under RunHandler, reads the list and grid selections into the model through
 * TakeSelections, calls a Position operation, and redraws everything through ShowModel, which also
 * notifies the stage map. GridModel reads its cells from that same model whenever the view asks.
 * While it exists, the window is registered as a move-controls client and as the stage map's
 * StoredPositionsPort, answering with the shown sample and sending marker clicks on to Go.
 */
#include "positions/windows/FormPOSITION.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "config/data/Paths.h"
#include "positions/windows/FormPOSEDIT.h"
#include "shell/Dialogs.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

namespace {
// A QPointer becomes null once the window is deleted, which WA_DeleteOnClose does on every close,
// so a stale pointer is never used.
QPointer<FormPOSITION>& TheWindow() {
  static QPointer<FormPOSITION> window;
  return window;
}
// Set from outside through SetStageMapOpener; while it is empty the Stage button stays disabled
// and a click does nothing.
std::function<void()>& StageMapOpener() {
  static std::function<void()> opener;
  return opener;
}
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
// The conditions text uses CRLF line breaks; the label wants bare LF.
QString Lines(const std::string& s) {
  return Q(s).replace("\r\n", "\n");
}
}  // namespace

// The grid's rows, made from the shown sample's positions when the view asks for them.
class GridModel : public QAbstractTableModel {
 public:
  // The grid model holds no rows of its own; it refers to the window's model and reads it on every
  // request.
  GridModel(const PositionListModel& model, QObject* parent)
      : QAbstractTableModel(parent), model_(model) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : model_.GridRows();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    // Seven columns, matching the seven headings of kPositionGridHeader that headerData reads.
    return parent.isValid() ? 0 : 7;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return Q(model_.GridText(index.row() + 1, index.column()));
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 7)
      return QString(kPositionGridHeader[section]);
    return {};
  }
  // Since nothing is cached, an empty reset is enough to make the view ask again for counts and
  // cells after the model has changed.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  const PositionListModel& model_;
};

FormPOSITION::FormPOSITION(QWidget* parent) : QDialog(parent) {
  setObjectName("FormPOSITION");
  setWindowTitle("Position Database");
  setModal(false);

  auto* frame = new QGroupBox("Position Samples (double-click to see data)", this);
  frame->setObjectName("Frame1");
  static const char* const optionNames[4] = {"OptionStandard", "OptionUnknown", "OptionWavescan",
                                             "OptionAllSamples"};
  static const char* const optionTexts[4] = {"Standards", "Unknowns", "Wavescans", "All Samples"};
  // The sample type each button loads: Standards 1, Unknowns 2, Wavescans 3, All Samples 0.
  // ShowModel's optionIndex is the inverse map.
  static const short optionTypes[4] = {1, 2, 3, 0};
  auto* optionRow = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    options_[i] = new QRadioButton(optionTexts[i], frame);
    options_[i]->setObjectName(optionNames[i]);
    optionRow->addWidget(options_[i]);
    short type = optionTypes[i];
    connect(options_[i], &QRadioButton::clicked, this, [this, type] { OptionClicked(type); });
  }
  list_ = new QListWidget(frame);
  list_->setObjectName("ListDigitize");
  list_->setAccessibleName("Samples");
  list_->setAccessibleDescription("Position samples");
  // Shared by the double-click and the current-row change: it reads the selections and, when a
  // list entry is selected, loads that sample's positions into the model and redraws.
  auto showSample = [this](const char* handler) {
    RunHandler(handler, [&] {
      TakeSelections();
      // With no selected entry there is nothing to load.
      if (model_.ListIndex < 0) return;
      // The grid shows what the model holds, also after a failure it has shown.
      (void)PositionGetSampleData(model_.List[static_cast<std::size_t>(model_.ListIndex)].Row,
                                  model_);
      ShowModel();
    });
  };
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [showSample] { showSample("FormPOSITION.ListDigitize_DblClick"); });
  // A click or an arrow key shows the sample too, as a list does: the grid never goes on
  // showing another sample than the one marked. The window's own refills do not come here.
  connect(list_, &QListWidget::currentRowChanged, this,
          [showSample] { showSample("FormPOSITION.ListDigitize_Click"); });

  spin_ = new QWidget(frame);
  spin_->setObjectName("SpinButtonOrder");
  spin_->setAccessibleName("Sample order");
  spin_->setAccessibleDescription("Move the selected sample up or down in the order");
  spinUp_ = new QToolButton(spin_);
  spinUp_->setArrowType(Qt::UpArrow);
  spinUp_->setAccessibleName("Move sample up");
  spinDown_ = new QToolButton(spin_);
  spinDown_->setArrowType(Qt::DownArrow);
  spinDown_->setAccessibleName("Move sample down");
  auto* spinLayout = new QVBoxLayout(spin_);
  spinLayout->setContentsMargins(0, 0, 0, 0);
  spinLayout->setSpacing(0);
  spinLayout->addWidget(spinUp_);
  spinLayout->addWidget(spinDown_);
  // Up passes -1 and down +1 as the direction to PositionChangeOrder.
  connect(spinUp_, &QToolButton::clicked, this, [this] { SpinClicked(-1); });
  connect(spinDown_, &QToolButton::clicked, this, [this] { SpinClicked(1); });

  auto* countCaption = new QLabel("Number of Positions", frame);
  numberOfPositions_ = new QLabel(frame);
  numberOfPositions_->setObjectName("LabelNumberofPositions");
  numberOfPositions_->setAccessibleDescription("Number of Positions");
  numberOfPositions_->setFrameShape(QFrame::Panel);
  numberOfPositions_->setFrameShadow(QFrame::Sunken);

  auto* listRow = new QHBoxLayout;
  listRow->addWidget(list_, 1);
  listRow->addWidget(spin_, 0, Qt::AlignVCenter);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addLayout(optionRow);
  frameLayout->addLayout(listRow, 1);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(countCaption);
  countRow->addWidget(numberOfPositions_, 1);
  frameLayout->addLayout(countRow);

  grid_ = new QTableView(this);
  grid_->setObjectName("GridDigitize");
  grid_->setAccessibleName("Positions");
  grid_->setAccessibleDescription("Stored positions of the shown sample");
  // Tab leaves the grid (the arrow keys move within it), and the grid shows when it has the
  // focus, whichever row is selected.
  grid_->setTabKeyNavigation(false);
  // The thicker border changes to the highlight colour while the grid has the focus, which shows
  // where the arrow keys act.
  grid_->setStyleSheet(
      "QTableView { border: 2px solid palette(mid); }"
      "QTableView:focus { border-color: palette(highlight); }");
  gridModel_ = new GridModel(model_, this);
  grid_->setModel(gridModel_);
  grid_->verticalHeader()->setVisible(false);
  // Rows as high as the text needs, so that a sample's positions show at a glance.
  grid_->verticalHeader()->setMinimumSectionSize(grid_->fontMetrics().height() + 4);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // One whole row at a time, never edited in place; TakeSelections reads that row back as GridRow.
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QTableView::doubleClicked, this, [this] { GridDoubleClicked(); });
  connect(grid_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName("MenuGridExport");
    QAction* copy = menu.addAction("&Copy Positions");
    QAction* save = menu.addAction("&Save Positions As CSV...");
    // Both exports are offered only when the shown sample has positions.
    copy->setEnabled(!model_.Positions.empty());
    save->setEnabled(!model_.Positions.empty());
    // exec blocks until the menu closes; a dismissed menu returns null, which matches neither
    // action.
    QAction* chosen = menu.exec(grid_->viewport()->mapToGlobal(at));
    if (chosen == copy) CopyPositions();
    if (chosen == save) SavePositions();
  });

  auto makeLabel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  };
  conditions_ = makeLabel("LabelConditions");
  setups_ = makeLabel("LabelSetups");
  fileSetups_ = makeLabel("LabelFileSetups");
  multipleSetups_ = makeLabel("LabelMultipleSetups");

  sampleRow_ = new QLineEdit(this);
  sampleRow_->setObjectName("TextSampleRow");
  sampleRow_->hide();
  for (int i = 0; i < 4; ++i) {
    beamCenter_[i] = new QLineEdit(this);
    beamCenter_[i]->setObjectName(QString("TextBeamCenterXYZW(%1)").arg(i));
    beamCenter_[i]->hide();
  }

  auto makeButton = [this](const char* text, const char* name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
  };
  go_ = makeButton("Go", "CommandGo");
  // Go is the default button, so Enter in the window starts a move.
  go_->setDefault(true);
  update_ = makeButton("Update", "CommandUpdate");
  edit_ = makeButton("Edit", "CommandEdit");
  reload_ = makeButton("Re-Load", "CommandReLoad");
  stage_ = makeButton("Stage", "CommandStage");
  close_ = makeButton("Close", "Command2");
  connect(go_, &QPushButton::clicked, this, [this] { GoClicked(); });
  connect(update_, &QPushButton::clicked, this, [this] { UpdateClicked(); });
  connect(edit_, &QPushButton::clicked, this, [this] { EditClicked(); });
  connect(reload_, &QPushButton::clicked, this, [this] { ReLoadClicked(); });
  connect(stage_, &QPushButton::clicked, this, [this] { StageClicked(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::close);

  auto* buttons = new QVBoxLayout;
  for (auto* b : {go_, update_, edit_, reload_, stage_, close_}) buttons->addWidget(b);
  buttons->addStretch(1);

  // The sample list above, the grid below; the operator moves the line between them, and the
  // grid, which holds the longer list, starts with the larger part.
  auto* upper = new QWidget(this);
  auto* top = new QHBoxLayout(upper);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(frame, 1);
  top->addLayout(buttons);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("SplitterSamplesGrid");
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(upper);
  splitter->addWidget(grid_);
  // A 1:2 split gives the grid two thirds of the height at first.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(conditions_);
  layout->addWidget(setups_);
  layout->addWidget(fileSetups_);
  layout->addWidget(multipleSetups_);
  // The starting size; PlaceWindow may replace it with a remembered one on the first show.
  resize(720, 680);

  // Load
  MiscLoadIcon(this);
  InstallContextHelp(this, IOGetHelpContextID("FormPOSITION"));
  // Model operations that report a change redraw the window through this callback.
  model_.Changed = [this] { ShowModel(); };
  // The registrations are undone in the destructor, so neither registry keeps a pointer to a
  // deleted window.
  RegisterMoveControls(this);
  RegisterStoredPositions(this);
  ShowModel();
}

FormPOSITION::~FormPOSITION() {
  // Unregistered in the reverse order of registration.
  UnregisterStoredPositions(this);
  UnregisterMoveControls(this);
}

FormPOSITION* FormPOSITION::Instance() {
  return TheWindow().data();
}

// An existing window is redrawn at once, so its Stage button follows the new opener.
void FormPOSITION::SetStageMapOpener(std::function<void()> opener) {
  StageMapOpener() = std::move(opener);
  if (auto* w = Instance()) w->ShowModel();
}

void FormPOSITION::OpenPositions(QWidget* parent) {
  // A window is built only when none exists; WA_DeleteOnClose destroys it on close, the QPointer
  // clears, and the next call builds a fresh one.
  if (!TheWindow()) {
    auto* window = new FormPOSITION(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    TheWindow() = window;
  }
  FormPOSITION* window = TheWindow().data();
  // When loading fails, the window is not shown; it stays alive and is reused by the next call.
  if (!window->Load()) return;
  window->show();
  window->raise();
  window->activateWindow();
}

bool FormPOSITION::Load() {
  const bool ok = PositionLoad(model_);
  ShowModel();
  return ok;
}

void FormPOSITION::ApplyMoveEnables(const MoveEnables& enables) {
  // Go and Update need both permission to move and a stage that is present.
  movesAllowed_ = enables.MovesAllowed && enables.StagePresent;
  go_->setEnabled(movesAllowed_);
  update_->setEnabled(movesAllowed_);
}

std::string FormPOSITION::ShownSampleName() const {
  return model_.Sample.Name;
}

const std::vector<std::pair<short, PositionRecord>>& FormPOSITION::ShownPositions() const {
  return model_.Positions;
}

void FormPOSITION::GoToShownPosition(int gridRow) {
  RunHandler("FormPOSITION.GoToShownPosition", [&] {
    // A row outside the shown sample's grid is ignored.
    if (gridRow < 1 || gridRow > model_.GridRows()) return;
    // Go takes the sample from the list's selection, which may have moved to another entry
    // since this one was shown: the shown sample's entry and the row are selected first.
    const auto entry =
        std::find_if(model_.List.begin(), model_.List.end(),
                     [&](const PositionListEntry& e) { return e.Row == model_.Sample.Row; });
    if (entry == model_.List.end()) return;
    // Example: when the shown sample's Row is 17 and entry 4 of the list has Row 17, ListIndex
    // becomes 4, whatever entry was selected before.
    model_.ListIndex = static_cast<int>(entry - model_.List.begin());
    model_.GridRow = gridRow;
    // ShowModel selects that list entry and grid row, so the TakeSelections inside GoClicked reads
    // them back. Its signal blockers keep this from reloading the sample.
    ShowModel();
    GoClicked();
  });
}

void FormPOSITION::showEvent(QShowEvent* event) {
  // Placement happens only on the first show of this window object; a new object after a close is
  // placed again.
  if (!showing_) {
    showing_ = true;
    PlaceWindow(this, WindowSizing::Remembered);
  }
  QDialog::showEvent(event);
}

void FormPOSITION::changeEvent(QEvent* event) {
  // Each time the window becomes active, the move enables are refreshed.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    RunHandler("FormPOSITION.Form_Activate", [] { (void)MoveSetEnables(); });
  QDialog::changeEvent(event);
}

void FormPOSITION::ShowModel() {
  // Maps type to button: 0 (all) to the last button, 1 to 3 to the first three. Any type outside 0
  // to 3 also shows All Samples.
  static const int optionIndex[4] = {3, 0, 1, 2};  // by type 0..3
  int selected = model_.Type >= 0 && model_.Type <= 3 ? optionIndex[model_.Type] : 3;
  for (int i = 0; i < 4; ++i) {
    // Blocked so that checking a button here does not run OptionClicked and reload.
    QSignalBlocker block(options_[i]);
    options_[i]->setChecked(i == selected);
  }
  {
    // Blocked so that clearing, refilling and selecting the current row do not emit
    // currentRowChanged, which would run showSample again.
    QSignalBlocker block(list_);
    list_->clear();
    for (const auto& entry : model_.List) {
      auto* item = new QListWidgetItem(Q(entry.Text), list_);
      item->setData(Qt::UserRole, entry.Row);
    }
    // An index out of range leaves no current row.
    if (model_.ListIndex >= 0 && model_.ListIndex < list_->count())
      list_->setCurrentRow(model_.ListIndex);
  }
  numberOfPositions_->setText(Q(model_.NumberOfPositions));
  gridModel_->Reset();
  // A GridRow of 0 or past the end selects no row.
  if (model_.GridRow >= 1 && model_.GridRow <= model_.GridRows()) {
    grid_->selectRow(model_.GridRow - 1);
    if (model_.GridRow == 1) grid_->scrollToTop();
  }
  conditions_->setText(Lines(model_.Conditions));
  setups_->setText(Q(model_.Setups));
  fileSetups_->setText(Q(model_.FileSetups));
  multipleSetups_->setText(Q(model_.MultipleSetups));
  sampleRow_->setText(Q(model_.SampleRow));
  for (int i = 0; i < 4; ++i) beamCenter_[i]->setText(Q(model_.BeamCenter[i]));
  spin_->setEnabled(model_.SpinEnabled);
  // Stage needs both the model's permission and an opener.
  stage_->setEnabled(model_.StageEnabled && static_cast<bool>(StageMapOpener()));
  // Every redraw tells the stage map that the shown sample or its positions may have changed.
  StoredPositionsChanged();
}

void FormPOSITION::TakeSelections() {
  model_.ListIndex = list_->currentRow();
  // A current entry that has been deselected does not count as a choice.
  if (list_->currentItem() && !list_->currentItem()->isSelected()) model_.ListIndex = -1;
  // The grid row comes from the selected row first, then the current cell, else 0; it is stored
  // counting from 1.
  auto rows = grid_->selectionModel()->selectedRows();
  if (!rows.isEmpty())
    model_.GridRow = rows.first().row() + 1;
  else if (grid_->currentIndex().isValid())
    model_.GridRow = grid_->currentIndex().row() + 1;
  else
    model_.GridRow = 0;
}

void FormPOSITION::OptionClicked(short type) {
  RunHandler("FormPOSITION.Option_Click", [&] {
    // The position count is loaded only when the type loaded; the window is redrawn either way.
    if (PositionLoadType(type, model_)) (void)PositionLoadNumberofPositions(type, model_);
    ShowModel();
  });
}

void FormPOSITION::GoClicked() {
  RunHandler("FormPOSITION.CommandGo_Click", [&] {
    TakeSelections();
    if (model_.ListIndex < 0) return;
    (void)PositionGotoPosition(model_.List[static_cast<std::size_t>(model_.ListIndex)].Row, model_);
  });
}

void FormPOSITION::GridDoubleClicked() {
  RunHandler("FormPOSITION.GridDigitize_DblClick", [&] {
    TakeSelections();
    (void)PositionGotoPosition2(model_);
  });
}

void FormPOSITION::UpdateClicked() {
  RunHandler("FormPOSITION.CommandUpdate_Click", [&] {
    TakeSelections();
    (void)PositionUpdate(model_);
    ShowModel();
  });
}

void FormPOSITION::EditClicked() {
  RunHandler("FormPOSITION.CommandEdit_Click", [&] {
    TakeSelections();
    if (model_.ListIndex < 0) return;
    // Copied before PositionGetSample overwrites model_.Sample, because the refresh needs the
    // entry and row that were edited.
    int listIndex = model_.ListIndex;
    short row = model_.List[static_cast<std::size_t>(listIndex)].Row;
    if (!PositionGetSample(row, model_.Sample)) return;
    {
      // Scoped so that the modal editor is destroyed before the list is refreshed.
      FormPOSEDIT editor(this);
      // When the editor cannot load, the refresh is skipped as well.
      if (!editor.Load(model_.Sample)) return;
      editor.exec();
    }
    (void)PositionRefreshAfterEdit(listIndex, row, model_);
    ShowModel();
  });
}

void FormPOSITION::SpinClicked(int direction) {
  RunHandler("FormPOSITION.SpinButtonOrder_Spin", [&] {
    TakeSelections();
    (void)PositionChangeOrder(direction, model_);
    ShowModel();
  });
}

void FormPOSITION::ReLoadClicked() {
  // Re-Load runs the same PositionLoad and redraw as opening the window.
  RunHandler("FormPOSITION.CommandReLoad_Click", [&] { (void)Load(); });
}

void FormPOSITION::StageClicked() {
  RunHandler("FormPOSITION.CommandStage_Click", [&] {
    if (StageMapOpener()) StageMapOpener()();
  });
}

void FormPOSITION::CopyPositions() {
  // The text goes to the clipboard as a whole, replacing what it held.
  RunHandler("FormPOSITION.CopyPositions",
             [&] { QApplication::clipboard()->setText(Q(PositionExportText(model_, false))); });
}

void FormPOSITION::SavePositions() {
  RunHandler("FormPOSITION.SavePositions", [&] {
    FileDialogRequest request;
    request.save = true;
    request.title = "Save Positions As CSV";
    request.filter = "*.CSV (*.CSV)|*.CSV|All Files (*.*)|*.*|";
    request.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    request.initialDir = Paths().ProgramPath;
    request.defaultExt = "CSV";
    // Without a sample name the file is called positions.csv. Path separators and colons become
    // underscores, so "A/B:1" gives "A_B_1.csv".
    std::string name = model_.Sample.Name.empty() ? "positions" : model_.Sample.Name;
    for (char& c : name)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    request.fileName = name + ".csv";
    FileDialogResult result = Ui().FileDialog(request);
    // A cancelled dialog writes nothing.
    if (result.cancelled) return;
    (void)PositionExportFile(model_, result.path);
  });
}

}  // namespace tavrin
