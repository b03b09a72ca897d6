// The Connectors page's commands on the command line: every connector
// position of the installation read with the page's own routines into the
// page's store, printed as INI text.
#include <cstdio>

#include "cli/registry.h"
#include "core/text.h"
#include "pages/connectors/connectorsmodel.h"

namespace kelvane::connectors {
namespace {

// A store's sections as INI text: "[name]", its lines, an empty line
// between sections.
void PrintSections(std::FILE* out, const IniStore& store) {
  bool first = true;
  for (const IniStore::Section& section : store.Sections()) {
    if (!first) std::fputs("\n", out);
    first = false;
    std::fprintf(out, "[%s]\n", ToUtf8(section.name).c_str());
    for (const std::u16string& line : section.lines) std::fprintf(out, "%s\n", ToUtf8(line).c_str());
  }
}

int RunReadConnectors(cli::Invocation& in) {
  cli::StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  auto* model = in.Host()->FindModel<ConnectorsModel>();
  if (model == nullptr) return in.Fail(u"This program has no Connectors page.");
  const int version = s->version;
  if (LayoutFor(version).cls == gen::Generation::A) return in.Fail(ConnectorsNotReadable(version));

  // The read sequence of the page: the ChargePoint's item carries the
  // version, every position in turn, then the decoding.
  model->ConList().Items(0).ConVersion = version;
  model->Progressbarconnector(true, true, version);
  StationData data;
  for (int i = 0; i < model->GetConListCount(); ++i)
    if (!model->Readconnector(data, version, i)) return in.Fail(ReadConnectorFailed(model->ConList().Items(i).ConSerial));
  model->MemDataFromStation(data, version);
  PrintSections(in.Out(), model->MemData());
  return 0;
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "read-connectors",
      .help = "read every connector position (table, settings, ChargeBox configurations) and print the "
              "Connectors page's store as INI text",
      .run = RunReadConnectors,
  });
}

}  // namespace kelvane::connectors
