// The install record (Uninst.dat, beside Uninst.exe in the install folder): what every install of
// the product into that folder did, for the uninstaller to undo. Text an administrator can read:
// UTF-8 with a byte order mark, CRLF, a first line that names the format and its version, then one
// item a line ("File: data\x.txt"). Lines beginning with "#" are notes.
//
// The setup writes the record as it goes, one line per item as soon as the item exists, so an
// install that fails or is killed leaves a record of what it had written. An install into a folder
// that already holds a record adds to it: an update never forgets what an earlier version put
// there. The record sits in a folder the user may be able to write, so whoever reads it takes
// nothing on trust: ParseInstallRecord refuses, line by line, anything but plain relative paths.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/os.h"

namespace install {

using platform::Text;
using platform::TextView;

inline constexpr char16_t kInstallRecordName[] = u"Uninst.dat";

enum class RecordKind {
  kFile,        // a file below the install folder, relative to it
  kSystemFile,  // a file the package put into the system folder: full path; never removed
  kFolder,      // a folder below the install folder that holds installed files, relative to it
  kShortcut,    // a shortcut file: full path
  kEntry,       // the uninstall entry's key below HKEY_LOCAL_MACHINE
};

struct RecordItem {
  RecordKind kind;
  Text path;
  friend bool operator==(const RecordItem&, const RecordItem&) = default;
};

// What a record's bytes hold. The items keep their order, each once.
struct ParsedRecord {
  std::vector<RecordItem> items;
  // The lines refused (each with the reason), for the log: too long, not UTF-8, an unknown kind,
  // or a path that could lead elsewhere.
  std::vector<Text> refused;
};

// Reads a record's bytes; nullopt when they are not a record (no byte order mark, or a first line
// that is not this format's), in which case nothing of them may be trusted.
std::optional<ParsedRecord> ParseInstallRecord(std::span<const std::uint8_t> bytes);

// Reads folder's record; nullopt when it has none, or none that can be read.
std::optional<ParsedRecord> ReadInstallRecord(const Text& setup_dir);

// Why a path relative to the install folder may not be joined to it, or empty when it stays below
// it and names a plain file: it is empty, absolute or has a drive or stream (":"), holds an empty,
// "." or ".." component, names a device (CON, NUL, COM1, ...: Windows opens the device whatever
// the folder), ends a component in a space or dot, or is longer than the file API allows.
Text RelativePathProblem(TextView path);

// Why a shortcut file may not be touched, or empty when it may: a ".lnk" directly in the user's or
// all users' desktop or Quick Launch folder, or anywhere below a Start menu folder, with no
// reparse point on the way (which could lead anywhere).
Text ShortcutPathProblem(const Text& link);

// True when something on the way from folder (with its trailing backslash) to folder + relative
// (both included but folder itself) is a reparse point (a junction or symbolic link), which could
// lead out of the folder.
bool PassesReparsePoint(const Text& folder, TextView relative);

// The lines of an uninstaller's built-in file list (UTF-16LE, CRLF; a bare LF is accepted; empty
// lines are skipped). A line that RelativePathProblem refuses is dropped.
std::vector<Text> ParseInstalledFiles(std::span<const std::uint8_t> utf16le);

// The built-in file list (the INSTALLEDFILES resource, as ParseInstalledFiles reads it) of an
// uninstaller an earlier setup left in a folder, read from its file without running or loading
// it; empty when the file is missing, is not a Windows program or carries no list.
std::vector<Text> EarlierUninstallerFiles(const Text& uninstaller_path);

// Writes a folder's record as an install goes.
class InstallRecordWriter {
 public:
  InstallRecordWriter();
  ~InstallRecordWriter();
  InstallRecordWriter(const InstallRecordWriter&) = delete;
  InstallRecordWriter& operator=(const InstallRecordWriter&) = delete;

  // Opens setup_dir's record, keeping what it held: the earlier record, or, when there is none,
  // the items given as seed (an earlier uninstaller's file list). Writes it back at once with a
  // note naming this install. False when the record cannot be written; Add then does nothing.
  bool Open(const Text& setup_dir, const std::vector<RecordItem>& seed, TextView note);
  // The items the record held before this install.
  const std::vector<RecordItem>& Earlier() const { return earlier_; }
  // Adds one item, written at once; an item the record holds already is not repeated.
  void Add(RecordKind kind, const Text& path);

 private:
  bool WriteLine(const Text& line);

  std::unique_ptr<platform::File> file_;
  std::vector<RecordItem> earlier_;
  std::set<Text> written_;  // the lines the record holds
};

}  // namespace install
