// The scenario of a simulated installation, as given on the command line:
// --simulator[=k=v,...] of kelvane-cli, kelvane-tool and kelvane-sim.
//
// Keys: fw (ChargePoint firmware version, decimal or 0x-hex), adapter
// (lm|standard), boxes (number of ChargeBoxes, 0..20), latency (bus time of
// one request/reply in ms), drop, corrupt, split, late (probabilities 0..1),
// split-at (random|etx: where a split reply is cut; etx cuts right after
// its ETX, so that its 0xFF tail comes in a report of its own),
// unplug-after (frame count), silent (unit addresses joined by '+', e.g.
// silent=128 or silent=3+5), seed, state=FILE (loaded at start when it
// exists, saved at exit); the durations of a firmware update in seconds:
// fw-check (the ChargePoint checks the image), fw-box (it installs one
// ChargeBox), fw-install (it installs itself), fw-restart (it restarts);
// fw-keep=1, a fault: the ChargePoint reports its installation done but
// restarts with its old firmware.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::sim {

enum class AdapterKind { LM, Standard };

// Product strings of the two adapter kinds; both carry the serial below.
inline constexpr std::u16string_view kProductLM = u"AMPLIQ USB-to-Kelvane-LM";
inline constexpr std::u16string_view kProductStandard = u"AMPLIQ USB-to-Kelvane";
inline constexpr std::u16string_view kAdapterSerial = u"QBX-130212";
inline constexpr std::uint16_t kAdapterVendorId = 0x04D8;
inline constexpr std::uint16_t kAdapterProductId = 0x003F;

struct SimOptions {
  int cpFirmware = 0x0430;       // newest generation, with a build number in its EB reply
  int cpSecondVersion = 0x0105;  // the second version of the EB reply
  int cpBuild = 0x17;            // build number of the EB reply and of the command-40 text
  AdapterKind adapter = AdapterKind::LM;
  int boxes = 3;
  double latencyMs = 5.0;
  double drop = 0, corrupt = 0, split = 0, late = 0;
  bool splitAtEtx = false;     // a split reply is cut right after its ETX, not at random places
  long long unplugAfter = -1;  // frames; -1: never
  std::vector<int> silentUnits;
  std::uint32_t seed = 1;
  std::string stateFile;
  // A firmware update, seconds: short enough to watch, long enough to see.
  double fwCheckS = 3;
  double fwBoxS = 2;
  double fwInstallS = 4;
  double fwRestartS = 3;
  bool fwKeepOld = false;
};

// Parses "k=v,k=v"; an empty text gives the defaults.  Unknown keys and bad
// values give nullopt and a message naming the key.
std::optional<SimOptions> ParseSimOptions(std::string_view text, std::string* error);

}  // namespace kelvane::sim
