// The ChargePoint's part of a firmware update in the simulated
// installation.
//
// The tool erases the ChargePoint's download flash (F5), writes the image
// into it (F7) - both answered by the installation itself - and announces
// it (EC: update kind 2 digits, flash address 8 digits).  From then on the
// ChargePoint works on its own, as a real one does: it checks the image
// where the announcement says it lies, installs it on each ChargeBox in
// turn and then on itself, and restarts with the new firmware.  What it
// puts on the bus meanwhile depends on its firmware generation:
//
//   version     announcement answered       after the check
//   ..256       only for a good image        start broadcasts, box by box (below)
//   257..1023   at once                      start broadcasts, box by box
//   1024..1060  by a message FD80EC after    1024: box by box; from 1025 it
//               the check (good image only)  installs without a word, then
//                                            status report FD80ED11
//   1061..      at once                      report FD80ED07 (a bad image:
//                                            FD80ED10), installs, FD80ED11
//
// Box by box: broadcast BC80E0<unit> (three times: nobody acknowledges a
// broadcast), the box, now on address 112, answers 8070E1, the ChargePoint
// sends it the ChargeBox part in data frames 7080E2<counter 4>, the box
// reports 8070E3 (all data) and 8070E4AA00 (programmed).  Then the next box;
// then BC80E080 (the ChargePoint starts on itself, three times), its own
// installation, and BC80E5 (finished, three times) - or only BC80E5 when
// the image has no ChargePoint part.
//
// Worked example, firmware 0x0130, an image for both units, two boxes:
//   tool EC 03 00200000   <- FD80EC
//   after the check       BC80E001 x3, 8070E1, 7080E2 0000 ... 7080E2 0045,
//                         8070E3, 8070E4AA00, BC80E002 x3, ..., BC80E080 x3,
//   after its install     BC80E5 x3, then silent while it restarts; its
//                         version is the image's from then on.
//
// The durations of the check, of each box, of the ChargePoint's own
// installation and of its restart are the scenario's (fw-check, fw-box,
// fw-install, fw-restart), so that tests run them in virtual time and a
// person watching the window sees them take seconds.  A fault (fw-keep)
// makes it report its installation done yet restart with its old firmware.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::sim {

class Installation;
struct Unit;

// Something the installation does on its own, later: it changes its state
// and puts frames on the bus (each STX..ETX followed by 0xFF).
struct TimedEvent {
  int afterMs;  // after the request that caused it
  std::function<std::vector<std::string>()> run;
};

// The image as the ChargePoint finds it in its download flash.
struct FlashImage {
  bool good = false;  // check values, length and the header's unit agree
  int versionCP = 0;  // 0: no ChargePoint part
  int versionCB = 0;  // 0: no ChargeBox part
  int boxLines = 0;   // lines of the ChargeBox part (the whole image for old kinds)
};

class FirmwareUpdate {
 public:
  explicit FirmwareUpdate(Installation& installation) : installation_(installation) {}

  // The announcement EC to the ChargePoint: the body of its answer now, if
  // it answers now.
  std::optional<std::string> Announce(Unit& chargePoint, std::string_view fields);
  // True while the unit restarts with its new firmware and answers nothing.
  bool Restarting(int address) const;
  // The events scheduled since the last call.
  std::vector<TimedEvent> TakeEvents();

 private:
  void Schedule(int atMs, std::vector<std::string> bodies, std::function<void()> effect = {});
  void Broadcast(int atMs, const std::string& body);
  int InstallBoxesOneByOne(int t, const FlashImage& image);
  int InstallBoxesQuietly(int t, const FlashImage& image);
  void InstallBox(int address, int version);
  void Restart(int t, int version);

  Installation& installation_;
  std::vector<TimedEvent> pending_;
  bool busy_ = false;        // an update runs; a second announcement starts nothing
  bool restarting_ = false;  // the ChargePoint restarts: it answers nothing
};

// Reads and checks an image at address of the flash for an update of this
// kind (1 to 4), as the ChargePoint does.
FlashImage ReadFlashImage(const Unit& chargePoint, std::uint32_t address, int kind);

}  // namespace kelvane::sim
