// The configuration envelope on any file: any bytes as a configuration file
// or a default file, tested for legality the way loading tests it (the
// magic value sealed in memory, nothing written), then sealed under a name
// the way saving seals it.  A file the tool has sealed, written out and
// read back, must be legal; a legal file must stay legal when tested again;
// and a section added by hand must make it illegal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/envelope.h"
#include "core/inistore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  if (size == 0) return 0;
  // The first byte picks the kind of file; the rest is the file.
  const EnvelopeKind kind = (data[0] & 1) != 0 ? EnvelopeKind::DefaultFile : EnvelopeKind::ConfigurationFile;
  const std::u16string name(kind == EnvelopeKind::DefaultFile ? kDefaultFileName : u"site.amq");
  IniStore file = IniStore::Parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  // Loading: the file's claimed name and code against what it holds.
  const LegalityResult loaded = TestLegality(file, name, kind, nullptr);
  if (loaded.legal) {
    if (loaded.computed.size() != 4 * (file.Sections().size() + 1)) __builtin_trap();
    if (!TestLegality(file, name, kind, nullptr).legal) __builtin_trap();
  }

  // Saving: sealed as the tool seals, through the file's bytes and back.
  // A file with a character its 8-bit code page lacks is refused before it
  // is written (SealAndWrite), so it never comes back.
  Seal(file, name);
  if (!file.FitsCp1252()) return 0;
  IniStore reread = IniStore::Parse(file.Serialize());
  if (!TestLegality(reread, name, kind, nullptr).legal) __builtin_trap();
  if (reread.ReadString(kSecFile, kKeyName) != name) __builtin_trap();

  // Tampering: a sealed value changed by hand is found.
  reread.WriteString(u"Tampered", u"Key", u"1");
  if (TestLegality(reread, name, kind, nullptr).legal) __builtin_trap();
  return 0;
}
