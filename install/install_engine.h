// The install engine: the work behind the wizard's Install button and the unattended install,
// apart from any window. The wizard's form takes the user's choices, drives these steps in order
// and shows what they report; the silent mode drives the same steps with the wizard's defaults.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/errors.h"
#include "platform/os.h"

namespace install {

using platform::Text;
class InstallLog;

// What an installation writes where; the form fills it from its fields and controls.
struct InstallPlan {
  Text setup_dir;     // the destination folder, with its trailing backslash
  Text product_id;    // [product] Id; empty: the entry is named after display_name
  Text exe_name;      // the main program's name without ".exe"
  Text display_name;  // the product's name in the shortcuts and the uninstall entry
  Text version;
  Text publisher;
  Text url_info_about;
  bool desktop_shortcut = false;
  bool quick_launch_shortcut = false;
  // A shortcut in the all-users Start menu Programs folder, at its top (one shortcut needs no
  // folder of its own).
  bool start_menu_shortcut = false;
  // The bytes of the files the install wrote: the entry's EstimatedSize.
  std::int64_t installed_bytes = 0;
  // The outermost folder the install created on the way to setup_dir (without its trailing
  // backslash), empty when setup_dir existed: the uninstaller removes the folders from setup_dir
  // up to this one when they are left empty, and no folder that was there before.
  Text created_folder;
  // The tag of the language the setup spoke, for the uninstaller; empty: not recorded (a product
  // of the two built-in languages whose run followed the code page, as the uninstaller will).
  Text language;
};

// What the engine reports while it unpacks. Either may be empty.
struct InstallCallbacks {
  // The percentage (0 to 100) of the package's bytes unpacked so far, after each member.
  std::function<void(std::int32_t percent)> progress = nullptr;
  // Called between pieces of work (each piece of the package written out, each member
  // unpacked), where a caller with a window can let it answer the system.
  std::function<void()> between_pieces = nullptr;
  // Receives each file written and what was done with the package file. May be null.
  InstallLog* log = nullptr;
};

// The main program's full path.
Text ProgramPath(const InstallPlan& plan);
// The uninstall entry's command: the uninstaller's path, in double quotes when it holds a space
// (unquoted, Windows would try C:\Program.exe first for C:\Program Files\...).
Text UninstallCommand(const Text& setup_dir);

// Step 1: true when the destination folder exists or could be created with its parents.
// *created (when given) receives the outermost folder this call created, without its trailing
// backslash, or an empty text when the folder existed.
bool CreateSetupDir(const Text& setup_dir, Text* created = nullptr);

// The bytes an install into a folder takes at its peak: the package file written out of the
// program and every file unpacked from it. Throws platform::Exception when the package the
// program carries is missing or its manifest cannot be read.
std::int64_t RequiredBytes();

// A setup program whose package does not match the checksum it carries: damaged on its way to
// the user, and to be downloaded again.
class EDamagedSetup : public platform::EReadError {
  using platform::EReadError::EReadError;
};

// Before anything is written: throws EDamagedSetup when the program carries a package checksum
// that its package does not match (a program without one is not checked), and EReadError when it
// carries no package.
void CheckCarriedPackage();

// Step 2: writes the package the setup program carries into the folder as "Setup.stp", unpacks
// it there and deletes it again. Every file written goes into the folder's install record
// (install/install_record.h) as soon as it is written; a record already there is added to. Returns
// the bytes of the files unpacked. Throws platform::Exception when the package is missing, cannot
// be written or cannot be unpacked; files already unpacked stay.
std::int64_t UnpackPackage(const Text& setup_dir, const InstallCallbacks& callbacks);

// The entry's InstallDate: the day in the form YYYYMMDD.
Text InstallDateText(const platform::CalendarDate& date);
// The entry's EstimatedSize: bytes in KiB, rounded up.
std::uint32_t EstimatedSizeKib(std::int64_t bytes);

// Step 3: the shortcuts asked for and the uninstall entry, each recorded in the install record
// before it is made. The entry of the same key is rewritten in place. Shortcuts the record names
// from an earlier install that this one does not make again (an earlier display name), and an
// earlier entry under another key that names this folder's uninstaller, are removed. A
// convenience: the product is installed without them, so a failure ends this step quietly,
// leaving what was made before it. Returns false when the step did not complete; log (may be
// null) gets each shortcut and value.
bool AddShortcutsAndUninstallEntry(const InstallPlan& plan, InstallLog* log = nullptr) noexcept;

// The folder (without its trailing backslash) of the installation the uninstall entry of that
// name records: its InstallLocation, else the folder of its UninstallString; empty when there is
// no such entry or it names no absolute folder.
Text InstalledFolderOfEntry(const Text& entry_name);

// What this install is to the one the entry of that name records, for the log: "new install",
// "update from 1.0", "repair" (the same version) or "downgrade from 2.0".
Text InstallKindText(const Text& entry_name, const Text& version);

// What the uninstall entry names the uninstaller by: its path in quotes, then " /S", which removes
// the product without a question or a message.
Text QuietUninstallString(const Text& setup_dir);

}  // namespace install
