// setup.exe with its switches: the silent install (the wizard's rules and engine, no window, an
// exit code for each outcome), /D= for the wizard, /LOG, /? and bad switches.
#include "wizard/silent_setup.h"

#include <map>

#include "params/product_params.h"
#include "params/resource_names.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "startup/setup_entry.h"
#include "wizard_fixture.h"

namespace wiztest {
namespace {

// Prefix of the uninstall entries under HKLM. The product's display name or its Id is appended to
// reach one install's entry, as Value and the RegistryKeyExists checks below do.
const Text kEntry = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class SilentSetupTest : public WizardTest {
 protected:
  // The quoted program path goes first so that the switches are parsed as they follow it on a real
  // command line. Each call runs the whole startup again on the same fixture, so files, shortcuts
  // and registry values from earlier calls in a test remain.
  int RunWith(const Text& arguments) {
    os_.SetCommandLine(u"\"C:\\Downloads\\setup.exe\" " + arguments);
    return startup::RunSetup(ui_);
  }
  Text Value(const Text& display_name, const Text& name) {
    // A value that is absent comes back as "<missing>" rather than an empty text, so a test can
    // tell an absent value from one set to "", as CreatedFolder shows below.
    auto v = os_.GetRegistryValue(platform::kHkeyLocalMachine, kEntry + display_name, name);
    if (!v) return u"<missing>";
    Text t;
    // Decodes the stored bytes as little-endian UTF-16, low byte first: the bytes 0x54 0x00 give
    // u'T'. The i + 1 bound drops an odd trailing byte.
    for (std::size_t i = 0; i + 1 < v->data.size(); i += 2) {
      t += static_cast<char16_t>(v->data[i] | v->data[i + 1] << 8);
    }
    // Only one trailing NUL is removed, the terminator a string value is stored with.
    if (!t.empty() && t.back() == u'\0') t.pop_back();
    return t;
  }
  // Every file and folder of the machine, with the files' contents.
  std::map<std::string, std::string> Everything() {
    // Each entry maps a path relative to root_ to "<dir>" or to the file's size as a string, not
    // its contents. A comparison therefore catches files and folders that were added or removed or
    // that changed size.
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
      // The key uses the host's path separators, which is why a later test erases "e/s.log" with a
      // forward slash.
      all[std::filesystem::relative(e.path(), root_).string()] =
          e.is_directory() ? "<dir>" : std::to_string(e.file_size());
    }
    return all;
  }
  std::string Log(const Text& path) { return ReadFile(path); }
};

TEST_F(SilentSetupTest, InstallsWithTheWizardsDefaultsAndNoWindow) {
  // On major version 5 the Quick Launch check box is offered, so both shortcuts are expected.
  os_.SetWindowsMajorVersion(5);
  SetPackageResource();
  // The /D= folder contains a space and is quoted whole. The unknown --launcher-extra is logged as
  // ignored rather than refused, and the run still ends with exit code 0.
  EXPECT_EQ(RunWith(u"/S /LOG=C:\\s.log \"/D=C:\\Silent Target\" --launcher-extra"), 0);

  // Beside the package's files, the install record: what this install wrote, for the uninstaller.
  EXPECT_EQ(TreeOf(u"C:\\Silent Target"),
            (std::vector<std::pair<std::string, std::string>>{
                {"TavrelDemo.exe", "MZ demo program"},
                {"Uninst.dat",
                 "\xEF\xBB\xBFTavrel Setup install record, version 1\r\n"
                 "File: TavrelDemo.exe\r\n"
                 "Folder: doc\r\n"
                 "File: doc\\readme.txt\r\n"
                 "# Shortcuts and entry of Tavrel Demo\r\n"
                 "Shortcut: C:\\Users\\me\\Desktop\\Tavrel Demo.lnk\r\n"
                 "Shortcut: C:\\Users\\me\\AppData\\Microsoft\\Internet Explorer\\Quick "
                 "Launch\\Tavrel Demo.lnk\r\n"
                 "Entry: SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel Demo\r\n"},
                {"doc/readme.txt", std::string(5000, 'r')}}));
  EXPECT_TRUE(os_.MessageBoxes().empty());
  EXPECT_TRUE(ui_.CreationOrder().empty()) << "no window, not even a hidden one";
  EXPECT_TRUE(os_.ShellExecutes().empty()) << "the product is not started";
  // Both check boxes start checked; XP has Quick Launch.
  for (const Text& folder : {kDesktop, kQuickLaunch}) {
    // ReadShortcutFile returns an optional pair whose first member is the shortcut's target.
    // Dereferencing it also asserts that the shortcut exists.
    EXPECT_EQ(os_.ReadShortcutFile(folder + u"\\Tavrel Demo.lnk")->first,
              u"C:\\Silent Target\\TavrelDemo.exe");
  }
  // CreatedFolder equals the /D= folder because that folder did not exist before the run. Compare
  // the empty value in the test for an earlier installation's folder.
  const std::pair<Text, Text> values[] = {
      {u"DisplayIcon", u"C:\\Silent Target\\TavrelDemo.exe"},
      {u"DisplayName", u"Tavrel Demo"},
      {u"DisplayVersion", u"1.0"},
      {u"Publisher", u"Tavrel Software"},
      {u"URLInfoAbout", u"http://www.tavrel.com/"},
      {u"UninstallString", u"\"C:\\Silent Target\\Uninst.exe\""},
      {u"QuietUninstallString", u"\"C:\\Silent Target\\Uninst.exe\" /S"},
      {u"CreatedFolder", u"C:\\Silent Target"},
      {u"InstallLocation", u"C:\\Silent Target"},
  };
  for (const auto& [name, value] : values) {
    EXPECT_EQ(Value(u"Tavrel Demo", name), value) << platform::TextToUtf8(name);
  }

  const std::string log = Log(u"C:\\s.log");
  // The log must start with the UTF-8 byte order mark. This is an ASSERT so the searches below run
  // only on a log that passed this check.
  ASSERT_EQ(log.substr(0, 3), "\xEF\xBB\xBF");
  // Each line is searched for anywhere in the log, so their order is not checked.
  for (const char* line :
       {"Command line: \"C:\\Downloads\\setup.exe\" /S /LOG=C:\\s.log \"/D=C:\\Silent Target\" "
        "--launcher-extra\r\n",
        "Argument ignored: --launcher-extra\r\n", "Language: English (code page 1252)\r\n",
        "Folder: C:\\Silent Target (from /D=)\r\n",
        "File: C:\\Silent Target\\TavrelDemo.exe (15 bytes)\r\n",
        "File: C:\\Silent Target\\doc\\readme.txt (5000 bytes)\r\n",
        "QuietUninstallString = \"C:\\Silent Target\\Uninst.exe\" /S\r\n",
        "Result: installed\r\nExit code: 0\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  std::size_t line_feeds = 0;
  // at - 1 is always a valid index because the log starts with the three-byte mark, so no line
  // feed sits at index 0.
  for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
    ++line_feeds;
    EXPECT_EQ(log[at - 1], '\r') << "every line ends in CRLF";
  }
  EXPECT_GE(line_feeds, 10u);
}

TEST_F(SilentSetupTest, StartMenuShortcutOnlyWithTheOptionAndNamedInTheLog) {
  // Without the Start menu option the first run creates no shortcut in this folder. The option is
  // switched on only afterwards.
  const Text programs = MakeCommonPrograms();
  SetPackageResource();
  EXPECT_EQ(RunWith(u"/S /D=C:\\Without"), 0);
  EXPECT_FALSE(os_.ReadShortcutFile(programs + u"\\Tavrel Demo.lnk").has_value());

  // Setting kIdStartMenu to "true" turns the option on. The second run installs to another folder,
  // so the shortcut's target tells the two runs apart.
  os_.SetResString(params::kIdStartMenu, params::kStringTableLanguage, u"true");
  EXPECT_EQ(RunWith(u"/S /LOG=C:\\s.log /D=C:\\With"), 0);
  EXPECT_EQ(os_.ReadShortcutFile(programs + u"\\Tavrel Demo.lnk")->first,
            u"C:\\With\\TavrelDemo.exe");
  const std::string log = Log(u"C:\\s.log");
  EXPECT_NE(log.find("Shortcut in the Start menu: C:\\ProgramData\\Microsoft\\Windows\\Start "
                     "Menu\\Programs\\Tavrel Demo.lnk -> C:\\With\\TavrelDemo.exe\r\n"),
            std::string::npos)
      << log;
}

// A run in a carried language names the shortcut and the entry after that language's display
// name; the entry's key is the Id when the product has one, and records the language.
TEST_F(SilentSetupTest, ACarriedLanguageNamesTheShortcutAndTheEntry) {
  const Text name = u"Tavrel Vorführung";
  // The languages list names "de" as a carried language, and its display name is stored as UTF-8
  // bytes under the resource name built from the language-name prefix, with the id "#10".
  os_.SetResString(params::kIdLanguages, params::kStringTableLanguage, u"de");
  const std::string utf8 = platform::TextToUtf8(name);
  os_.SetResource(params::LanguageResourceName(params::kLanguageNamePrefix, u"de"), u"#10",
                  platform::Bytes(utf8.begin(), utf8.end()));
  SetPackageResource();
  // Runs once without a product Id and once with one. Each run gets its own folder, so the checks
  // on InstallLocation and the shortcut target refer to that run only.
  for (const Text id : {u"", u"Tavrel.Demo"}) {
    SCOPED_TRACE(platform::TextToUtf8(id));
    os_.SetResString(params::kIdProductId, params::kStringTableLanguage, id);
    const Text folder = id.empty() ? u"C:\\De" : u"C:\\De Id";
    EXPECT_EQ(RunWith(u"/S /LANG=de \"/D=" + folder + u"\""), 0);
    EXPECT_EQ(os_.ReadShortcutFile(kDesktop + u"\\" + name + u".lnk")->first,
              folder + u"\\TavrelDemo.exe");
    // With an empty Id the entry's key is the German display name; otherwise it is the Id.
    const Text key = id.empty() ? name : id;
    EXPECT_EQ(Value(key, u"DisplayName"), name);
    EXPECT_EQ(Value(key, u"Language"), u"de");
    EXPECT_EQ(Value(key, u"InstallLocation"), folder);
    // Neither iteration creates a key under the English name.
    EXPECT_EQ(Value(u"Tavrel Demo", u"DisplayName"), u"<missing>") << "not the English name";
  }
}

TEST_F(SilentSetupTest, ThePagesProposalInTheSetupsLanguageWithoutQuickLaunchOnVista) {
  // Code page 936 selects the Chinese texts. On major version 6 no Quick Launch shortcut is made,
  // even though that check box starts checked in the wizard.
  os_.SetCodePage(936);
  os_.SetWindowsMajorVersion(6);
  // With an existing Program Files folder, the proposal nests the product below it. CreatedFolder
  // then records the highest folder this run created, not the leaf folder.
  MakeFolder(u"C:\\Program Files");
  SetPackageResource();
  // The switch is accepted in lower case too.
  EXPECT_EQ(RunWith(u"/s"), 0);
  const Text dir = u"C:\\Program Files\\Tavrel Soft\\TavrelDemo";
  EXPECT_EQ(ReadFile(dir + u"\\TavrelDemo.exe"), "MZ demo program");
  EXPECT_TRUE(os_.ReadShortcutFile(kDesktop + u"\\塔维演示.lnk").has_value());
  EXPECT_FALSE(os_.ReadShortcutFile(kQuickLaunch + u"\\塔维演示.lnk").has_value());
  EXPECT_EQ(Value(u"塔维演示", u"Publisher"), u"塔维软件工作室");
  EXPECT_EQ(Value(u"塔维演示", u"CreatedFolder"), u"C:\\Program Files\\Tavrel Soft");
  EXPECT_TRUE(os_.MessageBoxes().empty());
}

TEST_F(SilentSetupTest, AnEarlierInstallationsFolderAndAnExistingFolderCreateNothing) {
  // An existing folder and a desktop shortcut to an exe inside it make setup, given no /D=,
  // install into that earlier folder. Because the folder already existed, CreatedFolder is present
  // but empty.
  MakeFolder(u"D:\\Old\\Demo");
  AddShortcut(kDesktop, u"D:\\Old\\Demo\\TavrelDemo.exe");
  SetPackageResource();
  EXPECT_EQ(RunWith(u"/S"), 0);
  EXPECT_EQ(ReadFile(u"D:\\Old\\Demo\\TavrelDemo.exe"), "MZ demo program");
  EXPECT_EQ(Value(u"Tavrel Demo", u"CreatedFolder"), u"");
}

TEST_F(SilentSetupTest, EachFailureHasItsExitCodeAndTheEarlyOnesWriteNothing) {
  os_.MapDrive(u'F', root_ / "c", platform::kDriveFixed, 100);  // too little for the package
  struct Case {
    Text arguments;
    int code;
    const char* why;
  };
  // The first three cases are switch errors. The others are folders the wizard's rules refuse: a
  // removable drive, a drive that is not mapped, a UNC path, and the fixed drive F: mapped above
  // with too little space.
  const Case cases[] = {
      {u"/S /D=Apps\\Demo", wizard::kExitBadSwitch, "relative folder"},
      {u"/S /D=", wizard::kExitBadSwitch, "empty folder"},
      {u"/S /LOG=", wizard::kExitBadSwitch, "log without a file"},
      {u"/S /D=E:\\Demo", wizard::kExitFolderRefused, "removable drive"},
      {u"/S /D=Q:\\Demo", wizard::kExitFolderRefused, "missing drive"},
      {u"/S /D=\\\\server\\share\\Demo", wizard::kExitFolderRefused, "network path"},
      {u"/S /D=F:\\Demo", wizard::kExitFolderRefused, "not enough space"},
  };
  SetPackageResource();
  // The snapshot is taken once. After each case the tree must match it exactly, so none of these
  // exits writes a file or a folder, and no /LOG is given.
  const auto before = Everything();
  for (const Case& c : cases) {
    EXPECT_EQ(RunWith(c.arguments), c.code) << c.why;
    EXPECT_EQ(Everything(), before) << c.why;
  }
  // Resource strings 1001 and 1002 get the same two texts as the window added next. With that
  // window present, the run exits with kExitProductRunning before writing anything or creating an
  // entry.
  os_.SetResString(1001, params::kStringTableLanguage, u"DemoWindow");
  os_.SetResString(1002, params::kStringTableLanguage, u"Demo App");
  os_.AddWindow(u"DemoWindow", u"Demo App");
  EXPECT_EQ(RunWith(u"/S /D=D:\\Demo"), wizard::kExitProductRunning);
  EXPECT_EQ(Everything(), before);
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntry + u"Tavrel Demo"));
  EXPECT_TRUE(os_.MessageBoxes().empty());
}

TEST_F(SilentSetupTest, UnpackAndEntryFailures) {
  // A damaged package fails during unpacking, and no uninstall entry is created.
  SetPackageResource(/*damaged=*/true);
  EXPECT_EQ(RunWith(u"/S /D=D:\\Bad"), wizard::kExitUnpackFailed);
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kEntry + u"Tavrel Demo"));

  SetPackageResource();
  // Shell link creation fails with kEFail after the files are unpacked. Those files stay in place,
  // the exit code is kExitShortcutsOrEntryFailed, and no message box is shown in silent mode.
  os_.FailCreateShellLink(platform::kEFail);
  EXPECT_EQ(RunWith(u"/S /D=D:\\Good"), wizard::kExitShortcutsOrEntryFailed);
  EXPECT_EQ(ReadFile(u"D:\\Good\\TavrelDemo.exe"), "MZ demo program");
  EXPECT_TRUE(os_.MessageBoxes().empty());
}

// A damaged setup exits 4 before it writes anything but the log it was asked for, which says why.
TEST_F(SilentSetupTest, DamagedSetupExitsFourAndWritesNothing) {
  // Both package layouts are tried with each of three damage kinds, six runs in all. SCOPED_TRACE
  // names the pair on a failure.
  for (const bool solid : {false, true}) {
    for (const Damage damage :
         {Damage::kPackageByte, Damage::kChecksumByte, Damage::kManifestByte}) {
      SCOPED_TRACE(std::to_string(solid) + " " + std::to_string(static_cast<int>(damage)));
      SetCheckedPackageResource(solid, damage);
      // The log from the previous iteration is deleted before the snapshot. The log is then the
      // only file allowed to differ, and it is erased from the after map before the comparison.
      std::filesystem::remove(root_ / "e" / "s.log");
      const auto before = Everything();
      EXPECT_EQ(RunWith(u"/S /LOG=E:\\s.log /D=D:\\Demo"), wizard::kExitUnpackFailed);
      auto after = Everything();
      after.erase("e/s.log");
      EXPECT_EQ(after, before);
      EXPECT_NE(ReadFile(u"E:\\s.log").find("Setup damaged, nothing written"), std::string::npos);
    }
  }
  // The same checked resource without damage installs normally. This shows the damage, not the
  // checking itself, caused the failures above.
  SetCheckedPackageResource(/*solid=*/true, Damage::kNone);
  EXPECT_EQ(RunWith(u"/S /D=D:\\Demo"), wizard::kExitInstalled);
  EXPECT_EQ(ReadFile(u"D:\\Demo\\TavrelDemo.exe"), "MZ demo program");
}

TEST_F(SilentSetupTest, TheWizardTakesTheFolderFromTheCommandLine) {
  SetPackageResource();
  Text shown;
  // Without /S the wizard opens. The posted callback runs once the window exists: it reads the
  // folder edit box and then closes the window, so RunWith returns.
  ui_.Post([&] {
    shown = ui_.State(u"editSetupDir").text;
    ui_.CloseWindow();
  });
  EXPECT_EQ(RunWith(u"/D=D:\\My Apps\\Demo"), 0);
  EXPECT_EQ(shown, u"D:\\My Apps\\Demo");
}

TEST_F(SilentSetupTest, UsageAndBadSwitchesSpeakTheSetupsLanguage) {
  // Message boxes build up across runs, so the later checks index 1 and 2. rfind(text, 0) == 0 is
  // a prefix test.
  EXPECT_EQ(RunWith(u"/?"), 0);
  ASSERT_EQ(os_.MessageBoxes().size(), 1u);
  EXPECT_EQ(os_.MessageBoxes()[0].text.rfind(u"Usage: setup.exe", 0), 0u);
  EXPECT_EQ(RunWith(u"/D=Apps"), wizard::kExitBadSwitch);
  ASSERT_EQ(os_.MessageBoxes().size(), 2u);
  EXPECT_EQ(os_.MessageBoxes()[1].text.rfind(u"The switch \"/D=Apps\" cannot be used.", 0), 0u);
  // After the switch to code page 936, /HELP shows the usage in Chinese, with a Chinese caption.
  os_.SetCodePage(936);
  EXPECT_EQ(RunWith(u"/HELP"), 0);
  EXPECT_EQ(os_.MessageBoxes()[2].text.rfind(u"用法：setup.exe", 0), 0u);
  EXPECT_EQ(os_.MessageBoxes()[2].caption, u"安装向导");
}

TEST_F(SilentSetupTest, ALogThatCannotBeWrittenIsReportedAndTheInstallGoesOn) {
  SetPackageResource();
  // A log path on a drive that is not mapped is reported on standard error, and the install still
  // completes with exit code 0.
  EXPECT_EQ(RunWith(u"/S /LOG=Q:\\nowhere\\s.log /D=D:\\Demo"), 0);
  EXPECT_EQ(ReadFile(u"D:\\Demo\\TavrelDemo.exe"), "MZ demo program");
  EXPECT_EQ(os_.StandardError().rfind("Cannot write the log Q:\\nowhere\\s.log", 0), 0u)
      << os_.StandardError();
  // /LOG alone: the temporary folder, named after the program.
  MakeFolder(u"C:\\WINDOWS\\Temp");
  // With /LOG and no file name, the log goes to the temporary folder, which is created first, in a
  // file named after the program.
  EXPECT_EQ(RunWith(u"/LOG /S /D=D:\\Demo"), 0);
  EXPECT_NE(ReadFile(u"C:\\WINDOWS\\Temp\\TavrelDemo-setup.log").find("Exit code: 0\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace wiztest
