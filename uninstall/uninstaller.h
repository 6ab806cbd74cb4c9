// Uninst.exe: removes what the product's setup installed, and nothing else.
//
// The program is the same for every product. What it knows of its product comes from its own
// resources: the product strings (ids 1001-1012, as the setup reads them) and INSTALLEDFILES, the
// files the package put into the destination folder, one path per line relative to that folder
// (UTF-16LE, CRLF). The destination folder is the folder Uninst.exe runs from. There the setup
// keeps the install record (install/install_record.h): what every install and update into that
// folder wrote. What the program removes is the union of both, so installs made before the record
// existed are removed too, and a record that cannot be read leaves the built-in list alone.
//
// A run, in the language the setup spoke (recorded in the uninstall entry; /LANG= chooses
// another):
// 1. the product runs (its main window exists): say so and stop;
// 2. ask; No stops with nothing changed;
// 3. delete the listed files, then the folders that became empty, deepest first: what the user
//    added, or what is in use, stays with its folders; nothing is reached through a junction or
//    link, and files the package put into the system folder stay;
// 4. delete the recorded shortcuts and those named after the product (whole or, as earlier setups
//    named them, cut at the last dot) in the desktop, Quick Launch and all-users Start menu
//    folders, when they point into this folder, and the uninstall entries (recorded, or named
//    after the Id or any display name, one per language it carries) whose UninstallString is
//    this program; then the record;
// 5. one closing message, naming what stayed;
// 6. a program cannot delete its own file while it runs: a copy in the temporary folder is started
//    with the folder as its argument, deletes Uninst.exe and the folder once it is empty, and is
//    itself deleted when Windows next starts. It then removes the folders the setup created above
//    the folder (recorded in the uninstall entry), deepest first, while they are empty.
//
// Switches (params/command_line.h): /S answers the question with yes and shows no message; /LOG
// writes a log of the run; /? shows the usage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "install/install_record.h"
#include "platform/os.h"
#include "ui/controls.h"

namespace uninstall {

using platform::Text;

inline constexpr int kExitRemoved = 0;
inline constexpr int kExitDeclined = 1;  // also: a switch that cannot be used
inline constexpr int kExitProductRunning = 2;
inline constexpr int kExitIncomplete = 3;

// What a run removes, found before anything is touched (a shortcut's target is read while it
// still exists).
struct Plan {
  Text folder;                   // the destination folder, with a trailing backslash
  Text self_path;                // this program
  std::vector<Text> files;       // INSTALLEDFILES and the record's files, relative to the folder
  std::vector<Text> folders;     // the record's folders, relative to the folder
  std::vector<Text> shortcuts;   // shortcut files that point into the folder
  std::vector<Text> entry_keys;  // uninstall keys under HKLM that name this program
  Text created_folder;           // the outermost folder the setup created, from the entry
  std::vector<Text> refused;     // record lines not taken, with the reason, for the log
  std::vector<Text> kept_system_files;  // recorded files in the system folder: never removed
};
// files: the built-in list; display_names name the product's entries and shortcuts (by
// ShortcutFileNames); record: the folder's install record, when it could be read; product_id,
// when given, names an entry too.
Plan MakePlan(const Text& self_path, std::vector<Text> files,
              const std::vector<Text>& display_names,
              const std::optional<install::ParsedRecord>& record = std::nullopt,
              const Text& product_id = Text());

// Carries a plan out, except for this program's own file and the folder itself. Returns what
// stayed: files and shortcuts by path, folders with a trailing backslash, registry keys by their
// full name; the folder itself when anything but this program is left in it.
std::vector<Text> CarryOut(const Plan& plan);

// Copies this program into the temporary folder and has the copy deleted at the next start of
// Windows. The copy's path, or empty when that failed.
Text CopyToTemp(const Text& self_path);
// The copy's command line: the copy, the folder and, when there is one, the outermost folder the
// setup created (both without their trailing backslash), each quoted.
Text SelfRemovalCommandLine(const Text& copy_path, const Text& folder, const Text& created_folder);

// The second run, from the temporary folder: waits until the first run has ended and deleted
// Uninst.exe can be, deletes it and then the folder if it is empty, then its parents up to
// created_folder (when that is the folder or one above it) while they are empty.
int FinishSelfRemoval(const Text& folder, const Text& created_folder = Text());

// The whole program against the current Os, its command line included. Returns the process exit
// code.
int RunUninstall(ui::Backend& backend);

}  // namespace uninstall
