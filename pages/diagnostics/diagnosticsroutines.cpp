/*
 * Reads the ChargePoint's event log for one firmware version. LogAreaFor gives the span that the
 * progress bar is sized for and the span read from flash, so ProgressDiagnostics and
 * ReadDiagnostics must get the same version. The frame count of the read is the link's frame
 * counter after the read minus its value before. The history gets one line when the read starts
 * and one when it ends.
 */
#include "pages/diagnostics/diagnosticsroutines.h"

#include "core/conversie.h"
#include "core/text.h"

namespace kelvane::diagnostics {
namespace {

constexpr int kChargePoint = 128;

std::u16string Decimal(long long n) { return Widen(std::to_string(n)); }

}  // namespace

void ProgressDiagnostics(TComKelvane& link, int swVersion) {
  const LogArea area = LogAreaFor(swVersion);
  link.ProgressFlashLength(swVersion, area.address, area.length, true);
}

std::optional<std::string> ReadDiagnostics(TComKelvane& link, int swVersion) {
  const LogArea area = LogAreaFor(swVersion);
  // The longest read the tool does: the history says what it is waiting for.
  link.Transport().AddToHistory(u"Diagnostics: reading the event log, " + Decimal(area.length) + u" bytes from 0x" +
                                Widen(IntToHexWidth(area.address, kHex8)));
  const long long framesBefore = link.FramesSent();
  const std::string hex = link.ReadFlash(kChargePoint, swVersion, area.address, area.length);
  const std::u16string frames = Decimal(link.FramesSent() - framesBefore) + u" frames";
  // A reply of any length other than two hex digits per log byte counts as no reply; for 64 KiB
  // that is 131072 characters. CancelRequested only chooses the history's wording.
  if (hex.empty() || hex.size() != 2 * static_cast<std::size_t>(area.length)) {
    link.Transport().AddToHistory(u"Diagnostics: event log not read (" +
                                  std::u16string(CancelRequested ? u"cancelled" : u"failed") + u" after " + frames +
                                  u")");
    return std::nullopt;
  }
  link.Transport().AddToHistory(u"Diagnostics: event log read, " + frames);
  // The length check does not look at the digits themselves; LogBytesFromHex gives nothing for
  // text that is not hex, and the caller then gets nothing too.
  return LogBytesFromHex(hex);
}

}  // namespace kelvane::diagnostics
