/*
 * Runs station actions. RunAction builds the Action, clears the pages and takes the lock with
 * ResetAll, and runs the body. It then always runs the final step and Finish, detaches the link's
 * progress bar and releases the lock. Failures travel as SilentAbort, thrown by Fail and Abort, or
 * as any std::exception; errorText carries what Finish shows.
 */
#include "pages/flow/action.h"

#include "core/text.h"
#include "link/communicatie.h"

namespace kelvane {

Action::Action(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar, const ActionTexts* texts)
    : host_(host), label_(label), bar_(bar), texts_(texts) {}

TComKelvane& Action::Link() { return host_.StationLink(); }

void Action::Fail(std::u16string_view text) {
  errorText = std::u16string(text);
  throw SilentAbort{};
}

void Action::QueryVersion() {
  swVersion = static_cast<int>(Link().GetFirmwareVersions(true));
  if (swVersion == 0) Abort();
  Link().ComProgressBar(bar_);
}

void Action::Say(std::u16string_view text) {
  if (label_ != nullptr) label_->Show(text);
}

void Action::Complete() {
  if (texts_ != nullptr) Say(texts_->complete);
}

void Action::StartBar(int max) {
  if (bar_ == nullptr) return;
  bar_->SetStep(1);
  bar_->SetMax(max);
  bar_->SetPosition(0);
}

void Action::Step() {
  if (bar_ != nullptr) bar_->StepIt();
}

platform::ProgressBar* Action::Bar() { return bar_; }

void Action::Finish() {
  // A body that never reached Complete leaves another text on the label, so the label is changed
  // to the failed text.
  if (label_ != nullptr && texts_ != nullptr && label_->Text() != texts_->complete) Say(texts_->failed);
  if (!errorText.empty()) host_.ContractDialog(platform::DialogKind::Error, errorText);
}

void RunAction(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar, const ActionTexts* texts,
               const std::function<void(Action&)>& body, const std::function<void(Action&)>& finalStep) {
  Action action(host, label, bar, texts);
  host.ResetAll();
  try {
    if (texts != nullptr) action.Say(texts->running);
    body(action);
  } catch (const SilentAbort&) {
    // already reported, or refused by the user
  } catch (const std::exception& e) {
    // Any exception other than SilentAbort ends the body with an error text made from its UTF-8
    // message.
    action.errorText = u"Unexpected error: " + FromUtf8(e.what());
  }
  try {
    if (finalStep) finalStep(action);
  } catch (const SilentAbort&) {
  } catch (const std::exception& e) {
    // The body's error, if there is one, is kept; a final-step error is recorded only when there
    // is none.
    if (action.errorText.empty()) action.errorText = u"Unexpected error: " + FromUtf8(e.what());
  }
  try {
    // Finish is guarded as well, so the bar is always detached and the lock always released.
    action.Finish();
  } catch (...) {
  }
  host.StationLink().ComProgressBar(nullptr);
  host.StopAction();
}

}  // namespace kelvane
