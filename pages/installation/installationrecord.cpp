/*
 * Turns the pages' values into the content of a configuration file, compares two such contents,
 * and names, lists and prunes the automatic backups. WriteSettingsSection and
 * WriteConnectorSections fill an IniStore section by section, each value shaped by FileValue or by
 * the connector key's kind, and Differences walks those same keys in the same order. Backup names
 * come from BackupFileName, which BackupsOf then finds and sorts by name, and PruneBackups removes
 * the oldest of them beyond a count.
 */
#include "pages/installation/installationrecord.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "core/conversie.h"
#include "core/text.h"

namespace kelvane::installation {
namespace {

namespace fs = std::filesystem;

std::u16string Decimal(long long n) { return Widen(std::to_string(n)); }

// The store keys of the Connectors page that Save reads besides the table's.
constexpr std::u16string_view kStoreSerial = u"Serial";
constexpr std::u16string_view kStoreVersion = u"Version";
// The store spells this key differently from the file key below, so the RF value is read under one
// name and written under the other.
constexpr std::u16string_view kStoreRf = u"RFCommunicatie";
constexpr std::u16string_view kKeyRfCommunication = u"RFCommunication";
// Boxes from this version on have an RF partner.
constexpr long long kRfFromVersion = 0x400;
// The RF type that is no partner.
constexpr std::u16string_view kNoRfPartner = u"None";

constexpr std::u16string_view kKeyAvailable = u"Available";
constexpr std::u16string_view kKeyNetworkName = u"Name";

constexpr std::u16string_view kBackupExt = u".amq";
constexpr int kMaxSequence = 99;

// The name must be strictly longer than prefix plus extension, so "K1_.amq" for prefix "K1_" is
// not taken as a backup; the extension comparison is case-sensitive.
bool IsBackupName(std::u16string_view name, std::u16string_view prefix) {
  return name.size() > prefix.size() + kBackupExt.size() && name.substr(0, prefix.size()) == prefix &&
         name.substr(name.size() - kBackupExt.size()) == kBackupExt;
}

}  // namespace

std::u16string WithConfigExtension(std::u16string name) {
  // The dot counts only after the last slash, so "dir.v2/conf" has no extension and becomes
  // "dir.v2/conf.amq", while "conf.txt" becomes "conf.txt.amq".
  const std::size_t dot = name.find_last_of(u'.');
  const std::size_t slash = name.find_last_of(u"/\\");
  const bool hasExt = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
  if (!hasExt || !SameText(std::u16string_view(name).substr(dot + 1), kConfigExt))
    name += u"." + std::u16string(kConfigExt);
  return name;
}

std::u16string UnreadableFile(std::u16string_view name, std::u16string_view reason) {
  return u"The file " + std::u16string(name) + u" cannot be read: " + std::u16string(reason) +
         u"\r\n\r\nChoose another file.";
}

std::u16string SaveFailed(std::u16string_view name, std::u16string_view reason) {
  return u"The configuration could not be saved as " + std::u16string(name) + u": " + std::u16string(reason) +
         u"\r\n\r\nThe file is unchanged. Choose another folder or file name.";
}

std::u16string ConnectorSection(int n) { return u"Connector" + Decimal(n); }

std::u16string FileValue(Kind kind, std::u16string_view shown) {
  switch (kind) {
    // Text that is no number counts as 0, so "yes" is written "0".
    case Kind::Boolean: return ParseInteger(shown).value_or(0) != 0 ? u"1" : u"0";
    case Kind::Integer: {
      const std::optional<long long> n = ParseInteger(shown);
      // Leading zeros and signs are normalised, e.g. "007" gives "7"; "abc" is kept as typed.
      return n ? Decimal(*n) : std::u16string(shown);
    }
    case Kind::Text: break;
  }
  return std::u16string(shown);
}

void WriteSettingsSection(const std::function<std::u16string(std::u16string_view key)>& shown, IniStore& file) {
  for (const FileKey& k : kSettingsKeys) file.WriteString(kSecSettings, k.key, FileValue(k.kind, shown(k.key)));
}

void WriteConnectorSections(const IniStore& conStore, IniStore& file) {
  for (int n = kFirstConnector; n <= kLastConnector; ++n) {
    const std::u16string section = ConnectorSection(n);
    if (!conStore.ReadBool(section, kKeyAvailable, false)) continue;
    // A missing Serial falls back to all zeros and so skips the position, as a zero serial does.
    if (HexToInt(conStore.ReadString(section, kStoreSerial, u"0000000")) == 0) continue;
    // The version is read as hex: "0400" gives 0x400 and qualifies, while a missing version reads
    // as 0 and drops RFCommunication from the section.
    const bool rfKnown = HexToInt(conStore.ReadString(section, kStoreVersion, u"0000")) >= kRfFromVersion;
    for (const ConnectorKey& k : kConnectorKeys) {
      if (k.key == kKeyRfCommunication) {
        if (!rfKnown) continue;
        // The store names the RF partner's type; a number is taken as a switch.
        const std::u16string rf = conStore.ReadString(section, kStoreRf, kNoRfPartner);
        const std::optional<long long> n = ParseInteger(rf);
        // "2" means a partner and "0" means none; a non-number means a partner unless it is empty
        // or equals "None" under SameText.
        const bool partner = n ? *n != 0 : !rf.empty() && !SameText(rf, kNoRfPartner);
        file.WriteString(section, k.key, partner ? u"1" : u"0");
        continue;
      }
      if (k.kind == Kind::Boolean) {
        file.WriteBool(section, k.key, conStore.ReadBool(section, k.key, k.missing == u"1"));
      } else if (k.kind == Kind::Integer) {
        // Dereferencing is sound only because every Integer entry in kConnectorKeys has a missing
        // value that parses ("1", "0", "1000").
        file.WriteInteger(section, k.key, conStore.ReadInteger(section, k.key, *ParseInteger(k.missing)));
      } else {
        file.WriteString(section, k.key, conStore.ReadString(section, k.key, k.missing));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Comparing

std::u16string DifferenceLine(const Difference& d) {
  return d.section + u"." + d.key + u": station=" + d.station + u" file=" + d.file;
}

std::vector<Difference> Differences(const IniStore& station, const IniStore& file) {
  std::vector<Difference> out;
  // ReadString without a default makes a key absent on both sides equal, and a key absent on one
  // side compare as empty against the other's value.
  auto compare = [&](std::u16string_view section, std::u16string_view key) {
    std::u16string s = station.ReadString(section, key), f = file.ReadString(section, key);
    if (s != f) out.push_back({std::u16string(section), std::u16string(key), std::move(s), std::move(f)});
  };
  for (std::u16string_view key : kNetworkKeys)
    if (key != kKeyNetworkName) compare(kSecNetwork, key);
  for (const FileKey& k : kSettingsKeys) compare(kSecSettings, k.key);
  for (int n = kFirstConnector; n <= kLastConnector; ++n) {
    const std::u16string section = ConnectorSection(n);
    const bool inStation = station.ReadBool(section, kKeyAvailable, false);
    const bool inFile = file.ReadBool(section, kKeyAvailable, false);
    if (!inStation && !inFile) continue;
    // A position in use on one side only yields a single Available difference, so its other keys
    // are not listed against empty values.
    if (inStation != inFile) {
      out.push_back({section, std::u16string(kKeyAvailable), inStation ? u"1" : u"0", inFile ? u"1" : u"0"});
      continue;
    }
    for (const ConnectorKey& k : kConnectorKeys) compare(section, k.key);
  }
  compare(kSecKelvane, kKeyModel);
  return out;
}

// ---------------------------------------------------------------------------
// Backups

std::u16string SerialForFileName(std::u16string_view serial) {
  // Each rejected character maps to one '-', so "AB 12/3" becomes "AB-12-3" and the length is
  // kept.
  std::u16string out;
  for (char16_t c : serial) {
    const bool keep = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-';
    out.push_back(keep ? c : u'-');
  }
  return out.empty() ? std::u16string(u"unknown") : out;
}

std::u16string BackupFileName(std::u16string_view serial, const std::tm& time, int sequence) {
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the fixed-width fields keep
  // names in time order when sorted as text.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  std::u16string name = SerialForFileName(serial) + u"_" + Widen(stamp);
  if (sequence > 1) {
    char seq[8];
    // Sequence 3 appends "_03"; anything above 99 is clamped and writes the same name as 99.
    std::snprintf(seq, sizeof seq, "_%02d", std::min(sequence, kMaxSequence));
    name += Widen(seq);
  }
  return name + std::u16string(kBackupExt);
}

std::vector<fs::path> BackupsOf(const fs::path& folder, std::u16string_view serial) {
  const std::u16string prefix = SerialForFileName(serial) + u"_";
  std::vector<fs::path> found;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list; an error while iterating ends the listing
  // with what was found so far.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // Entries whose type cannot be read are skipped, as are folders and other non-regular files.
    if (!it->is_regular_file(typeError)) continue;
    if (IsBackupName(it->path().filename().u16string(), prefix)) found.push_back(it->path());
  }
  // The names sort as their times: the date and time run from the year
  // down, a sequence after them.
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().u16string() < b.filename().u16string(); });
  return found;
}

std::vector<fs::path> PruneBackups(const fs::path& folder, std::u16string_view serial, std::size_t keep) {
  std::vector<fs::path> backups = BackupsOf(folder, serial);
  std::vector<fs::path> removed;
  // Writing the bound as i + keep avoids unsigned underflow when there are fewer backups than
  // keep: with 52 backups and keep 50, indices 0 and 1 go.
  for (std::size_t i = 0; i + keep < backups.size(); ++i) {
    std::error_code ec;
    // A file that cannot be removed stays on disk and is left out of the returned list.
    if (fs::remove(backups[i], ec)) removed.push_back(backups[i]);
  }
  return removed;
}

}  // namespace kelvane::installation
