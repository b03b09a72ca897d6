// The silent abort: ends the running user action without any message.
#pragma once

namespace kelvane {

// Raised after a failure that has already been reported and after a refusal
// by the user (and by HexTextToStr on a hex text of odd length).  Every
// action's final step catches it, shows a pending error text, sets the
// "failed" label and releases the action lock.
struct SilentAbort {};

}  // namespace kelvane
