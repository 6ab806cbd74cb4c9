// The uninstall record: the entry the setup writes under HKEY_LOCAL_MACHINE for Add/Remove
// Programs and management tools, and the name of the uninstaller it points to. The install engine
// writes it, the uninstaller reads and removes it, and the builder adds the uninstaller under that
// name; this is the one place each of these names is spelled.
#pragma once

#include <utility>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/os.h"
#include "shell/registry.h"

namespace install {

using platform::Text;

// The uninstaller's file name in the destination folder, as the uninstall entry names it.
inline constexpr char16_t kUninstallerName[] = u"Uninst.exe";

// The key of the uninstall entry below HKEY_LOCAL_MACHINE.
inline constexpr char16_t kUninstallKeyParent[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline Text UninstallKey(const Text& entry_name) { return kUninstallKeyParent + entry_name; }
// The name of the entry's key: the product's Id when it has one, which stays the same from version
// to version whatever the display name; otherwise the display name of the setup's language.
inline Text EntryName(const Text& product_id, const Text& display_name) {
  return product_id.empty() ? display_name : product_id;
}

// The entry's values.
inline constexpr char16_t kDisplayIconValue[] = u"DisplayIcon";
inline constexpr char16_t kDisplayNameValue[] = u"DisplayName";
inline constexpr char16_t kDisplayVersionValue[] = u"DisplayVersion";
inline constexpr char16_t kPublisherValue[] = u"Publisher";
inline constexpr char16_t kUrlInfoAboutValue[] = u"URLInfoAbout";
// The uninstaller's path, quoted when it holds a space; the uninstaller removes only the entries
// that name itself here.
inline constexpr char16_t kUninstallStringValue[] = u"UninstallString";
// The uninstaller's path in quotes followed by " /S", for management tools.
inline constexpr char16_t kQuietUninstallStringValue[] = u"QuietUninstallString";
// The outermost folder the setup created on the way to the destination folder (empty when that
// folder existed): the uninstaller removes the folders up to it when they are left empty.
inline constexpr char16_t kCreatedFolderValue[] = u"CreatedFolder";
// What Add/Remove Programs shows and offers: the destination folder (without its trailing
// backslash), the day of the install (YYYYMMDD), the size of the files written in KiB (a DWORD),
// and NoModify = NoRepair = 1 (DWORDs), as the setup offers neither a change nor a repair. The
// folder is also where an update of the product goes.
inline constexpr char16_t kInstallLocationValue[] = u"InstallLocation";
inline constexpr char16_t kInstallDateValue[] = u"InstallDate";
inline constexpr char16_t kEstimatedSizeValue[] = u"EstimatedSize";
inline constexpr char16_t kNoModifyValue[] = u"NoModify";
inline constexpr char16_t kNoRepairValue[] = u"NoRepair";
// The tag of the language the setup spoke (en, zh-CN, de, ...), which the uninstaller speaks too;
// absent when the code page chose it, as the uninstaller's own rule does.
inline constexpr char16_t kLanguageValue[] = u"Language";

// A path as an entry value may hold it, without the quotes around it.
inline Text UnquotedPath(Text text) {
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// True when the entry under key names uninstaller (its full path) as its UninstallString, quoted
// or not: only such an entry belongs to the installation in that uninstaller's folder.
inline bool EntryNamesUninstaller(const Text& key, platform::TextView uninstaller) {
  Text command;
  try {
    command = shell::RegReadStringValue(platform::kHkeyLocalMachine, key, kUninstallStringValue);
  } catch (const platform::Exception&) {
    return false;  // missing or not text: not an entry a setup wrote
  }
  command = UnquotedPath(std::move(command));
  return !command.empty() && platform::EqualsIgnoringAsciiCase(command, uninstaller);
}

}  // namespace install
