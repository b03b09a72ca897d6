#include "pages/connectors/connectorsroutines.h"

#include "core/conversie.h"
#include "core/generations.h"

namespace kelvane::connectors {
namespace {

// What the failed read of a box's configuration gives.
const std::string kNoConText(conlayout::kConTextLength, '0');

std::string_view Chars(std::string_view text, const conlayout::ConFieldPlace& p) {
  if (p.at - 1 >= text.size()) return {};
  return text.substr(p.at - 1, p.width);
}

// Compares a field of both texts; a text too short to hold it compares as
// empty, so a field the read could not reach counts as different.
bool SameField(std::string_view a, std::string_view b, conlayout::ConField field) {
  const conlayout::ConFieldPlace& p = conlayout::PlaceOf(field);
  return Chars(a, p) == Chars(b, p);
}

void Announce(TComKelvane& link, int version, const Area& area, bool read) {
  link.ProgressEEPROMLength(version, area.address, area.length, read);
}

}  // namespace

bool Readconnector(TComKelvane& link, StationData& connectorData, int swVersion, int connID) {
  const ClassLayout& layout = LayoutFor(swVersion);
  if (layout.cls == gen::Generation::A) return false;

  if (connID == 0) {
    for (const Area& area : layout.ReadAreas()) {
      std::string hex = link.ReadEEPROM(kChargePoint, swVersion, area.address, area.length);
      if (hex.empty()) return false;
      connectorData.push_back(std::move(hex));
    }
    return true;
  }

  if (connectorData.empty()) return false;  // position 0 was not read
  const std::string_view entry = EntryOf(connectorData.front(), layout, connID);
  if (!SlotInUse(entry, layout)) return true;
  const int version = EntryVersion(entry, layout);
  std::string cfg = link.ReadConConfig(connID, version);
  // A box that did not answer fails the read (the link has named it): its
  // position decoded from the zeros that stand for no answer would show
  // settings the box does not hold, as if read.
  if (cfg == kNoConText) return false;
  connectorData.push_back(std::move(cfg));
  if (version >= gen::kBoxCcidLineFrom) connectorData.push_back(CcidLine(link.ReadCCID(connID, version)));
  return true;
}

bool Programconnector(TComKelvane& link, const TConList& list, const StationData& connectorData, int swVersion,
                      int connID) {
  const ClassLayout& layout = LayoutFor(swVersion);
  if (connID == 0) {
    if (connectorData.size() < 2) return false;
    const Area table = layout.TableArea();
    if (!link.WriteConnectorList(kChargePoint, swVersion, table.address, table.length, connectorData[0],
                                 list.Count()))
      return false;
    if (layout.rfTable &&
        !link.WriteEEPROM(kChargePoint, swVersion, layout.rfTable->address, layout.rfTable->length,
                          std::string_view(connectorData[1]).substr(0, kRfTableDigits)))
      return false;
    return true;
  }
  const TConItem& item = list.Items(connID);
  if (item.ConSerial != kEmptySerial && item.ConSerial != kUnknownBoxSerial) {
    link.ChangeAdress(item.ConSerial, connID, item.ConVersion);
    link.Pause(kAfterAddressChangeMs);
  }
  return true;
}

bool VerifyStation(TComKelvane& link, const StationData& connectorData, int /*sendRequest*/, int swVersion) {
  const ClassLayout& layout = LayoutFor(swVersion);
  if (layout.cls == gen::Generation::A) return true;
  // The table itself is not compared: entries of positions whose box is
  // not known yet keep the ChargePoint's own first bytes.
  const Area table = layout.TableArea();
  if (link.ReadEEPROM(kChargePoint, swVersion, table.address, table.length).empty()) return false;
  if (!layout.rfTable) return true;
  const std::string rf = link.ReadEEPROM(kChargePoint, swVersion, layout.rfTable->address, layout.rfTable->length);
  return !rf.empty() && connectorData.size() >= 2 && rf == connectorData[1];
}

bool WritesConConfig(const TComKelvane& link, int boxVersion) {
  return link.IsLMAdapter() && boxVersion >= gen::kBoxConfigCommandFrom;
}

bool VerifyConConfig(TComKelvane& link, int ConIndex, std::string_view connectorData, int /*sendRequest*/,
                     int swVersion) {
  using conlayout::ConField;
  const std::string cfg = link.ReadConConfig(ConIndex, swVersion);
  if (cfg.empty() || !SameField(cfg, connectorData, ConField::LightIntensity) ||
      !SameField(cfg, connectorData, ConField::AutoStart))
    return false;
  if (gen::InAny(gen::kBoxVerifiesRampUp, swVersion) && !SameField(cfg, connectorData, ConField::VerifyByte40))
    return false;
  if (swVersion >= gen::kBoxVerifiesSerialAsIdFrom && !SameField(cfg, connectorData, ConField::VerifyByte42))
    return false;
  return true;
}

void Progressbarconnector(TComKelvane& link, TConList& list, bool readwrite, bool readsettings, int swVersion) {
  const ClassLayout& layout = LayoutFor(swVersion);
  if (layout.cls == gen::Generation::A) return;
  const bool classC = layout.cls == gen::Generation::C;
  const Area table = layout.TableArea();

  if (readsettings) {
    // Class C counts the reads as reads whatever readwrite says.
    for (const Area& area : layout.ReadAreas()) Announce(link, swVersion, area, classC || readwrite);
  } else if (readwrite) {
    Announce(link, swVersion, table, true);
    if (layout.rfTable) Announce(link, swVersion, *layout.rfTable, true);
  } else {
    // A position whose box is not known yet keeps the first bytes of its entry.
    const int entry = static_cast<int>(layout.table.entryLength);
    const int kept = static_cast<int>(layout.table.keptPrefix);
    for (int i = 0; i < list.Count(); ++i)
      Announce(link, swVersion, {table.address, list.Items(i).ConSerial == kUnknownBoxSerial ? entry - kept : entry},
               false);
    if (layout.rfTable) Announce(link, swVersion, *layout.rfTable, false);
  }

  if (layout.cls != gen::Generation::B) return;
  for (int n = 1; n < list.Count(); ++n) {
    TConItem& item = list.Items(n);
    if (item.ConSerial == kEmptySerial) continue;
    if (item.ConVersion == 0) item.ConVersion = static_cast<std::int32_t>(link.GetFirmwareVersionconn());
    if (!link.IsLMAdapter())
      Announce(link, item.ConVersion,
               {static_cast<int>(conlayout::kBoxRecordAddress), static_cast<int>(conlayout::kBoxRecordLength)},
               readwrite);
  }
}

}  // namespace kelvane::connectors
