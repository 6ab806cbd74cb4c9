// Updates on the simulated Windows, through the setup's and the uninstaller's entry routines: a
// second version finds the first one's folder, adds to its install record and keeps one entry and
// one set of shortcuts; the uninstaller then removes what any version wrote and nothing else.
#include <map>
#include <regex>

#include "builder/memory_file.h"
#include "builder/pe_image.h"
#include "builder/resource_writer.h"
#include "install/install_record.h"
#include "package/package_format.h"
#include "params/product_params.h"
#include "params/resource_names.h"
#include "platform/fs_util.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "startup/setup_entry.h"
#include "tests/builder/minimal_image.h"
#include "uninstall/uninstaller.h"
#include "wizard/silent_setup.h"
#include "wizard_fixture.h"

namespace wiztest {
namespace {

using Files = std::vector<std::pair<Text, std::string>>;  // path below the folder -> content
const Text kUninstallKeys = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct Version {
  Text display_name;
  Text version;
  Files files;
};

class UpdateTest : public WizardTest {
 protected:
  UpdateTest() {
    MakeFolder(u"C:\\WINDOWS\\Temp");
    os_.SetEnvironmentVariable(u"TEMP", Text(u"C:\\WINDOWS\\Temp"));
  }

  // The setup of one version as the builder makes it: its strings, its package and the file list
  // its Uninst.exe carries.
  void UseVersion(const Version& v, const Text& id) {
    constexpr std::uint16_t kLang = params::kStringTableLanguage;
    os_.SetResString(params::kIdDisplayNameEn, kLang, v.display_name);
    os_.SetResString(params::kIdVersion, kLang, v.version);
    os_.SetResString(params::kIdProductId, kLang, id);
    const Text package = u"C:\\WINDOWS\\Temp\\package.stp";
    Text list;
    {
      package::PackageWriter writer(os_.CreateFileForWrite(package), package::PackOptions{});
      for (const auto& [path, content] : v.files) {
        WriteFile(u"C:\\WINDOWS\\Temp\\member", content);
        auto member = os_.OpenFileForRead(u"C:\\WINDOWS\\Temp\\member");
        package::ManifestRow row;
        row.folder = platform::FolderPart(path);
        row.name = platform::LastComponent(path);
        writer.AddFile(row, *member);
        list += path + u"\r\n";
      }
      writer.Finish();
    }
    const std::string bytes = ReadFile(package);
    os_.SetResource(u"SETUPPACKAGE", u"STPFILE", platform::Bytes(bytes.begin(), bytes.end()));
    os_.SetResource(u"INSTALLEDFILES", u"#10", platform::Utf16LeBytes(list));
    std::filesystem::remove_all(*os_.HostPath(u"C:\\WINDOWS\\Temp"));
    MakeFolder(u"C:\\WINDOWS\\Temp");
  }

  int Setup(const Text& arguments) {
    os_.SetModuleFileName(u"C:\\Downloads\\setup.exe");
    os_.SetCommandLine(u"\"C:\\Downloads\\setup.exe\" " + arguments);
    return startup::RunSetup(ui_);
  }

  // Uninst.exe /S from folder, then the copy's removal of Uninst.exe and the folder (and of the
  // folders above it up to created, which the copy is told of).
  int Uninstall(const Text& folder, const Text& created = Text()) {
    const Text self = folder + u"\\Uninst.exe";
    os_.SetModuleFileName(self);
    os_.SetCommandLine(u"\"" + self + u"\" /S /LOG=C:\\uninstall.log");
    const int code = uninstall::RunUninstall(ui_);
    os_.SetModuleFileName(u"C:\\WINDOWS\\Temp\\~Uninst1.exe");
    if (!created.empty()) {
      EXPECT_NE(os_.ProcessStarts().back().command_line.find(u"\"" + created + u"\""), Text::npos)
          << "the copy is told which folders the setup created";
    }
    uninstall::FinishSelfRemoval(folder, created);
    return code;
  }

  // Every file and folder of drive C but the temporary folder, and every uninstall entry.
  std::map<std::string, std::string> Machine() {
    std::map<std::string, std::string> all;
    const auto c = root_ / "c";
    for (const auto& e : std::filesystem::recursive_directory_iterator(c)) {
      const std::string name = std::filesystem::relative(e.path(), c).generic_string();
      if (name.starts_with("WINDOWS") || name == "uninstall.log") continue;
      all[name] = e.is_directory() ? "<dir>" : "file";
    }
    for (const Text& key : EntryKeys()) all["entry " + platform::TextToUtf8(key)] = "";
    return all;
  }

  // The uninstall entries, of the names the versions below could give them.
  std::vector<Text> EntryKeys() {
    std::vector<Text> names;
    for (const char16_t* name : {u"Acme", u"Acme.Writer", u"Acme Writer", u"Acme Writer 3.2",
                                 u"Acme Writer 3.3", u"Acme Writer 3"}) {
      if (os_.RegistryKeyExists(platform::kHkeyLocalMachine, kUninstallKeys + u"\\" + name)) {
        names.push_back(name);
      }
    }
    return names;
  }

  std::vector<Text> Links() {
    std::vector<Text> names;
    os_.ListDirectory(kDesktop, &names);
    return names;
  }
};

// An update of a product whose name carries its version, with and without an Id, and one whose
// name stays: the second version goes where the first one is, and the uninstaller then leaves
// exactly the machine as it was before, but for the user's file and its folder.
TEST_F(UpdateTest, SecondVersionGoesIntoTheFirstsFolderAndUninstallRemovesBoth) {
  struct Case {
    const char* what;
    Text id;
    Text name1;
    Text name2;
    Text entry;  // the one key after the update
  };
  const Case cases[] = {
      {"version in the name, one Id", u"Acme.Writer", u"Acme Writer 3.2", u"Acme Writer 3.3",
       u"Acme.Writer"},
      {"the same name, no Id", u"", u"Acme Writer", u"Acme Writer", u"Acme Writer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Machine();
    UseVersion({c.name1,
                u"3.2.1",
                {{u"Acme.exe", "v1"}, {u"plugins\\legacy.dll", "old"}, {u"Uninst.exe", "MZ u1"}}},
               c.id);
    os_.SetResString(params::kIdExeBaseName, params::kStringTableLanguage, u"Acme");
    ASSERT_EQ(Setup(u"/S \"/D=C:\\Upgrade Target\""), 0);
    WriteFile(u"C:\\Upgrade Target\\notes\\mine.txt", "the user's");

    UseVersion({c.name2,
                u"3.3.0",
                {{u"Acme.exe", "v2"}, {u"plugins\\new.dll", "new"}, {u"Uninst.exe", "MZ u2"}}},
               c.id);
    ASSERT_EQ(Setup(u"/S /LOG=C:\\WINDOWS\\Temp\\update.log"), 0);
    const std::string log = ReadFile(u"C:\\WINDOWS\\Temp\\update.log");
    // The header administrators compare across machines: local time with its UTC offset, the
    // product and its version, the Windows version.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("^(\xEF\xBB\xBF)?Started: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                        "[+-]\\d\\d:\\d\\d\r\nProduct: [^\r]* 3\\.3\\.0\r\nWindows: [^\r]+\r\n")))
        << log;
    EXPECT_NE(log.find("Install: update from 3.2.1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Folder: C:\\Upgrade Target (an earlier installation's folder)"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(u"C:\\Upgrade Target\\Acme.exe"), "v2");
    EXPECT_EQ(ReadFile(u"C:\\Upgrade Target\\plugins\\legacy.dll"), "old") << "kept until removal";
    EXPECT_EQ(EntryKeys(), std::vector<Text>{c.entry});
    EXPECT_EQ(Links(), std::vector<Text>{c.name2 + u".lnk"});
    const std::optional<install::ParsedRecord> record =
        install::ReadInstallRecord(u"C:\\Upgrade Target\\");
    ASSERT_TRUE(record);
    for (const char16_t* file : {u"plugins\\legacy.dll", u"plugins\\new.dll", u"Uninst.exe"}) {
      EXPECT_NE(std::find(record->items.begin(), record->items.end(),
                          install::RecordItem{install::RecordKind::kFile, file}),
                record->items.end())
          << platform::TextToUtf8(file);
    }

    EXPECT_EQ(Uninstall(u"C:\\Upgrade Target"), uninstall::kExitIncomplete) << "the user's file";
    EXPECT_NE(
        ReadFile(u"C:\\uninstall.log").find("Stayed: C:\\Upgrade Target\\notes\\mine.txt\r\n"),
        std::string::npos)
        << "the log names what stayed";
    auto expected = before;
    expected["Upgrade Target"] = "<dir>";
    expected["Upgrade Target/notes"] = "<dir>";
    expected["Upgrade Target/notes/mine.txt"] = "file";
    EXPECT_EQ(Machine(), expected);
    std::filesystem::remove_all(*os_.HostPath(u"C:\\Upgrade Target"));
  }
}

// An install that stops half-way leaves a record of what it wrote; run again to the end and then
// removed, it leaves nothing.
TEST_F(UpdateTest, InstallStoppedHalfWayThenCompletedThenRemovedLeavesNothing) {
  const auto before = Machine();
  UseVersion(
      {u"Acme", u"1.0", {{u"Acme.exe", "v1"}, {u"data\\big.bin", "data"}, {u"Uninst.exe", "MZ u"}}},
      u"");
  // A folder in the way of the second file stops the unpacking after the first one.
  MakeFolder(u"C:\\Half\\data\\big.bin");
  ASSERT_EQ(Setup(u"/S /D=C:\\Half"), wizard::kExitUnpackFailed);
  const std::optional<install::ParsedRecord> record = install::ReadInstallRecord(u"C:\\Half\\");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->items,
            (std::vector<install::RecordItem>{{install::RecordKind::kFile, u"Acme.exe"}}));

  std::filesystem::remove_all(*os_.HostPath(u"C:\\Half\\data"));
  ASSERT_EQ(Setup(u"/S /D=C:\\Half"), 0);
  EXPECT_EQ(Uninstall(u"C:\\Half"), uninstall::kExitRemoved);
  EXPECT_EQ(Machine(), before);
}

// The folders the first version created above its own go with the removal after an update, which
// itself created none.
TEST_F(UpdateTest, FoldersTheFirstVersionCreatedGoAfterAnUpdate) {
  const auto before = Machine();
  UseVersion({u"Acme", u"1.0", {{u"Acme.exe", "v1"}, {u"Uninst.exe", "MZ u1"}}}, u"");
  ASSERT_EQ(Setup(u"/S /D=C:\\Outer\\Inner\\Acme"), 0);
  UseVersion({u"Acme", u"2.0", {{u"Acme.exe", "v2"}, {u"Uninst.exe", "MZ u2"}}}, u"");
  ASSERT_EQ(Setup(u"/S"), 0);
  EXPECT_EQ(ReadFile(u"C:\\Outer\\Inner\\Acme\\Acme.exe"), "v2");
  EXPECT_EQ(Uninstall(u"C:\\Outer\\Inner\\Acme", u"C:\\Outer"), uninstall::kExitRemoved);
  EXPECT_EQ(Machine(), before);
}

// An install made before records were kept has only its Uninst.exe's list: the update begins the
// record with it, so the removal still takes the files only the earlier version shipped.
TEST_F(UpdateTest, ARecordlessEarlierInstallIsSeededFromItsUninstaller) {
  const auto before = Machine();
  UseVersion({u"Acme", u"2.0", {{u"Acme.exe", "v2"}, {u"Uninst.exe", "MZ u2"}}}, u"");
  const auto uninstaller_with = [](const Text& list) {
    builder::MemoryFile stub(builder::MinimalImage(512));
    builder::PeImage image(stub);
    builder::MemoryFile out;
    builder::WriteImageWithResources(
        stub, image,
        {{builder::ResourceId::Id(params::kRtRcData),
          builder::ResourceId::Name(params::kInstalledFilesName), 0, platform::Utf16LeBytes(list)}},
        nullptr, out);
    return out.bytes();
  };
  const platform::Bytes earlier = uninstaller_with(u"Acme.exe\r\nold\\legacy.dll\r\n..\\x\r\n");
  WriteFile(u"C:\\Old\\Uninst.exe", std::string(earlier.begin(), earlier.end()));
  WriteFile(u"C:\\Old\\Acme.exe", "v1");
  WriteFile(u"C:\\Old\\old\\legacy.dll", "v1");
  EXPECT_EQ(install::EarlierUninstallerFiles(u"C:\\Old\\Uninst.exe"),
            (std::vector<Text>{u"Acme.exe", u"old\\legacy.dll"}));

  ASSERT_EQ(Setup(u"/S /D=C:\\Old"), 0);
  EXPECT_EQ(ReadFile(u"C:\\Old\\old\\legacy.dll"), "v1") << "nothing goes at update time";
  EXPECT_EQ(Uninstall(u"C:\\Old"), uninstall::kExitRemoved);
  EXPECT_EQ(Machine(), before);
}

}  // namespace
}  // namespace wiztest
