/*
 * Builds the simulated machine each wizard test runs on: a fresh host folder per fixture with
 * drives C, D and E mapped into it, the product's strings and pictures as resources, the current
 * user's shell folders in the registry, and a handler that collects exceptions escaping event
 * handlers so the destructor can fail the test. The helpers read and write files through simulated
 * paths. They drive the headless form by a click or typing followed by an idle pass. They build
 * package resources with the package writer on the simulated disk, optionally with a checksum and
 * one flipped byte.
 */
#include "wizard_fixture.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "package/package_check.h"
#include "package/package_format.h"
#include "params/product_params.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace wiztest {

namespace {

// The process id and a counter shared by all fixtures in the process give each fixture its own
// folder, and remove_all clears one left by an earlier process with the same id.
std::filesystem::path NewRoot() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("wizard_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

platform::Bytes BitmapResource(int bit_count, std::uint32_t colors_used) {
  platform::Bytes b(40);
  // Writes the low n bytes of v at offset at, least significant first, as the header's fields are
  // little-endian.
  auto put = [&b](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);  // biSize
  put(4, 32, 4);  // width
  put(8, 32, 4);  // height
  put(12, 1, 2);  // planes
  put(14, static_cast<std::uint32_t>(bit_count), 2);
  put(32, colors_used, 4);
  // Palette entries are 4 bytes each; up to 8 bits per pixel there are colors_used entries, or
  // 2^bit_count when it is zero, e.g. 8 bits and 0 colors gives 256 * 4 = 1024 bytes; above 8 bits
  // there is none.
  std::size_t palette = bit_count <= 8 ? (colors_used ? colors_used : 1u << bit_count) * 4 : 0;
  // Pixels of a 32 by 32 image at bit_count bits, e.g. 24 bits gives 3072 bytes, so
  // BitmapResource(24) is 40 + 3072 bytes, filled with 0x5A.
  b.resize(40 + palette + 32 * 32 * static_cast<std::size_t>(bit_count) / 8, 0x5A);
  return b;
}

WizardTest::WizardTest() : root_(NewRoot()) {
  for (const char* d : {"c", "d", "e"}) std::filesystem::create_directories(root_ / d);
  os_.MapDrive(u'C', root_ / "c", platform::kDriveFixed, kFreeC);
  os_.MapDrive(u'D', root_ / "d", platform::kDriveFixed, kFreeD);
  os_.MapDrive(u'E', root_ / "e", platform::kDriveRemovable, kFreeE);
  os_.SetEnvironmentVariable(u"PROGRAMFILES", Text(u"C:\\Program Files"));

  constexpr std::uint16_t kLang = params::kStringTableLanguage;
  os_.SetResString(1004, kLang, u"Tavrel Demo");
  os_.SetResString(1005, kLang, u"塔维演示");
  os_.SetResString(1009, kLang, u"-1");
  os_.SetResString(1010, kLang, u"TavrelDemo");
  os_.SetResString(1011, kLang, u"1.0");
  os_.SetResString(1012, kLang, u"1.2 MB");
  os_.SetResource(u"IMAGELEFT0", u"#10", {0xFF, 0xD8, 0xFF, 0xE0, 0});
  os_.SetResource(u"IMAGELEFT2", u"#10", {0xFF, 0xD8, 0xFF, 0xE0, 2});
  os_.SetResource(u"IMAGEICON", u"#2", BitmapResource(24));

  const Text shell_folders =
      u"Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  auto sz = [](const Text& t) { return platform::Utf16LeBytes(t + u'\0'); };
  os_.SetRegistryValue(platform::kHkeyCurrentUser, shell_folders, u"Desktop", platform::kRegSz,
                       sz(kDesktop));
  os_.SetRegistryValue(platform::kHkeyCurrentUser, shell_folders, u"AppData", platform::kRegSz,
                       sz(kAppData));
  MakeFolder(kDesktop);
  MakeFolder(kQuickLaunch);

  // Exceptions are recorded rather than rethrown, so one handler's failure does not stop the test
  // and is still reported at teardown.
  app_.SetExceptionHandler([this](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      escaped_.push_back(x.what());
    } catch (...) {
      escaped_.push_back("unknown exception");
    }
  });
}

WizardTest::~WizardTest() {
  // The message after << is only streamed when the check fails, so front() is never read from an
  // empty vector.
  EXPECT_TRUE(escaped_.empty()) << escaped_.front();
  form_.reset();
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

Text WizardTest::MakeCommonPrograms() {
  const Text programs = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  MakeFolder(programs);
  os_.SetRegistryValue(platform::kHkeyLocalMachine,
                       u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       u"Common Programs", platform::kRegSz,
                       platform::Utf16LeBytes(programs + u'\0'));
  return programs;
}

void WizardTest::Create(int language) {
  form_ = std::make_unique<wizard::TForm1>(app_, language);
  form_->Show();
  app_.Idle();
}

bool WizardTest::Click(const Text& name) {
  // Returns whether the backend delivered the click; the idle pass runs either way, so queued work
  // is done before the caller inspects state.
  const bool delivered = ui_.Click(name);
  app_.Idle();
  return delivered;
}

bool WizardTest::Type(const Text& name, const Text& text) {
  const bool delivered = ui_.Type(name, text);
  app_.Idle();
  return delivered;
}

void WizardTest::GoToPage(int step) {
  // A failed ASSERT here only returns from this helper, ending the loop. A step below the current
  // page skips the loop and fails the check after it.
  while (form_->FStep < step) {
    ASSERT_TRUE(Click(u"btnNext")) << "Next not reachable on page " << form_->FStep;
  }
  ASSERT_EQ(form_->FStep, step);
}

void WizardTest::MakeFolder(const Text& path) {
  std::filesystem::create_directories(*os_.HostPath(path));
}

void WizardTest::WriteFile(const Text& path, const std::string& content) {
  auto host = *os_.HostPath(path);
  // Parent folders are made first, so a test can write a file deep in a new folder in one call.
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << content;
}

std::string WizardTest::ReadFile(const Text& path) {
  auto host = os_.HostPath(path);
  // A path on no mapped drive, or one that is a folder or absent, yields "<missing>" instead of
  // throwing, so a content comparison fails with a readable value.
  if (!host || !std::filesystem::is_regular_file(*host)) return "<missing>";
  std::ifstream in(*host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::pair<std::string, std::string>> WizardTest::TreeOf(const Text& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  auto host = *os_.HostPath(folder);
  if (!std::filesystem::exists(host)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(host)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    files.emplace_back(std::filesystem::relative(e.path(), host).generic_string(), s.str());
  }
  // Directory iteration order is unspecified; sorting by relative path makes the result
  // comparable.
  std::sort(files.begin(), files.end());
  return files;
}

void WizardTest::AddShortcut(const Text& folder, const Text& target) {
  MakeFolder(folder);
  ASSERT_TRUE(os_.WriteShortcutFile(folder + u"\\Tavrel Demo.lnk", target, u""));
}

void WizardTest::SetCheckedPackageResource(bool solid, Damage damage) {
  WriteFile(u"C:\\src\\TavrelDemo.exe", "MZ demo program");
  WriteFile(u"C:\\src\\readme.txt", std::string(5000, 'r'));
  const Text package = u"C:\\src\\package.stp";
  {
    package::PackOptions options;
    if (solid) {
      options.compression = package::Compression::kLzma;
      // Level 0 with LZMA still gives the solid layout that differs from the default options.
      options.level = 0;
    }
    package::PackageWriter writer(os_.CreateFileForWrite(package), options);
    auto exe = os_.OpenFileForRead(u"C:\\src\\TavrelDemo.exe");
    writer.AddFile({u"", u"TavrelDemo.exe"}, *exe);
    auto readme = os_.OpenFileForRead(u"C:\\src\\readme.txt");
    writer.AddFile({u"doc\\", u"readme.txt"}, *readme);
    writer.Finish();
  }
  const std::string bytes = ReadFile(package);
  platform::Bytes carried(bytes.begin(), bytes.end());
  // The checksum is taken over the undamaged bytes, so any later flip makes package and checksum
  // disagree.
  platform::Bytes checksum =
      package::EncodePackageChecksum(package::ComputePackageChecksum(carried));
  // A byte a quarter into the package is changed; kManifestByte instead changes the byte 20 from
  // the end.
  if (damage == Damage::kPackageByte) carried[carried.size() / 4] ^= 0x04;
  if (damage == Damage::kManifestByte) carried[carried.size() - 20] ^= 0x04;
  if (damage == Damage::kChecksumByte) checksum[5] ^= 0x04;
  os_.SetResource(u"SETUPPACKAGE", u"STPFILE", carried);
  os_.SetResource(u"SETUPCHECKSUM", u"STPFILE", checksum);
}

void WizardTest::SetPackageResource(bool damaged) {
  // Built on the simulated disk by the package writer, then read back as the resource.
  WriteFile(u"C:\\src\\TavrelDemo.exe", "MZ demo program");
  WriteFile(u"C:\\src\\readme.txt", std::string(5000, 'r'));
  const Text package = u"C:\\src\\package.stp";
  {
    package::PackageWriter writer(os_.CreateFileForWrite(package), package::PackOptions{});
    auto exe = os_.OpenFileForRead(u"C:\\src\\TavrelDemo.exe");
    writer.AddFile({u"", u"TavrelDemo.exe"}, *exe);
    auto readme = os_.OpenFileForRead(u"C:\\src\\readme.txt");
    writer.AddFile({u"doc\\", u"readme.txt"}, *readme);
    writer.Finish();
  }
  std::string bytes = ReadFile(package);
  // Every bit of the fifth byte is flipped.
  if (damaged) bytes[4] = static_cast<char>(bytes[4] ^ 0xFF);
  os_.SetResource(u"SETUPPACKAGE", u"STPFILE", platform::Bytes(bytes.begin(), bytes.end()));
}

}  // namespace wiztest
