// A language's texts for setup.exe and Uninst.exe: one plain UTF-8 file per language (the
// languages/ folder holds the shipped ones; en.txt describes the format), read into a map of
// key to text. kTranslationKeys is the one list of the keys and of the values the programs put
// into each text (%1, %2, ...); a file with any other key, without one of these keys, or with an
// argument its key does not have is refused, one problem per line.
#pragma once

#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace params {

using platform::Text;
using platform::TextView;

struct TranslationKey {
  const char* key;
  int arguments;  // the values the programs pass: %1 to %arguments
};

// clang-format off
inline constexpr TranslationKey kTranslationKeys[] = {
    {"SetupCaption", 0}, {"FormCaption", 1},
    {"Back", 0}, {"Next", 0}, {"Cancel", 0}, {"Agree", 0}, {"Install", 0}, {"Finish", 0},
    {"Browse", 0},
    {"Welcome", 2}, {"WillInstall", 2},
    {"LicenseTitle", 0}, {"LicenseTip", 0}, {"Agreement", 1},
    {"FolderTitle", 0}, {"FolderTip", 1}, {"SetupFolder", 2}, {"FolderGroup", 0},
    {"BrowsePrompt", 0}, {"NeedSize", 1}, {"FreeSpace", 1}, {"DesktopIcon", 0},
    {"QuickLaunchIcon", 0}, {"FolderError", 0}, {"ExtractError", 0}, {"DamagedSetup", 0},
    {"Complete", 2}, {"Close", 2}, {"RunOnExit", 1},
    {"SetupRunning", 2}, {"BadSwitch", 1}, {"SetupUsage", 0},
    {"UninstallCaption", 1}, {"UninstallConfirm", 1}, {"UninstallComplete", 1},
    {"UninstallIncomplete", 1}, {"UninstallRunning", 2}, {"UninstallUsage", 0},
};
// clang-format on

// A problem of a translation file: its line (0 for the file as a whole), the key it concerns
// (empty when none) and what is wrong.
struct TranslationProblem {
  int line;
  std::string key;
  std::string what;
};

class Translation {
 public:
  Translation() = default;
  // Reads a file's text. Every problem is appended to problems; what could be read is kept, so
  // a text the file lacks reads as empty.
  static Translation Parse(std::string_view utf8, std::vector<TranslationProblem>* problems);

  // The key's text as the file gives it (%n unreplaced); empty for a key the file lacks.
  const Text& Raw(std::string_view key) const;
  // The key's text with %1, %2, ... replaced by the values.
  Text Format(std::string_view key, std::initializer_list<Text> values = {}) const;
  // The file again, in its format (for the resource the builder writes).
  std::string Serialize() const;

 private:
  // By the key's position in kTranslationKeys.
  std::vector<Text> texts_ = std::vector<Text>(std::size(kTranslationKeys));
};

// %1 .. %9 in a pattern replaced by values (a number with no value becomes empty). A % not
// followed by a digit 1-9 is itself.
Text FormatText(TextView pattern, std::span<const Text> values);
// The argument numbers a pattern uses, ascending, each once.
std::vector<int> ArgumentsUsed(TextView pattern);

// A language's file as shipped in languages/: its tag (the file's name) and its text.
struct LanguageFile {
  const char* tag;
  std::string_view text;
};

// The two languages built into both programs, en and zh-CN, read from their files.
std::span<const LanguageFile> BuiltInLanguageFiles();
const Translation& BuiltInEnglish();
const Translation& BuiltInChinese();

}  // namespace params
