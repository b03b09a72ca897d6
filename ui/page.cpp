/*
 * Builds the common frame of every page: a white scroll box whose content widget holds the
 * controls, the page's info label and progress bar with their flow bindings, and the page's side
 * of the action lock. The page registers itself as its model's view while it exists. One event
 * filter watches both the scroll viewport and every guarded combo box, so the mouse wheel changes
 * a focused combo box and otherwise scrolls the page.
 */
#include "ui/page.h"

#include <QApplication>
#include <QPushButton>
#include <QResizeEvent>

#include "ui/colours.h"

namespace kelvane {

TPage::TPage(PageHost& host, const QString& caption, QWidget* parent, PageModel* model)
    : QWidget(parent), host_(host), model_(model), caption_(caption), scroll_(new QScrollArea(this)), box_(new QWidget) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(box_);
  // The box keeps the size the page gives it in FormResize, so the scroll bars appear when that is
  // larger than the visible area.
  scroll_->setWidgetResizable(false);
  box_->setAutoFillBackground(true);
  box_->setPalette(p);
  // Clicking the empty area of the page gives its scroll box the focus.
  box_->setFocusPolicy(Qt::ClickFocus);
  AddLockContainer(box_);
  // Wheel events over the page reach the viewport, where eventFilter can swallow them while a
  // guarded combo box has the focus.
  scroll_->viewport()->installEventFilter(this);
  if (model_ != nullptr) model_->SetView(this);
}

TPage::~TPage() {
  // Unbinds the view so the model is not left pointing at a destroyed form.
  if (model_ != nullptr) model_->SetView(nullptr);
}

void TPage::SetInfoLabel(QLabel* l) {
  infoLabel_ = l;
  label_ = std::make_unique<QtInfoLabel>(l);
}

void TPage::SetProgressBar(QProgressBar* b) {
  progressBar_ = b;
  bar_ = std::make_unique<platform::QtProgressBar>(b);
}

void TPage::resizeEvent(QResizeEvent* event) {
  scroll_->setGeometry(0, 0, event->size().width(), event->size().height());
  FormResize();
}

void TPage::StartAction() {
  for (QWidget* c : lockContainers_)
    for (QPushButton* b : c->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) b->setEnabled(false);
}

void TPage::StopAction() {
  for (QWidget* c : lockContainers_)
    for (QPushButton* b : c->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) b->setEnabled(true);
}

void TPage::ResetResults() {
  if (infoLabel_ != nullptr) infoLabel_->hide();
  if (progressBar_ != nullptr) progressBar_->setValue(0);
}

void TPage::GuardWheel(QComboBox* combo) {
  combo->setFocusPolicy(Qt::StrongFocus);
  combo->installEventFilter(this);
}

bool TPage::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      if (qobject_cast<QComboBox*>(watched) != nullptr) disableScroll_ = true;
      break;
    case QEvent::FocusOut:
      if (qobject_cast<QComboBox*>(watched) != nullptr) disableScroll_ = false;
      break;
    case QEvent::Wheel: {
      if (auto* combo = qobject_cast<QComboBox*>(watched)) {
        // Returning false lets the focused combo box handle the wheel and change its value.
        if (combo->hasFocus()) return false;
        // Not focused: the page scrolls instead (the event goes on to the
        // combo box's parents).
        event->ignore();
        return true;
      }
      if (watched == scroll_->viewport() && disableScroll_) {
        // The focused combo box takes the wheel wherever the mouse is.
        if (auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget()); combo && isAncestorOf(combo))
          QApplication::sendEvent(combo, event);
        // The event is swallowed even when the focused widget is no combo box on this page, so the
        // page never scrolls while disableScroll_ is set.
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TPage::MakeActionControls(QLabel*& infoLabel, QProgressBar*& progressBar) {
  infoLabel = new QLabel(box_);
  infoLabel->move(140, 12);
  infoLabel->hide();
  progressBar = MakeProgressBar(box_);
  progressBar->setGeometry(20, 42, 688, 17);
  SetInfoLabel(infoLabel);
  SetProgressBar(progressBar);
}

QProgressBar* MakeProgressBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #b0b0b0; background: white; }"
                                    "QProgressBar::chunk { background-color: %1; }")
                         .arg(colours::Colour(colours::kFromStation).name()));
  return bar;
}

void SetControlColour(QWidget* w, int platformColour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colours::Colour(platformColour));
  p.setColor(QPalette::Button, colours::Colour(platformColour));
  w->setPalette(p);
}

void SetNormalColour(QWidget* w) {
  // A default-constructed palette holds the application's standard colours, copied back for each
  // of the three colour groups.
  const QPalette normal;
  QPalette p = w->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Base, normal.color(group, QPalette::Base));
    p.setColor(group, QPalette::Button, normal.color(group, QPalette::Button));
  }
  w->setPalette(p);
}

}  // namespace kelvane
