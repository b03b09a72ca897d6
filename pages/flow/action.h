// The page action flow: how every action that talks to the station runs.
//
//   1. ResetAll: every page's result state cleared, the action lock taken.
//   2. The information label reads the running text ("Reading...").
//   3. The ChargePoint's firmware version; none ends the action silently
//      (the link has shown its message).
//   4.-7. The action's own steps, stepping its progress bar; a failure ends
//      it through Fail (an error text) or Abort (already reported, or
//      refused by the user).
//   8. Always, also after a failure: the action's final step, the label
//      reads the failed text unless it reads the complete one, a pending
//      error text is shown in a contract dialog, the link's progress bar is
//      detached, and the lock is released.
//
// RunAction runs steps 1, 2 and 8 around a body; the body uses the Action
// for the rest.  No exception leaves RunAction.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/silentabort.h"
#include "pages/flow/actionhost.h"
#include "pages/flow/infolabel.h"
#include "platform/progress.h"

namespace kelvane {

// The texts of an action's information label.
struct ActionTexts {
  std::u16string_view running;
  std::u16string_view complete;
  std::u16string_view failed;
};
inline constexpr ActionTexts kReadTexts{u"Reading...", u"Reading complete!", u"Reading failed!"};
inline constexpr ActionTexts kProgramTexts{u"Programming...", u"Programming complete!", u"Programming failed!"};
inline constexpr std::u16string_view kVerifyText = u"Verify...";

class Action {
 public:
  // label and texts may be null (an action without a result text, such as
  // the restart); bar may be null (nothing to show progress on).
  Action(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar, const ActionTexts* texts);
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  ActionHost& Host() { return host_; }
  TComKelvane& Link();

  // The ChargePoint's firmware version, once asked (0 before).
  int swVersion = 0;
  // Shown in an error dialog in the final step.
  std::u16string errorText;

  // Ends the action with an error text shown in the final step.
  [[noreturn]] void Fail(std::u16string_view text);
  // Ends the action without a further message.
  [[noreturn]] static void Abort() { throw SilentAbort{}; }

  // Step 3: asks the ChargePoint's firmware version (the link shows its own
  // message when none comes, and the action ends silently), then attaches
  // the action's bar to the link, so that every frame steps it.
  void QueryVersion();

  // The information label shows the text.
  void Say(std::u16string_view text);
  // Says the complete text.
  void Complete();

  // The action's progress bar: position 0, this maximum, step 1.
  void StartBar(int max);
  void Step();
  platform::ProgressBar* Bar();

 private:
  friend void RunAction(ActionHost&, InfoLabel*, platform::ProgressBar*, const ActionTexts*,
                        const std::function<void(Action&)>&, const std::function<void(Action&)>&);
  void Finish();

  ActionHost& host_;
  InfoLabel* label_;
  platform::ProgressBar* bar_;
  const ActionTexts* texts_;
};

// Runs an action on the action lock (steps 1, 2 and 8 above).  finalStep
// may be empty; it runs first in step 8 (the pages show their stores).
void RunAction(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar, const ActionTexts* texts,
               const std::function<void(Action&)>& body, const std::function<void(Action&)>& finalStep = {});

}  // namespace kelvane
