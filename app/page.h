// What every page of the main window has in common: a scroll box holding
// its controls, an information label and a progress bar for its actions,
// and the page side of the action lock - while an action runs, every push
// button directly on the page's scroll box and panels is disabled.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QWidget>
#include <vector>

namespace kelvane {

class TPage : public QWidget {
 public:
  TPage(const QString& caption, QWidget* parent);

  const QString& Caption() const { return caption_; }

  // The action lock.
  virtual void StartAction();
  virtual void StopAction();
  // Edits back to their normal colour.
  virtual void ResetColor() {}
  // Lays out the page for its current width.
  virtual void FormResize() {}

  QLabel* InfoLabel() const { return infoLabel_; }
  QProgressBar* ProgressBar() const { return progressBar_; }
  QScrollArea* ScrollBox() const { return scroll_; }
  // While set, the mouse wheel does not scroll the page (a combo box that
  // has the focus takes it instead).
  bool DisableScroll() const { return disableScroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The scroll box's content, where the page puts its controls.
  QWidget* Box() const { return box_; }
  // Containers whose direct push buttons the action lock covers.
  void AddLockContainer(QWidget* w) { lockContainers_.push_back(w); }
  void SetInfoLabel(QLabel* l) { infoLabel_ = l; }
  void SetProgressBar(QProgressBar* b) { progressBar_ = b; }
  // Creates the page's information label (hidden) and progress bar on its
  // scroll box and makes them the page's.
  void MakeActionControls(QLabel*& infoLabel, QProgressBar*& progressBar);
  bool disableScroll_ = false;

 private:
  QString caption_;
  QScrollArea* scroll_;
  QWidget* box_;
  QLabel* infoLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  std::vector<QWidget*> lockContainers_;
};

// A smooth progress bar in the pages' bar colour.
QProgressBar* MakeProgressBar(QWidget* parent);
// Sets a widget's background (edits: their base colour).
void SetControlColour(QWidget* w, int platformColour);
void SetNormalColour(QWidget* w);

}  // namespace kelvane
