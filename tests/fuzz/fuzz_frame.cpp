// Received frames as they come from the adapter: any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane::frame;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Validity is judged on the text as received, before TrimFrame shortens it in place.
  const bool valid = CheckFrame(text);
  TrimFrame(text);
  const std::string fields = FrameData(text);
  // A valid frame still at least kMinTrimmedFrame long after trimming must give data exactly
  // kMinTrimmedFrame characters shorter than itself.
  if (valid && !text.empty() && fields.size() + kMinTrimmedFrame != text.size() && text.size() >= kMinTrimmedFrame)
    __builtin_trap();
  (void)MatchesHeader(text, "FD80F0004020");
  return 0;
}
