/*
 * Runs the firmware update's link steps as blocking loops that keep delivering events through
 * Watch. Every routine waits for a quiet bus or checks Stopped before it issues a request, then
 * waits in Reply for the answer. Requests therefore go strictly one at a time, and a stop ends any
 * loop before its next frame. Watch also keeps a seconds clock, started by StartClock, that
 * Elapsed, NewSecond and VersionAfterRestart read.
 */
#include "pages/update/updateroutines.h"

#include <algorithm>
#include <memory>

#include "core/conlayout.h"
#include "core/frame.h"
#include "core/generations.h"
#include "core/text.h"

namespace kelvane::update {

Watch::Watch(TComKelvane& link, std::function<bool()> stopped) : link_(link), stopped_(std::move(stopped)) {}

bool Watch::Until(const std::function<bool()>& done) {
  // Stopping wins over done, so the caller sees false even when both hold.
  link_.Loop().WaitUntil([&] { return Stopped() || done(); });
  return !Stopped();
}

bool Watch::BusQuiet() {
  return Until([this] { return !link_.BusUsed(); });
}

Outcome Watch::Reply() {
  // WaitForReply stays true while the request is pending, and once it drops, ReplyReceived tells
  // an answer from a request given up.
  if (!Until([this] { return !link_.WaitForReply(); })) return Outcome::Stopped;
  return link_.ReplyReceived() ? Outcome::Done : Outcome::Failed;
}

bool Watch::Sleep(int ms) {
  // The flag is shared rather than on the stack because, when the update stops, Until returns
  // before the timer fires and the posted callback still runs later.
  auto over = std::make_shared<bool>(false);
  link_.Loop().Post([over] { *over = true; }, ms);
  return Until([&] { return *over; });
}

void Watch::StartClock() {
  startMs_ = link_.Loop().NowMs();
  lastSecond_ = 0;
  wakeFor_ = 0;
}

int Watch::Elapsed() { return static_cast<int>((link_.Loop().NowMs() - startMs_) / 1000); }

std::optional<int> Watch::NewSecond() {
  const int m = Elapsed();
  WakeAtNextSecond();
  if (m == lastSecond_) return std::nullopt;
  lastSecond_ = m;
  return m;
}

void Watch::WakeAtNextSecond() {
  // Nothing else may happen on the bus for a while; the wait must still
  // count the seconds.
  const int next = Elapsed() + 1;
  // One wake-up per second is enough, so calling NewSecond again within the same second posts
  // nothing new.
  if (wakeFor_ >= next) return;
  wakeFor_ = next;
  // The wake-up is aimed at the next second's boundary: started at 1000 ms and now at 3400 ms,
  // next is 3 and the delay is 600 ms. The empty callback only makes the wait look at its
  // condition again.
  const std::int64_t delay = startMs_ + std::int64_t{next} * 1000 - link_.Loop().NowMs();
  link_.Loop().Post([] {}, static_cast<int>(std::max<std::int64_t>(delay, 0)));
}

Outcome ReadConnectorTable(Watch& w, int module, ConList& out, const std::function<void()>& step) {
  if (!w.BusQuiet()) return Outcome::Stopped;
  for (int entry = 0; entry < kConTableEntries; ++entry) {
    if (w.Stopped()) return Outcome::Stopped;
    w.Link().ReadConTable(entry, module);
    if (const Outcome o = w.Reply(); o != Outcome::Done) return o;
    // A failed or stopped reply leaves this entry and the later ones as they were.
    out[static_cast<std::size_t>(entry)] = DecodeConTableEntry(w.Link().ReplyData(), module);
    step();
  }
  return Outcome::Done;
}

Outcome ReadBoxTable(Watch& w, int cpVersion, int module, ConList& out) {
  if (gen::GenerationOf(cpVersion) == gen::Generation::A) return ReadConnectorTable(w, module, out, [] {});
  const conlayout::ConTable& table = conlayout::ConTableFor(cpVersion);
  // The serial and the version lie within an entry's first bytes.
  const int bytes = static_cast<int>(std::max(table.serialAt + 4, table.versionAt + 2));
  constexpr std::size_t kMemoryAt = 10;  // reply data: 8 address digits, 2 length digits, then memory
  // Cleared first, so entry 0 stays empty and no old entry survives a failed read.
  out = ConList{};
  for (int entry = 1; entry < kConTableEntries; ++entry) {
    if (!w.BusQuiet()) return Outcome::Stopped;
    w.Link().ReadEEPROM32(frame::kChargePoint, table.EntryAddress(entry), bytes);
    if (const Outcome o = w.Reply(); o != Outcome::Done) return o;
    const std::string& data = w.Link().ReplyData();
    // min keeps substr in range for a reply shorter than its prefix, and the length and hex check
    // below then fails it.
    const std::string_view memory = std::string_view(data).substr(std::min(kMemoryAt, data.size()));
    if (memory.size() < 2 * static_cast<std::size_t>(bytes) || !IsHexText(memory.substr(0, 2 * bytes)))
      return Outcome::Failed;
    out[static_cast<std::size_t>(entry)] = DecodeBoxEntry(memory, table.serialAt, table.versionAt);
  }
  return Outcome::Done;
}

Outcome EraseDownloadFlash(Watch& w, int module, const std::function<void(int)>& progress) {
  const UpdateParams& p = ParamsFor(module);
  for (int b = 0; b < p.eraseBlocks; ++b) {
    if (!w.BusQuiet()) return Outcome::Stopped;
    // For example kind 2 erases at 0x50000, 0x60000 and 0x70000.
    w.Link().EraseLocFlash(p.flashBase + static_cast<std::uint32_t>(b) * kEraseBlockSize, p.blockCode);
    if (const Outcome o = w.Reply(); o != Outcome::Done) return o;
    progress(b + 1);
  }
  return Outcome::Done;
}

Outcome TransferImage(Watch& w, int module, std::string_view text, const std::function<void(std::size_t)>& progress) {
  std::uint32_t address = ParamsFor(module).flashBase;
  for (std::size_t at = 0; at < text.size();) {
    // The last piece is shorter: 100 characters go as 44, 44 and 12, with progress 44, 88 and 100.
    const std::size_t n = std::min(kPieceLength, text.size() - at);
    if (!w.BusQuiet()) return Outcome::Stopped;
    w.Link().WriteLocFlashRaw(address, text.substr(at, n));
    if (const Outcome o = w.Reply(); o != Outcome::Done) return o;
    address += static_cast<std::uint32_t>(n);
    at += n;
    progress(at);
  }
  return Outcome::Done;
}

std::optional<int> VersionAfterRestart(Watch& w, int expected, int limitS) {
  std::optional<int> last;
  w.StartClock();
  while (!w.Stopped()) {
    const auto version = static_cast<int>(w.Link().GetFirmwareVersions(false));
    // An answer that arrives after the stop is not taken.
    if (w.Stopped()) break;
    // An answer of 0 is kept as nothing, and each later answer replaces the one before.
    last = version != 0 ? std::optional<int>(version) : std::nullopt;
    // The pause runs only while the answer is not yet the expected one and time remains, and a
    // stop during it ends the loop with the last answer.
    if (version == expected || w.Elapsed() >= limitS || !w.Sleep(kVersionAskPauseMs)) break;
  }
  return last;
}

}  // namespace kelvane::update
