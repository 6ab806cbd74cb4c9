/*
 * Reads and writes the install record, and reads the file list built into an earlier uninstaller.
 * ParseInstallRecord checks the byte order mark and the first line, then decodes each later line
 * and matches a kind prefix. It checks the path against the relative or absolute rules, puts
 * refused lines into refused with a reason, and drops repeated items. InstallRecordWriter::Open
 * reads the folder's record, or takes the seed when there is none, and writes it back whole; later
 * Add calls append lines, and written_ keeps each line once. EarlierUninstallerFiles finds the
 * list resource inside the program's bytes through ImageResources and hands it to
 * ParseInstalledFiles.
 */
#include "install/install_record.h"

#include <algorithm>
#include <set>
#include <string>

#include "params/resource_names.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/fs_util.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "shell/shell_links.h"

namespace install {

namespace {

// After a trailing CR is stripped, the parser needs the first line to equal this exactly, so a
// changed format line makes every older record unreadable.
constexpr char kFirstLine[] = "Tavrel Setup install record, version 1";
// The UTF-8 byte order mark; bytes that do not start with it are not a record at all.
constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
// Far beyond any record a real install writes (a line per file); a larger file is not read.
constexpr std::int64_t kMaxRecordBytes = 64 * 1024 * 1024;
// A path line longer than this holds no path the file API accepts.
constexpr std::size_t kMaxLineBytes = 4 * platform::kPathLimit + 64;

// One table serves both directions: LineOf writes these prefixes and the parser matches them.
struct KindName {
  RecordKind kind;
  const char16_t* prefix;
};
// No prefix here begins another, so at most one matches a line.
constexpr KindName kKindNames[] = {
    {RecordKind::kFile, u"File: "},     {RecordKind::kSystemFile, u"System file: "},
    {RecordKind::kFolder, u"Folder: "}, {RecordKind::kShortcut, u"Shortcut: "},
    {RecordKind::kEntry, u"Entry: "},
};

// For example, kFile with "data\x.txt" gives "File: data\x.txt". A kind missing from the table
// gives the bare path, which the parser then refuses.
Text LineOf(const RecordItem& item) {
  for (const KindName& k : kKindNames) {
    if (k.kind == item.kind) return k.prefix + item.path;
  }
  return item.path;
}

// This also catches CR, LF and tab, so a path that passes can never split into two record lines
// when written.
bool HasControlCharacter(TextView text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20; });
}

// Why an absolute path (a shortcut, a system file) cannot be taken, or empty.
Text AbsolutePathProblem(TextView path) {
  // The part after "X:\" must pass the relative rules. "C:\Windows\x.dll" checks "Windows\x.dll",
  // while a bare "C:\" checks "" and is refused as empty.
  const bool drive = path.size() >= 3 && path[1] == u':' && path[2] == u'\\' &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  if (!drive) return u"not a full path with a drive letter";
  if (Text why = RelativePathProblem(path.substr(3)); !why.empty()) return why;
  return Text();
}

// A linear search, so removing repeats costs quadratic time in the number of items.
bool Contains(const std::vector<RecordItem>& items, const RecordItem& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

// The cheap whole-path checks run first. The loop then splits on backslashes and runs while start
// <= size, so the part after a trailing backslash is still seen. "a\" yields an empty last part
// and "a\\b" an empty middle one, and both are refused.
Text RelativePathProblem(TextView path) {
  if (path.empty()) return u"empty";
  if (path.front() == u'\\' || path.front() == u'/') return u"absolute";
  if (path.find(u':') != TextView::npos) return u"holds a drive or stream (\":\")";
  if (path.find(u'/') != TextView::npos) return u"holds \"/\"";
  if (HasControlCharacter(path)) return u"holds a control character";
  if (path.size() >= platform::kPathLimit) return u"longer than a path may be";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == TextView::npos) end = path.size();
    const TextView part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..")
      return u"holds an empty, \".\" or \"..\" part";
    if (platform::IsDeviceName(part)) return u"names a device";
    // part.back() cannot fail here because empty parts have already been returned.
    if (part.back() == u' ' || part.back() == u'.') return u"a part ends in a space or a dot";
    start = end + 1;
  }
  return Text();
}

std::optional<ParsedRecord> ParseInstallRecord(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof kBom || !std::equal(kBom, kBom + sizeof kBom, bytes.begin())) {
    return std::nullopt;
  }
  // A view into the caller's bytes, not a copy. Every kept item and refusal is decoded into Text
  // of its own.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + sizeof kBom,
                              bytes.size() - sizeof kBom);
  ParsedRecord record;
  bool first = true;
  std::size_t start = 0;
  // Using start < size means a final LF adds no empty line. Bytes that hold only the byte order
  // mark leave first set.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Dropping one CR accepts CRLF and bare LF endings alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      // This comparison comes before blank and "#" lines are skipped, so a record whose first line
      // is empty or a note is not read.
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // Measured in UTF-8 bytes before decoding, which keeps very long lines from being converted at
    // all.
    if (line.size() > kMaxLineBytes) {
      record.refused.push_back(u"a line of " + platform::AsciiToText(std::to_string(line.size())) +
                               u" bytes: too long");
      continue;
    }
    const Text decoded = platform::Utf8ToText(line);
    // Utf8ToText marks every invalid sequence with U+FFFD, which no name of ours holds.
    if (decoded.find(u'\uFFFD') != Text::npos) {
      record.refused.push_back(decoded + u": not UTF-8");
      continue;
    }
    const KindName* kind = nullptr;
    for (const KindName& k : kKindNames) {
      if (decoded.starts_with(k.prefix)) kind = &k;
    }
    if (kind == nullptr) {
      record.refused.push_back(decoded + u": not an item of the record");
      continue;
    }
    // The path is what follows the prefix: the prefix length in char16_t units is cut from the
    // decoded line.
    RecordItem item{kind->kind, decoded.substr(std::char_traits<char16_t>::length(kind->prefix))};
    Text why;
    // File, Folder and Entry paths are relative and are later joined to a folder or key. System
    // file and Shortcut paths stand on their own and must be full drive paths.
    switch (item.kind) {
      case RecordKind::kFile:
      case RecordKind::kFolder:
      case RecordKind::kEntry: why = RelativePathProblem(item.path); break;
      case RecordKind::kSystemFile:
      case RecordKind::kShortcut: why = AbsolutePathProblem(item.path); break;
    }
    // A refused line keeps its text and reason for the log. A valid line that repeats an item is
    // dropped without a note, so items stay in first-seen order.
    if (!why.empty()) {
      record.refused.push_back(decoded + u": " + why);
    } else if (!Contains(record.items, item)) {
      record.items.push_back(std::move(item));
    }
  }
  if (first) return std::nullopt;  // not even the first line
  return record;
}

// setup_dir is joined to the file name with no separator, so it must end in a backslash.
std::optional<ParsedRecord> ReadInstallRecord(const Text& setup_dir) {
  std::unique_ptr<platform::File> file =
      platform::CurrentOs().OpenFileForRead(setup_dir + kInstallRecordName);
  if (!file) return std::nullopt;
  const std::int64_t size = file->Size();
  // A size of 0 skips the read, and the empty bytes then fail the byte order mark check.
  if (size < 0 || size > kMaxRecordBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::uint32_t read = 0;
  if (!bytes.empty() && (!file->Read(bytes.data(), static_cast<std::uint32_t>(size), &read) ||
                         read != static_cast<std::uint32_t>(size))) {
    return std::nullopt;
  }
  return ParseInstallRecord(bytes);
}

// This tests each growing prefix of relative below folder. For "a\b\c.lnk" it checks folder+"a",
// folder+"a\b" and folder+"a\b\c.lnk". A path that does not exist reads as invalid attributes and
// does not count.
bool PassesReparsePoint(const Text& folder, TextView relative) {
  platform::Os& os = platform::CurrentOs();
  for (std::size_t at = 0; at <= relative.size();) {
    std::size_t end = relative.find(u'\\', at);
    if (end == TextView::npos) end = relative.size();
    const std::uint32_t attributes = os.GetFileAttributes(folder + Text(relative.substr(0, end)));
    if (attributes != platform::kInvalidFileAttributes &&
        (attributes & platform::kFileAttributeReparsePoint) != 0) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

Text ShortcutPathProblem(const Text& link) {
  if (Text why = AbsolutePathProblem(link); !why.empty()) return why;
  // The ".lnk" ending is compared without regard to ASCII case, so ".LNK" passes.
  if (link.size() < 4 || !platform::EqualsIgnoringAsciiCase(TextView(link).substr(link.size() - 4),
                                                            TextView(u".lnk"))) {
    return u"not a shortcut (.lnk)";
  }
  // Any shell folder lookup that throws becomes an empty folder, which the loop below skips.
  const auto read = [](auto get) {
    try {
      return get();
    } catch (const platform::Exception&) {
      return Text();  // a "Shell Folders" value that is not text names no folder
    }
  };
  struct Allowed {
    Text folder;
    bool below;  // any folder below it too
  };
  // The Start menu folders allow subfolders. The desktop and Quick Launch folders allow only links
  // placed directly in them.
  const Allowed allowed[] = {
      {read([] { return shell::GetShellFolder(shell::sfDesktop); }), false},
      {read([] { return shell::GetShellFolder(shell::sfQuickLaunch); }), false},
      {read([] { return shell::GetShellFolder(shell::sfStartMenu); }), true},
      {read([] { return shell::GetAllUsersShellFolder(shell::sfDesktop); }), false},
      {read([] { return shell::GetAllUsersShellFolder(shell::sfStartMenu); }), true},
      {read([] { return shell::GetShellFolder(shell::sfCommonPrograms); }), true},
  };
  const Text link_folder = platform::FolderPart(link);
  for (const Allowed& a : allowed) {
    if (a.folder.empty()) continue;
    // The trailing backslash stops the prefix test from matching a sibling: "...\Start Menu\" is
    // not a prefix of "...\Start Menu2\x.lnk".
    const Text folder = a.folder.back() == u'\\' ? a.folder : a.folder + u"\\";
    const bool inside =
        a.below ? link_folder.size() >= folder.size() &&
                      platform::EqualsIgnoringAsciiCase(
                          TextView(link_folder).substr(0, folder.size()), TextView(folder))
                : platform::EqualsIgnoringAsciiCase(TextView(link_folder), TextView(folder));
    if (!inside) continue;
    // The first allowed folder that contains the link decides the result. The reparse check walks
    // only the part of the path below that folder.
    if (PassesReparsePoint(folder, TextView(link).substr(folder.size()))) {
      return u"passes through a reparse point";
    }
    return Text();
  }
  return u"not in a desktop, Quick Launch or Start menu folder";
}

// Bytes are taken in little-endian pairs; an odd final byte is ignored.
std::vector<Text> ParseInstalledFiles(std::span<const std::uint8_t> utf16le) {
  Text text;
  text.reserve(utf16le.size() / 2);
  for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    // For example, the bytes 0x41 0x00 give u'A'.
    const auto unit = static_cast<char16_t>(utf16le[i] | utf16le[i + 1] << 8);
    if (unit == u'\0') break;  // a resource compiler may end the text with a NUL
    text.push_back(unit);
  }
  std::vector<Text> files;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == Text::npos) end = text.size();
    Text line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    // Unlike the record parser, this drops bad lines without a reason.
    if (!line.empty() && RelativePathProblem(line).empty()) files.push_back(std::move(line));
    start = end + 1;
  }
  return files;
}

namespace {

// Reads a resource of the Windows image in bytes: the first language of type / name, where a
// name is matched without regard to ASCII case. Every offset is checked against the bytes.
class ImageResources {
 public:
  // Only a view is kept, so the bytes must outlive this object and any span that Find returns.
  explicit ImageResources(std::span<const std::uint8_t> image) : image_(image) {}

  // This walks the three resource levels: type by numeric ID, name by string, then the first
  // language. A set high bit in OffsetToData marks a subdirectory, which the first two levels need
  // and the data entry must not have. Find calls Locate each time.
  std::optional<std::span<const std::uint8_t>> Find(std::uint16_t type, TextView name) {
    if (!Locate()) return std::nullopt;
    const std::optional<std::uint32_t> names =
        Entry(0, [&](std::uint32_t id) { return (id & 0x80000000u) == 0 && id == type; });
    if (!names || (*names & 0x80000000u) == 0) return std::nullopt;
    const std::optional<std::uint32_t> languages =
        Entry(*names & 0x7FFFFFFFu, [&](std::uint32_t id) { return NameIs(id, name); });
    if (!languages || (*languages & 0x80000000u) == 0) return std::nullopt;
    const std::optional<std::uint32_t> data =
        Entry(*languages & 0x7FFFFFFFu, [](std::uint32_t) { return true; });
    // A data entry is 8 bytes: the data's RVA, then its size.
    if (!data || (*data & 0x80000000u) != 0 || !Has(directory_ + *data, 8)) return std::nullopt;
    const std::uint32_t rva = Le32(directory_ + *data);
    const std::uint32_t size = Le32(directory_ + *data + 4);
    const std::optional<std::size_t> at = FileOffset(rva, size);
    if (!at) return std::nullopt;
    return image_.subspan(*at, size);
  }

 private:
  // Written as size <= size() - at after at <= size(), so the sum at + size is never formed and
  // cannot wrap.
  bool Has(std::size_t at, std::size_t size) const {
    return at <= image_.size() && size <= image_.size() - at;
  }
  std::uint32_t Le16(std::size_t at) const { return platform::ReadLe16(&image_[at]); }
  std::uint32_t Le32(std::size_t at) const { return platform::ReadLe32(&image_[at]); }

  // The headers, the sections and the resource directory's file offset.
  bool Locate() {
    // This is the standard PE layout. The offset of the PE header is at 60 and must be followed by
    // the PE signature. The section count is at +6, the optional header's size at +20, and the
    // optional header itself at +24.
    if (!Has(0, 64) || image_[0] != 'M' || image_[1] != 'Z') return false;
    const std::size_t pe = Le32(60);
    if (!Has(pe, 24) || Le32(pe) != 0x00004550u) return false;
    const std::size_t sections = Le16(pe + 6);
    const std::size_t optional = pe + 24;
    const std::size_t optional_size = Le16(pe + 20);
    if (!Has(optional, optional_size) || optional_size < 2) return false;
    // The data directories follow the standard fields of PE32 and PE32+; the third one is the
    // resources'.
    const std::uint32_t magic = Le16(optional);
    // 0x20B marks PE32+, whose data directories begin 112 bytes in, against 96 for PE32. Each
    // directory is 8 bytes, so the resources' one is at +16 and needs 24 bytes covered.
    const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
    if (directories + 24 > optional + optional_size) return false;
    section_table_ = optional + optional_size;
    section_count_ = sections;
    // Each section header is 40 bytes.
    if (!Has(section_table_, 40 * section_count_)) return false;
    // Only the directory's RVA is used; 16 bytes, one directory header, must map into a section.
    const std::optional<std::size_t> at = FileOffset(Le32(directories + 16), 16);
    if (!at) return false;
    directory_ = *at;
    return true;
  }

  // For each section this reads the VirtualAddress (+12), SizeOfRawData (+16) and PointerToRawData
  // (+20). For example, a section at RVA 0x3000 with raw size 0x200 at 0x1400 maps RVA 0x3010,
  // size 0x20, to offset 0x1410.
  std::optional<std::size_t> FileOffset(std::uint32_t rva, std::uint32_t size) const {
    for (std::size_t i = 0; i < section_count_; ++i) {
      const std::size_t s = section_table_ + 40 * i;
      const std::uint32_t address = Le32(s + 12);
      const std::uint32_t raw_size = Le32(s + 16);
      // The order of these tests keeps each unsigned subtraction from wrapping.
      if (rva < address || rva - address > raw_size || size > raw_size - (rva - address)) continue;
      const std::size_t at = std::size_t{Le32(s + 20)} + (rva - address);
      if (Has(at, size)) return at;
    }
    return std::nullopt;
  }

  // The OffsetToData of the first entry of the directory at offset (from the resource directory's
  // start) whose Name field satisfies match.
  template <class Match>
  std::optional<std::uint32_t> Entry(std::uint32_t offset, Match match) const {
    // A directory is a 16-byte header with counts of named (+12) and ID (+14) entries, followed by
    // 8-byte entries: Name, then OffsetToData.
    const std::size_t at = directory_ + offset;
    if (!Has(at, 16)) return std::nullopt;
    const std::size_t count = Le16(at + 12) + Le16(at + 14);
    if (!Has(at + 16, 8 * count)) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      if (match(Le32(at + 16 + 8 * i))) return Le32(at + 16 + 8 * i + 4);
    }
    return std::nullopt;
  }

  // A name entry has the high bit set. Its offset leads to a 16-bit length followed by that many
  // UTF-16 units, compared without regard to ASCII case.
  bool NameIs(std::uint32_t id, TextView name) const {
    if ((id & 0x80000000u) == 0) return false;
    const std::size_t at = directory_ + (id & 0x7FFFFFFFu);
    if (!Has(at, 2) || Le16(at) != name.size() || !Has(at + 2, 2 * name.size())) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (platform::AsciiUpper(static_cast<char16_t>(Le16(at + 2 + 2 * i))) !=
          platform::AsciiUpper(name[i])) {
        return false;
      }
    }
    return true;
  }

  std::span<const std::uint8_t> image_;
  // These stay zero until Locate succeeds.
  std::size_t section_table_ = 0;
  std::size_t section_count_ = 0;
  std::size_t directory_ = 0;
};

// An uninstaller is well under a megabyte; a larger file is not one of ours.
constexpr std::int64_t kMaxUninstallerBytes = 16 * 1024 * 1024;

}  // namespace

std::vector<Text> EarlierUninstallerFiles(const Text& uninstaller_path) {
  std::unique_ptr<platform::File> file = platform::CurrentOs().OpenFileForRead(uninstaller_path);
  if (!file) return {};
  const std::int64_t size = file->Size();
  // Unlike the record, an empty file returns early, before any read.
  if (size <= 0 || size > kMaxUninstallerBytes) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::uint32_t read = 0;
  if (!file->Read(bytes.data(), static_cast<std::uint32_t>(size), &read) ||
      read != static_cast<std::uint32_t>(size)) {
    return {};
  }
  const auto list = ImageResources(bytes).Find(params::kRtRcData, params::kInstalledFilesName);
  return list ? ParseInstalledFiles(*list) : std::vector<Text>{};
}

InstallRecordWriter::InstallRecordWriter() = default;
InstallRecordWriter::~InstallRecordWriter() = default;

bool InstallRecordWriter::Open(const Text& setup_dir, const std::vector<RecordItem>& seed,
                               TextView note) {
  // An earlier record replaces the seed entirely. The seed is used only when no record can be
  // read, and its repeated items are dropped.
  if (std::optional<ParsedRecord> earlier = ReadInstallRecord(setup_dir)) {
    earlier_ = std::move(earlier->items);
  } else {
    for (const RecordItem& item : seed) {
      if (!Contains(earlier_, item)) earlier_.push_back(item);
    }
  }
  // Each earlier item's line is recorded here so that Add does not write it again.
  for (const RecordItem& item : earlier_) written_.insert(LineOf(item));
  // Written whole in one piece, the earlier items and the new note, before anything new is added.
  std::string content(reinterpret_cast<const char*>(kBom), sizeof kBom);
  content += std::string(kFirstLine) + "\r\n";
  for (const RecordItem& item : earlier_) content += platform::TextToUtf8(LineOf(item)) + "\r\n";
  if (!note.empty()) content += "# " + platform::TextToUtf8(note) + "\r\n";
  // The earlier record has already been read into content before the file is created.
  file_ = platform::CurrentOs().CreateFileForWrite(setup_dir + kInstallRecordName);
  // A failed write releases file_, so Open returns false and every later Add writes nothing.
  if (file_ && !file_->Write(content.data(), static_cast<std::uint32_t>(content.size()))) {
    file_.reset();
  }
  return file_ != nullptr;
}

void InstallRecordWriter::Add(RecordKind kind, const Text& path) {
  Text line = LineOf({kind, path});
  // A line enters written_ only after its write succeeds. After a failure file_ is gone, so later
  // calls do nothing.
  if (written_.contains(line)) return;
  if (WriteLine(line)) written_.insert(std::move(line));
}

bool InstallRecordWriter::WriteLine(const Text& line) {
  if (!file_) return false;
  const std::string bytes = platform::TextToUtf8(line) + "\r\n";
  // One failed write closes the file for good, so the record cannot end up with gaps in the
  // middle.
  if (!file_->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) file_.reset();
  return file_ != nullptr;
}

}  // namespace install
