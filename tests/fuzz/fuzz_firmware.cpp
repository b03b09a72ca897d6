// A firmware image file as the user picks it: any bytes.  The first byte
// chooses the kind of update; the rest is the file.  A good image holds
// nothing the frames cannot carry, fits the flash erased for it, names a
// version, and stays good when its rebuilt text is checked again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pages/update/updaterecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane::update;
  if (size == 0) return 0;
  const int module = 1 + (data[0] & 3);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const int chosen = ChooseModule(data[0], bytes.substr(0, bytes.find_first_of("\r\n")));
  if (chosen < kModuleNone || chosen > kModuleClassC) __builtin_trap();
  const ImageCheck image = CheckImage(bytes, module);
  (void)ChargeBoxProgressTotal(image.lines, module);
  (void)DecodeConTableEntry(bytes, module);
  if (image.status != ImageStatus::Good) return 0;
  if (image.text.find_first_of(std::string_view("\0\x02\x03", 3)) != std::string::npos) __builtin_trap();
  if (image.text.size() > static_cast<std::size_t>(ParamsFor(module).eraseBlocks) * kEraseBlockSize) __builtin_trap();
  if (image.versionCP == 0 && image.versionCB == 0) __builtin_trap();
  const ImageCheck again = CheckImage(image.text, module);
  if (again.status != ImageStatus::Good || again.text != image.text) __builtin_trap();
  return 0;
}
