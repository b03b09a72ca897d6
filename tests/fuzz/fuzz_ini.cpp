// Configuration files from anywhere: any bytes.  A parsed file written out
// and parsed again must give the same written form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/envelope.h"
#include "core/inistore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  IniStore store = IniStore::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string once = store.Serialize();
  if (IniStore::Parse(once).Serialize() != once) __builtin_trap();
  (void)TestLegality(store, u"x.amq", EnvelopeKind::ConfigurationFile, nullptr);
  return 0;
}
