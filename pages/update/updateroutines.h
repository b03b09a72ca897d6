// The firmware update on the link, shared by the update dialog and the
// command line: waits that end at once when the update is stopped, the
// reads of the ChargePoint's connector table, the erase of its download
// flash, the transfer of the image, and the version asked again after the
// ChargePoint restarted with the new firmware.
//
// Once the update is stopped (the user's Cancel, or the program closing)
// no routine sends another frame: each checks before every request, and
// every wait ends at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "link/communicatie.h"
#include "pages/update/updaterecord.h"

namespace kelvane::update {

enum class Outcome {
  Done,
  Failed,   // the ChargePoint did not answer (after the engine's retries)
  Stopped,  // cancelled or killed: nothing more is sent
};

class Watch {
 public:
  // stopped: true once the update must stop.
  Watch(TComKelvane& link, std::function<bool()> stopped);

  TComKelvane& Link() { return link_; }
  bool Stopped() const { return stopped_(); }

  // Delivers events until done() holds; false, at once, when the update
  // is stopped.  done() is evaluated before the first event and after each.
  bool Until(const std::function<bool()>& done);
  // Until the bus is quiet.
  bool BusQuiet();
  // Until the request just issued is answered or given up.
  Outcome Reply();
  // Delivers events for this long; false when stopped meanwhile.
  bool Sleep(int ms);

  // Whole seconds since StartClock (wall clock, milliseconds truncated).
  void StartClock();
  int Elapsed();
  // The elapsed seconds when a new whole second has begun since the last
  // call (or since StartClock), else nothing.  Makes sure the wait wakes up
  // at the next whole second.
  std::optional<int> NewSecond();

 private:
  void WakeAtNextSecond();

  TComKelvane& link_;
  std::function<bool()> stopped_;
  std::int64_t startMs_ = 0;
  int lastSecond_ = 0;
  int wakeFor_ = 0;  // the second a wake-up is posted for
};

// The ChargePoint's connector table, entries 0 to 20 (step after each).
using ConList = std::array<ConEntry, kConTableEntries>;
Outcome ReadConnectorTable(Watch& w, int module, ConList& out, const std::function<void()>& step);

// The ChargeBoxes' entries 1 to 20 of the connector table where the
// ChargePoint's firmware (cpVersion) keeps it: below 256 as above, from 256
// on by its memory layout (the table the Connectors page reads).  Entry 0
// is left empty.
Outcome ReadBoxTable(Watch& w, int cpVersion, int module, ConList& out);

// Erases the download flash of this kind block by block; progress gets the
// number of blocks erased.
Outcome EraseDownloadFlash(Watch& w, int module, const std::function<void(int blocks)>& progress);

// Sends the image text into the download flash in pieces of 44 characters,
// the flash address advancing by the characters sent; progress gets the
// number of characters sent.
Outcome TransferImage(Watch& w, int module, std::string_view text, const std::function<void(std::size_t)>& progress);

// After the installation the ChargePoint restarts with the new firmware.
// Asks its version until it answers with `expected`, pausing between the
// questions, for at most limitS seconds.  The result is the answer to the
// last question: `expected`, another version, or nothing when it did not
// answer.  A ChargePoint answers with its old version until it restarts,
// so another version is only believed when it is still the answer at the
// end.
std::optional<int> VersionAfterRestart(Watch& w, int expected, int limitS);

// Seconds the version is asked for after an update, and the pause between
// two questions.
inline constexpr int kVersionAfterRestartS = 90;
inline constexpr int kVersionAskPauseMs = 1000;

}  // namespace kelvane::update
