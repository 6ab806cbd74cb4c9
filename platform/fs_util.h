// File-system helpers over the OS boundary, and the two path rules the product uses everywhere.
#pragma once

#include "platform/os.h"

namespace platform {

// Creates a folder together with every missing parent folder through CurrentOs(). True when the
// folder exists afterwards; on failure the last-error code is the one of the step that failed.
// "\" and "/" both separate; trailing separators are ignored.
bool ForceDirectories(const Text& path);

// The characters Windows does not allow in a file name, besides the control characters.
inline constexpr char16_t kCharactersNotInFileNames[] = u"\\/:*?\"<>|";
constexpr bool AllowedInFileName(char16_t c) {
  return c >= 0x20 && TextView(kCharactersNotInFileNames).find(c) == TextView::npos;
}

// True when a path component names a Windows device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9),
// in any letter case, also with an extension or spaces before it ("con.txt", "nul .x"): Windows
// opens the device whatever folder precedes it.
bool IsDeviceName(TextView component);

// The folder part of a path: everything up to and including the last "\" or ":"; empty when the
// path has neither.
Text FolderPart(TextView path);

// The last component of a path: everything after the last "\" or ":"; the whole path when it has
// neither.
Text LastComponent(TextView path);

// The length a path has once the file API has made it whole: empty and "." components dropped,
// ".." applied (stopping at the root), separators made single, no trailing one: "C:\a\.\b\..\"
// counts as "C:\a". This is the length the file API's limits (kPathLimit) apply to. A path
// with neither drive nor leading separator is relative to a current folder unknown here and is
// measured without it.
size_t FullPathLength(TextView path);

}  // namespace platform
