// What every page of the main window has in common: a scroll box holding
// its controls, an information label and a progress bar for its actions,
// the page side of the action lock - while an action runs, every push
// button directly on the page's scroll box and panels is disabled - and,
// for the pages that hold station data, their part in the station actions.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QWidget>
#include <memory>
#include <vector>

#include "pages/flow/pagemodel.h"
#include "platform/qt/qtprogress.h"
#include "ui/pagehost.h"
#include "ui/qtlabel.h"

namespace kelvane {

class StationPart;

class TPage : public QWidget, public PageView {
 public:
  // model: the page's model, which the form shows (may be null for a page
  // that keeps no data).
  TPage(PageHost& host, const QString& caption, QWidget* parent, PageModel* model = nullptr);
  ~TPage() override;

  const QString& Caption() const { return caption_; }
  PageHost& Host() const { return host_; }

  // The page's part in Read and Program Kelvane; nullptr for a page that
  // holds no station data.
  StationPart* Part() { return model_ != nullptr ? model_->Part() : nullptr; }
  // The model the page shows; nullptr for a page that keeps no data.
  PageModel* BoundModel() const { return model_; }
  // The model changed: the form shows it.
  void ModelChanged() override {}

  // The action lock.
  virtual void StartAction();
  virtual void StopAction();
  // ResetAll's share: the page's result labels hidden, its bars at 0.
  virtual void ResetResults();
  // Edits back to their normal colour.
  virtual void ResetColor() {}
  // Lays out the page for its current width.
  virtual void FormResize() {}

  QLabel* InfoLabel() const { return infoLabel_; }
  QProgressBar* ProgressBar() const { return progressBar_; }
  // The same two as the flows use them.
  kelvane::InfoLabel* ActionLabel() { return label_.get(); }
  platform::ProgressBar* ActionBar() { return bar_.get(); }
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
  void SetInfoLabel(QLabel* l);
  void SetProgressBar(QProgressBar* b);
  // Creates the page's information label (hidden) and progress bar on its
  // scroll box and makes them the page's.
  void MakeActionControls(QLabel*& infoLabel, QProgressBar*& progressBar);
  // A combo box whose value the mouse wheel changes only while it has the
  // keyboard focus; meanwhile the page does not scroll, and the wheel
  // anywhere over the page goes to the combo box.  Without the focus the
  // wheel scrolls the page.
  void GuardWheel(QComboBox* combo);
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool disableScroll_ = false;

 private:
  PageHost& host_;
  PageModel* model_;
  QString caption_;
  QScrollArea* scroll_;
  QWidget* box_;
  QLabel* infoLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  std::unique_ptr<QtInfoLabel> label_;
  std::unique_ptr<platform::QtProgressBar> bar_;
  std::vector<QWidget*> lockContainers_;
};

// A smooth progress bar in the pages' bar colour.
QProgressBar* MakeProgressBar(QWidget* parent);
// Sets a widget's background (edits: their base colour).
void SetControlColour(QWidget* w, int platformColour);
void SetNormalColour(QWidget* w);

}  // namespace kelvane
