// The first line a socket peer sends: any bytes.  A line that is taken
// names report lengths of 1 to 256 and the path it came on; written again
// from what was taken, it is taken again with the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "platform/socket/sockethid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const auto info = platform::ParseSocketHello(line, "/run/k.sock", &problem);
  if (!info) {
    if (problem.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (info->inputLength < 1 || info->inputLength > 256 || info->outputLength < 1 || info->outputLength > 256)
    __builtin_trap();
  if (info->path != "socket:/run/k.sock") __builtin_trap();

  // The product runs to " in=", so a product holding that text cannot be
  // written back as it was; every other taken line can.
  const std::string product = ToUtf8(info->product);
  const std::string serial = ToUtf8(info->serial);
  if (product.find(" in=") != std::string::npos || serial.find_first_of(" \t\r\n\v\f") != std::string::npos ||
      serial.find(" product=") != std::string::npos)
    return 0;
  char ids[64];
  std::snprintf(ids, sizeof ids, "vid=%04x pid=%04x", info->vendorId, info->productId);
  const std::string again = std::string("KELVANE-HID ") + ids + " serial=" + serial + " product=" + product +
                            " in=" + std::to_string(info->inputLength) + " out=" + std::to_string(info->outputLength);
  const auto reparsed = platform::ParseSocketHello(again, "/run/k.sock", &problem);
  if (!reparsed || reparsed->vendorId != info->vendorId || reparsed->productId != info->productId ||
      reparsed->inputLength != info->inputLength || reparsed->outputLength != info->outputLength ||
      reparsed->product != info->product)
    __builtin_trap();
  return 0;
}
