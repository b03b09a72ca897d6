// The --simulator scenario text: "k=v,k=v,...".  Every key is checked on its
// own, and a bad one is reported by name, because a typo in a training or
// benchmark scenario must not silently give a different installation.
#include "sim/options.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kelvane::sim {
namespace {

inline constexpr int kMaxBoxes = 20;              // ChargeBoxes sit on addresses 1..20
inline constexpr int kMaxFirmware = 0xFFFF;       // the version travels as 4 hex digits
inline constexpr double kMaxLatencyMs = 60000.0;  // a minute per request is already absurd
inline constexpr double kMaxUpdateStepS = 3600.0;  // an hour for one step of a firmware update
inline constexpr int kChargePointAddress = 128;

// Strips only spaces and tabs from both ends, so " fw = 0x430 " yields the key "fw" and the value
// "0x430", while other whitespace stays and then fails to parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole non-negative integer: decimal, or hex after "0x".
std::optional<long long> ParseWhole(std::string_view v) {
  // A bare "0x" is only two characters, so it stays decimal and fails at the 'x'.
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    v.remove_prefix(2);
  }
  // Checked after the prefix is removed, so both "-5" and "0x-5" are rejected, which keeps every
  // result non-negative; a value beyond long long makes from_chars fail, which also gives nullopt.
  if (v.empty() || v.front() == '-' || v.front() == '+') return std::nullopt;
  long long out = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out, base);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

std::optional<double> ParseReal(std::string_view v) {
  if (v.empty()) return std::nullopt;
  double out = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // std::from_chars also accepts "inf" and "nan"; the finiteness test rejects them, and any
  // trailing text such as "5ms" fails the end check.
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// Always returns false, so a caller can write "return Fail(...)"; the message is skipped when
// error is null.
bool Fail(std::string* error, std::string_view key, std::string_view value, std::string_view expected) {
  if (error != nullptr) {
    *error = "simulator option '" + std::string(key) + "': '" + std::string(value) + "' is not " +
             std::string(expected);
  }
  return false;
}

bool ParseProbability(std::string_view key, std::string_view value, double& out, std::string* error) {
  const auto p = ParseReal(value);
  // Both ends are allowed: 0 never injects the fault and 1 always does.
  if (!p || *p < 0.0 || *p > 1.0) return Fail(error, key, value, "a probability from 0 to 1");
  out = *p;
  return true;
}

bool ParseSilent(std::string_view key, std::string_view value, std::vector<int>& out, std::string* error) {
  // Cleared first, so a later silent= in the same text replaces an earlier one rather than adding
  // to it.
  out.clear();
  if (value.empty()) return true;  // "silent=": every unit answers
  // Example "3+128": the first pass takes "3", drops "3+", then takes "128" and returns because no
  // '+' is left. A trailing '+' leaves an empty item, which fails, and only that item is named;
  // duplicates are kept.
  while (true) {
    const std::size_t plus = value.find('+');
    const std::string_view item = Trim(value.substr(0, plus));
    const auto address = ParseWhole(item);
    if (!address || !((*address >= 1 && *address <= kMaxBoxes) || *address == kChargePointAddress))
      return Fail(error, key, item, "a unit address (1..20 or 128)");
    out.push_back(static_cast<int>(*address));
    if (plus == std::string_view::npos) return true;
    value.remove_prefix(plus + 1);
  }
}

bool ApplyOption(SimOptions& o, std::string_view key, std::string_view value, std::string* error) {
  // A repeated key simply overwrites the earlier value; branches that parse a probability, the
  // silent list or a state name return their own result.
  if (key == "fw") {
    const auto v = ParseWhole(value);
    // Version 0 is rejected, although a small number such as 255 still selects the 16-bit-only
    // generation.
    if (!v || *v < 1 || *v > kMaxFirmware) return Fail(error, key, value, "a firmware version from 1 to 0xFFFF");
    o.cpFirmware = static_cast<int>(*v);
  } else if (key == "adapter") {
    if (value == "lm" || value == "LM") o.adapter = AdapterKind::LM;
    else if (value == "standard") o.adapter = AdapterKind::Standard;
    else return Fail(error, key, value, "'lm' or 'standard'");
  } else if (key == "boxes") {
    const auto v = ParseWhole(value);
    // Zero boxes is accepted, leaving only the ChargePoint on the bus.
    if (!v || *v > kMaxBoxes) return Fail(error, key, value, "a number of ChargeBoxes from 0 to 20");
    o.boxes = static_cast<int>(*v);
  } else if (key == "latency") {
    const auto v = ParseReal(value);
    if (!v || *v < 0 || *v > kMaxLatencyMs) return Fail(error, key, value, "a latency in ms from 0 to 60000");
    o.latencyMs = *v;
  } else if (key == "drop") {
    return ParseProbability(key, value, o.drop, error);
  } else if (key == "corrupt") {
    return ParseProbability(key, value, o.corrupt, error);
  } else if (key == "split") {
    return ParseProbability(key, value, o.split, error);
  } else if (key == "split-at") {
    if (value == "random") o.splitAtEtx = false;
    else if (value == "etx") o.splitAtEtx = true;
    else return Fail(error, key, value, "'random' or 'etx'");
  } else if (key == "late") {
    return ParseProbability(key, value, o.late, error);
  } else if (key == "unplug-after") {
    // The literal "-1" is the only negative accepted; any other value must be a whole non-negative
    // frame count.
    if (value == "-1") {
      o.unplugAfter = -1;
    } else {
      const auto v = ParseWhole(value);
      if (!v) return Fail(error, key, value, "a frame count (or -1 for never)");
      o.unplugAfter = *v;
    }
  } else if (key == "silent") {
    return ParseSilent(key, value, o.silentUnits, error);
  } else if (key == "seed") {
    const auto v = ParseWhole(value);
    // Example: 4294967295 is the largest accepted seed; 4294967296 fails.
    if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return Fail(error, key, value, "a 32-bit seed");
    o.seed = static_cast<std::uint32_t>(*v);
  } else if (key == "fw-check" || key == "fw-box" || key == "fw-install" || key == "fw-restart") {
    const auto v = ParseReal(value);
    if (!v || *v < 0 || *v > kMaxUpdateStepS) return Fail(error, key, value, "a duration in seconds from 0 to 3600");
    // The key picks the field it writes, so the four step durations share one range check.
    double& d = key == "fw-check" ? o.fwCheckS : key == "fw-box" ? o.fwBoxS : key == "fw-install" ? o.fwInstallS : o.fwRestartS;
    d = *v;
  } else if (key == "fw-keep") {
    if (value != "0" && value != "1") return Fail(error, key, value, "0 or 1");
    o.fwKeepOld = value == "1";
  } else if (key == "state") {
    if (value.empty()) return Fail(error, key, value, "a file name");
    o.stateFile = std::string(value);
  } else {
    if (error != nullptr) *error = "unknown simulator option '" + std::string(key) + "'";
    return false;
  }
  return true;
}

}  // namespace

// Options start from the defaults, and only the keys present change them; any failure discards
// everything parsed so far.
std::optional<SimOptions> ParseSimOptions(std::string_view text, std::string* error) {
  SimOptions options;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    // Once the last comma is consumed, the text becomes empty and the loop ends after this item.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;  // "a=1,,b=2" and a trailing comma are harmless
    // Only the first '=' splits the item, so a value such as a state file name may itself contain
    // '='; a value can never contain a comma.
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (error != nullptr) *error = "simulator option '" + std::string(item) + "' has no value (k=v)";
      return std::nullopt;
    }
    if (!ApplyOption(options, Trim(item.substr(0, eq)), Trim(item.substr(eq + 1)), error)) return std::nullopt;
  }
  return options;
}

}  // namespace kelvane::sim
