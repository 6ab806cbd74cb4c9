/*
 * Carries out an install around the package that the program holds as a resource. First it writes
 * the package out as a file in the destination, unpacks it while adding each written file to the
 * install record, and deletes it. Then it makes the shortcuts and the uninstall registry entry.
 * The earlier items read back from the record let an update remove the shortcuts and the entry
 * under another key that an earlier install made, and keep the folder that earlier install
 * created. ResourceFile lets RequiredBytes measure the package in memory without writing it out.
 */
#include "install/install_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "install/install_log.h"
#include "install/install_record.h"
#include "install/uninstall_record.h"
#include "package/extract.h"
#include "package/package_check.h"
#include "params/product_params.h"
#include "params/resource_names.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/fs_util.h"
#include "shell/registry.h"
#include "shell/shell_links.h"
#include "shell/system_info.h"

namespace install {

namespace {

// Copies the resource in pieces of kPiece and calls between_pieces after each one. For example,
// 2.5 MiB goes out as 1, 1 and 0.5 MiB. It throws when the resource is missing, the file cannot be
// created or any write fails.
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
    // n never exceeds kPiece, so it fits the 32-bit size that Write takes.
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
  // Keeps only a view, so the bytes must outlive this object; in RequiredBytes the resource bytes
  // do.
  explicit ResourceFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // At or past the end it reports 0 bytes and still returns true, so the reader sees the end of
  // the data rather than an error.
  bool Read(void* buffer, std::uint32_t size, std::uint32_t* read) override {
    const std::size_t n =
        position_ >= bytes_.size() ? 0 : std::min<std::size_t>(size, bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *read = static_cast<std::uint32_t>(n);
    return true;
  }
  // Read-only: every write fails.
  bool Write(const void*, std::uint32_t) override { return false; }
  // The new position is counted from 0, the current position or Size(), by origin. With Size 100,
  // Seek(-10, end) gives 90. A target past the end is accepted and later reads return 0 bytes; a
  // target before 0 returns -1 and leaves the position as it was.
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
  // The error is read before GetFileAttributes, which can replace it, and is restored below when
  // the name is not a link to a folder.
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

// Records a file the package wrote: below the folder, relative to it, with the folders on its
// way; anywhere else (the system folder), by its full path.
void RecordWrittenFile(InstallRecordWriter& record, const Text& setup_dir, const Text& path) {
  // The path must be longer than setup_dir and start with it, ignoring ASCII case; a path equal to
  // the folder is recorded as a system file.
  if (path.size() <= setup_dir.size() ||
      !platform::EqualsIgnoringAsciiCase(TextView(path).substr(0, setup_dir.size()),
                                         TextView(setup_dir))) {
    record.Add(RecordKind::kSystemFile, path);
    return;
  }
  const Text relative = path.substr(setup_dir.size());
  for (std::size_t at = relative.find(u'\\'); at != Text::npos; at = relative.find(u'\\', at + 1)) {
    record.Add(RecordKind::kFolder, relative.substr(0, at));
  }
  record.Add(RecordKind::kFile, relative);
}

// A registry string, or empty when it is missing or not text.
Text ReadEntryValue(const Text& key, const char16_t* name) {
  // Any platform::Exception becomes an empty text, so callers cannot tell a missing value from an
  // unreadable one.
  try {
    return shell::RegReadStringValue(platform::kHkeyLocalMachine, key, name);
  } catch (const platform::Exception&) {
    return Text();
  }
}

// Dotted versions compared part by part, numbers as numbers ("1.10" after "1.9"), other parts as
// text; a missing part counts as 0. Negative, zero or positive as a is before, equal to or after b.
int CompareVersions(TextView a, TextView b) {
  const auto next = [](TextView& v) {
    const std::size_t dot = v.find(u'.');
    TextView part = v.substr(0, dot);
    v = dot == TextView::npos ? TextView() : v.substr(dot + 1);
    return part;
  };
  const auto numeric = [](TextView p) {
    // Numeric parts have fewer than 10 digits, so their value fits in a long.
    return !p.empty() && p.size() < 10 &&
           std::all_of(p.begin(), p.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  };
  const auto number = [](TextView p) {
    long n = 0;
    for (char16_t c : p) n = n * 10 + (c - u'0');
    return n;
  };
  // Runs until both versions are used up; an empty part counts as "0". So "1.0" equals "1", and
  // "010" equals "10" as numbers. In "1.a" against "1.2", the parts "a" and "2" compare as text
  // and "a" comes after. Callers use only the sign of the result.
  while (!a.empty() || !b.empty()) {
    TextView pa = next(a);
    TextView pb = next(b);
    if (pa.empty()) pa = u"0";
    if (pb.empty()) pb = u"0";
    const int order = numeric(pa) && numeric(pb)
                          ? (number(pa) > number(pb)) - (number(pa) < number(pb))
                          : pa.compare(pb);
    if (order != 0) return order;
  }
  return 0;
}

using Note = std::function<void(std::initializer_list<TextView>)>;

// A prefix test that ignores ASCII case; a text shorter than the prefix never matches.
bool StartsWithName(TextView text, TextView prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// An update keeps one set of shortcuts: the recorded ones it did not make again (an earlier display
// name) go, when they are shortcut files where shortcuts belong and still point into this folder.
void RemoveEarlierShortcuts(const std::vector<RecordItem>& earlier, const std::vector<Text>& made,
                            const Text& setup_dir, const Note& note) {
  platform::Os& os = platform::CurrentOs();
  for (const RecordItem& item : earlier) {
    if (item.kind != RecordKind::kShortcut) continue;
    const bool made_again = std::any_of(made.begin(), made.end(), [&](const Text& link) {
      return platform::EqualsIgnoringAsciiCase(TextView(link), TextView(item.path));
    });
    // A shortcut stays when this run made it again, when it no longer exists, when
    // ShortcutPathProblem finds fault with its place, or when its stored target is outside
    // setup_dir.
    if (made_again || !os.FileExists(item.path) || !ShortcutPathProblem(item.path).empty() ||
        !StartsWithName(shell::StoredShortcutTarget(item.path), setup_dir)) {
      continue;
    }
    // A failed deletion is passed over without a note.
    if (os.DeleteFile(item.path)) note({u"Earlier shortcut removed: ", item.path});
  }
}

// An update keeps one entry: a recorded earlier one under another key (the product had no Id then)
// goes when it names this folder's uninstaller.
void RemoveEarlierEntries(const std::vector<RecordItem>& earlier, const Text& key,
                          const Text& setup_dir, const Note& note) {
  platform::Os& os = platform::CurrentOs();
  for (const RecordItem& item : earlier) {
    // A key is skipped when it is not an entry, when it is this run's key, when it is not under
    // kUninstallKeyParent, or when a backslash appears from the parent's length on, which marks a
    // deeper key.
    if (item.kind != RecordKind::kEntry ||
        platform::EqualsIgnoringAsciiCase(TextView(item.path), TextView(key)) ||
        !StartsWithName(item.path, kUninstallKeyParent) ||
        item.path.find(u'\\', std::char_traits<char16_t>::length(kUninstallKeyParent)) !=
            Text::npos) {
      continue;
    }
    // The key is deleted only when it names this folder's uninstaller; an entry of another install
    // of the product stays.
    if (!EntryNamesUninstaller(item.path, setup_dir + kUninstallerName)) continue;
    if (os.RegDeleteKey(platform::kHkeyLocalMachine, item.path) == platform::kErrorSuccess) {
      note({u"Earlier entry removed: HKEY_LOCAL_MACHINE\\", item.path});
    }
  }
}

Text WithoutTrailingBackslash(Text folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

// An update into a folder an earlier install created (with the folders above it up to the
// outermost one it made) creates nothing itself; the earlier entry's record of those folders is
// kept, or the uninstall would leave them behind. Only a record that this folder's uninstaller
// owns and that is the folder or one above it counts.
Text EarlierCreatedFolder(const std::vector<RecordItem>& earlier, const Text& key,
                          const Text& setup_dir) {
  // This run's key is tried first, then every recorded entry key under the uninstall parent.
  std::vector<Text> keys{key};
  for (const RecordItem& item : earlier) {
    if (item.kind == RecordKind::kEntry && StartsWithName(item.path, kUninstallKeyParent)) {
      keys.push_back(item.path);
    }
  }
  for (const Text& k : keys) {
    if (!EntryNamesUninstaller(k, setup_dir + kUninstallerName)) continue;
    const Text created = WithoutTrailingBackslash(ReadEntryValue(k, kCreatedFolderValue));
    // The first key that names this folder's uninstaller and whose CreatedFolder is setup_dir or
    // above it wins. With CreatedFolder C:\Vendor and setup_dir C:\Vendor\App\, C:\Vendor is
    // returned. The appended backslash keeps C:\Ven from matching.
    if (!created.empty() && StartsWithName(setup_dir, created + u"\\")) return created;
  }
  return Text();
}

}  // namespace

Text InstalledFolderOfEntry(const Text& entry_name) {
  const Text key = UninstallKey(entry_name);
  Text folder = UnquotedPath(ReadEntryValue(key, kInstallLocationValue));
  if (folder.empty()) {
    // Falls back to the folder of the UninstallString when InstallLocation is empty.
    folder = platform::FolderPart(UnquotedPath(ReadEntryValue(key, kUninstallStringValue)));
  }
  folder = WithoutTrailingBackslash(folder);
  // Only a drive path of the form X:\... counts; any other form gives an empty text.
  const bool absolute = folder.size() >= 3 && folder[1] == u':' && folder[2] == u'\\';
  return absolute ? folder : Text();
}

Text InstallKindText(const Text& entry_name, const Text& version) {
  const Text key = UninstallKey(entry_name);
  // Without an UninstallString the entry counts as absent, whatever else it holds.
  if (ReadEntryValue(key, kUninstallStringValue).empty()) return u"new install";
  const Text earlier = ReadEntryValue(key, kDisplayVersionValue);
  // For example, version 1.10 against an earlier 1.9 gives "update from 1.9".
  const int order = CompareVersions(version, earlier);
  if (order == 0) return u"repair (the same version, " + version + u")";
  return (order > 0 ? u"update from " : u"downgrade from ") + earlier;
}

Text ProgramPath(const InstallPlan& plan) { return plan.setup_dir + plan.exe_name + u".exe"; }

bool CreateSetupDir(const Text& setup_dir, Text* created) {
  platform::Os& os = platform::CurrentOs();
  if (created) created->clear();
  // When the folder already exists, *created stays empty.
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
  // The outermost folder is found before this call, since afterwards every folder exists. On
  // failure *created stays empty, even when some folders were made.
  if (!platform::ForceDirectories(setup_dir)) return false;
  if (created) *created = outermost;
  return true;
}

std::int64_t RequiredBytes() {
  const auto bytes =
      platform::CurrentOs().FindResourceBytes(params::kPackageName, params::kPackageType);
  if (!bytes) throw platform::EReadError(u"The setup package resource is missing.");
  ResourceFile package(*bytes);
  // The package file and every unpacked file are on disk together at the peak, so their sizes add.
  // UnpackedSize reads the in-memory copy, so nothing is written.
  return static_cast<std::int64_t>(bytes->size()) + package::UnpackedSize(package, Text());
}

void CheckCarriedPackage() {
  platform::Os& os = platform::CurrentOs();
  const auto bytes = os.FindResourceBytes(params::kPackageName, params::kPackageType);
  if (!bytes) throw platform::EReadError(u"The setup package resource is missing.");
  const auto record = os.FindResourceBytes(params::kPackageChecksumName, params::kPackageType);
  // The checksum resource is optional: without it, the package is not checked.
  if (record && !package::PackageMatchesChecksum(*record, *bytes)) {
    throw EDamagedSetup(
        u"The setup package does not match its checksum: the setup file is damaged.");
  }
}

Text QuietUninstallString(const Text& setup_dir) {
  // Always quoted, unlike UninstallCommand.
  return u"\"" + setup_dir + kUninstallerName + u"\" /S";
}

std::int64_t UnpackPackage(const Text& setup_dir, const InstallCallbacks& callbacks) {
  const Text package_path = setup_dir + u"Setup.stp";
  WritePackageResource(package_path, callbacks);  // closed before it is read back
  package::ExtractOptions options;
  options.between_pieces = callbacks.between_pieces;
  options.write_behind = true;
  options.system_dir = shell::GetSystemDir();
  InstallRecordWriter record;
  const params::ProductParams product = params::LoadProductParams();
  // A folder without a record may hold an install made before records were kept: what its
  // uninstaller knows goes into the record before that uninstaller is overwritten.
  std::vector<RecordItem> seed;
  // The seed is built only when the folder has no install record, so a record already there is
  // never seeded again.
  if (!platform::CurrentOs().FileExists(setup_dir + kInstallRecordName)) {
    for (const Text& file : EarlierUninstallerFiles(setup_dir + kUninstallerName)) {
      seed.push_back({RecordKind::kFile, file});
    }
    if (!seed.empty() && callbacks.log) {
      callbacks.log->Line({u"Install record begun with the ", NumberText(std::ssize(seed)),
                           u" files of the earlier ", kUninstallerName});
    }
  }
  // A record that cannot be opened is only logged; unpacking goes on without it.
  if (!record.Open(setup_dir, seed,
                   u"Files of " + product.DisplayNameEn + u" " + product.Version) &&
      callbacks.log) {
    callbacks.log->Line({u"The install record cannot be written: ", setup_dir, kInstallRecordName});
  }
  if (callbacks.log) callbacks.log->Line({u"Package written: ", package_path});
  std::int64_t written = 0;
  // Each file is recorded as soon as it is written, so an unpacking that throws still leaves a
  // record of what it wrote.
  options.on_file_written = [&](const Text& path, std::int64_t size) {
    written += size;
    RecordWrittenFile(record, setup_dir, path);
    if (callbacks.log) callbacks.log->Line({u"File: ", path, u" (", NumberText(size), u" bytes)"});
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
    // DeletePackageFile returns nothing, so whether the file is still there decides the log line.
    callbacks.log->Line({platform::CurrentOs().FileExists(package_path)
                             ? u"Package file could not be deleted: "
                             : u"Package file deleted: ",
                         package_path});
  }
  return written;
}

Text InstallDateText(const platform::CalendarDate& date) {
  Text text;
  // Each part is zero-padded to its width, so month 3 becomes "03"; a longer number is not cut.
  for (const auto& [value, digits] : {std::pair{date.year, 4}, {date.month, 2}, {date.day, 2}}) {
    Text part = NumberText(value);
    if (part.size() < static_cast<std::size_t>(digits))
      part.insert(0, static_cast<std::size_t>(digits) - part.size(), u'0');
    text += part;
  }
  return text;
}

std::uint32_t EstimatedSizeKib(std::int64_t bytes) {
  // A negative count gives 0, any other rounds up (1025 bytes give 2 KiB), and the result is
  // capped at the largest 32-bit value.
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
    InstallRecordWriter record;
    // Whether the record opened is not checked; record.Earlier() supplies what earlier installs
    // recorded.
    record.Open(plan.setup_dir, {}, u"Shortcuts and entry of " + plan.display_name);
    const Text program = ProgramPath(plan);
    std::vector<Text> made;
    const struct {
      bool wanted;
      shell::TShellFolderKind kind;
      const char16_t* where;
    } shortcuts[] = {
        {plan.desktop_shortcut, shell::sfDesktop, u"on the desktop"},
        {plan.quick_launch_shortcut, shell::sfQuickLaunch, u"in Quick Launch"},
        {plan.start_menu_shortcut, shell::sfCommonPrograms, u"in the Start menu"},
    };
    for (const auto& [wanted, kind, where] : shortcuts) {
      if (!wanted) continue;
      const Text folder = shell::GetShellFolder(kind);
      if (folder.empty()) continue;  // the kind names no folder here: no shortcut is made
      const Text link = folder + u"\\" + shell::ShortcutFileName(plan.display_name);
      record.Add(RecordKind::kShortcut, link);
      // The result is not checked here; an exception from it ends the step in the catch below.
      shell::CreateShortcut(program, plan.display_name, kind, Text());
      made.push_back(link);
      note({u"Shortcut ", where, u": ", link, u" -> ", program});
    }
    // Runs after every wanted shortcut is made, so made is complete.
    RemoveEarlierShortcuts(record.Earlier(), made, plan.setup_dir, note);

    const Text key = UninstallKey(EntryName(plan.product_id, plan.display_name));
    record.Add(RecordKind::kEntry, key);
    // A folder created by this run wins. Otherwise the earlier entries' value is looked up here,
    // before RemoveEarlierEntries deletes those keys.
    const Text created_folder = plan.created_folder.empty()
                                    ? EarlierCreatedFolder(record.Earlier(), key, plan.setup_dir)
                                    : plan.created_folder;
    RemoveEarlierEntries(record.Earlier(), key, plan.setup_dir, note);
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
        {kCreatedFolderValue, created_folder},
        {kInstallLocationValue, WithoutTrailingBackslash(plan.setup_dir)},
        {kInstallDateValue, InstallDateText(platform::CurrentOs().LocalDate())},
        {kLanguageValue, plan.language},
    };
    // A failed value clears written, but the remaining values are still tried.
    bool written = true;
    for (const auto& [name, value] : values) {
      // Only an empty language is left out; other empty values are written as empty strings.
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
