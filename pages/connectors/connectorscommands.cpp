// The Connectors page's commands on the command line: every connector
// position of the installation read with the page's own routines into the
// page's store, printed as INI text; the page's grid after Read Kelvane;
// and the page's list buttons and Program.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/registry.h"
#include "core/text.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/flow/stationactions.h"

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

// The page's model in the command's host; nullptr (and the exit status in
// status) when there is none.
ConnectorsModel* PageModelOf(cli::Invocation& in, int& status) {
  cli::ConsoleHost* host = in.Host();
  if (host == nullptr) {
    status = in.ConnectStatus();
    return nullptr;
  }
  ConnectorsModel* model = host->FindModel<ConnectorsModel>();
  if (model == nullptr) status = in.Fail(u"The Connectors page is not part of this program.");
  return model;
}

// The grid as text: a header line, then one line per position 1-20, the
// cells separated by tabs (a header's two lines joined by a space, the
// cable lock as yes or no).
void PrintGrid(std::FILE* out, const ConnectorsModel& model) {
  std::u16string header;
  for (int c = 0; c < kGridColumns; ++c) {
    std::u16string h(kColumnHeaders[c]);
    for (char16_t& ch : h)
      if (ch == u'\n') ch = u' ';
    header += (c == 0 ? u"" : u"\t") + h;
  }
  std::fprintf(out, "%s\n", ToUtf8(header).c_str());
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    std::u16string line;
    for (int c = 0; c < kGridColumns; ++c) {
      const std::u16string cell =
          c == kCableLockColumn ? std::u16string(model.CableLockChecked(row) ? u"yes" : u"no") : model.CellText(row, c);
      line += (c == 0 ? u"" : u"\t") + cell;
    }
    std::fprintf(out, "%s\n", ToUtf8(line).c_str());
  }
}

// connectors: Read Kelvane, then the grid.
int RunConnectors(cli::Invocation& in) {
  int status = 0;
  ConnectorsModel* model = PageModelOf(in, status);
  if (model == nullptr) return status;
  TextLabel label;
  ReadKelvane(*in.Host(), &label, in.ActionBar());
  status = in.FinishPage(label, kReadTexts.complete);
  if (label.Text() == kReadTexts.complete) PrintGrid(in.Out(), *model);
  return status;
}

// One list button with the row it acts on.
struct ListOperation {
  enum Kind { Add, Remove, Up, Down, Top, Bottom } kind;
  int row = 0;
};

// The row of --remove and --move: 1 to 20.
std::optional<int> RowOf(std::string_view text) {
  const ParsedNumber n = ParseNumber(text, kLastRow);
  if (n.status != ParsedNumber::Status::Ok || n.value < kFirstRow) return std::nullopt;
  return static_cast<int>(n.value);
}

// program-connectors: Read Kelvane, the list buttons in the order given,
// then the page's Program.
int RunProgramConnectors(cli::Invocation& in) {
  // The operations are checked before the link opens.
  std::vector<ListOperation> operations;
  for (const auto& [name, value] : in.OptionsInOrder()) {
    if (name == "--add") {
      operations.push_back({ListOperation::Add});
    } else if (name == "--remove") {
      const auto row = RowOf(value);
      if (!row) return in.Usage("--remove " + value + ": a row from 1 to 20.");
      operations.push_back({ListOperation::Remove, *row});
    } else if (name == "--move") {
      const std::size_t colon = value.find(':');
      const auto row = colon == std::string::npos ? std::nullopt : RowOf(std::string_view(value).substr(0, colon));
      const std::string direction = colon == std::string::npos ? std::string() : value.substr(colon + 1);
      const std::pair<const char*, ListOperation::Kind> directions[] = {
          {"up", ListOperation::Up}, {"down", ListOperation::Down}, {"top", ListOperation::Top},
          {"bottom", ListOperation::Bottom}};
      const auto d = std::find_if(std::begin(directions), std::end(directions),
                                  [&](const auto& p) { return direction == p.first; });
      if (!row || d == std::end(directions))
        return in.Usage("--move " + value + ": N:up, N:down, N:top or N:bottom, N a row from 1 to 20.");
      operations.push_back({d->second, *row});
    }
  }

  int status = 0;
  ConnectorsModel* model = PageModelOf(in, status);
  if (model == nullptr) return status;
  TextLabel label;
  ReadKelvane(*in.Host(), &label, in.ActionBar());
  if (label.Text() != kReadTexts.complete) return in.FinishPage(label, kReadTexts.complete);

  if (!operations.empty() && !model->StaticButtonsEnabled())
    return in.Fail(u"The connector list cannot be changed: the ChargePoint's \"Connector List\" setting is No.");
  for (const ListOperation& op : operations) {
    if (op.kind != ListOperation::Add) model->SelectRow(op.row);
    switch (op.kind) {
      case ListOperation::Add: {
        int used = 0;
        for (int r = kFirstRow; r <= kLastRow; ++r) used += model->ConList().Items(r).ConSerial != kEmptySerial;
        model->Add(&label);
        if (used == kLastRow) std::fprintf(in.Err(), "--add: all 20 positions are in use; nothing was added.\n");
        break;
      }
      case ListOperation::Remove: model->Remove(&label); break;
      case ListOperation::Up: model->MoveUp(&label); break;
      case ListOperation::Down: model->MoveDown(&label); break;
      case ListOperation::Top: model->ToTop(&label); break;
      case ListOperation::Bottom: model->ToBottom(&label); break;
    }
  }
  model->ProgramPage(&label, in.ActionBar());
  return in.FinishPage(label, kProgramTexts.complete);
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "read-connectors",
      .help = "read every connector position (table, settings, ChargeBox configurations) and print the "
              "Connectors page's store as INI text",
      .run = RunReadConnectors,
  });
  registry.Add({
      .name = "connectors",
      .help = "read the installation as Read Kelvane does and print the Connectors page's grid: a header line, then "
              "one tab-separated line per position 1-20",
      .run = RunConnectors,
  });
  registry.Add({
      .name = "program-connectors",
      .help = "read the installation as Read Kelvane does, run the Connectors page's list buttons in the order given, "
              "then its Program: the connector table written, the boxes moved to their positions, the installation "
              "restarted; the list options may be repeated and run in the order given",
      .options = {{"--add", "", "add a position for a ChargeBox not known yet (the first empty one)", true, true},
                  {"--remove", "N", "empty position N (1-20)", false, true},
                  {"--move", "N:DIR", "move position N (1-20) up, down, top or bottom", false, true}},
      .run = RunProgramConnectors,
  });
}

}  // namespace kelvane::connectors
