// The uninstaller on the simulated Windows: what it removes, what stays, which shortcuts and
// uninstall entries it takes as its own, and the runs that must change nothing.
#include "uninstall/uninstaller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "install/uninstall_record.h"
#include "params/product_params.h"
#include "params/resource_names.h"
#include "platform/fs_util.h"
#include "platform/little_endian.h"
#include "platform/sim/sim_windows.h"
#include "platform/text.h"
#include "tests/platform/sim_test_util.h"
#include "ui/headless_backend.h"

namespace {

namespace fs = std::filesystem;
using platform::Text;
using platform::TextToUtf8;

// Creates every missing parent folder first, so one call can place a file several levels deep,
// such as Program Files/Demo/data/deep/table.bin, below a fresh temporary drive.
void WriteHostFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  platform::testing::WriteHostFile(path, content);
}

constexpr char16_t kFolder[] = u"C:\\Program Files\\Demo\\";
constexpr char16_t kSelf[] = u"C:\\Program Files\\Demo\\Uninst.exe";
// Only Desktop and AppData get Shell Folders values in the fixture, and kQuickLaunch lies below
// kAppData.
constexpr char16_t kDesktop[] = u"C:\\Users\\me\\Desktop";
constexpr char16_t kAppData[] = u"C:\\Users\\me\\AppData";
constexpr char16_t kQuickLaunch[] =
    u"C:\\Users\\me\\AppData\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr char16_t kShellFolders[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The uninstall entry keys end in the product's English (1004) or Chinese (1005) display name.
constexpr char16_t kEntryEn[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
constexpr char16_t kEntryCn[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\演示";

// INSTALLEDFILES is stored as UTF-16LE text without a terminator, unlike the registry strings
// built by Sz.
platform::Bytes Utf16Le(const Text& text) { return platform::Utf16LeBytes(text); }

// REG_SZ data carries its terminating NUL. For example, u"Demo" becomes five UTF-16 units, ten
// bytes, the last two zero.
platform::Bytes Sz(const Text& text) { return Utf16Le(text + u'\0'); }
// Copies the UTF-8 bytes unchanged. The language texts and language names are stored that way, not
// as UTF-16.
platform::Bytes Bytes(const std::string& utf8) { return platform::Bytes(utf8.begin(), utf8.end()); }

// Every file and folder below a host folder, with the files' contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Keys are paths relative to the root, so two snapshots of the same machine compare equal.
  // Folders map to "<dir>" so that an empty folder created or removed also shows as a difference.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    tree[name] = entry.is_directory() ? "<dir>" : platform::testing::ReadHostFile(entry.path());
  }
  return tree;
}

// An installed demo product: the listed files in C:\Program Files\Demo, its shortcuts on the
// desktop and in Quick Launch, its uninstall entry, and Uninst.exe running from that folder.
class UninstallerTest : public ::testing::Test {
 protected:
  // scoped_ is declared after os_, and members are built in declaration order, so os_ already
  // exists when scoped_ takes it.
  UninstallerTest() : scoped_(os_) {
    os_.MapDrive(u'C', dir_.path());
    const std::uint16_t lang = params::kStringTableLanguage;
    // The tests pair 1001 with the window class passed to AddWindow, 1002 and 1003 with window
    // titles, and 1004 and 1005 with the English and Chinese names in captions and entry keys.
    os_.SetResString(1001, lang, u"DemoWindow");
    os_.SetResString(1002, lang, u"Demo App");
    os_.SetResString(1003, lang, u"演示程序");
    os_.SetResString(1004, lang, u"Demo");
    os_.SetResString(1005, lang, u"演示");
    // Type "#10" is the numeric RT_RCDATA. The list names paths relative to the product folder and
    // includes Uninst.exe, the running program's own file.
    os_.SetResource(u"INSTALLEDFILES", u"#10",
                    Utf16Le(u"Demo.exe\r\ndata\\sample.txt\r\ndata\\deep\\table.bin\r\n"
                            u"readme.txt\r\nUninst.exe\r\n"));
    // The uninstaller takes this as its own path, so it runs from inside the folder it removes.
    os_.SetModuleFileName(kSelf);
    // Each file's content is its own name. That lets a later check see that the temporary copy
    // holds "Uninst.exe".
    for (const char* file :
         {"Demo.exe", "data/sample.txt", "data/deep/table.bin", "readme.txt", "Uninst.exe"}) {
      WriteHostFile(Host(u"Program Files/Demo") / file, file);
    }
    // The Temp folder must exist for the copy to be written there. Compare the test that empties
    // the temp path.
    fs::create_directories(Host(u"WINDOWS/Temp"));
    fs::create_directories(Host(u"Users/me/Desktop"));
    fs::create_directories(Host(u"Users/me/AppData/Microsoft/Internet Explorer/Quick Launch"));
    os_.SetRegistryValue(platform::kHkeyCurrentUser, kShellFolders, u"Desktop", platform::kRegSz,
                         Sz(kDesktop));
    os_.SetRegistryValue(platform::kHkeyCurrentUser, kShellFolders, u"AppData", platform::kRegSz,
                         Sz(kAppData));
    // Both shortcuts carry the English display name and point into the product folder, so they
    // count as the product's own.
    Shortcut(kDesktop, u"Demo.lnk", u"C:\\Program Files\\Demo\\Demo.exe");
    Shortcut(kQuickLaunch, u"Demo.lnk", u"C:\\Program Files\\Demo\\Demo.exe");
    // The UninstallString here is unquoted and exactly kSelf.
    Entry(kEntryEn, kSelf);
  }

  // The host path takes forward slashes, so callers write Host(u"Program Files/Demo").
  fs::path Host(const Text& below_c) { return dir_.path() / TextToUtf8(below_c); }
  // 0xFFFFFFFF is INVALID_FILE_ATTRIBUTES, which GetFileAttributes returns for a missing path.
  bool Exists(const Text& path) { return os_.GetFileAttributes(path) != 0xFFFFFFFFu; }
  // The working folder is the target's folder. An ASSERT inside a void helper returns only from
  // the helper, and the calling test goes on.
  void Shortcut(const Text& folder, const Text& name, const Text& target) {
    ASSERT_TRUE(os_.WriteShortcutFile(folder + u"\\" + name, target, platform::FolderPart(target)));
  }
  // Writing the same key again overwrites both values. Tests use this to repoint the fixture's
  // entry.
  void Entry(const Text& key, const Text& uninstall_string) {
    os_.SetRegistryValue(platform::kHkeyLocalMachine, key, u"DisplayName", platform::kRegSz,
                         Sz(u"Demo"));
    os_.SetRegistryValue(platform::kHkeyLocalMachine, key, u"UninstallString", platform::kRegSz,
                         Sz(uninstall_string));
  }
  // Runs with these arguments, each given in quotes.
  int Run(std::vector<Text> arguments = {}) {
    // Run({u"C:\\Program Files\\Demo"}) as the copy gives "\"C:\\WINDOWS\\Temp\\~Uninst1.exe\"
    // \"C:\\Program Files\\Demo\"", the same form the first run starts the copy with.
    Text command_line = u"\"" + os_.ModuleFileName() + u"\"";
    for (const Text& argument : arguments) command_line += u" \"" + argument + u"\"";
    os_.SetCommandLine(command_line);
    // Each run gets a fresh UI backend. The simulated machine keeps its state across runs, so
    // message boxes, process starts and sleeps accumulate.
    ui::HeadlessBackend backend;
    return uninstall::RunUninstall(backend);
  }
  // This is the latest message box of all runs so far, not only of the last run.
  const Text& LastMessage() { return os_.MessageBoxes().back().text; }
  // A product that carries Japanese (two of its texts), installed in Japanese: the entry says so.
  void CarryJapaneseRecordedInTheEntry() {
    // Only two texts are carried, each with %1 for the product's name.
    os_.SetResString(params::kIdLanguages, params::kStringTableLanguage, u"ja");
    os_.SetResource(params::LanguageResourceName(params::kLanguageTextsPrefix, u"ja"), u"#10",
                    Bytes("UninstallConfirm=%1 を削除しますか?\nUninstallCaption=削除 - %1\n"));
    // Rewrites the entry before adding the language value, so the value sits beside DisplayName
    // and UninstallString.
    Entry(kEntryEn, kSelf);
    os_.SetRegistryValue(platform::kHkeyLocalMachine, kEntryEn, install::kLanguageValue,
                         platform::kRegSz, Sz(u"ja"));
  }

  // Declaration order matters: the temporary drive exists before os_ maps it, and scoped_ is
  // destroyed before os_.
  platform::testing::TempDir dir_;
  platform::SimWindows os_;
  platform::ScopedOs scoped_;
};

TEST_F(UninstallerTest, RemovesWhatTheSetupMadeAndHandsItsOwnFileToACopy) {
  // Answers the confirmation question. Without a queued answer the run cannot reach the removal.
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  EXPECT_EQ(Run(), uninstall::kExitRemoved);

  // Exactly two boxes appear, the question and the success message. The copy's later run adds
  // none.
  ASSERT_EQ(os_.MessageBoxes().size(), 2u);
  EXPECT_EQ(os_.MessageBoxes()[0].text,
            u"Are you sure you want to completely remove Demo and all of its components?");
  EXPECT_EQ(os_.MessageBoxes()[0].caption, u"Uninstall - Demo");
  EXPECT_EQ(os_.MessageBoxes()[0].flags, platform::kMbYesNo | platform::kMbIconQuestion);
  EXPECT_EQ(LastMessage(), u"Demo was successfully removed from your computer.");

  // Only Uninst.exe is left: it runs.
  std::vector<Text> left;
  // Uninst.exe stays because the running program cannot remove its own file; it hands that to the
  // copy.
  ASSERT_TRUE(os_.ListDirectory(kFolder, &left));
  EXPECT_EQ(left, std::vector<Text>{u"Uninst.exe"});
  EXPECT_FALSE(Exists(Text(kDesktop) + u"\\Demo.lnk"));
  EXPECT_FALSE(Exists(Text(kQuickLaunch) + u"\\Demo.lnk"));
  // Only the product's own entry goes. The Uninstall key holding every product's entries stays.
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntryEn));
  EXPECT_TRUE(os_.RegistryKeyExists(platform::kHkeyLocalMachine,
                                    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));

  // A copy in the temporary folder, deleted at the next start, started with the folder.
  const Text copy = u"C:\\WINDOWS\\Temp\\~Uninst1.exe";
  EXPECT_EQ(platform::testing::ReadHostFile(Host(u"WINDOWS/Temp/~Uninst1.exe")), "Uninst.exe");
  // The copy cannot delete itself, so it is scheduled for deletion at the next start.
  EXPECT_EQ(os_.DeletionsAtReboot(), std::vector<Text>{copy});
  ASSERT_EQ(os_.ProcessStarts().size(), 1u);
  EXPECT_EQ(os_.ProcessStarts()[0].application, copy);
  // The folder is passed without its trailing backslash.
  EXPECT_EQ(os_.ProcessStarts()[0].command_line, u"\"" + copy + u"\" \"C:\\Program Files\\Demo\"");
  // The copy works in Temp, outside the folder it is to remove.
  EXPECT_EQ(os_.ProcessStarts()[0].directory, u"C:\\WINDOWS\\Temp\\");

  // The copy's run removes Uninst.exe and the folder; Program Files stays.
  os_.SetModuleFileName(copy);
  // This is the copy's run. It removes Uninst.exe and the now empty folder, and shows nothing, so
  // the count below stays at two.
  EXPECT_EQ(Run({u"C:\\Program Files\\Demo"}), uninstall::kExitRemoved);
  EXPECT_FALSE(Exists(kFolder));
  EXPECT_TRUE(Exists(u"C:\\Program Files"));
  EXPECT_EQ(os_.MessageBoxes().size(), 2u) << "the copy works silently";
}

TEST_F(UninstallerTest, WhatTheUserAddedOrWhatIsInUseStaysWithItsFolders) {
  // A file the setup did not list must stay. Its folder, data\deep, and every folder above it then
  // stay too.
  WriteHostFile(Host(u"Program Files/Demo/data/deep/notes.txt"), "mine");
  // The handle is held until the test ends. Discarding the result would close the file at once and
  // let readme.txt go.
  const auto in_use = os_.OpenFileForRead(u"C:\\Program Files\\Demo\\readme.txt");
  ASSERT_TRUE(in_use);
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  // The run still counts as finished but reports kExitIncomplete, because items stayed.
  EXPECT_EQ(Run(), uninstall::kExitIncomplete);

  EXPECT_TRUE(Exists(u"C:\\Program Files\\Demo\\data\\deep\\notes.txt"));
  EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\data\\deep\\table.bin"));
  EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\data\\sample.txt"));
  EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\Demo.exe"));
  // One message names everything that stayed.
  EXPECT_EQ(LastMessage(),
            u"Demo was removed from your computer, but the following items could not be "
            u"removed. You can remove them yourself:\n\n"
            u"C:\\Program Files\\Demo\\readme.txt\n"
            u"C:\\Program Files\\Demo\\data\\deep\\\n"
            u"C:\\Program Files\\Demo\\data\\\n"
            u"C:\\Program Files\\Demo\\data\\deep\\notes.txt\n"
            u"C:\\Program Files\\Demo\\");
  EXPECT_EQ(os_.MessageBoxes().back().flags, platform::kMbOk | platform::kMbIconWarning);
  // Shortcuts and the entry go all the same; the copy removes Uninst.exe, the folder stays.
  EXPECT_FALSE(Exists(Text(kDesktop) + u"\\Demo.lnk"));
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntryEn));
  // The copy's run removes Uninst.exe. The folder still holds readme.txt and the user's data, so
  // the run is incomplete again.
  os_.SetModuleFileName(u"C:\\WINDOWS\\Temp\\~Uninst1.exe");
  EXPECT_EQ(Run({u"C:\\Program Files\\Demo"}), uninstall::kExitIncomplete);
  EXPECT_FALSE(Exists(kSelf));
  EXPECT_TRUE(Exists(kFolder));
}

TEST_F(UninstallerTest, TakesOnlyShortcutsAndEntriesThatPointHere) {
  // Either display name counts; shortcuts or entries of the same name elsewhere are not ours.
  Shortcut(kDesktop, u"演示.lnk", u"C:\\Program Files\\Demo\\Demo.exe");
  // This overwrites the fixture's Quick Launch shortcut with one aimed elsewhere, so it must stay.
  Shortcut(kQuickLaunch, u"Demo.lnk", u"C:\\Other\\Demo\\Demo.exe");
  Shortcut(kDesktop, u"Another.lnk", u"C:\\Program Files\\Demo\\Demo.exe");
  // This replaces the fixture's desktop Demo.lnk. "C:\Program Files\Demo" is a string prefix of
  // "C:\Program Files\Demo Two", so only a whole-folder match may count.
  Shortcut(kDesktop, u"Demo.lnk", u"C:\\Program Files\\Demo Two\\Demo.exe");
  // Quoted and in lower case, this still names kSelf, so the Chinese entry is removed.
  Entry(kEntryCn, u"\"c:\\program files\\demo\\uninst.exe\"");
  // Repoints the fixture's English entry to another installation, so it must stay.
  Entry(kEntryEn, u"C:\\Other\\Demo\\Uninst.exe");
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  EXPECT_EQ(Run(), uninstall::kExitRemoved);

  EXPECT_FALSE(Exists(Text(kDesktop) + u"\\演示.lnk"));
  EXPECT_TRUE(Exists(Text(kQuickLaunch) + u"\\Demo.lnk"));
  EXPECT_TRUE(Exists(Text(kDesktop) + u"\\Another.lnk"));
  EXPECT_TRUE(Exists(Text(kDesktop) + u"\\Demo.lnk")) << "a folder that only starts alike";
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntryCn));
  EXPECT_TRUE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntryEn));
}

// The all-users Start menu shortcut (HKLM's "Common Programs"), of either display name, goes
// when it points here, and stays when it belongs to another installation.
TEST_F(UninstallerTest, TakesTheStartMenuShortcutThatPointsHere) {
  const Text programs = u"C:\\ProgramData\\Start Menu\\Programs";
  fs::create_directories(Host(u"ProgramData/Start Menu/Programs"));
  // The all-users Start menu folder comes from HKLM's Shell Folders, not HKCU's.
  os_.SetRegistryValue(platform::kHkeyLocalMachine, kShellFolders, u"Common Programs",
                       platform::kRegSz, Sz(programs));
  Shortcut(programs, u"Demo.lnk", u"C:\\Program Files\\Demo\\Demo.exe");
  // The Chinese name matches, but the target is outside the folder, so the shortcut stays.
  Shortcut(programs, u"演示.lnk", u"C:\\Other\\Demo.exe");
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  EXPECT_EQ(Run(), uninstall::kExitRemoved);
  EXPECT_FALSE(Exists(programs + u"\\Demo.lnk"));
  EXPECT_TRUE(Exists(programs + u"\\演示.lnk"));
}

TEST_F(UninstallerTest, DecliningChangesNothing) {
  // Snapshots the whole drive: answering No must leave every file and folder as it was.
  const auto before = Tree(dir_.path());
  os_.QueueMessageBoxAnswer(platform::kIdNo);
  EXPECT_EQ(Run(), uninstall::kExitDeclined);
  EXPECT_EQ(Tree(dir_.path()), before);
  EXPECT_TRUE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntryEn));
  EXPECT_EQ(os_.MessageBoxes().size(), 1u);
  EXPECT_TRUE(os_.ProcessStarts().empty());
  EXPECT_TRUE(os_.DeletionsAtReboot().empty());
}

TEST_F(UninstallerTest, TheRunningProductStopsItInTheSetupsLanguage) {
  // Each case only looks for the running window, and nothing is removed. The code page picks the
  // texts, while the title is what the window shows.
  struct Case {
    std::uint32_t code_page;
    Text title;  // of the running window
    Text text;
    Text caption;
  };
  const Case cases[] = {
      {1252, u"Demo App", u"Demo App program is running, please close it first.",
       u"Uninstall - Demo"},
      {1252, u"演示程序", u"Demo App program is running, please close it first.",
       u"Uninstall - Demo"},
      {936, u"演示程序", u"演示程序正在运行，请先退出后再进行卸载。", u"卸载 - 演示"},
  };
  // Taken once. Every case must leave the drive unchanged.
  const auto before = Tree(dir_.path());
  for (const Case& c : cases) {
    // Each case uses a fresh machine carrying only the five strings, one window and a code page,
    // so its message boxes count from zero.
    platform::SimWindows os;
    os.MapDrive(u'C', dir_.path());
    os.SetCodePage(c.code_page);
    os.SetModuleFileName(kSelf);
    // Copies strings 1001 through 1005 from the fixture's machine, where the constructor set all
    // five.
    for (std::uint32_t id = 1001; id <= 1005; ++id) {
      os.SetResString(id, params::kStringTableLanguage,
                      *os_.LoadResString(id, params::kStringTableLanguage));
    }
    // The class matches string 1001. The second case shows a window with the Chinese title still
    // found under code page 1252, while the message names the English title.
    os.AddWindow(u"DemoWindow", c.title);
    // Declared after os, so it is destroyed first, at the end of each case.
    platform::ScopedOs scoped(os);
    EXPECT_EQ(Run(), uninstall::kExitProductRunning);
    ASSERT_EQ(os.MessageBoxes().size(), 1u) << "no question asked";
    EXPECT_EQ(os.MessageBoxes()[0].text, c.text);
    EXPECT_EQ(os.MessageBoxes()[0].caption, c.caption);
  }
  EXPECT_EQ(Tree(dir_.path()), before);
}

TEST_F(UninstallerTest, ChineseTexts) {
  // Code page 936 selects the built-in Chinese texts and the Chinese display name.
  os_.SetCodePage(936);
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  EXPECT_EQ(Run(), uninstall::kExitRemoved);
  EXPECT_EQ(os_.MessageBoxes()[0].text, u"您确实要完全移除“演示”及其所有组件吗？");
  EXPECT_EQ(os_.MessageBoxes()[0].caption, u"卸载 - 演示");
  EXPECT_EQ(LastMessage(), u"“演示”已成功地从您的计算机中移除。");
}

// The language the setup recorded in the entry, whatever the code page; /LANG= over it; the
// shortcuts of the language's own name go too.
TEST_F(UninstallerTest, SpeaksTheLanguageTheSetupRecorded) {
  CarryJapaneseRecordedInTheEntry();
  // The Japanese display name "デモ" stands in the texts' %1 and in shortcut names.
  os_.SetResource(params::LanguageResourceName(params::kLanguageNamePrefix, u"ja"), u"#10",
                  Bytes("デモ"));
  Shortcut(kDesktop, u"デモ.lnk", u"C:\\Program Files\\Demo\\Demo.exe");
  // Code page 936 alone would pick Chinese. The recorded "ja" must win.
  os_.SetCodePage(936);
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  EXPECT_EQ(Run(), uninstall::kExitRemoved);
  EXPECT_EQ(os_.MessageBoxes()[0].text, u"デモ を削除しますか?");
  EXPECT_EQ(os_.MessageBoxes()[0].caption, u"削除 - デモ");
  // A shortcut named with the recorded language's name that points here goes as well.
  EXPECT_FALSE(Exists(Text(kDesktop) + u"\\デモ.lnk"));
}

// /LANG= chooses over the recorded language; a tag the product does not carry is a bad switch
// that removes nothing.
TEST_F(UninstallerTest, LangSwitchChoosesOverTheRecordedLanguage) {
  CarryJapaneseRecordedInTheEntry();
  // No answer is queued and none is needed: the bad switch stops the run before any question.
  EXPECT_EQ(Run({u"/LANG=fr"}), uninstall::kExitDeclined);
  ASSERT_EQ(os_.MessageBoxes().size(), 1u) << "the switch is named";
  EXPECT_NE(os_.MessageBoxes()[0].text.find(u"/LANG=fr"), Text::npos);
  EXPECT_TRUE(Exists(kSelf));
  EXPECT_TRUE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntryEn));

  os_.QueueMessageBoxAnswer(platform::kIdYes);
  // MessageBoxes()[1] is this run's question, because index 0 is still the first run's bad-switch
  // message.
  EXPECT_EQ(Run({u"/LANG=en"}), uninstall::kExitRemoved);
  ASSERT_GE(os_.MessageBoxes().size(), 2u);
  EXPECT_EQ(os_.MessageBoxes()[1].text,
            u"Are you sure you want to completely remove Demo and all of its components?");
}

TEST_F(UninstallerTest, WithoutItsCopyUninstExeAndTheFolderAreNamedAsStaying) {
  // With no temporary folder there is no copy. Uninst.exe and the folder then show in the list of
  // items that stayed.
  os_.SetTempPath(u"");
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  EXPECT_EQ(Run(), uninstall::kExitIncomplete);
  EXPECT_NE(LastMessage().find(u"\n\nC:\\Program Files\\Demo\\Uninst.exe\n"
                               u"C:\\Program Files\\Demo\\"),
            Text::npos);
  EXPECT_TRUE(os_.ProcessStarts().empty());
}

TEST_F(UninstallerTest, TheCopyWaitsForUninstExeAndNeverRunsInsideTheFolder) {
  // Uninst.exe stays open (the first run has not ended): the copy gives up after its retries.
  const auto running = os_.OpenFileForRead(kSelf);
  os_.SetModuleFileName(u"C:\\WINDOWS\\Temp\\~Uninst1.exe");
  EXPECT_EQ(Run({u"C:\\Program Files\\Demo"}), uninstall::kExitIncomplete);
  EXPECT_TRUE(Exists(kSelf));
  EXPECT_GE(os_.Sleeps().size(), 10u);
  // Started from inside the folder it would wait for itself: it does nothing.
  os_.SetModuleFileName(u"C:\\Program Files\\Demo\\Sub\\Uninst.exe");
  EXPECT_EQ(Run({u"C:\\Program Files\\Demo\\"}), uninstall::kExitIncomplete);
  EXPECT_TRUE(Exists(kSelf));
}

TEST_F(UninstallerTest, ThePublishersFolderGoesWithTheLastProductInIt) {
  // The folder the setup proposes: Program Files\<publisher's folder>\<program>, the default
  // one when the product names none, else its own.
  const Text default_folder = params::FindParam(params::kIdPublisherFolder)->default_value;
  for (const Text& folder : {default_folder, Text(u"Zephyr Works")}) {
    SCOPED_TRACE(platform::TextToUtf8(folder));
    // The custom name stays set after the loop. The later check relies on this for the default
    // folder.
    if (folder != default_folder)
      os_.SetResString(params::kIdPublisherFolder, params::kStringTableLanguage, folder);
    const Text publisher = u"C:\\Program Files\\" + folder;
    const Text copy = u"C:\\WINDOWS\\Temp\\~Uninst1.exe";
    os_.SetModuleFileName(copy);
    const fs::path host_publisher = Host(u"Program Files/" + folder);
    // The empty string means no other product. On the second pass Other/Other.exe keeps the
    // publisher's folder, and *other != 0 is true only then.
    for (const char* other : {"", "Other/Other.exe"}) {
      WriteHostFile(host_publisher / "Demo/Uninst.exe", "Uninst.exe");
      if (*other) WriteHostFile(host_publisher / other, other);
      // No answer is queued because the copy's run asks nothing.
      EXPECT_EQ(Run({publisher + u"\\Demo"}), uninstall::kExitRemoved) << other;
      EXPECT_FALSE(Exists(publisher + u"\\Demo")) << other;
      EXPECT_EQ(Exists(publisher), *other != 0) << "another product keeps it: " << other;
    }
  }
  // Any other parent folder stays, even when empty: the default publisher's folder too once the
  // product names its own.
  for (const Text& parent : {Text(u"Games"), u"Program Files\\" + default_folder}) {
    // Turns backslashes into slashes for Host, so "Program Files\\X" becomes "Program Files/X".
    Text host_parent = parent;
    std::replace(host_parent.begin(), host_parent.end(), u'\\', u'/');
    WriteHostFile(Host(host_parent + u"/Demo/Uninst.exe"), "Uninst.exe");
    EXPECT_EQ(Run({u"C:\\" + parent + u"\\Demo"}), uninstall::kExitRemoved);
    EXPECT_TRUE(Exists(u"C:\\" + parent)) << platform::TextToUtf8(parent);
  }
}

TEST_F(UninstallerTest, SilentlyRemovesWithoutAQuestionOrAMessageAndLogs) {
  // /S skips the question and the messages. /LOG names a file below the mapped drive.
  EXPECT_EQ(Run({u"/S", u"/LOG=C:\\u.log"}), uninstall::kExitRemoved);
  EXPECT_TRUE(os_.MessageBoxes().empty());
  EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\Demo.exe"));
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntryEn));
  // The copy is still started even though the run is silent.
  ASSERT_EQ(os_.ProcessStarts().size(), 1u) << "the copy still removes Uninst.exe";
  const std::string log = platform::testing::ReadHostFile(Host(u"u.log"));
  // The log begins with the UTF-8 byte order mark EF BB BF, and each line ends in CRLF.
  EXPECT_EQ(log.substr(0, 3), "\xEF\xBB\xBF");
  for (const char* line : {"File: C:\\Program Files\\Demo\\data\\deep\\table.bin\r\n",
                           "Uninstall entry: HKEY_LOCAL_MACHINE\\"
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo\r\n",
                           "Result: removed\r\nExit code: 0\r\n"}) {
    // Each expected line is a substring of the log, so their order is not checked.
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }

  // The running product: exit code 2, no message, nothing removed.
  WriteHostFile(Host(u"Program Files/Demo/Demo.exe"), "Demo.exe");
  os_.AddWindow(u"DemoWindow", u"Demo App");
  const auto before = Tree(dir_.path());
  // A lower-case /s is accepted the same way.
  EXPECT_EQ(Run({u"/s"}), uninstall::kExitProductRunning);
  EXPECT_TRUE(os_.MessageBoxes().empty());
  EXPECT_EQ(Tree(dir_.path()), before);
}

TEST_F(UninstallerTest, TheFoldersTheSetupCreatedGoWhenEmptyAndNoOther) {
  // The setup was told C:\Tools\New\Demo and made C:\Tools\New and the folder.
  os_.SetRegistryValue(platform::kHkeyLocalMachine, kEntryEn, u"CreatedFolder", platform::kRegSz,
                       Sz(u"C:\\Program Files\\Demo"));
  os_.QueueMessageBoxAnswer(platform::kIdYes);
  EXPECT_EQ(Run(), uninstall::kExitRemoved);
  ASSERT_EQ(os_.ProcessStarts().size(), 1u);
  // The first argument is the folder, the second the recorded value, here the same path.
  EXPECT_EQ(os_.ProcessStarts()[0].command_line,
            u"\"C:\\WINDOWS\\Temp\\~Uninst1.exe\" \"C:\\Program Files\\Demo\" "
            u"\"C:\\Program Files\\Demo\"");

  os_.SetModuleFileName(u"C:\\WINDOWS\\Temp\\~Uninst1.exe");
  struct Case {
    Text created;      // as recorded
    const char* kept;  // below C:, what else the machine holds
    bool tools_stays;
    bool new_stays;
  };
  // Folders go upward from the product folder while they are empty, up to and including the
  // recorded one. A recorded value equal to the folder, not above it, only a name prefix, or
  // absent removes no parent.
  const Case cases[] = {
      {u"C:\\Tools\\New", "", true, false},
      {u"C:\\Tools", "", false, false},
      {u"C:\\Tools", "Tools/New/mine.txt", true, true},  // not empty: it and its parents stay
      {u"C:\\Tools\\New\\Demo", "", true, true},         // only the folder itself was made
      {u"C:\\Other", "", true, true},                    // not above the folder: ignored
      {u"C:\\Tools\\Ne", "", true, true},                // a name that only starts alike
      {u"", "", true, true},
  };
  for (const Case& c : cases) {
    // Recreated each case, because the previous case removed C:\Tools or its contents.
    WriteHostFile(Host(u"Tools/New/Demo/Uninst.exe"), "Uninst.exe");
    if (*c.kept) WriteHostFile(Host(platform::Utf8ToText(c.kept)), "mine");
    std::vector<Text> arguments = {u"C:\\Tools\\New\\Demo"};
    // Leaving out the second argument covers an entry without CreatedFolder.
    if (!c.created.empty()) arguments.push_back(c.created);
    const std::string what = TextToUtf8(c.created) + " " + c.kept;
    EXPECT_EQ(Run(arguments), uninstall::kExitRemoved) << what;
    EXPECT_FALSE(Exists(u"C:\\Tools\\New\\Demo")) << what;
    EXPECT_EQ(Exists(u"C:\\Tools\\New"), c.new_stays) << what;
    EXPECT_EQ(Exists(u"C:\\Tools"), c.tools_stays) << what;
    // Clears the tree for the next case. remove_all on a missing path does nothing.
    fs::remove_all(Host(u"Tools"));
  }
}

// The record sits in a folder a user may write and the uninstaller runs elevated: every line that
// could reach beyond the product's own files is refused on its own, the others are removed.
TEST_F(UninstallerTest, HostileRecordLinesAreRefusedOneByOne) {
  WriteHostFile(Host(u"Windows/win.ini"), "system");
  WriteHostFile(Host(u"Program Files/Other/x.txt"), "other product");
  WriteHostFile(Host(u"Outside/victim.txt"), "behind a junction");
  WriteHostFile(Host(u"Users/me/Documents/Demo.lnk"), "not a shortcut folder");
  WriteHostFile(Host(u"Users/me/Desktop/notes.txt"), "not a shortcut");
  WriteHostFile(Host(u"Program Files/Demo/plugins/legacy.dll"), "an earlier version's");
  // The directory link inside the product folder leads outside, so a file named through it must
  // stay and be logged as having stayed.
  fs::create_directory_symlink(Host(u"Outside"), Host(u"Program Files/Demo/junction"));
  Shortcut(kDesktop, u"Demo 1.0.lnk", u"C:\\Program Files\\Demo\\Demo.exe");
  // The header line is the BOM, then "Tavrel Setup install record, version 1". Each later line is
  // a kind, a colon and a path.
  const std::string record =
      "\xEF\xBB\xBFTavrel Setup install record, version 1\r\n"
      "# notes are skipped\r\n"
      "File: plugins\\legacy.dll\r\n"
      "Folder: plugins\r\n"
      "Shortcut: C:\\Users\\me\\Desktop\\Demo 1.0.lnk\r\n"
      "File: C:\\Windows\\win.ini\r\n"
      "File: \\Windows\\win.ini\r\n"
      "File: ..\\Other\\x.txt\r\n"
      "Folder: ..\\Other\r\n"
      "File: junction\\victim.txt\r\n"
      "File: NUL\r\n"
      "File: data\\com1.txt\r\n"
      "File: readme.txt:stream\r\n"
      "Shortcut: C:\\Users\\me\\Documents\\Demo.lnk\r\n"
      "Shortcut: C:\\Users\\me\\Desktop\\notes.txt\r\n"
      "Entry: SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
      "File: " +
      std::string(1024 * 1024, 'a') +
      "\r\n"
      "File: bad\xFF\xFEname.txt\r\n"
      "Delete: everything\r\n";
  WriteHostFile(Host(u"Program Files/Demo/Uninst.dat"), record);
  // Gives the Run key a value pointing at Uninst.exe. Even so, it is not an uninstall entry and
  // must survive.
  os_.SetRegistryValue(platform::kHkeyLocalMachine,
                       u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", u"x", platform::kRegSz,
                       Sz(u"C:\\Program Files\\Demo\\Uninst.exe"));

  // kExitIncomplete comes from the file behind the link. Refused lines alone are only logged.
  EXPECT_EQ(Run({u"/S", u"/LOG=C:\\u.log"}), uninstall::kExitIncomplete) << "behind the junction";
  for (const char16_t* kept :
       {u"C:\\Windows\\win.ini", u"C:\\Program Files\\Other\\x.txt", u"C:\\Outside\\victim.txt",
        u"C:\\Users\\me\\Documents\\Demo.lnk", u"C:\\Users\\me\\Desktop\\notes.txt"}) {
    EXPECT_TRUE(Exists(kept)) << TextToUtf8(kept);
  }
  EXPECT_TRUE(os_.RegistryKeyExists(platform::kHkeyLocalMachine,
                                    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
  // What the record rightly names goes with the built-in list's files.
  EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\plugins"));
  EXPECT_FALSE(Exists(Text(kDesktop) + u"\\Demo 1.0.lnk"));
  EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\Uninst.dat"));
  EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\Demo.exe"));

  const std::string log = platform::testing::ReadHostFile(Host(u"u.log"));
  // Each string is the start of a logged refusal, so the reason's exact wording beyond it is free.
  for (const char* refused :
       {"C:\\Windows\\win.ini: holds a drive", "\\Windows\\win.ini: absolute",
        "..\\Other\\x.txt: holds", "File: NUL: names a device", "data\\com1.txt: names a device",
        "readme.txt:stream: holds", "Documents\\Demo.lnk: not in a desktop",
        "notes.txt: not a shortcut", "CurrentVersion\\Run: not an uninstall entry",
        "bytes: too long", ": not UTF-8", "Delete: everything: not an item",
        "Stayed: C:\\Program Files\\Demo\\junction\\victim.txt"}) {
    EXPECT_NE(log.find(refused), std::string::npos) << refused;
  }
}

TEST_F(UninstallerTest, ARecordThatCannotBeReadLeavesTheBuiltInListAlone) {
  WriteHostFile(Host(u"Program Files/Demo/plugins/legacy.dll"), "named only by the record");
  // A record without the byte order mark and header, or with an unknown version, is ignored as a
  // whole, while the built-in list is still removed.
  for (const std::string& record :
       {std::string("File: plugins\\legacy.dll\r\n"),  // no byte order mark, no first line
        std::string("\xEF\xBB\xBFTavrel Setup install record, version 9\r\nFile: "
                    "plugins\\legacy.dll\r\n")}) {
    WriteHostFile(Host(u"Program Files/Demo/Uninst.dat"), record);
    // A fresh answer each pass, because each run asks again.
    os_.QueueMessageBoxAnswer(platform::kIdYes);
    EXPECT_EQ(Run(), uninstall::kExitIncomplete);
    EXPECT_TRUE(Exists(u"C:\\Program Files\\Demo\\plugins\\legacy.dll"));
    EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\Demo.exe"));
    EXPECT_FALSE(Exists(u"C:\\Program Files\\Demo\\Uninst.dat")) << "the setup's own file";
  }
}

TEST(InstalledFilesTest, LinesBelowTheFolderOnly) {
  const auto parse = [](const Text& text) { return install::ParseInstalledFiles(Utf16Le(text)); };
  // Entries keep their subfolders and backslashes, and CRLF separates them.
  EXPECT_EQ(parse(u"a.exe\r\nsub\\b.dll\r\n"), (std::vector<Text>{u"a.exe", u"sub\\b.dll"}));
  // A bare LF also separates lines, and a last line without one still counts.
  EXPECT_EQ(parse(u"a.exe\nb.exe"), (std::vector<Text>{u"a.exe", u"b.exe"}));
  // Blank lines are dropped.
  EXPECT_EQ(parse(u"a.exe\r\n\r\nb.exe\r\n"), (std::vector<Text>{u"a.exe", u"b.exe"}));
  EXPECT_EQ(parse(u"a.exe\r\n\0junk"), (std::vector<Text>{u"a.exe"})) << "ends at a NUL";
  // Nothing that could reach outside the folder.
  EXPECT_EQ(parse(u"..\\x.dll\r\nsub\\..\\..\\y\r\nC:\\Windows\\z.dll\r\n\\root.dll\r\n"
                  u"d:rel.dll\r\nsub\\\\double\r\n.\\dot\r\nok.txt\r\n"),
            (std::vector<Text>{u"ok.txt"}));
  // A single byte is half a UTF-16 unit and yields no entries.
  EXPECT_TRUE(install::ParseInstalledFiles(platform::Bytes{0x41}).empty()) << "half a unit";
}

}  // namespace
