#pragma once
// The position list window: the samples of the position database by type, the shown sample's
// conditions, setups and stored positions, go-to, re-registration, reordering and editing.

#include <QDialog>
#include <functional>

#include "motion/Move.h"
#include "positions/PositionList.h"
#include "positions/StageMap.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;

namespace tavrin {

class FormPOSITION : public QDialog, public MoveControlsPort, public StoredPositionsPort {
  Q_OBJECT
 public:
  explicit FormPOSITION(QWidget* parent = nullptr);
  ~FormPOSITION() override;

  // Fills the window from the database (PositionLoad); false when that failed.
  [[nodiscard]] bool Load();
  // The move window's Positions button: loads the one list window and shows it when the load
  // succeeded.
  static void OpenPositions(QWidget* parent);
  static FormPOSITION* Instance();
  // The Stage button opens the stage map through this; the button stays disabled while unset.
  static void SetStageMapOpener(std::function<void()> opener);

  void ApplyMoveEnables(const MoveEnables& enables) override;

  // StoredPositionsPort: the shown sample, and Go to one of its positions.
  std::string ShownSampleName() const override;
  const std::vector<std::pair<short, PositionRecord>>& ShownPositions() const override;
  void GoToShownPosition(int gridRow) override;

  PositionListModel& Model() { return model_; }
  // Shows the model in the controls / takes the operator's selections into the model.
  void ShowModel();
  void TakeSelections();

  // Event handlers, also reached by tests.
  void OptionClicked(short type);
  void GoClicked();
  void GridDoubleClicked();
  void UpdateClicked();
  void EditClicked();
  void SpinClicked(int direction);
  void ReLoadClicked();
  void StageClicked();
  void CopyPositions();
  void SavePositions();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  PositionListModel model_;
  QRadioButton* options_[4];  // Standards, Unknowns, Wavescans, All Samples
  QListWidget* list_;
  QWidget* spin_;
  QToolButton* spinUp_;
  QToolButton* spinDown_;
  QLabel* numberOfPositions_;
  QTableView* grid_;
  class GridModel* gridModel_;
  QLabel* conditions_;
  QLabel* setups_;
  QLabel* fileSetups_;
  QLabel* multipleSetups_;
  QLineEdit* sampleRow_;
  QLineEdit* beamCenter_[4];
  QPushButton* go_;
  QPushButton* update_;
  QPushButton* edit_;
  QPushButton* reload_;
  QPushButton* stage_;
  QPushButton* close_;
  bool showing_ = false;
  bool movesAllowed_ = true;
};

}  // namespace tavrin
