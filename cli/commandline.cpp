#include "cli/commandline.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "cli/terminal.h"
#include "core/silentabort.h"
#include "kelvane_version.h"

namespace kelvane::cli {
namespace {

constexpr const char* kProgram = "kelvane-cli";
constexpr const char* kHint = "Try kelvane-cli --help.";
constexpr const char* kStationGroup = "Station options";
// The commands' own options as given before the command name: the parser
// meets them before it knows the command, so the program takes each of them
// for every command and hands the value to the command that declares it.
// Never shown by --help (the command's help shows them).
constexpr const char* kBeforeCommandGroup = "before the command";
// The value a bare --simulator stands for; --simulator=VALUE gives VALUE.
// CLI11 gives a bare flag its default value, and "" would not be reported.
constexpr const char* kBareFlag = "\x1f";

constexpr const char* kAdapterNeedsValue = "--adapter needs a value, for example socket:/tmp/kelvane.sock or usb";

// What the command line gave, filled by the parser's callbacks.
struct Parsed {
  bool version = false;
  LinkOptions link;
  std::string adapterProblem;  // the first bad --adapter value
  std::string simulatorText;   // written by CLI11; the callbacks read the values
  std::map<std::string, std::vector<std::string>> arguments;           // per command
  std::map<std::string, std::map<std::string, std::string>> options;  // per command, given after it
  std::map<std::string, std::string> beforeCommand;                   // command options given before it
  // Every command option in the order given: the command it was given
  // after (empty: before the command), its name and its value.
  struct Given {
    std::string command, name, value;
  };
  std::vector<Given> inOrder;
};

// The global options: what --help says, and how each is taken.
using Bind = CLI::Option* (*)(CLI::App& app, const GlobalOptionDef& def, Parsed& parsed);

struct GlobalOption {
  GlobalOptionDef def;
  Bind bind;
};

// --adapter's help names the adapters this build lacks, so that nobody
// looks for a USB adapter the program cannot reach.
std::string AdapterHelp() {
  std::string help = "use a peer on a Unix-domain socket (kelvane-sim --listen), or the USB adapter (the default)";
  if (!platform::BuildHasSocketPeer()) help += "; this build has no socket peer (Linux builds only)";
  if (!platform::BuildHasUsbAdapter()) help += "; this build has no USB support (hidapi was missing)";
  return help;
}

const std::vector<GlobalOption>& GlobalOptionTable() {
  static const std::vector<GlobalOption> table = {
      {{"--version", "", "print the version and exit", false},
       [](CLI::App& app, const GlobalOptionDef& s, Parsed& p) { return app.add_flag(s.name, p.version, s.help); }},
      {{"--simulator", "[=k=v,...]",
        "use the simulated installation in this process; keys: fw, adapter=lm|standard, boxes, latency (ms), "
        "drop, corrupt, split, late (probabilities 0..1), split-at=random|etx, unplug-after (frames), silent "
        "(units, e.g. 3+5), seed, state=FILE",
        true},
       [](CLI::App& app, const GlobalOptionDef& s, Parsed& p) {
         // The last of --simulator and --adapter counts: each takes effect
         // as it is parsed.
         return app.add_flag(s.name + "{" + kBareFlag + "}", p.simulatorText, s.help)
             ->trigger_on_parse()
             ->each([&p](const std::string& value) {
               p.link.adapter = platform::AdapterChoice{};
               p.link.adapter.kind = platform::AdapterChoice::Kind::Simulator;
               p.link.adapter.simulatorOptions = value == kBareFlag ? "" : value;
             });
       }},
      {{"--adapter", "socket:PATH|usb", AdapterHelp(), true},
       [](CLI::App& app, const GlobalOptionDef& s, Parsed& p) {
         return app.add_option(s.name)->description(s.help)->trigger_on_parse()->each([&p](const std::string& value) {
           std::string problem;
           if (const auto choice = platform::ParseAdapterValue(value, &problem)) p.link.adapter = *choice;
           else if (p.adapterProblem.empty()) p.adapterProblem = problem;
         });
       }},
      {{"--stats", "", "print frames=, retries=, wall_ms=, bus_ms=, bus_actual_ms= on standard error", true},
       [](CLI::App& app, const GlobalOptionDef& s, Parsed& p) { return app.add_flag(s.name, p.link.stats, s.help); }},
      {{"--yes", "", "answer Yes to the tool's confirmations", true},
       [](CLI::App& app, const GlobalOptionDef& s, Parsed& p) { return app.add_flag(s.name, p.link.yes, s.help); }},
      {{"--trace", "",
        "print every line of the communication history (frames written and read, the adapter's arrival and "
        "removal) on standard error as it happens",
        true},
       [](CLI::App& app, const GlobalOptionDef& s, Parsed& p) { return app.add_flag(s.name, p.link.trace, s.help); }},
  };
  return table;
}

// --help as the registry and the option table have it: option values as the
// definitions name them, arguments by their names alone, and the group of command
// options before the command left out.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    label("SUBCOMMAND", "COMMAND");
    label("SUBCOMMANDS", "COMMANDS");
    label("Subcommands", "Commands");
    label("Positionals", "Arguments");
    column_width(kNameColumn);
  }

  // Descriptions are wrapped to the width of a terminal.
  static constexpr std::size_t kNameColumn = 30;
  static constexpr std::size_t kWidth = 80;

  static std::string Wrap(const std::string& text, std::size_t width = kWidth - kNameColumn - 2) {
    std::string out, line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
  }

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string out = make_description(app) + make_usage(app, std::move(name)) + make_positionals(app);
    for (const std::string& group : app->get_groups()) {
      if (group.empty() || group == kBeforeCommandGroup) continue;
      const auto opts =
          app->get_options([&](const CLI::Option* opt) { return opt->get_group() == group && opt->nonpositional(); });
      if (!opts.empty()) out += make_group(group, false, opts);
    }
    return out + make_subcommands(app, mode) + "\n" + make_footer(app);
  }

  std::string make_description(const CLI::App* app) const override {
    const std::string& text = app->get_description();
    return text.empty() ? std::string() : Wrap(text, kWidth) + "\n";
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_name(), Wrap(sub->get_description()), column_width_);
    return out.str();
  }

  std::string make_option_desc(const CLI::Option* opt) const override { return Wrap(opt->get_description()); }

  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    if (positional) return opt->get_name(true, false);
    // A flag's default value shows as "{...}" after its name: not for users.
    std::string name = opt->get_name(false, true);
    for (std::size_t open; (open = name.find('{')) != std::string::npos;)
      name.erase(open, name.find('}', open) - open + 1);
    return name;
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional()) return {};
    const std::string& text = opt->get_option_text();
    if (text.empty()) return {};
    return text.front() == '[' ? text : " " + text;
  }
};

std::string MainDescription() {
  return "kelvane-cli: the tool's functions without a window, for scripts, tests and service engineers at a "
         "terminal.";
}

std::string MainFooter() {
  return "Options may stand before or after the command; COMMAND --help describes one.\n"
         "UNIT: 128 the ChargePoint, 1 to 20 a ChargeBox.  Numbers are decimal or 0x-hex.\n"
         "On a terminal, long commands show their progress on one line of standard error.\n"
         "Exit status: 0 done, 1 the station (or the file) failed, 2 bad usage.";
}

// The footer of a station command's help: the station options by name.
std::string StationFooter() {
  std::string names;
  for (const GlobalOption& o : GlobalOptionTable()) {
    if (!o.def.station) continue;
    names += "  " + o.def.name;
    if (!o.def.valueText.empty()) names += (o.def.valueText.front() == '[' ? "" : " ") + o.def.valueText;
  }
  return std::string(kStationGroup) + ", before or after the command (kelvane-cli --help):\n" + names;
}

class CommandLine {
 public:
  explicit CommandLine(const CommandRegistry& registry) : app_(MainDescription(), kProgram) {
    app_.formatter(std::make_shared<HelpFormatter>());
    app_.footer(MainFooter());
    app_.set_help_flag("-h,--help", "print this help and exit");
    // Options are "--name" everywhere; on Windows the parser would otherwise
    // take a word beginning with "/" (a rooted path) for an option.  Set
    // before the commands are added: they take it from the program.
    app_.allow_windows_style_options(false);
    // Words and options nobody takes are collected, not thrown, so that the
    // program names them in its own messages.
    app_.allow_extras();
    // One command per line: a later command name is an extra word.
    app_.require_subcommand(0, 1);
    for (const GlobalOption& o : GlobalOptionTable()) {
      CLI::Option* opt = o.bind(app_, o.def, parsed_);
      if (!o.def.valueText.empty()) opt->option_text(o.def.valueText);
      if (o.def.station) opt->group(kStationGroup);
      globals_[o.def.name] = opt;
    }
    std::map<std::string, bool> commandOptions;  // name: whether it is a flag
    for (const CommandDef& c : registry.Commands()) {
      AddCommand(c);
      for (const OptionDef& o : c.options) commandOptions[o.name] = o.flag;
    }
    for (const auto& [name, flag] : commandOptions)
      Take(flag ? app_.add_flag(name) : app_.add_option(name), "", name, flag)->group(kBeforeCommandGroup);
  }

  CLI::App& App() { return app_; }
  Parsed& Given() { return parsed_; }
  // Whether a global option appeared on the line.
  bool Gave(const std::string& name) const { return globals_.at(name)->count() > 0; }

 private:
  void AddCommand(const CommandDef& c) {
    CLI::App* sub = app_.add_subcommand(c.name, c.help);
    sub->group("Commands");
    // Options the command does not know go to the program: the global
    // options after the command, and unknown ones to the extras.
    sub->fallthrough();
    sub->set_help_flag("-h,--help", "print this help and exit");
    std::vector<std::string>& arguments = parsed_.arguments[c.name];
    arguments.resize(c.arguments.size());  // never resized again: the parser writes into it
    for (std::size_t i = 0; i < c.arguments.size(); ++i) {
      CLI::Option* argument = sub->add_option(c.arguments[i].name, arguments[i])->description(c.arguments[i].help);
      if (c.arguments[i].required) argument->required();
    }
    for (const OptionDef& o : c.options)
      Take(o.flag ? sub->add_flag(o.name) : sub->add_option(o.name), c.name, o.name, o.flag)
          ->description(o.help)
          ->option_text(o.valueName);
    sub->footer(c.talksToStation ? StationFooter() : std::string());
  }

  // Records each occurrence of a command option as it is parsed (command:
  // the one it follows, "" before the command).
  CLI::Option* Take(CLI::Option* option, const std::string& command, const std::string& name, bool flag) {
    return option->trigger_on_parse()->each([this, command, name, flag](const std::string& given) {
      const std::string value = flag ? std::string() : given;
      if (command.empty()) parsed_.beforeCommand[name] = value;
      else parsed_.options[command][name] = value;
      parsed_.inOrder.push_back({command, name, value});
    });
  }

  CLI::App app_;
  Parsed parsed_;
  std::map<std::string, CLI::Option*> globals_;
};

int Usage(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "%s\n%s\n", problem.c_str(), kHint);
  return 2;
}

bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The option a CLI11 "value missing" error names: its text begins "NAME: ".
std::string OptionOf(const CLI::ParseError& e) {
  const std::string what = e.what();
  return what.substr(0, what.find(':'));
}

// Runs a command's runner; a runner that fails unexpectedly ends with 1
// and says so, never with a crash.  A command the link reported a failure
// in, or whose simulated installation could not save its state, failed,
// whatever the runner made of it.
int RunCommand(const CommandDef& def, Invocation& in) {
  int status;
  try {
    status = def.run(in);
  } catch (const SilentAbort&) {
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(in.Err(), "Unexpected error: %s\n", e.what());
    status = 1;
  }
  if (status == 0 && in.LinkFailed()) status = 1;
  if (!in.Finish() && status == 0) status = 1;
  return status;
}

}  // namespace

const std::vector<GlobalOptionDef>& GlobalOptions() {
  static const std::vector<GlobalOptionDef> defs = [] {
    std::vector<GlobalOptionDef> s;
    for (const GlobalOption& o : GlobalOptionTable()) s.push_back(o.def);
    return s;
  }();
  return defs;
}

int RunCommandLine(const CommandRegistry& registry, const std::vector<std::string>& args,
                   const platform::AdapterFactory& factory, std::FILE* out, std::FILE* err,
                   const ModelRegistry* models) {
  CommandLine line(registry);
  CLI::App& app = line.App();
  if (args.empty()) {
    std::fputs(app.help().c_str(), err);
    return 2;
  }

  bool argumentsMissing = false;
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::RequiredError&) {
    // A command's argument is missing; unknown options are named first.
    argumentsMissing = true;
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string option = OptionOf(e);
    return Usage(err, option == "--adapter" ? kAdapterNeedsValue : option + " needs a value.");
  } catch (const CLI::ParseError& e) {
    return Usage(err, e.what());
  }

  Parsed& given = line.Given();
  if (given.version) {
    std::fprintf(out, "%s %s\n", kProgram, KELVANE_VERSION);
    return 0;
  }
  const std::vector<std::string> extras = app.remaining();
  const auto option = std::find_if(extras.begin(), extras.end(), IsOptionWord);
  const auto word = std::find_if_not(extras.begin(), extras.end(), IsOptionWord);
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) {
    if (word != extras.end()) {
      std::fprintf(err, "Unknown command '%s'. %s\n", word->c_str(), kHint);
      return 2;
    }
    if (option != extras.end()) return Usage(err, "unknown option " + *option);
    return Usage(err, "No command given.");
  }

  const CommandDef& def = *registry.Find(chosen.front()->get_name());
  if (option != extras.end()) return Usage(err, "unknown option " + *option);
  std::map<std::string, std::string> options = given.options[def.name];
  for (const auto& [name, value] : given.beforeCommand) {
    const bool declared = std::any_of(def.options.begin(), def.options.end(),
                                      [&name = name](const OptionDef& o) { return o.name == name; });
    if (!declared) return Usage(err, "unknown option " + name);
    options.emplace(name, value);  // given after the command too: that one counts
  }
  if (argumentsMissing || word != extras.end())
    return Usage(err, def.wrongCountMessage.empty() ? def.name + ": wrong number of arguments."
                                                     : def.wrongCountMessage);
  if (!def.talksToStation)
    for (const GlobalOptionDef& o : GlobalOptions())
      if (o.station && line.Gave(o.name))
        return Usage(err, def.name + " does not talk to the station: " + o.name + " does not apply.");
  if (!given.adapterProblem.empty()) return Usage(err, given.adapterProblem);

  std::vector<Invocation::GivenOption> inOrder;
  for (const Parsed::Given& g : given.inOrder)
    if (g.command == def.name || g.command.empty()) inOrder.emplace_back(g.name, g.value);
  Invocation invocation(def.name, given.arguments[def.name], std::move(options), given.link, factory, models, out,
                        err, IsTerminal(err), std::move(inOrder));
  return RunCommand(def, invocation);
}

}  // namespace kelvane::cli
