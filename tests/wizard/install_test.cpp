// Install and Finish: the folder, the package, its failures, shortcuts, the uninstall entry.
#include <algorithm>
#include <functional>

#include "install/install_engine.h"
#include "params/product_params.h"
#include "platform/errors.h"
#include "platform/little_endian.h"
#include "wizard/browse_and_launch.h"
#include "wizard_fixture.h"

namespace wiztest {
namespace {

// The uninstall entries sit under this HKLM path; it ends in a backslash so a display name can be
// appended directly, as RegValue and the key checks do.
const Text kUninstallKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Fixture helpers: Install sets the package resource, creates the form, walks it to page 3, types
// the folder and presses Install. RegValue and ShortcutIn then read back the uninstall entry and
// the shortcuts that the install left in the fake OS.
class InstallTest : public WizardTest {
 protected:
  // Only the two closing tests set this, to run the same closing scenario over both kinds of
  // package.
  bool solid_ = false;  // the package Install carries: one LZMA2 stream, or a zlib member a file
  // Page 3 with the folder typed, then Install.
  void Install(const Text& folder, int language = kEnglish) {
    // The solid choice uses the checked resource without damage, so both kinds install cleanly.
    if (solid_) {
      SetCheckedPackageResource(/*solid=*/true, Damage::kNone);
    } else {
      SetPackageResource();
    }
    Create(language);
    GoToPage(3);
    ASSERT_TRUE(Type(u"editSetupDir", folder));
    ASSERT_TRUE(Click(u"btnNext"));
  }
  // Install into folder (with its backslash) while a close request arrives during the unpack:
  // the window keeps answering, ignores it and ends on the last page.
  void InstallClosingTheWindowDuringTheUnpack(const Text& folder) {
    // The callback re-queues itself through ui_.Send until Setup.stp exists in the folder, so the
    // close request lands while the package is being written and unpacked, not before. It is
    // queued before Install starts, so only the unpack's own message passes can run it.
    bool close_sent = false;
    std::function<void()> close_once_unpacking = [&] {
      if (!os_.FileExists(folder + u"Setup.stp")) {
        ui_.Send(close_once_unpacking);  // not yet: ask again at the next pass
        return;
      }
      close_sent = true;
      ui_.CloseWindow();
    };
    ui_.Send(close_once_unpacking);
    // The folder must end in a backslash because "Setup.stp" and "TavrelDemo.exe" are appended to
    // it. That backslash is cut before typing: "D:\\Apps\\Tool\\" is typed as "D:\\Apps\\Tool".
    Install(folder.substr(0, folder.size() - 1));
    EXPECT_TRUE(close_sent);
    // A nonzero count shows that messages were answered during the unpack. The next checks show
    // that the close was still ignored.
    EXPECT_GT(ui_.AnswerCalls(), 0);
    EXPECT_EQ(Form().FStep, 4);
    EXPECT_TRUE(ui_.Showing(u"pnlStep4"));
    EXPECT_FALSE(app_.Terminated());
    EXPECT_EQ(ReadFile(folder + u"TavrelDemo.exe"), "MZ demo program");
  }
  // The REG_SZ bytes are read as little-endian UTF-16 pairs, and a final odd byte is dropped by
  // the i + 1 bound. One trailing terminator is removed, so bytes 41 00 00 00 give "A". An absent
  // value gives "<missing>", which keeps it apart from the empty CreatedFolder value.
  Text RegValue(const Text& display_name, const Text& name) {
    auto v = os_.GetRegistryValue(platform::kHkeyLocalMachine, kUninstallKey + display_name, name);
    if (!v) return u"<missing>";
    EXPECT_EQ(v->type, platform::kRegSz);
    Text t;
    for (std::size_t i = 0; i + 1 < v->data.size(); i += 2) {
      t += static_cast<char16_t>(v->data[i] | v->data[i + 1] << 8);
    }
    if (!t.empty() && t.back() == u'\0') t.pop_back();
    return t;
  }
  // The shortcut name is the English display name, so this is false for a Chinese install, whose
  // shortcut carries the Chinese name.
  bool ShortcutIn(const Text& folder) {
    return os_.ReadShortcutFile(folder + u"\\Tavrel Demo.lnk").has_value();
  }
};

// Leading blanks are trimmed and trailing ones are kept, because the backslash is appended first.
// So "  D:\\Apps\\Tool  " becomes "D:\\Apps\\Tool  \\". A text already ending in a backslash gets
// no second one, and an empty text gives "\\".
TEST(SetupDirTest, TrailingBackslashIsAddedBeforeTrimming) {
  const std::pair<Text, Text> rows[] = {
      {u"D:\\Apps\\Tool", u"D:\\Apps\\Tool\\"},
      {u"D:\\Apps\\Tool\\", u"D:\\Apps\\Tool\\"},
      {u"  D:\\Apps\\Tool  ", u"D:\\Apps\\Tool  \\"},
      {u"\tD:\\x\\ \r", u"D:\\x\\ \r\\"},
      {u"", u"\\"},
  };
  for (const auto& [typed, dir] : rows) {
    EXPECT_EQ(wizard::SetupDirFromEditText(typed), dir) << platform::TextToUtf8(typed);
  }
}

TEST_F(InstallTest, InstallUnpacksRemovesThePackageAndGoesToTheLastPage) {
  // With major version 5 the Quick Launch shortcut is made too (see the row test below). The older
  // Setup.stp must be replaced and then removed, which is why the tree below holds no Setup.stp.
  os_.SetWindowsMajorVersion(5);
  WriteFile(u"D:\\Apps\\Tool\\Setup.stp", "an older package");
  Install(u"D:\\Apps\\Tool");
  EXPECT_EQ(Form().FSetupDir, u"D:\\Apps\\Tool\\");
  EXPECT_EQ(Form().FStep, 4);
  EXPECT_EQ(State(u"btnNext").text, u"&Finish");
  EXPECT_TRUE(State(u"btnNext").enabled);
  EXPECT_TRUE(ui_.Showing(u"pnlStep4"));
  EXPECT_FALSE(ui_.Showing(u"btnClose"));
  EXPECT_FALSE(ui_.Showing(u"btnPrev"));
  EXPECT_FALSE(State(u"ProgressBar1").visible);
  EXPECT_EQ(State(u"ProgressBar1").position, 100);
  EXPECT_EQ(State(u"Image1").parent, Form().pnlStep4.Id());
  EXPECT_EQ(State(u"Image1").bounds, (ui::Rect{0, 0, 160, 308}));
  EXPECT_TRUE(ui_.Showing(u"Image1"));
  // The install record's contents are not fixed here, so it is checked by name at index 1 and
  // removed before the rest of the tree is compared byte for byte.
  auto tree = TreeOf(u"D:\\Apps\\Tool");
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[1].first, "Uninst.dat") << "the install record";
  tree.erase(tree.begin() + 1);
  EXPECT_EQ(tree, (std::vector<std::pair<std::string, std::string>>{
                      {"TavrelDemo.exe", "MZ demo program"},
                      {"doc/readme.txt", std::string(5000, 'r')}}));
  EXPECT_EQ(os_.Sleeps(), (std::vector<std::uint32_t>{50}));
  EXPECT_TRUE(os_.MessageBoxes().empty());

  EXPECT_TRUE(ShortcutIn(kDesktop));
  EXPECT_TRUE(ShortcutIn(kQuickLaunch));
  EXPECT_EQ(os_.ReadShortcutFile(kDesktop + u"\\Tavrel Demo.lnk")->first,
            u"D:\\Apps\\Tool\\TavrelDemo.exe");
  // UninstallString is unquoted here because the path has no space. QuietUninstallString is quoted
  // here, and the publisher test below shows UninstallString quoted once the path holds a space.
  const std::pair<Text, Text> values[] = {
      {u"DisplayIcon", u"D:\\Apps\\Tool\\TavrelDemo.exe"},
      {u"DisplayName", u"Tavrel Demo"},
      {u"DisplayVersion", u"1.0"},
      {u"Publisher", u"Tavrel Software"},
      {u"URLInfoAbout", u"http://www.tavrel.com/"},
      {u"UninstallString", u"D:\\Apps\\Tool\\Uninst.exe"},
      {u"QuietUninstallString", u"\"D:\\Apps\\Tool\\Uninst.exe\" /S"},
      {u"CreatedFolder", u""},  // the folder existed
  };
  for (const auto& [name, value] : values) {
    EXPECT_EQ(RegValue(u"Tavrel Demo", name), value) << platform::TextToUtf8(name);
  }
}

// What Add/Remove Programs shows besides the name: the folder, the day, the size, and no Change
// or Repair buttons.
TEST_F(InstallTest, EntryGivesFolderDateSizeAndNoChangeOrRepair) {
  // The date 2027-01-05 must appear as "20270105". InstallLocation loses the trailing backslash
  // that FSetupDir keeps.
  os_.SetLocalDate({2027, 1, 5});
  Install(u"D:\\Apps\\Tool\\");
  EXPECT_EQ(RegValue(u"Tavrel Demo", u"InstallLocation"), u"D:\\Apps\\Tool");
  EXPECT_EQ(RegValue(u"Tavrel Demo", u"InstallDate"), u"20270105");
  // The two files written: 15 + 5000 bytes, 5 KiB rounded up.
  for (const auto& [name, value] :
       {std::pair{u"EstimatedSize", 5u}, {u"NoModify", 1u}, {u"NoRepair", 1u}}) {
    // Each DWORD is four little-endian bytes. The expected values all fit in the low byte, so the
    // other three must be zero.
    const auto v =
        os_.GetRegistryValue(platform::kHkeyLocalMachine, kUninstallKey + u"Tavrel Demo", name);
    ASSERT_TRUE(v.has_value()) << platform::TextToUtf8(name);
    EXPECT_EQ(v->type, platform::kRegDword);
    EXPECT_EQ(v->data, (platform::Bytes{static_cast<std::uint8_t>(value), 0, 0, 0}));
  }
  // Sizes round up to whole KiB: 1025 bytes give 2, and 15 + 5000 = 5015 bytes give 5. 2^50 bytes
  // is 2^40 KiB, more than 32 bits hold, so the value is clamped to 0xFFFFFFFF rather than
  // wrapped.
  EXPECT_EQ(install::EstimatedSizeKib(0), 0u);
  EXPECT_EQ(install::EstimatedSizeKib(1025), 2u);
  EXPECT_EQ(install::EstimatedSizeKib(std::int64_t{1} << 50), 0xFFFFFFFFu) << "not wrapped";
  EXPECT_EQ(install::InstallDateText({2026, 12, 31}), u"20261231");
}

// StartMenu: one shortcut at the top of the all-users Programs folder, named after the display
// name of the wizard's language (the silent install's test shows none without the option).
TEST_F(InstallTest, StartMenuShortcutForAllUsersWhenTheProductAsks) {
  // "-1" switches the StartMenu option on, the same convention as DpiAware. The shortcut must
  // carry the Chinese display name because the wizard runs in Chinese.
  const Text programs = MakeCommonPrograms();
  os_.SetResString(params::kIdStartMenu, params::kStringTableLanguage, u"-1");
  Install(u"D:\\Apps\\Zh", kChinese);
  const auto link = os_.ReadShortcutFile(programs + u"\\塔维演示.lnk");
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->first, u"D:\\Apps\\Zh\\TavrelDemo.exe");
}

// While it unpacks, the window answers messages sent to it, but a request to close it (here sent
// once Setup.stp is being written) is ignored: the install goes on to the last page.
TEST_F(InstallTest, WindowAnswersDuringTheUnpackAndIgnoresClosing) {
  InstallClosingTheWindowDuringTheUnpack(u"D:\\Apps\\Tool\\");
}
TEST_F(InstallTest, WindowAnswersDuringTheUnpackOfASolidPackage) {
  solid_ = true;
  InstallClosingTheWindowDuringTheUnpack(u"D:\\Apps\\Tool\\");
}
// No publisher strings are set here, so the Chinese publisher name and address come from the
// product's defaults for the Chinese language.
TEST_F(InstallTest, ChineseEntryNamesTheMakerInChinese) {
  Install(u"C:\\程序\\演示", kChinese);
  ASSERT_EQ(Form().FStep, 4);
  EXPECT_EQ(RegValue(u"塔维演示", u"Publisher"), u"塔维软件工作室");
  EXPECT_EQ(RegValue(u"塔维演示", u"URLInfoAbout"), u"http://www.tavrel.com/index_chs.shtml");
  EXPECT_EQ(RegValue(u"塔维演示", u"DisplayName"), u"塔维演示");
  EXPECT_TRUE(os_.ReadShortcutFile(kDesktop + u"\\塔维演示.lnk").has_value());
}

// A product of another publisher: its names and addresses in the entry, its folder proposed, its
// own licence shown character for character (tabs, a final line end and a long text included),
// and the uninstaller's path quoted because it holds a space.
TEST_F(InstallTest, AProductOfItsOwnPublisherInBothLanguages) {
  // The English licence holds tabs, blank lines and a trailing CRLF. The Chinese one ends without
  // a line end. Both run past 40000 characters, so shortening or reflowing would show in the exact
  // comparison.
  const Text lang_en =
      u"Zephyr licence\r\n\r\n\tTerms\twith tabs.\r\n" + Text(40000, u'e') + u"\r\n";
  const Text lang_cn = u"西风许可协议\r\n" + Text(40000, u'风') + u"\r\n最后一行";
  const std::pair<params::StringId, Text> strings[] = {
      {params::kIdPublisherName, u"Zephyr Works"},
      {params::kIdPublisherNameCn, u"西风工作室"},
      {params::kIdPublisherUrl, u"https://zephyr.example/"},
      {params::kIdPublisherUrlCn, u"https://zephyr.example/cn/"},
      {params::kIdPublisherFolder, u"Zephyr Soft"},
      {params::kIdLicense, lang_en},
      {params::kIdLicenseCn, lang_cn}};
  for (const auto& [id, text] : strings) os_.SetResString(id, params::kStringTableLanguage, text);
  struct Row {
    int language;
    Text display_name, publisher, url, license;
  };
  for (const Row& row :
       {Row{kEnglish, u"Tavrel Demo", u"Zephyr Works", u"https://zephyr.example/", lang_en},
        Row{kChinese, u"塔维演示", u"西风工作室", u"https://zephyr.example/cn/", lang_cn}}) {
    SCOPED_TRACE(row.language);
    SetPackageResource();
    Create(row.language);
    // The proposed folder is Program Files, then the publisher folder, then the program's base
    // name.
    EXPECT_EQ(State(u"editSetupDir").text, u"C:\\Program Files\\Zephyr Soft\\TavrelDemo");
    EXPECT_EQ(State(u"Memo2").text, row.license);
    GoToPage(3);
    // Nothing is typed on page 3, so Install uses the proposed folder.
    ASSERT_TRUE(Click(u"btnNext"));
    ASSERT_EQ(Form().FStep, 4);
    EXPECT_EQ(RegValue(row.display_name, u"Publisher"), row.publisher);
    EXPECT_EQ(RegValue(row.display_name, u"URLInfoAbout"), row.url);
    // The path contains spaces, so the uninstaller's path is quoted.
    EXPECT_EQ(RegValue(row.display_name, u"UninstallString"),
              u"\"C:\\Program Files\\Zephyr Soft\\TavrelDemo\\Uninst.exe\"");
    // Dropping the form lets the next row create a fresh one in the other language.
    form_.reset();
  }
}

TEST_F(InstallTest, QuickLaunchShortcutOnlyBeforeVistaAndOnlyWhenChecked) {
  struct Row {
    std::uint32_t major;
    bool untick_desktop;
    bool desktop;
    bool quick_launch;
  };
  // On major version 5 both shortcuts are made unless the desktop box is unticked, and the Quick
  // Launch one still is. On version 6 no Quick Launch shortcut is made.
  const Row rows[] = {{5, false, true, true}, {5, true, false, true}, {6, false, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.major << row.untick_desktop);
    // Each row starts without the previous row's shortcuts. This overload of remove returns false
    // rather than throwing when the file is absent.
    std::filesystem::remove(*os_.HostPath(kDesktop + u"\\Tavrel Demo.lnk"));
    std::filesystem::remove(*os_.HostPath(kQuickLaunch + u"\\Tavrel Demo.lnk"));
    os_.SetWindowsMajorVersion(row.major);
    form_.reset();
    SetPackageResource();
    Create();
    GoToPage(3);
    if (row.untick_desktop) {
      ASSERT_TRUE(Click(u"chkSCOnDesktop"));
    }
    ASSERT_TRUE(Click(u"btnNext"));
    ASSERT_EQ(Form().FStep, 4);
    EXPECT_EQ(ShortcutIn(kDesktop), row.desktop);
    EXPECT_EQ(ShortcutIn(kQuickLaunch), row.quick_launch);
  }
}

TEST_F(InstallTest, FolderThatCannotBeCreatedKeepsThePage) {
  // The drive is fixed but has no host path, so creating the folder fails before anything is
  // unpacked.
  os_.MapDrive(u'F', "", platform::kDriveFixed);  // no medium: nothing can be created there
  Create();
  GoToPage(3);
  ASSERT_TRUE(Type(u"editSetupDir", u"F:\\Nowhere"));
  ASSERT_TRUE(Click(u"btnNext"));
  EXPECT_EQ(Form().FStep, 3);
  ASSERT_EQ(os_.MessageBoxes().size(), 1u);
  const auto& box = os_.MessageBoxes()[0];
  EXPECT_EQ(box.text, u"Destination folder can't be created, need to select another folder.");
  EXPECT_EQ(box.caption, u"Setup - Tavrel Demo");
  // A plain box without an icon, unlike the extraction error below, which carries the information
  // icon.
  EXPECT_EQ(box.flags, 0u);
  EXPECT_EQ(State(u"btnNext").text, u"&Install");
  for (const char16_t* c : {u"btnNext", u"btnPrev", u"btnClose", u"btnBrowse"}) {
    EXPECT_TRUE(State(c).enabled) << platform::TextToUtf8(c);
  }
  EXPECT_FALSE(State(u"ProgressBar1").visible);
}

TEST_F(InstallTest, FailedUnpackReportsAndLetsTheUserTryAgain) {
  // The damaged package passes folder creation and fails in the unpack. Setup.stp stays behind,
  // and neither the uninstall entry nor the shortcuts are written.
  SetPackageResource(/*damaged=*/true);
  Create();
  GoToPage(3);
  ASSERT_TRUE(Type(u"editSetupDir", u"D:\\Bad"));
  ASSERT_TRUE(Click(u"btnNext"));
  EXPECT_EQ(Form().FStep, 3);
  ASSERT_EQ(os_.MessageBoxes().size(), 1u);
  const auto& box = os_.MessageBoxes()[0];
  EXPECT_EQ(box.text, Form().FMsgExtractError);
  EXPECT_EQ(box.caption, u"Setup - Tavrel Demo");
  EXPECT_EQ(box.flags, platform::kMbIconInformation);
  for (const char16_t* c : {u"btnNext", u"btnPrev", u"btnClose", u"btnBrowse"}) {
    EXPECT_TRUE(State(c).enabled) << platform::TextToUtf8(c);
  }
  EXPECT_FALSE(State(u"ProgressBar1").visible);
  EXPECT_NE(ReadFile(u"D:\\Bad\\Setup.stp"), "<missing>") << "left for inspection";
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kUninstallKey + u"Tavrel Demo"));
  EXPECT_FALSE(ShortcutIn(kDesktop));

  // With a good package the second press installs.
  SetPackageResource();
  // The form is still on page 3 with the same folder, so this press re-runs the install with the
  // new resource and this time removes Setup.stp.
  ASSERT_TRUE(Click(u"btnNext"));
  EXPECT_EQ(Form().FStep, 4);
  EXPECT_EQ(ReadFile(u"D:\\Bad\\Setup.stp"), "<missing>");
  EXPECT_EQ(ReadFile(u"D:\\Bad\\TavrelDemo.exe"), "MZ demo program");
}

// A setup whose package, checksum or manifest was damaged on the way says so when Install is
// pressed, writes nothing (not even the folder) and stays on page 3; a good copy then installs.
TEST_F(InstallTest, DamagedSetupSaysSoAndWritesNothing) {
  // All six damage cases reuse one form on page 3. Counting the boxes proves that each press adds
  // exactly one message.
  Create();
  GoToPage(3);
  ASSERT_TRUE(Type(u"editSetupDir", u"D:\\New\\Demo"));
  int boxes = 0;
  for (const bool solid : {true, false}) {
    for (const Damage damage :
         {Damage::kPackageByte, Damage::kChecksumByte, Damage::kManifestByte}) {
      SCOPED_TRACE(std::to_string(solid) + " " + std::to_string(static_cast<int>(damage)));
      SetCheckedPackageResource(solid, damage);
      ASSERT_TRUE(Click(u"btnNext"));
      EXPECT_EQ(Form().FStep, 3);
      ASSERT_EQ(os_.MessageBoxes().size(), static_cast<size_t>(++boxes));
      EXPECT_EQ(os_.MessageBoxes().back().text, Form().FMsgDamagedSetup);
      // Damage is found before the folder is made, unlike the unpack failure above, which leaves
      // the folder and Setup.stp.
      EXPECT_FALSE(os_.DirectoryExists(u"D:\\New"));
      for (const char16_t* c : {u"btnNext", u"btnPrev", u"btnClose", u"btnBrowse"}) {
        EXPECT_TRUE(State(c).enabled) << platform::TextToUtf8(c);
      }
    }
  }
  EXPECT_NE(Form().FMsgDamagedSetup, Form().FMsgExtractError);
  SetCheckedPackageResource(/*solid=*/true, Damage::kNone);
  ASSERT_TRUE(Click(u"btnNext"));
  EXPECT_EQ(Form().FStep, 4);
  EXPECT_EQ(ReadFile(u"D:\\New\\Demo\\doc\\readme.txt"), std::string(5000, 'r'));
}

// With no package resource set, Install fails like a failed unpack: the page stays and an
// information box is shown.
TEST_F(InstallTest, MissingPackageResourceIsAnExtractionError) {
  Create();
  GoToPage(3);
  ASSERT_TRUE(Click(u"btnNext"));
  EXPECT_EQ(Form().FStep, 3);
  ASSERT_EQ(os_.MessageBoxes().size(), 1u);
  EXPECT_EQ(os_.MessageBoxes()[0].flags, platform::kMbIconInformation);
}

// On major version 5 a Quick Launch shortcut would normally be made. Here the failed link object
// also stops the uninstall entry, while the files stay installed, no message is shown and the last
// page is reached.
TEST_F(InstallTest, ShortcutFailureSkipsTheRestOfTheConvenienceStepOnly) {
  os_.SetWindowsMajorVersion(5);
  os_.FailCreateShellLink(platform::kEFail);
  Install(u"D:\\Apps\\Tool");
  EXPECT_EQ(Form().FStep, 4);
  EXPECT_TRUE(os_.MessageBoxes().empty());
  EXPECT_FALSE(ShortcutIn(kQuickLaunch));
  EXPECT_FALSE(os_.RegistryKeyExists(platform::kHkeyLocalMachine, kUninstallKey + u"Tavrel Demo"));
  EXPECT_EQ(ReadFile(u"D:\\Apps\\Tool\\TavrelDemo.exe"), "MZ demo program");
}

// The test builds its own backend and application, so Terminated and visibility belong to this
// form only. Three Next presses reach page 4 in the proposed folder. chkRunOnExit starts ticked,
// so clicking it turns the launch off.
TEST_F(InstallTest, FinishStartsTheProgramOnlyWhenAsked) {
  for (const bool launch : {true, false}) {
    SCOPED_TRACE(launch);
    form_.reset();
    ui::HeadlessBackend ui;
    ui::Application app(ui);
    SetPackageResource();
    wizard::TForm1 form(app, kEnglish);
    form.Show();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(ui.Click(u"btnNext"));
      app.Idle();
    }
    ASSERT_EQ(form.FStep, 4);
    if (!launch) {
      ASSERT_TRUE(ui.Click(u"chkRunOnExit"));
    }
    const std::size_t before = os_.ShellExecutes().size();
    ASSERT_TRUE(ui.Click(u"btnNext"));
    EXPECT_TRUE(app.Terminated());
    EXPECT_FALSE(ui.State(u"Form1").visible);
    // os_ is shared across rounds, so launches are counted from the figure before Finish.
    ASSERT_EQ(os_.ShellExecutes().size(), before + (launch ? 1 : 0));
    if (launch) {
      const platform::ShellExecuteInfo& info = os_.ShellExecutes().back();
      EXPECT_EQ(info.lpFile, u"C:\\Program Files\\Tavrel Soft\\TavrelDemo\\TavrelDemo.exe");
      EXPECT_EQ(info.lpParameters, Text());
      EXPECT_FALSE(info.lpVerb.has_value());
      EXPECT_FALSE(info.lpDirectory.has_value());
      EXPECT_EQ(info.cbSize, 60u);
      // 0x40 is SEE_MASK_NOCLOSEPROCESS, which keeps the process handle that LaunchProgram returns
      // (next test).
      EXPECT_EQ(info.fMask, 0x40u);
      EXPECT_EQ(info.nShow, 1);
      EXPECT_EQ(info.hwnd, 0u);
    }
  }
}

// LaunchProgram returns the process value from a successful ShellExecute and 0 when it fails.
TEST_F(InstallTest, LaunchProgramReportsTheProcessOrNull) {
  os_.SetShellExecuteResult(true, 0x1234);
  EXPECT_EQ(wizard::LaunchProgram(u"C:\\a.exe", u"-x"), 0x1234u);
  EXPECT_EQ(os_.ShellExecutes().back().lpParameters, Text(u"-x"));
  os_.SetShellExecuteResult(false);
  EXPECT_EQ(wizard::LaunchProgram(u"C:\\a.exe", u""), 0u);
}

// The engine without the form: the package is written out, unpacked and removed, and the caller
// hears of each piece of work (the form uses that to keep its window answering).
TEST_F(InstallTest, EngineReportsProgressAndEachPieceOfWork) {
  // The folder must exist before UnpackPackage writes Setup.stp into it. Both callbacks are
  // optional, as the empty {} call below shows.
  SetPackageResource();
  ASSERT_TRUE(install::CreateSetupDir(u"D:\\Apps\\"));
  std::vector<std::string> events;
  install::UnpackPackage(u"D:\\Apps\\",
                         {.progress = [&](std::int32_t p) { events.push_back(std::to_string(p)); },
                          .between_pieces = [&] { events.push_back("|"); }});
  EXPECT_EQ(ReadFile(u"D:\\Apps\\TavrelDemo.exe"), "MZ demo program");
  EXPECT_EQ(ReadFile(u"D:\\Apps\\doc\\readme.txt"), std::string(5000, 'r'));
  EXPECT_FALSE(os_.FileExists(u"D:\\Apps\\Setup.stp"));
  // The package written out (one piece), then each member: read and written (one piece each),
  // then its percentage.
  EXPECT_EQ(events, (std::vector<std::string>{"|", "|", "|", "0", "|", "|", "100"}));
  SetPackageResource(/*damaged=*/true);
  ASSERT_TRUE(install::CreateSetupDir(u"D:\\Other\\"));
  // A damaged package surfaces from the engine as a platform::Exception.
  EXPECT_THROW(install::UnpackPackage(u"D:\\Other\\", {}), platform::Exception);
}

// The solid package drives the same progress and pieces of work out of its one stream.
TEST_F(InstallTest, SolidPackageReportsProgressAndPiecesOfWorkToo) {
  // The solid stream fixes no exact event sequence. It only requires at least three pieces,
  // non-decreasing percentages, and a final 100.
  SetCheckedPackageResource(/*solid=*/true, Damage::kNone);
  ASSERT_TRUE(install::CreateSetupDir(u"D:\\Apps\\"));
  std::vector<std::int32_t> percents;
  int pieces = 0;
  install::UnpackPackage(u"D:\\Apps\\", {.progress = [&](std::int32_t p) { percents.push_back(p); },
                                         .between_pieces = [&] { ++pieces; }});
  EXPECT_EQ(ReadFile(u"D:\\Apps\\TavrelDemo.exe"), "MZ demo program");
  EXPECT_EQ(ReadFile(u"D:\\Apps\\doc\\readme.txt"), std::string(5000, 'r'));
  EXPECT_FALSE(os_.FileExists(u"D:\\Apps\\Setup.stp"));
  EXPECT_GE(pieces, 3) << "the package written out, then each file";
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

// The 14-byte file header is prepended. Bytes 2 to 4 hold the file size, and bytes 10 and 11 hold
// the pixel offset: 14 + 40 header bytes + 4 bytes per palette entry. So 24 bits give 54, 8 bits
// with colors_used 0 take 256 entries (+1024), and 4 bits with 3 colours take +12.
TEST(BitmapFileTest, FileHeaderPointsAtThePixels) {
  struct Row {
    int bit_count;
    std::uint32_t colors_used;
    std::uint32_t offset;
  };
  for (const Row row : {Row{24, 0, 54}, Row{8, 0, 54 + 1024}, Row{4, 3, 54 + 12}}) {
    const platform::Bytes resource = BitmapResource(row.bit_count, row.colors_used);
    const platform::Bytes file = wizard::BitmapFileFromResource(resource);
    ASSERT_EQ(file.size(), resource.size() + 14);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16, static_cast<int>(file.size()));
    EXPECT_EQ(static_cast<std::uint32_t>(file[10] | file[11] << 8), row.offset) << row.bit_count;
    EXPECT_TRUE(std::equal(resource.begin(), resource.end(), file.begin() + 14));
  }
  // Ten bytes cannot hold the 40-byte info header that the offsets above assume, and the result is
  // empty.
  EXPECT_TRUE(wizard::BitmapFileFromResource(platform::Bytes(10, 0)).empty());
}

}  // namespace
}  // namespace wiztest
