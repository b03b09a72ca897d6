// The whitelist on the command line: its Read, Program and Clear run on the
// panel's model, as the window runs them, with card lists as CSV.
//
//   whitelist read [--csv FILE]   the label, then the cards as CSV (or into FILE)
//   whitelist program FILE.csv    read (for the header), the file into the table, Program
//   whitelist clear               Clear
//
// --yes answers the questions of Program and Clear; without it they are
// answered No and nothing is written.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/registry.h"
#include "core/text.h"
#include "pages/whitelist/whitelistmodel.h"

namespace kelvane::whitelist {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRead = "read";
constexpr const char* kProgram = "program";
constexpr const char* kClear = "clear";

// The panel's model in the command's host; nullptr (and the exit status in
// status) when there is none.
WhitelistModel* ModelOf(cli::Invocation& in, int& status) {
  cli::ConsoleHost* host = in.Host();
  if (host == nullptr) {
    status = in.ConnectStatus();
    return nullptr;
  }
  WhitelistModel* model = host->FindModel<WhitelistModel>();
  if (model == nullptr) status = in.Fail(u"The whitelist is not part of this program.");
  return model;
}

int Read(cli::Invocation& in, const std::optional<std::string>& csvFile) {
  int status = 0;
  WhitelistModel* model = ModelOf(in, status);
  if (model == nullptr) return status;
  TextLabel label;
  model->ReadList(&label, in.ActionBar());
  status = in.FinishPage(label, kReadTexts.complete);
  if (status != 0) return status;
  if (csvFile) {
    if (const auto error = model->ExportFile(fs::path(FromUtf8(*csvFile))))
      return in.Fail(u"The card list could not be saved to " + FromUtf8(*csvFile) + u": " + FromUtf8(*error));
    return 0;
  }
  const std::string csv = CardsToCsv(model->Cards());
  std::fwrite(csv.data(), 1, csv.size(), in.Out());
  return 0;
}

int Program(cli::Invocation& in, const std::string& file) {
  // The file is checked before anything is sent.
  const CardListLoad load = LoadCardList(fs::path(FromUtf8(file)));
  if (load.fileProblem) return in.Usage(ToUtf8(*load.fileProblem) + ".");
  if (!load.csv.problems.empty()) {
    for (const CsvProblem& p : load.csv.problems) std::fprintf(in.Err(), "%s\n", ToUtf8(ProblemLine(p)).c_str());
    return in.Fail(u"The card list " + FromUtf8(file) + u" was not programmed; nothing was sent.");
  }
  int status = 0;
  WhitelistModel* model = ModelOf(in, status);
  if (model == nullptr) return status;
  // The read gives the list version and the last entry that Program writes.
  TextLabel label;
  model->ReadList(&label, in.ActionBar());
  if (label.Text() != kReadTexts.complete) return in.FinishPage(label, kReadTexts.complete);
  model->SetCards(load.csv.cards);
  model->ProgramList(&label, in.ActionBar());
  // A card list without cards clears the station's list.
  return in.FinishPage(label, label.Text() == kClearTexts.complete ? kClearTexts.complete : kProgramTexts.complete);
}

int Clear(cli::Invocation& in) {
  int status = 0;
  WhitelistModel* model = ModelOf(in, status);
  if (model == nullptr) return status;
  TextLabel label;
  model->ClearList(&label, in.ActionBar());
  return in.FinishPage(label, kClearTexts.complete);
}

int RunWhitelist(cli::Invocation& in) {
  const std::string& action = in.Argument(0);
  const std::string& file = in.Argument(1);
  const std::optional<std::string> csv = in.Option("--csv");
  if (action == kRead) {
    if (!file.empty()) return in.Usage("whitelist read takes no FILE; --csv FILE writes the cards to a file.");
    if (csv && csv->empty()) return in.Usage("--csv needs a file.");
    return Read(in, csv);
  }
  if (csv) return in.Usage("--csv belongs to whitelist read.");
  if (action == kProgram) {
    if (file.empty()) return in.Usage("whitelist program needs the card list FILE.csv.");
    return Program(in, file);
  }
  if (action == kClear) {
    if (!file.empty()) return in.Usage("whitelist clear takes no FILE.");
    return Clear(in);
  }
  return in.Usage("whitelist " + action + ": the action is read, program or clear.");
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "whitelist",
      .help = "the ChargePoint's white list of RFID cards: read (prints the cards as CSV after the information "
              "label), program FILE.csv, clear",
      .arguments = {{"ACTION",
                     "read: read the cards; program: read, then program the cards of FILE (a card list: CSV with the "
                     "header " +
                         std::string(kCsvHeader) +
                         "); clear: remove every card.  program and clear ask first: --yes agrees, otherwise nothing "
                         "is written"},
                    {"FILE", "program: the card list to program", false}},
      .options = {{"--csv", "FILE", "read: write the cards to this card list instead of standard output"}},
      .wrongCountMessage = "whitelist: give the action (read, program FILE.csv or clear).",
      .run = RunWhitelist,
  });
}

}  // namespace kelvane::whitelist
