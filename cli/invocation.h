// One run of a kelvane-cli command: the arguments and options the command
// line gave it, its output streams, and - opened on first use - the link to
// the installation through the adapter the command line chose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/consolehost.h"
#include "cli/terminal.h"
#include "link/communicatie.h"
#include "platform/adapter.h"

namespace kelvane::cli {

// The station options of the command line.
struct LinkOptions {
  platform::AdapterChoice adapter;
  bool yes = false;    // confirmations are answered Yes
  bool stats = false;  // frames=, retries=, wall_ms=, bus_ms=, bus_actual_ms= on standard error at the end
  bool trace = false;  // every communication-history line on standard error as it happens
};

// The open link and the ChargePoint's firmware version, asked as the pages
// ask it before every action.
struct StationLink {
  TComKelvane& link;
  int version;
};


class Invocation {
 public:
  // errIsTerminal: standard error is a terminal, so long commands show
  // their progress on it.
  // models: the pages' models the host creates for page commands (may be
  // null: commands that run no page flow).
  // inOrder: the command's options as they were given (a flag's value is
  // empty).
  using GivenOption = std::pair<std::string, std::string>;
  Invocation(std::string command, std::vector<std::string> arguments, std::map<std::string, std::string> options,
             LinkOptions linkOptions, platform::AdapterFactory factory, const ModelRegistry* models, std::FILE* out,
             std::FILE* err, bool errIsTerminal, std::vector<GivenOption> inOrder = {});
  ~Invocation();
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;

  const std::string& Command() const { return command_; }
  // The command's arguments in order; the parser guarantees their number.
  const std::string& Argument(std::size_t index) const { return arguments_.at(index); }
  // A command option's value; nullopt when it was not given.
  std::optional<std::string> Option(std::string_view name) const;
  // The command's options in the order given, repeated ones every time.
  const std::vector<GivenOption>& OptionsInOrder() const { return inOrder_; }

  // The output streams.  Both wipe the progress line first, so that what a
  // command prints starts on a line of its own.
  std::FILE* Out();
  std::FILE* Err();

  // A usage problem: the problem and the hint to --help on standard error;
  // returns 2.
  int Usage(std::string_view problem);
  // A refusal or a failure with the tool's message; returns 1.
  int Fail(std::u16string_view message);

  // The first `count` arguments as numbers (decimal, or hex with 0x) of at
  // most 32 bits; problem is the usage message for the first that is none.
  struct Numbers {
    std::vector<std::uint32_t> values;
    std::string problem;
  };
  Numbers NumberArguments(std::size_t count) const;

  // Opens the link and asks the ChargePoint's firmware version.  nullptr
  // when the adapter cannot be opened (the problem is printed; status 2),
  // cannot be reached for a reason its binding names (printed; status 1),
  // or the ChargePoint does not answer (the link printed its message;
  // status 1); ConnectStatus() is then the exit status.
  StationLink* Connect();
  int ConnectStatus() const { return connectStatus_; }

  // The action host of a page command: the link and the pages' models,
  // without asking the version (the page flows ask it themselves).
  // nullptr when the adapter cannot be opened or reached, as for Connect;
  // ConnectStatus() is then the exit status.
  ConsoleHost* Host();
  // The action host of a command that talks to no station: the pages'
  // models on a link that reaches no adapter.
  ConsoleHost* OfflineHost();
  // The bar a page flow steps: the progress line, or none when it is off.
  platform::ProgressBar* ActionBar();
  // The end of a page command: the action's final information label on
  // standard output; 0 only when it reads the complete text and no error
  // or warning dialog was shown, 1 otherwise.
  int FinishPage(const InfoLabel& label, std::u16string_view complete);
  // True when an error or warning dialog was shown.
  bool ProblemShown() const { return session_ && session_->ProblemShown(); }

  // True when the link showed a failure message during the command: the
  // command failed, whatever it printed before (exit 1).
  bool LinkFailed() const;

  // After the runner: wipes the progress line, prints --stats, closes the
  // link (the simulated installation saves its state).  False when the
  // state could not be saved (said on standard error): the command failed.
  bool Finish();

 private:
  std::string command_;
  std::vector<std::string> arguments_;
  std::map<std::string, std::string> options_;
  std::vector<GivenOption> inOrder_;
  LinkOptions linkOptions_;
  platform::AdapterFactory factory_;
  const ModelRegistry* models_;
  std::FILE* out_;
  std::FILE* err_;
  ProgressLine progress_;  // before the session: the session's trace prints through it
  std::unique_ptr<ConsoleHost> session_;
  std::unique_ptr<StationLink> station_;
  bool versionAsked_ = false;
  int connectStatus_ = 0;
};

}  // namespace kelvane::cli
