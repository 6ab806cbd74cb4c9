/*
 * Runs the setup program from start to exit code. It parses the command line, chooses and loads
 * the run language, opens the log and writes its header. Then it stops early for a bad switch, a
 * help request or a running product, and otherwise runs either the silent install or the wizard.
 * Every return passes through Finish, so the log ends with a result line and the same exit code
 * the function returns. The UI application, which also initialises COM, is created only after the
 * early exits, which is why their message boxes get no owner window.
 */
#include "startup/setup_entry.h"

#include "install/install_engine.h"
#include "install/install_log.h"
#include "install/running_check.h"
#include "install/uninstall_record.h"
#include "params/command_line.h"
#include "params/languages.h"
#include "params/product_params.h"
#include "params/resource_names.h"
#include "wizard/setup_form.h"
#include "wizard/silent_setup.h"
#include "wizard/texts.h"

namespace startup {

using platform::Text;

namespace {

// Writes the two closing log lines and hands the code back, so that each exit of RunSetup can be a
// single return Finish(...).
int Finish(install::InstallLog& log, const Text& result, int code) {
  log.Line({u"Result: ", result});
  log.Line({u"Exit code: ", install::NumberText(code)});
  return code;
}

}  // namespace

int RunSetup(ui::Backend& backend) {
  platform::Os& os = platform::CurrentOs();
  const Text command_line = os.GetCommandLine();
  params::CommandLine switches = params::ParseArguments(params::ArgumentsOf(command_line));
  // A language the product does not carry is a switch that cannot be used; the run speaks the
  // language it would have chosen without it.
  std::optional<params::LanguageChoice> choice = params::ChooseRunLanguage(switches.language);
  // ChooseRunLanguage gives nothing when the requested language is not carried. A bad switch found
  // earlier by the parser is kept rather than replaced by the /LANG one, and the second call asks
  // for no particular language.
  if (!choice) {
    if (switches.bad_switch.empty()) switches.bad_switch = u"/LANG=" + *switches.language;
    choice = params::ChooseRunLanguage(std::nullopt);
  }
  // The language is set before any text is loaded; everything after this reads it back through
  // params::Language().
  params::SetLanguage(choice->language);
  const int language = params::Language();
  const params::RunLanguage run = params::LoadRunLanguage(language, params::LoadProductParams());
  const params::Translation& texts = run.texts;

  install::InstallLog log;
  // The log file is only opened when switches.log_file asks for one; its name is built from that
  // switch, the program's base name and the -setup.log suffix. log.Active() later tells whether
  // one is open.
  install::OpenRequestedLog(log, switches.log_file, params::LoadParamString(params::kIdExeBaseName),
                            u"-setup.log");
  const params::ProductParams product = params::LoadProductParams();
  install::WriteRunHeader(log, run.display_name, product.Version);
  log.Line({u"Install: ", install::InstallKindText(install::EntryName(product.Id, run.display_name),
                                                   product.Version)});
  log.Line({u"Command line: ", command_line});
  for (const Text& other : switches.others) log.Line({u"Argument ignored: ", other});
  log.Line({u"Language: ", params::LanguageLogName(run.tag), u" (", choice->reason, u")"});
  log.Line(switches.silent ? u"Mode: silent" : u"Mode: wizard");

  // Without a window of its own yet, the boxes below have no owner.
  const Text caption = texts.Raw("SetupCaption");
  // A bad switch ends the run before any other check. A silent run only logs it, an interactive
  // one also shows the usage text, and both exit with kExitBadSwitch.
  if (!switches.bad_switch.empty()) {
    log.Line({u"Bad switch: ", switches.bad_switch});
    if (!switches.silent) {
      os.MessageBox(0,
                    params::BadSwitchMessage(texts, switches.bad_switch, wizard::SetupUsage(texts)),
                    caption, platform::kMbOk);
    }
    return Finish(log, u"nothing done", wizard::kExitBadSwitch);
  }
  if (switches.help) {
    os.MessageBox(0, wizard::SetupUsage(texts), caption, platform::kMbOk);
    return Finish(log, u"usage shown", 0);
  }

  install::ProductWindow window = install::LoadProductWindow();
  window.RunningTitle = install::FindRunningTitle(window);
  // A running product blocks the install. Silent runs return kExitProductRunning, while
  // interactive runs show the message and exit with 0.
  if (!window.RunningTitle.empty()) {
    log.Line({u"The product is running: ", window.RunningTitle});
    if (switches.silent) return Finish(log, u"nothing done", wizard::kExitProductRunning);
    // Shown before the application exists, so it has no owner window.
    os.MessageBox(0, wizard::SetupRunningMessage(texts, window.RunningTitle, window.WindowTitle),
                  caption, platform::kMbOk);
    return Finish(log, u"nothing done", 0);
  }

  // Created only after the early exits, so those paths never start COM or the UI.
  ui::Application app(backend);
  app.Initialize();  // COM, for the shell link object
  if (switches.silent) {
    const int code = wizard::RunSilentSetup(language, switches.setup_dir, log);
    return Finish(log, code == wizard::kExitInstalled ? u"installed" : u"not installed", code);
  }
  app.SetIcon(params::kAppIconName);
  // The form receives the log only when one is open, and nullptr otherwise.
  wizard::TForm1 form(app, language, switches.setup_dir, log.Active() ? &log : nullptr);
  app.Run();
  // The result text tells whether the wizard reached step 4; a wizard run exits with 0 either way.
  return Finish(log, form.FStep == 4 ? u"wizard closed after installing" : u"wizard closed", 0);
}

}  // namespace startup
