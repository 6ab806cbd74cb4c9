#include "uninstall/uninstaller.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "install/install_log.h"
#include "install/install_record.h"
#include "install/running_check.h"
#include "install/uninstall_record.h"
#include "params/command_line.h"
#include "params/languages.h"
#include "params/product_params.h"
#include "params/resource_names.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/fs_util.h"
#include "platform/text.h"
#include "shell/registry.h"
#include "shell/shell_links.h"
#include "uninstall/uninstall_texts.h"

namespace uninstall {

using install::kUninstallerName;
using platform::CurrentOs;
using platform::TextView;

namespace {

// Long enough for a program that was just told to end; short enough that a copy started by
// mistake does not linger.
constexpr int kSelfDeleteTries = 100;
constexpr std::uint32_t kSelfDeleteWaitMs = 100;
// The files no install wrote that keep the folder, named to the person removing the product; a
// folder full of them is named by the first ones and the folder itself.
constexpr std::size_t kNamedLeftovers = 20;

// Windows compares file names without regard to case.
bool SameName(TextView a, TextView b) { return platform::EqualsIgnoringAsciiCase(a, b); }

bool StartsWithName(TextView text, TextView prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

Text WithoutTrailingSeparator(Text folder) {
  while (folder.size() > 1 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

Text FullKeyName(const Text& key) { return u"HKEY_LOCAL_MACHINE\\" + key; }

// The recorded folders and the folders of the listed files (and their parents) below the folder,
// deepest first.
std::vector<Text> FoldersDeepestFirst(const std::vector<Text>& files,
                                      const std::vector<Text>& recorded) {
  std::set<Text> seen;
  std::vector<Text> folders;
  for (const Text& folder : recorded) {
    if (seen.insert(platform::AsciiUpper(folder)).second) folders.push_back(folder);
  }
  for (const Text& file : files) {
    for (size_t at = file.find(u'\\'); at != Text::npos; at = file.find(u'\\', at + 1)) {
      Text folder = file.substr(0, at);
      if (seen.insert(platform::AsciiUpper(folder)).second) folders.push_back(folder);
    }
  }
  auto depth = [](const Text& path) { return std::count(path.begin(), path.end(), u'\\'); };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const Text& a, const Text& b) { return depth(a) > depth(b); });
  return folders;
}

// The language the setup recorded in this program's uninstall entry; empty when none.
Text RecordedLanguage(const Text& self_path, const std::vector<Text>& display_names) {
  for (const Text& name : display_names) {
    const Text key = install::UninstallKey(name);
    if (name.empty() || !install::EntryNamesUninstaller(key, self_path)) continue;
    try {
      const Text tag =
          shell::RegReadStringValue(platform::kHkeyLocalMachine, key, install::kLanguageValue);
      if (!tag.empty()) return tag;
    } catch (const platform::Exception&) {
      // not text: no record
    }
  }
  return Text();
}

// Adds to stayed the files left below the folder that no install wrote (the user's own), at most
// kNamedLeftovers; what lies behind a junction or link is not looked into.
void AddLeftoverFiles(const Plan& plan, std::vector<Text>& stayed) {
  platform::Os& os = CurrentOs();
  std::vector<Text> pending{Text()};  // folders relative to the install folder, with a backslash
  std::size_t named = 0;
  while (!pending.empty() && named < kNamedLeftovers) {
    const Text relative = pending.back();
    pending.pop_back();
    std::vector<Text> names;
    if (!os.ListDirectory(plan.folder + relative, &names)) continue;
    std::sort(names.begin(), names.end());  // the listing's order is the file system's
    std::vector<Text> subfolders;
    for (auto it = names.begin(); it != names.end() && named < kNamedLeftovers; ++it) {
      const Text child = relative + *it;
      const Text path = plan.folder + child;
      if (SameName(path, plan.self_path)) continue;
      if (os.DirectoryExists(path)) {
        if (!install::PassesReparsePoint(plan.folder, child)) subfolders.push_back(child + u"\\");
        continue;
      }
      if (std::find(stayed.begin(), stayed.end(), path) != stayed.end()) continue;
      stayed.push_back(path);
      ++named;
    }
    pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
  }
}

}  // namespace

Plan MakePlan(const Text& self_path, std::vector<Text> files, const std::vector<Text>& names_in,
              const std::optional<install::ParsedRecord>& record, const Text& product_id) {
  Plan plan;
  plan.self_path = self_path;
  plan.folder = platform::FolderPart(self_path);
  const auto add_unique = [](std::vector<Text>& list, const Text& item) {
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const Text& other) { return SameName(other, item); });
    if (!item.empty() && !known) list.push_back(item);
  };
  for (Text& file : files) add_unique(plan.files, file);

  std::vector<Text> recorded_links;
  std::vector<Text> recorded_keys;
  if (record) {
    plan.refused = record->refused;
    for (const install::RecordItem& item : record->items) {
      switch (item.kind) {
        case install::RecordKind::kFile: add_unique(plan.files, item.path); break;
        case install::RecordKind::kFolder: add_unique(plan.folders, item.path); break;
        case install::RecordKind::kSystemFile: plan.kept_system_files.push_back(item.path); break;
        case install::RecordKind::kShortcut: add_unique(recorded_links, item.path); break;
        case install::RecordKind::kEntry: add_unique(recorded_keys, item.path); break;
      }
    }
  }

  std::vector<Text> names;
  for (const Text& name : names_in) add_unique(names, name);

  platform::Os& os = CurrentOs();
  // The shortcuts the record names, then those named after the product in the user's desktop and
  // Quick Launch folders and the all-users Start menu (installs made before the record, or whose
  // record was lost).
  std::vector<Text> links = recorded_links;
  for (shell::TShellFolderKind kind :
       {shell::sfDesktop, shell::sfQuickLaunch, shell::sfCommonPrograms}) {
    Text shell_folder;
    try {
      shell_folder = shell::GetShellFolder(kind);
    } catch (const platform::Exception&) {
      continue;  // a "Shell Folders" value that is not text names no folder
    }
    if (shell_folder.empty()) continue;
    for (const Text& name : names) {
      for (const Text& file_name : shell::ShortcutFileNames(name)) {
        add_unique(links, shell_folder + u"\\" + file_name);
      }
    }
  }
  for (const Text& link : links) {
    if (!os.FileExists(link)) continue;
    if (Text why = install::ShortcutPathProblem(link); !why.empty()) {
      plan.refused.push_back(u"Shortcut: " + link + u": " + why);
      continue;
    }
    // A shortcut of that name that points elsewhere belongs to another installation.
    if (StartsWithName(shell::StoredShortcutTarget(link), plan.folder)) {
      plan.shortcuts.push_back(link);
    }
  }

  std::vector<Text> keys;
  for (const Text& key : recorded_keys) {
    // Only an entry directly below the uninstall key: the record may not name any other key.
    const TextView parent = install::kUninstallKeyParent;
    if (!StartsWithName(key, parent) || key.size() == parent.size() ||
        key.find(u'\\', parent.size()) != Text::npos) {
      plan.refused.push_back(u"Entry: " + key + u": not an uninstall entry");
      continue;
    }
    add_unique(keys, key);
  }
  if (!product_id.empty()) add_unique(keys, install::UninstallKey(product_id));
  for (const Text& name : names) add_unique(keys, install::UninstallKey(name));
  for (const Text& key : keys) {
    // An entry of the same name that names another Uninst.exe belongs to another installation.
    if (!install::EntryNamesUninstaller(key, self_path)) continue;
    plan.entry_keys.push_back(key);
    if (plan.created_folder.empty()) {
      try {
        plan.created_folder = shell::RegReadStringValue(platform::kHkeyLocalMachine, key,
                                                        install::kCreatedFolderValue);
      } catch (const platform::Exception&) {
        // not text: no record of created folders
      }
    }
  }
  return plan;
}

std::vector<Text> CarryOut(const Plan& plan) {
  platform::Os& os = CurrentOs();
  std::vector<Text> stayed;
  for (const Text& file : plan.files) {
    const Text path = plan.folder + file;
    if (SameName(path, plan.self_path)) continue;  // the copy in the temporary folder does that
    // A junction or link on the way could lead out of the folder: what lies behind it stays.
    if (install::PassesReparsePoint(plan.folder, file)) {
      stayed.push_back(path);
      continue;
    }
    if (os.FileExists(path) && !os.DeleteFile(path)) stayed.push_back(path);
  }
  for (const Text& folder : FoldersDeepestFirst(plan.files, plan.folders)) {
    const Text path = plan.folder + folder;
    if (install::PassesReparsePoint(plan.folder, folder)) {
      stayed.push_back(path + u"\\");
      continue;
    }
    // A folder that still holds something (the user's files, a file in use) stays.
    if (os.DirectoryExists(path) && !os.RemoveDirectory(path)) stayed.push_back(path + u"\\");
  }
  for (const Text& link : plan.shortcuts) {
    if (!os.DeleteFile(link) && os.FileExists(link)) stayed.push_back(link);
  }
  for (const Text& key : plan.entry_keys) {
    const platform::LStatus status = os.RegDeleteKey(platform::kHkeyLocalMachine, key);
    if (status != platform::kErrorSuccess && status != platform::kErrorFileNotFound) {
      stayed.push_back(FullKeyName(key));
    }
  }
  // Last of what the setup wrote, so that a run that stops early can still be repeated.
  const Text record = plan.folder + install::kInstallRecordName;
  if (os.FileExists(record) && !os.DeleteFile(record)) stayed.push_back(record);
  // The folder goes once this program is gone, if nothing else is left in it.
  std::vector<Text> left;
  if (os.ListDirectory(plan.folder, &left)) {
    const Text self_name = platform::LastComponent(plan.self_path);
    std::erase_if(left, [&](const Text& name) { return SameName(name, self_name); });
  }
  if (!left.empty()) {
    AddLeftoverFiles(plan, stayed);
    stayed.push_back(plan.folder);
  }
  return stayed;
}

Text CopyToTemp(const Text& self_path) {
  platform::Os& os = CurrentOs();
  const Text temp = os.GetTempPath();
  if (temp.empty()) return Text();
  // A copy of an earlier run may still wait for the next start of Windows: take a free name.
  for (int n = 1; n < 1000; ++n) {
    Text copy = temp + u"~Uninst" + platform::AsciiToText(std::to_string(n)) + u".exe";
    if (os.CopyFile(self_path, copy, true)) {
      os.MoveFileEx(copy, nullptr, platform::kMoveFileDelayUntilReboot);
      return copy;
    }
    if (os.GetLastError() != platform::kErrorFileExists) return Text();
  }
  return Text();
}

Text SelfRemovalCommandLine(const Text& copy_path, const Text& folder, const Text& created_folder) {
  // Without trailing backslashes: "C:\X\" would read as C:\X" (an escaped quote) to a program
  // that splits its command line by the C runtime's rules.
  Text line = u"\"" + copy_path + u"\" \"" + WithoutTrailingSeparator(folder) + u"\"";
  if (!created_folder.empty()) line += u" \"" + WithoutTrailingSeparator(created_folder) + u"\"";
  return line;
}

int FinishSelfRemoval(const Text& folder_in, const Text& created_folder) {
  platform::Os& os = CurrentOs();
  const Text folder = WithoutTrailingSeparator(folder_in);
  // Only ever started from outside the folder; run from inside, it would wait for itself.
  if (folder.empty() || StartsWithName(os.ModuleFileName(), folder + u"\\")) {
    return kExitIncomplete;
  }
  const Text uninstaller = folder + u"\\" + kUninstallerName;
  bool deleted = false;
  for (int i = 0; i < kSelfDeleteTries && !deleted; ++i) {
    deleted = os.DeleteFile(uninstaller) || !os.FileExists(uninstaller);
    if (!deleted) os.Sleep(kSelfDeleteWaitMs);
  }
  os.RemoveDirectory(folder);  // only when empty
  const bool removed = deleted && !os.DirectoryExists(folder);
  // Installed in the folder the setup proposes, the product leaves its publisher's folder (the
  // parameter [publisher] Folder) behind: it goes as well when nothing else is in it.
  const Text parent = WithoutTrailingSeparator(platform::FolderPart(folder));
  if (removed &&
      SameName(platform::LastComponent(parent), params::LoadProductParams().PublisherFolder)) {
    os.RemoveDirectory(parent);  // only when empty
  }
  // The folders the setup made on the way to the folder, and only those: the record must name
  // the folder or one of the folders above it.
  const Text outermost = WithoutTrailingSeparator(created_folder);
  if (removed && !outermost.empty() && StartsWithName(folder + u"\\", outermost + u"\\")) {
    for (Text at = parent; at.size() >= outermost.size() && StartsWithName(at, outermost);
         at = WithoutTrailingSeparator(platform::FolderPart(at))) {
      // A folder that is not empty stays, and so do the folders above it.
      if (os.DirectoryExists(at) && !os.RemoveDirectory(at)) break;
    }
  }
  return removed ? kExitRemoved : kExitIncomplete;
}

int RunUninstall(ui::Backend& backend) {
  platform::Os& os = CurrentOs();
  const Text command_line = os.GetCommandLine();
  const params::CommandLine switches = params::ParseArguments(params::ArgumentsOf(command_line));
  // The copy in the temporary folder is started with the folder (and the outermost folder the
  // setup created); it shows nothing. Other arguments are ignored.
  if (!switches.others.empty() && params::IsAbsoluteFolder(switches.others[0])) {
    return FinishSelfRemoval(switches.others[0],
                             switches.others.size() > 1 ? switches.others[1] : Text());
  }

  params::CommandLine checked = switches;
  const params::ProductParams product = params::LoadProductParams();
  const std::vector<Text> display_names = params::AllDisplayNames(product);
  const Text self_path = os.ModuleFileName();
  // The language: /LANG=, else the one the setup spoke (recorded in the uninstall entry), else
  // the setup's rule. A tag the product does not carry is a switch that cannot be used.
  std::optional<params::LanguageChoice> choice = params::ChooseRunLanguage(switches.language);
  if (!choice) {
    if (checked.bad_switch.empty()) checked.bad_switch = u"/LANG=" + *switches.language;
  } else if (!switches.language) {
    std::vector<Text> entry_names = display_names;
    if (!product.Id.empty()) entry_names.insert(entry_names.begin(), product.Id);
    const Text recorded = RecordedLanguage(self_path, entry_names);
    if (std::optional<int> language = params::LanguageOfTag(recorded, params::CarriedLanguages());
        !recorded.empty() && language) {
      choice = params::LanguageChoice{*language, u"recorded by the setup"};
    }
  }
  if (!choice) choice = params::ChooseRunLanguage(std::nullopt);
  const int language = choice->language;
  params::SetLanguage(language);
  const params::RunLanguage run = params::LoadRunLanguage(language, product);
  const Text& display_name = run.display_name;
  const UninstallTexts texts = UninstallTextsFor(run.texts, display_name);
  const bool silent = switches.silent;

  install::InstallLog log;
  install::OpenRequestedLog(log, switches.log_file, product.ExeBaseName, u"-uninstall.log");
  log.Line({u"Command line: ", command_line});
  log.Line({u"Language: ", params::LanguageLogName(run.tag), u" (", choice->reason, u")"});
  const auto finish = [&log](const Text& result, int code) {
    log.Line({u"Result: ", result});
    log.Line({u"Exit code: ", install::NumberText(code)});
    return code;
  };
  // A box the user must answer, unless the run is silent.
  const auto tell = [&](const Text& text, std::uint32_t flags) {
    if (!silent) os.MessageBox(0, text, texts.Caption, flags);
  };

  if (!checked.bad_switch.empty()) {
    log.Line({u"Bad switch: ", checked.bad_switch});
    tell(params::BadSwitchMessage(run.texts, checked.bad_switch, UninstallUsage(run.texts)),
         platform::kMbOk);
    return finish(u"nothing removed", kExitDeclined);
  }
  if (switches.help) {
    os.MessageBox(0, UninstallUsage(run.texts), texts.Caption, platform::kMbOk);
    return finish(u"usage shown", kExitRemoved);
  }

  install::ProductWindow window = install::LoadProductWindow();
  window.RunningTitle = install::FindRunningTitle(window);
  if (!window.RunningTitle.empty()) {
    log.Line({u"The product is running: ", window.RunningTitle});
    tell(UninstallRunningMessage(run.texts, window.RunningTitle, window.WindowTitle),
         platform::kMbOk | platform::kMbIconWarning);
    return finish(u"nothing removed", kExitProductRunning);
  }

  ui::Application app(backend);
  app.Initialize();  // COM, for the shell link object
  app.SetTitle(texts.Caption);
  app.SetIcon(params::kAppIconName);

  if (!silent &&
      os.MessageBox(0, texts.MsgConfirm, texts.Caption,
                    platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes) {
    return finish(u"declined", kExitDeclined);
  }

  std::vector<Text> files;
  if (auto bytes = os.FindResourceBytes(params::kInstalledFilesName,
                                        params::ResourceTypeNumber(params::kRtRcData))) {
    files = install::ParseInstalledFiles(*bytes);
  }
  const Text folder = platform::FolderPart(self_path);
  // Without a record that can be read, the built-in list alone: never the whole folder.
  const std::optional<install::ParsedRecord> record = install::ReadInstallRecord(folder);
  const Plan plan = MakePlan(self_path, std::move(files), display_names, record, product.Id);
  log.Line({u"Folder: ", plan.folder});
  log.Line({u"Install record: ", folder, install::kInstallRecordName,
            record ? u"" : u" (none that can be read: the built-in file list alone)"});
  for (const Text& item : plan.refused) log.Line({u"Record line ignored: ", item});
  for (const Text& file : plan.kept_system_files) log.Line({u"System file kept: ", file});
  for (const Text& file : plan.files) log.Line({u"File: ", plan.folder, file});
  for (const Text& link : plan.shortcuts) log.Line({u"Shortcut: ", link});
  for (const Text& key : plan.entry_keys) log.Line({u"Uninstall entry: ", FullKeyName(key)});
  if (!plan.created_folder.empty()) {
    log.Line({u"Folders created by the setup from: ", plan.created_folder});
  }
  std::vector<Text> stayed = CarryOut(plan);

  // Only the program named in the uninstall entry is removed by the copy.
  const bool removes_itself = SameName(platform::LastComponent(self_path), kUninstallerName);
  const Text copy = removes_itself ? CopyToTemp(self_path) : Text();
  if (copy.empty()) {
    stayed.insert(stayed.begin(), self_path);
    if (std::find(stayed.begin(), stayed.end(), plan.folder) == stayed.end()) {
      stayed.push_back(plan.folder);
    }
  }
  for (const Text& item : stayed) log.Line({u"Stayed: ", item});

  if (stayed.empty()) {
    tell(texts.MsgComplete, platform::kMbOk | platform::kMbIconInformation);
  } else {
    Text text = texts.MsgIncomplete + u"\n";
    for (const Text& item : stayed) text += u"\n" + item;
    tell(text, platform::kMbOk | platform::kMbIconWarning);
  }

  // Started only now, so that its wait for this program to end does not run out while the user
  // reads the message; in the temporary folder, as Windows keeps a process's current folder
  // from being removed.
  if (!copy.empty()) {
    log.Line({u"Removal of Uninst.exe and the folder handed to ", copy});
    if (!os.CreateProcess(copy, SelfRemovalCommandLine(copy, plan.folder, plan.created_folder),
                          platform::FolderPart(copy))) {
      return finish(u"the copy that removes Uninst.exe could not be started", kExitIncomplete);
    }
  }
  return stayed.empty() ? finish(u"removed", kExitRemoved)
                        : finish(u"removed, but some items stayed", kExitIncomplete);
}

}  // namespace uninstall
