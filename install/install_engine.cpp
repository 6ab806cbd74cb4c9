#include "install/install_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "install/install_log.h"
#include "install/uninstall_record.h"
#include "package/extract.h"
#include "package/package_check.h"
#include "params/resource_names.h"
#include "platform/errors.h"
#include "platform/fs_util.h"
#include "shell/registry.h"
#include "shell/shell_links.h"
#include "shell/system_info.h"

namespace install {

namespace {

void WritePackageResource(const Text& package_path, const InstallCallbacks& callbacks) {
  platform::Os& os = platform::CurrentOs();
  const auto bytes = os.FindResourceBytes(params::kPackageName, params::kPackageType);
  if (!bytes) throw platform::EReadError(u"The setup package resource is missing.");
  std::unique_ptr<platform::File> file = os.CreateFileForWrite(package_path);
  if (!file) throw platform::EWriteError(u"Cannot create " + package_path);
  // In pieces of 1 MiB: written in one call, a package of 200 MB took 0.4 to 0.65 s to write
  // under Wine; in pieces, about 0.1 s.
  constexpr std::size_t kPiece = 1024 * 1024;
  for (std::size_t at = 0; at < bytes->size(); at += kPiece) {
    const auto n = static_cast<std::uint32_t>(std::min(kPiece, bytes->size() - at));
    if (!file->Write(bytes->data() + at, n)) {
      throw platform::EWriteError(u"Cannot write " + package_path);
    }
    if (callbacks.between_pieces) callbacks.between_pieces();
  }
}

// The package inside the program, read in place.
class ResourceFile : public platform::File {
 public:
  explicit ResourceFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Read(void* buffer, std::uint32_t size, std::uint32_t* read) override {
    const std::size_t n =
        position_ >= bytes_.size() ? 0 : std::min<std::size_t>(size, bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *read = static_cast<std::uint32_t>(n);
    return true;
  }
  bool Write(const void*, std::uint32_t) override { return false; }
  std::int64_t Seek(std::int64_t offset, platform::SeekOrigin origin) override {
    const auto here = static_cast<std::int64_t>(position_);
    const std::int64_t base = origin == platform::SeekOrigin::kBegin     ? 0
                              : origin == platform::SeekOrigin::kCurrent ? here
                                                                         : Size();
    if (base + offset < 0) return -1;
    position_ = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

void DeletePackageFile(const Text& package_path) {
  platform::Os& os = platform::CurrentOs();
  if (os.DeleteFile(package_path)) return;
  // A directory symbolic link of that name is removed as a folder; any other failure is left
  // alone, with its error code kept for whoever looks.
  const std::uint32_t error = os.GetLastError();
  const std::uint32_t attributes = os.GetFileAttributes(package_path);
  constexpr std::uint32_t kLinkToFolder =
      platform::kFileAttributeReparsePoint | platform::kFileAttributeDirectory;
  if (attributes != platform::kInvalidFileAttributes &&
      (attributes & kLinkToFolder) == kLinkToFolder) {
    os.RemoveDirectory(package_path);
  } else {
    os.SetLastError(error);
  }
}

Text WithoutTrailingBackslash(Text folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

}  // namespace

Text ProgramPath(const InstallPlan& plan) { return plan.setup_dir + plan.exe_name + u".exe"; }

bool CreateSetupDir(const Text& setup_dir, Text* created) {
  platform::Os& os = platform::CurrentOs();
  if (created) created->clear();
  if (os.DirectoryExists(setup_dir)) return true;
  // The outermost missing folder, found before anything is made.
  Text outermost = setup_dir;
  while (!outermost.empty() && outermost.back() == u'\\') outermost.pop_back();
  for (;;) {
    Text parent = platform::FolderPart(outermost);
    while (!parent.empty() && parent.back() == u'\\') parent.pop_back();
    if (parent.empty() || parent.size() >= outermost.size() || os.DirectoryExists(parent + u"\\")) {
      break;
    }
    outermost = parent;
  }
  if (!platform::ForceDirectories(setup_dir)) return false;
  if (created) *created = outermost;
  return true;
}

std::int64_t RequiredBytes() {
  const auto bytes =
      platform::CurrentOs().FindResourceBytes(params::kPackageName, params::kPackageType);
  if (!bytes) throw platform::EReadError(u"The setup package resource is missing.");
  ResourceFile package(*bytes);
  return static_cast<std::int64_t>(bytes->size()) + package::UnpackedSize(package, Text());
}

void CheckCarriedPackage() {
  platform::Os& os = platform::CurrentOs();
  const auto bytes = os.FindResourceBytes(params::kPackageName, params::kPackageType);
  if (!bytes) throw platform::EReadError(u"The setup package resource is missing.");
  const auto record = os.FindResourceBytes(params::kPackageChecksumName, params::kPackageType);
  if (record && !package::PackageMatchesChecksum(*record, *bytes)) {
    throw EDamagedSetup(
        u"The setup package does not match its checksum: the setup file is damaged.");
  }
}

Text QuietUninstallString(const Text& setup_dir) {
  return u"\"" + setup_dir + kUninstallerName + u"\" /S";
}

std::int64_t UnpackPackage(const Text& setup_dir, const InstallCallbacks& callbacks) {
  const Text package_path = setup_dir + u"Setup.stp";
  WritePackageResource(package_path, callbacks);  // closed before it is read back
  package::ExtractOptions options;
  options.between_pieces = callbacks.between_pieces;
  options.write_behind = true;
  options.system_dir = shell::GetSystemDir();
  InstallLog* log = callbacks.log;
  if (log) log->Line({u"Package written: ", package_path});
  std::int64_t written = 0;
  options.on_file_written = [log, &written](const Text& path, std::int64_t size) {
    written += size;
    if (log) log->Line({u"File: ", path, u" (", NumberText(size), u" bytes)"});
  };
  package::ExtractPackage(
      package_path, setup_dir, Text(),
      [&callbacks](std::int32_t percent) {
        if (callbacks.progress) callbacks.progress(percent);
      },
      options);
  platform::CurrentOs().Sleep(50);
  DeletePackageFile(package_path);
  if (callbacks.log) {
    callbacks.log->Line({platform::CurrentOs().FileExists(package_path)
                             ? u"Package file could not be deleted: "
                             : u"Package file deleted: ",
                         package_path});
  }
  return written;
}

Text InstallDateText(const platform::CalendarDate& date) {
  Text text;
  for (const auto& [value, digits] : {std::pair{date.year, 4}, {date.month, 2}, {date.day, 2}}) {
    Text part = NumberText(value);
    if (part.size() < static_cast<std::size_t>(digits))
      part.insert(0, static_cast<std::size_t>(digits) - part.size(), u'0');
    text += part;
  }
  return text;
}

std::uint32_t EstimatedSizeKib(std::int64_t bytes) {
  const std::int64_t kib = (std::max<std::int64_t>(bytes, 0) + 1023) / 1024;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(kib, 0xFFFFFFFF));
}

Text UninstallCommand(const Text& setup_dir) {
  const Text path = setup_dir + kUninstallerName;
  return path.find(u' ') == Text::npos ? path : u"\"" + path + u"\"";
}

bool AddShortcutsAndUninstallEntry(const InstallPlan& plan, InstallLog* log) noexcept {
  const auto note = [log](std::initializer_list<TextView> pieces) {
    if (log) log->Line(pieces);
  };
  try {
    const Text program = ProgramPath(plan);
    if (plan.desktop_shortcut) {
      shell::CreateShortcut(program, plan.display_name, shell::sfDesktop, Text());
      note({u"Shortcut on the desktop: ", plan.display_name, u" -> ", program});
    }
    if (plan.quick_launch_shortcut) {
      shell::CreateShortcut(program, plan.display_name, shell::sfQuickLaunch, Text());
      note({u"Shortcut in Quick Launch: ", plan.display_name, u" -> ", program});
    }
    if (plan.start_menu_shortcut) {
      const Text folder = shell::GetShellFolder(shell::sfCommonPrograms);
      shell::CreateShortcut(program, plan.display_name, shell::sfCommonPrograms, Text());
      note({u"Shortcut in the Start menu: ", folder, u"\\",
            shell::ShortcutFileName(plan.display_name), u" -> ", program});
    }
    const Text key = UninstallKey(plan.display_name);
    const platform::Handle root = platform::kHkeyLocalMachine;
    shell::RegCreateKeyPath(root, key);
    const std::pair<const char16_t*, Text> values[] = {
        {kDisplayIconValue, program},
        {kDisplayNameValue, plan.display_name},
        {kDisplayVersionValue, plan.version},
        {kPublisherValue, plan.publisher},
        {kUrlInfoAboutValue, plan.url_info_about},
        {kUninstallStringValue, UninstallCommand(plan.setup_dir)},
        {kQuietUninstallStringValue, QuietUninstallString(plan.setup_dir)},
        {kCreatedFolderValue, plan.created_folder},
        {kInstallLocationValue, WithoutTrailingBackslash(plan.setup_dir)},
        {kInstallDateValue, InstallDateText(platform::CurrentOs().LocalDate())},
        {kLanguageValue, plan.language},
    };
    bool written = true;
    for (const auto& [name, value] : values) {
      if (value.empty() && name == TextView(kLanguageValue)) continue;
      if (shell::RegWriteStringValue(root, key, name, value)) {
        note({u"Registry: HKEY_LOCAL_MACHINE\\", key, u": ", name, u" = ", value});
      } else {
        note({u"Registry value not written: HKEY_LOCAL_MACHINE\\", key, u": ", name});
        written = false;
      }
    }
    const std::pair<const char16_t*, std::uint32_t> numbers[] = {
        {kEstimatedSizeValue, EstimatedSizeKib(plan.installed_bytes)},
        {kNoModifyValue, 1},
        {kNoRepairValue, 1},
    };
    for (const auto& [name, value] : numbers) {
      if (shell::RegWriteDwordValue(root, key, name, value)) {
        note({u"Registry: HKEY_LOCAL_MACHINE\\", key, u": ", name, u" = ", NumberText(value)});
      } else {
        note({u"Registry value not written: HKEY_LOCAL_MACHINE\\", key, u": ", name});
        written = false;
      }
    }
    return written;
  } catch (const platform::Exception& e) {
    note({u"Shortcuts and uninstall entry stopped: ", e.Message()});
  } catch (...) {
    note({u"Shortcuts and uninstall entry stopped."});
  }
  return false;
}

}  // namespace install
