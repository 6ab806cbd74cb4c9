// stptool build's core: the product description, the input checks and the setup it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "builder/app_manifest.h"
#include "builder/memory_file.h"
#include "builder/pe_image.h"
#include "builder/resource_writer.h"
#include "builder/setup_builder.h"
#include "builder/version_resource.h"
#include "package/extract.h"
#include "package/verify.h"
#include "params/product_params.h"
#include "platform/host.h"
#include "platform/text.h"
#include "tests/builder/minimal_image.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, because the
// stream's buffer yields nothing.
Bytes Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first so a test can write anywhere under dir_; an existing file is
// truncated and replaced.
void Put(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Put for raw bytes, written in binary mode so that no byte is translated.
void PutBytes(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// The description every test starts from. It opens with a UTF-8 byte order mark and a ; comment
// line, has a trailing ; comment on WindowTitle and a ; inside Version. Cases below find and
// replace its exact text, padding spaces included, and their expected line numbers count from
// here: WindowClass 3, DisplayNameEn 6, Freeware 8, Version 10, [images] 11, [package] 17, Cipher
// 19, Digest 20.
const char kDescription[] =
    "\xEF\xBB\xBF; a product outside the tree\n"
    "[product]\n"
    "WindowClass   = AcmeMain\n"
    "WindowTitle   = Acme Writer   ; English edition\n"
    "WindowTitleCn = 极客写作\n"
    "DisplayNameEn = Acme Writer\n"
    "DisplayNameCn = 极客写作\n"
    "Freeware      = false\n"
    "ExeBaseName   = AcmeWriter\n"
    "Version       = 2.5;beta\n"
    "[images]\n"
    "BannerCn   = art/cn.jpg\n"
    "BannerEn   = art/en.jpg\n"
    "HeaderIcon = art/header.bmp\n"
    "AppIcon    = art/app.ico\n"
    "FileIcon   = art/file.ico\n"
    "[package]\n"
    "Payload  = files\n"
    "Cipher   = twofish\n"
    "Digest   = SHA1\n";

// A product folder with the demo product's pictures, a description and a nested payload; the
// stubs are minimal images.
class BuildTest : public ::testing::Test {
 protected:
  // os_ is declared before scope_, so the host OS exists before scope_ makes it the current one
  // for the test's lifetime.
  BuildTest() : os_(platform::CreateHostOs(1252)), scope_(*os_) {
    // One folder per process id and test name, so concurrent test processes and separate tests
    // never share files.
    dir_ = fs::temp_directory_path() /
           ("builder-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    MakeProduct();
    // The options point at the fresh product; stub_dir holds the two generic programs the build
    // starts from.
    options_.description = (dir_ / "product/product.ini").string();
    options_.output = (dir_ / "out/setup.exe").string();
    options_.stub_dir = (dir_ / "stubs").string();
  }
  ~BuildTest() override {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Rebuilds the product from scratch. The remove_all is needed because copy_file fails when its
  // target already exists, and every bad-input case calls this again.
  void MakeProduct() {
    fs::remove_all(dir_);
    // Valid pictures come from the demo product in the source tree, so any refusal in a test comes
    // from that test's own damage.
    const fs::path images = fs::path(STP_SOURCE_DIR) / "products/demo/images";
    fs::create_directories(dir_ / "product/art");
    fs::copy_file(images / "imageleft0.jpg", dir_ / "product/art/cn.jpg");
    fs::copy_file(images / "imageleft2.jpg", dir_ / "product/art/en.jpg");
    fs::copy_file(images / "imageicon.bmp", dir_ / "product/art/header.bmp");
    fs::copy_file(images / "appicon.ico", dir_ / "product/art/app.ico");
    fs::copy_file(images / "mainicon.ico", dir_ / "product/art/file.ico");
    Put(dir_ / "product/product.ini", kDescription);
    // Four payload files: the program named by ExeBaseName, a name with a comma and a space, a
    // 100,000-byte file two folders down, and an empty file. With the uninstaller the build adds,
    // the build counts 5.
    Put(dir_ / "product/files/AcmeWriter.exe", "MZ program");
    Put(dir_ / "product/files/readme, first.txt", "read me");
    Put(dir_ / "product/files/lib/plugins/one.dll", std::string(100000, 'x'));
    Put(dir_ / "product/files/lib/empty.dat", "");
    // The generic setup and uninstaller programs are minimal images from MinimalImage.
    PutBytes(dir_ / "stubs/setup-stub.exe", MinimalImage(4096));
    PutBytes(dir_ / "stubs/uninst-stub.exe", MinimalImage(512));
    // out starts empty, so the tests can prove that a failed build wrote nothing by checking that
    // it is still empty.
    fs::create_directories(dir_ / "out");
  }

  // What `stptool info` prints for the output.
  std::string Info() {
    // Runs the real command through the shell, sending stdout to a file that is then read back.
    // The exit status is checked, but the text is returned even when the command fails.
    const std::string cmd =
        "'" STPTOOL_PATH "' info '" + options_.output + "' >'" + (dir_ / "info").string() + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0);
    const Bytes out = Slurp(dir_ / "info");
    return std::string(out.begin(), out.end());
  }

  // The package of a built setup unpacked into dir_/installed, as the setup unpacks it.
  void Unpack(const MemoryFile& setup, const PeImage& image) {
    const ResourceEntry* pkg =
        image.Find(ResourceId::Name(u"StpFile"), ResourceId::Name(u"SetupPackage"));
    ASSERT_NE(pkg, nullptr);
    const Bytes& all = setup.bytes();
    // Copies the package resource out by its file offset and size, the way the setup extracts it.
    PutBytes(dir_ / "Setup.stp",
             Bytes(all.begin() + pkg->file_offset, all.begin() + pkg->file_offset + pkg->size));
    // Removed first so that a second Unpack in one test cannot mix in files from the first.
    fs::remove_all(dir_ / "installed");
    package::ExtractPackage(platform::HostPathToOsPath((dir_ / "Setup.stp").string()),
                            platform::HostPathToOsPath((dir_ / "installed").string()) + u"\\", u"",
                            {});
  }

  fs::path dir_;
  std::unique_ptr<platform::Os> os_;
  platform::ScopedOs scope_;
  BuildOptions options_;
};

// Every product string is looked up under language 2052.
std::optional<platform::Text> StringOf(platform::File& f, const PeImage& image, std::uint32_t id) {
  return LoadString(f, image, id, 2052);
}

TEST_F(BuildTest, SetupCarriesTheProductAndItsPackageExtractsToThePayload) {
  // The build returns 5 files (the four payload files plus the added uninstaller) and leaves no
  // .partial file beside the finished output.
  const BuildResult result = BuildSetup(options_);
  EXPECT_EQ(result.files, 5);
  EXPECT_TRUE(result.uninstaller_added);
  EXPECT_FALSE(fs::exists(options_.output + ".partial"));

  // The output is loaded into memory and parsed as a PE image so its resources can be looked up.
  MemoryFile setup(Slurp(options_.output));
  const PeImage image(setup);
  EXPECT_EQ(StringOf(setup, image, 1001), u"AcmeMain");
  EXPECT_EQ(StringOf(setup, image, 1003), u"极客写作");
  EXPECT_EQ(StringOf(setup, image, 1009), u"0");
  EXPECT_EQ(StringOf(setup, image, 1010), u"AcmeWriter");
  // The trailing ; comment on WindowTitle is dropped, but the ; inside Version stays part of the
  // value.
  EXPECT_EQ(StringOf(setup, image, 1011), u"2.5;beta") << "a ; inside a value is no comment";
  EXPECT_EQ(StringOf(setup, image, 1006), std::nullopt);
  // Computed from the payload and the uninstaller: a little over 100 KB.
  const std::optional<platform::Text> space = StringOf(setup, image, 1012);
  ASSERT_TRUE(space.has_value());
  // The required space is derived from payload_bytes. It rounds up: 1 byte gives 1 KB, and
  // 1,048,577 bytes (just over 1 MiB) gives 1.1 MB rather than 1.0 MB.
  EXPECT_EQ(*space, RequiredSpaceText(result.payload_bytes));
  EXPECT_EQ(RequiredSpaceText(1), u"1 KB");
  EXPECT_EQ(RequiredSpaceText(1024 * 1024 + 1), u"1.1 MB");

  // A missing resource gives empty bytes, so the comparison fails instead of dereferencing null.
  auto bytes_of = [&](std::uint16_t type, const char16_t* name) {
    const ResourceEntry* e = image.Find(ResourceId::Id(type), ResourceId::Name(name));
    return e ? ReadResourceBytes(setup, *e) : Bytes();
  };
  // JPEG banners are stored unchanged as RCDATA.
  EXPECT_EQ(bytes_of(kRtRcData, u"ImageLeft0"), Slurp(dir_ / "product/art/cn.jpg"));
  EXPECT_EQ(bytes_of(kRtRcData, u"ImageLeft2"), Slurp(dir_ / "product/art/en.jpg"));
  const Bytes bmp = Slurp(dir_ / "product/art/header.bmp");
  // A bitmap resource leaves out the 14-byte BMP file header, so it holds the file from its info
  // header on.
  EXPECT_EQ(bytes_of(kRtBitmap, u"ImageIcon"), Bytes(bmp.begin() + 14, bmp.end()));
  // A group icon is a 6-byte header plus 14 bytes per image; 20 bytes means the application icon
  // keeps exactly one image.
  const Bytes app_group = bytes_of(kRtGroupIcon, u"AppIcon");
  ASSERT_EQ(app_group.size(), 6u + 14u) << "one image";
  const Bytes app_ico = Slurp(dir_ / "product/art/app.ico");
  // Bytes 12–13 of the group entry hold the id of the RT_ICON resource. The icon file's image
  // offset sits at byte 18 (the 6-byte header plus 12 bytes into the first entry), and the
  // resource holds the file from there to its end.
  const ResourceEntry* icon =
      image.Find(ResourceId::Id(kRtIcon), ResourceId::Id(platform::ReadLe16(&app_group[6 + 12])));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ReadResourceBytes(setup, *icon),
            Bytes(app_ico.begin() + platform::ReadLe32(&app_ico[18]), app_ico.end()));
  // The file icon keeps two images: 6 + 2 × 14 bytes.
  EXPECT_EQ(bytes_of(kRtGroupIcon, u"MainIcon").size(), 6u + 2 * 14u);

  // The package, unpacked the way the setup unpacks it, gives the payload and the uninstaller.
  const ResourceEntry* pkg =
      image.Find(ResourceId::Name(u"StpFile"), ResourceId::Name(u"SetupPackage"));
  ASSERT_NE(pkg, nullptr);
  // The package starts on a 4096-byte boundary of the file.
  EXPECT_EQ(pkg->file_offset % 4096, 0);
  const Bytes& all = setup.bytes();
  PutBytes(dir_ / "Setup.stp",
           Bytes(all.begin() + pkg->file_offset, all.begin() + pkg->file_offset + pkg->size));
  package::ExtractPackage(platform::HostPathToOsPath((dir_ / "Setup.stp").string()),
                          platform::HostPathToOsPath((dir_ / "installed").string()) + u"\\", u"",
                          {});
  // Every payload file, including the nested and the empty one, comes out byte for byte.
  for (const char* f :
       {"AcmeWriter.exe", "readme, first.txt", "lib/plugins/one.dll", "lib/empty.dat"}) {
    EXPECT_TRUE(fs::exists(dir_ / "installed" / f)) << f;
    EXPECT_EQ(Slurp(dir_ / "installed" / f), Slurp(dir_ / "product/files" / f)) << f;
  }

  // The uninstaller: the product's strings and the list of the installed files, itself included.
  MemoryFile uninst(Slurp(dir_ / "installed/Uninst.exe"));
  const PeImage uninst_image(uninst);
  // The uninstaller gets the English display name and the same required-space text as the setup.
  EXPECT_EQ(StringOf(uninst, uninst_image, 1004), u"Acme Writer");
  EXPECT_EQ(StringOf(uninst, uninst_image, 1012), space);
  // It carries the application icon but no package of its own.
  EXPECT_NE(uninst_image.Find(ResourceId::Id(kRtGroupIcon), ResourceId::Name(u"APPICON")), nullptr);
  EXPECT_EQ(uninst_image.Find(ResourceId::Name(u"StpFile"), ResourceId::Name(u"SetupPackage")),
            nullptr);
  const ResourceEntry* list =
      uninst_image.Find(ResourceId::Id(kRtRcData), ResourceId::Name(u"InstalledFiles"));
  ASSERT_NE(list, nullptr);
  const Bytes text = ReadResourceBytes(uninst, *list);
  // Each name is followed by CRLF, folders are joined by backslashes, and Uninst.exe is last. The
  // resource bytes are read as UTF-16 code units.
  const platform::Text expected =
      u"AcmeWriter.exe\r\nlib\\empty.dat\r\nlib\\plugins\\one.dll\r\nreadme, "
      u"first.txt\r\nUninst.exe\r\n";
  EXPECT_EQ(text,
            InstalledFilesResource({u"AcmeWriter.exe", u"lib\\empty.dat", u"lib\\plugins\\one.dll",
                                    u"readme, first.txt", u"Uninst.exe"}));
  EXPECT_EQ(platform::Text(reinterpret_cast<const char16_t*>(text.data()), text.size() / 2),
            expected);
}

TEST_F(BuildTest, PayloadsOwnUninstallerIsKept) {
  // An uninstaller already in the payload is matched whatever its letter case and kept. The count
  // stays 5: the four files plus this one, with none added.
  Put(dir_ / "product/files/UNINST.EXE", "the product's own");
  const BuildResult result = BuildSetup(options_);
  EXPECT_FALSE(result.uninstaller_added);
  EXPECT_EQ(result.files, 5);
}

TEST_F(BuildTest, SameSeedGivesTheSameBytes) {
  // The seed fixes the random salt. The same seed gives identical output, another seed changes it,
  // and with no seed each build draws a new salt.
  options_.seed = 42;
  BuildSetup(options_);
  const Bytes first = Slurp(options_.output);
  BuildSetup(options_);
  EXPECT_EQ(Slurp(options_.output), first);
  options_.seed = 43;
  BuildSetup(options_);
  EXPECT_NE(Slurp(options_.output), first);
  options_.seed.reset();
  BuildSetup(options_);
  EXPECT_NE(Slurp(options_.output), first) << "without a seed the salt is random";
}

// The members are compressed several at once; the setup is the same bytes whatever the number of
// jobs. zlib for every member (the former way) gives other bytes that read back as well.
TEST_F(BuildTest, SameBytesWhateverTheJobs) {
  // 300,000 zero bytes plus 30 text files of growing sizes and different letters give enough
  // members to spread over several jobs.
  Put(dir_ / "product/files/lib/zeros.bin", std::string(300000, '\0'));
  for (int i = 0; i < 30; ++i)
    Put(dir_ / "product/files/docs" / (std::to_string(i) + ".txt"),
        std::string(5000 + 100 * i, 'a' + i % 26));
  options_.seed = 42;
  options_.jobs = 1;
  BuildSetup(options_);
  const Bytes first = Slurp(options_.output);
  options_.jobs = 4;
  BuildSetup(options_);
  EXPECT_TRUE(Slurp(options_.output) == first);
  // Only inequality is checked for the zlib build at level 9.
  options_.zlib_compressor = true;
  options_.level = 9;
  BuildSetup(options_);  // read back and verified inside
  EXPECT_FALSE(Slurp(options_.output) == first);
  // A solid package: the same bytes for any number of jobs too.
  options_.zlib_compressor = false;
  // A solid LZMA package built with 1 and then 4 jobs must match, and must come out smaller than
  // the per-member package.
  options_.compression = package::Compression::kLzma;
  options_.level = -1;
  options_.jobs = 1;
  BuildSetup(options_);
  const Bytes solid = Slurp(options_.output);
  options_.jobs = 4;
  BuildSetup(options_);
  EXPECT_TRUE(Slurp(options_.output) == solid);
  EXPECT_LT(solid.size(), first.size());
}

// A disk that fills up while the setup is written: the command fails and leaves no file.
// (RLIMIT_FSIZE stands in for the full disk: with SIGXFSZ ignored, a write past it fails.)
TEST_F(BuildTest, CommandLeavesNoFileWhenTheDiskFills) {
  // 400,000 bytes from a linear congruential generator (the top byte of each step) barely
  // compress, so the setup grows beyond the 200 blocks that ulimit -f allows.
  std::string noise(400000, '\0');
  std::uint32_t x = 7;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  Put(dir_ / "product/files/noise.bin", noise);
  // Both the single-job and the parallel write path must clean up.
  for (const char* jobs : {"1", "4"}) {
    const std::string cmd =
        "cd '" + dir_.string() +
        "' && trap '' XFSZ && ulimit -f 200 && '" STPTOOL_PATH
        "' build product/product.ini -o out/setup.exe --stub-dir stubs --jobs " +
        jobs + " 2>err";
    // The command must exit with 1, say "Cannot write" on stderr, and leave out empty, with no
    // partial setup.
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1) << jobs;
    const Bytes err = Slurp(dir_ / "err");
    EXPECT_NE(std::string(err.begin(), err.end()).find("Cannot write"), std::string::npos)
        << std::string(err.begin(), err.end());
    EXPECT_TRUE(fs::is_empty(dir_ / "out")) << "a partial setup was left";
  }
}

// Each bad input gives its own message, and nothing is written.
TEST_F(BuildTest, BadInputsAreReportedAndNothingIsWritten) {
  // Returns a damage action that replaces the first occurrence of from in the untouched
  // description and writes it. A from that is not found fails the test at once, so a mistyped case
  // cannot pass unnoticed.
  auto edit = [this](const std::string& from, const std::string& to) {
    return [this, from, to] {
      std::string text(kDescription);
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
      Put(dir_ / "product/product.ini", text);
    };
  };
  // Returns a damage action that sets one byte of a product file. SIZE_MAX is not an offset but
  // the flag for the marker search, which starts at 2 to skip the FF D8 start marker.
  auto patch = [this](const char* file, std::size_t offset, std::uint8_t value) {
    return [this, file, offset, value] {
      Bytes b = Slurp(dir_ / "product" / file);
      if (offset == SIZE_MAX) {
        // The JPEG frame header: baseline becomes progressive.
        for (std::size_t i = 2; i + 1 < b.size(); ++i) {
          if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 1] = value;
            break;
          }
        }
      } else {
        b[offset] = value;
      }
      PutBytes(dir_ / "product" / file, b);
    };
  };
  struct Case {
    std::function<void()> damage;
    std::string message;
  };
  // The description path exactly as the options carry it; file-level messages begin with it and a
  // line number.
  const std::string ini = options_.description;
  // A Swedish file made from the English one with a key missing, one unknown and one value that
  // Welcome does not have.
  const auto broken_sv = [this, edit] {
    edit("[package]", "[languages]\nsv = sv.txt\n[package]")();
    const Bytes en = Slurp(fs::path(STP_SOURCE_DIR) / "languages/en.txt");
    std::string sv(en.begin(), en.end());
    sv.erase(sv.find("Next="), sv.find('\n', sv.find("Next=")) - sv.find("Next=") + 1);
    sv = "# sv\nNxt=&Nästa >\nWelcome=Välkommen %1 %3\n" + sv;
    sv.erase(sv.rfind("Welcome="), sv.find('\n', sv.rfind("Welcome=")) - sv.rfind("Welcome=") + 1);
    Put(dir_ / "product/sv.txt", sv);
  };
  const Case cases[] = {
      {edit("WindowClass   = AcmeMain\n", ""),
       ini + ": [product] WindowClass is missing; expected id 1001"},
      {edit("Version       = 2.5;beta", "Version ="), ini + ":10: [product] Version is empty"},
      {edit("[images]", "Colour = red\n[images]"),
       ini + ":11: unknown key Colour in [product]; the keys there are WindowClass,"},
      {edit("[package]", "[extras]"), ini + ":17: unknown section [extras]"},
      {edit("Freeware      = false", "Freeware = maybe"),
       ini + ":8: Freeware = maybe: expected true or false"},
      {edit("WindowClass   = AcmeMain", "WindowClass   = A\nWindowClass = B"),
       ini + ":4: WindowClass is given twice (first at line 3)"},
      {edit("DisplayNameEn = Acme Writer", "DisplayNameEn = Acme: Writer"),
       ini + ":6: DisplayNameEn \"Acme: Writer\" cannot name the shortcut and the uninstall "
             "registry key: it holds the character :"},
      {edit("DisplayNameCn = 极客写作", "DisplayNameCn = 极客写作."),
       "DisplayNameCn \"极客写作.\" cannot name the shortcut and the uninstall registry key: it "
       "ends with a space or a dot"},
      {edit("DisplayNameEn = Acme Writer", "DisplayNameEn = COM1"),
       "it is the name of a Windows device"},
      {edit("ExeBaseName   = AcmeWriter", "ExeBaseName   = Acme"),
       "Payload: " + (dir_ / "product/files").string() + " has no Acme.exe in its top folder"},
      {edit("ExeBaseName   = AcmeWriter", "ExeBaseName   = AcmeWriter.exe"),
       "ExeBaseName \"AcmeWriter.exe\" is not a program name without .exe"},
      {edit("Cipher   = twofish", "Cipher = ROT13"),
       ini + ":19: unknown cipher ROT13; expected Blowfish"},
      {edit("Digest   = SHA1", "Digest = SHA3"), ini + ":20: unknown digest SHA3"},
      {edit("Digest   = SHA1", "CodePage = 1252x"),
       "CodePage = 1252x: expected a Windows code page number"},
      {edit("BannerEn   = art/en.jpg", "BannerEn = art/none.jpg"),
       "BannerEn: " + (dir_ / "product/art/none.jpg").string() + " cannot be read"},
      {patch("art/cn.jpg", SIZE_MAX, 0xC2),
       "BannerCn: " + (dir_ / "product/art/cn.jpg").string() +
           " is a progressive JPEG (a baseline one is needed); expected a baseline JPEG of 160 x "
           "308 pixels"},
      {patch("art/en.jpg", 0, 0x00),
       "BannerEn: " + (dir_ / "product/art/en.jpg").string() + " is not a JPEG file"},
      {patch("art/header.bmp", 14 + 14, 8),
       "is a BMP of 32 x 32 pixels with 8 bits per pixel; expected an uncompressed BMP of 32 x 32 "
       "pixels, 24 bits per pixel"},
      {patch("art/app.ico", 6 + 16 + 4, 16),
       "AppIcon: " + (dir_ / "product/art/app.ico").string() +
           " lacks the image 32 x 32 with 8 bits per pixel (it has 16 x 32 with 8 bits per pixel)"},
      {patch("art/file.ico", 2, 2),
       "FileIcon: " + (dir_ / "product/art/file.ico").string() + " is not an icon file"},
      {[this] {
         // A payload folder that holds only an empty subfolder counts as holding no files.
         fs::remove_all(dir_ / "product/files");
         fs::create_directories(dir_ / "product/files/sub");
       },
       "Payload: " + (dir_ / "product/files").string() + " holds no files"},
      {[this] {
         // Only the Japanese path is listed: ä exists in code page 1252, so that name passes.
         Put(dir_ / "product/files/日本/読.txt", "x");
         Put(dir_ / "product/files/ä.txt", "x");
       },
       "Payload: these names cannot be written in code page 1252 (CodePage in [package]); rename "
       "them or choose another code page:\n  日本\\読.txt"},
      {[this] {
         // Lib beside lib, and acmewriter.EXE beside the program, each differ from an existing
         // name only by letter case.
         Put(dir_ / "product/files/Lib/other.dll", "x");
         Put(dir_ / "product/files/acmewriter.EXE", "x");
       },
       "differ only in letter case; Windows holds one of them"},
      {[this] { Put(dir_ / "product/files/a|b.txt", "x"); },
       "\"a|b.txt\": it holds the character |"},
      {[this] { Put(dir_ / "product/files/uninst.DAT", "x"); },
       "files/uninst.DAT is the name of the install record the setup writes beside Uninst.exe"},
      // The product's Id names the uninstall entry's key.
      {edit("[images]", "[product]\nId = Acme Writer\n[images]"),
       ini + ":12: [product] Id \"Acme Writer\": expected 1 to 64 letters, digits, dots, "
             "hyphens or underscores"},
      {edit("[images]", "[product]\nId = " + std::string(65, 'i') + "\n[images]"),
       "expected 1 to 64 letters"},
      // The publisher's keys and the licence files.
      {edit("[images]", "[publisher]\nUrl = ftp://acme.example/\n[images]"),
       ini + ":12: [publisher] Url \"ftp://acme.example/\": it does not begin with http:// or "
             "https://"},
      {edit("[images]", "[publisher]\nUrlCn = https://acme.example/a b\n[images]"),
       "[publisher] UrlCn \"https://acme.example/a b\": it holds a space"},
      {edit("[images]", "[publisher]\nUrl = https:///path\n[images]"),
       "[publisher] Url \"https:///path\": it names no host"},
      {edit("[images]",
            "[publisher]\nUrl = https://a.example/" + std::string(2031, 'p') + "\n[images]"),
       "is longer than 2048 characters"},
      {edit("[images]", "[publisher]\nName =\n[images]"),
       ini + ":12: [publisher] Name \"\": it is empty"},
      {edit("[images]", "[publisher]\nNameCn = " + std::string(256, 'n') + "\n[images]"),
       "it is longer than 255 characters"},
      {edit("[images]", "[publisher]\nFolder = Acme\\Soft\n[images]"),
       ini + ":12: [publisher] Folder \"Acme\\Soft\": it holds the character \\"},
      {edit("[images]", "[publisher]\nFolder = Acme/Soft\n[images]"), "it holds the character /"},
      {edit("[images]", "[publisher]\nFolder = LPT1\n[images]"),
       "[publisher] Folder \"LPT1\": it is the name of a Windows device"},
      {edit("[images]", "[publisher]\nFolder = Acme.\n[images]"), "it ends with a space or a dot"},
      {edit("[images]", "[publisher]\nFolder = " + std::string(65, 'f') + "\n[images]"),
       "it is longer than 64 characters"},
      {edit("[images]", "[publisher]\nFolder = 极客\n[images]"),
       "[publisher] Folder \"极客\": it cannot be written in code page 1252"},
      {edit("[images]", "[texts]\nLicense = none.txt\n[images]"),
       ini + ":12: [texts] License: " + (dir_ / "product/none.txt").string() +
           " cannot be read; expected a UTF-8 text file"},
      {[this, edit] {
         edit("[images]", "[texts]\nLicenseCn = cn.txt\n[images]")();
         // The licence file holds bytes that do not form UTF-8.
         Put(dir_ / "product/cn.txt", "\xC4\xE3\xBA\xC3 GBK");
       },
       "[texts] LicenseCn: " + (dir_ / "product/cn.txt").string() + " is not UTF-8 text"},
      {[this, edit] {
         edit("[images]", "[texts]\nLicense = en.txt\n[images]")();
         // The length argument keeps the embedded NUL, which a plain literal would cut off.
         Put(dir_ / "product/en.txt", std::string("a\0b", 3));
       },
       "holds a NUL character"},
      {[this, edit] {
         edit("[images]", "[texts]\nLicense = en.txt\n[images]")();
         // 60,001 characters, one more than the licence limit.
         Put(dir_ / "product/en.txt", std::string(60001, 'x'));
       },
       "has 60001 characters, more than 60000"},
      {[this, edit] {
         edit("[images]", "[texts]\nLicense = en.txt\n[images]")();
         // 40,000 line feeds pass the 60,000-character check, but as CRLF they become 80,000
         // characters.
         Put(dir_ / "product/en.txt", std::string(40000, '\n'));
       },
       "too long once its line ends become CRLF"},
      // The languages: the list, the publisher's files (every problem on a line of its own, file
      // and key named) and the per-language texts.
      {edit("Version", "Languages = de, xx\nVersion"),
       ini +
           ":10: Languages: stptool ships no xx texts; give its file in [languages] (shipped: de,"},
      {edit("Version", "Languages = de 1x\nVersion"), "Languages: \"1x\" is not a language tag"},
      {edit("[package]", "[languages]\nsv = none.txt\n[package]"),
       ini + ":18: [languages] sv: " + (dir_ / "product/none.txt").string() + " cannot be read"},
      {broken_sv, (dir_ / "product/sv.txt").string() + ": Next: missing"},
      {broken_sv, (dir_ / "product/sv.txt").string() + ":2: Nxt: unknown key"},
      {broken_sv, (dir_ / "product/sv.txt").string() +
                      ":3: Welcome: uses %3, but Welcome takes 2 values, %1 to %2"},
      {edit("Version", "DisplayName.fr = Acme Schreiber\nVersion"),
       ini + ":10: DisplayName.fr: the product does not carry that language; add it to [product] "
             "Languages"},
      {edit("Version", "Languages = de\nDisplayName.de = Acme: Schreiber\nVersion"),
       ini + ":11: DisplayName.de \"Acme: Schreiber\" cannot name the shortcut"},
      {edit("Version", "DisplayName.en = Acme\nVersion"),
       ini + ":10: DisplayName.en: the en texts are DisplayNameEn and License"},
      {[this] { fs::remove(dir_ / "stubs/uninst-stub.exe"); },
       (dir_ / "stubs/uninst-stub.exe").string() + " cannot be read; expected the generic program"},
      {[this] { Put(dir_ / "stubs/setup-stub.exe", "MZ but nothing else"); },
       "setup-stub.exe: not a usable Windows program"},
      {[this] { options_.output = (dir_ / "out/missing/setup.exe").string(); },
       (dir_ / "out/missing/setup.exe").string() + ": the folder " +
           (dir_ / "out/missing").string() + " does not exist"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // The unreadable-file case is added only when not running as root.
  if (::geteuid() != 0) {  // root reads every file
    all.push_back(
        {[this] { fs::permissions(dir_ / "product/files/lib/empty.dat", fs::perms::none); },
         "Payload: " + (dir_ / "product/files/lib/empty.dat").string() + " cannot be read"});
  }
  // Each case starts from a fresh product and output path, because earlier cases damage files and
  // one of them changes options_.output.
  for (const Case& c : all) {
    SCOPED_TRACE(c.message);
    MakeProduct();
    options_.output = (dir_ / "out/setup.exe").string();
    c.damage();
    std::vector<std::string> problems;
    // BuildSetup must throw BuildProblems. Returning normally is a failure, and any other
    // exception ends the test.
    try {
      BuildSetup(options_);
      ADD_FAILURE() << "no problem reported";
    } catch (const BuildProblems& e) {
      problems = e.problems();
    }
    // A case only needs a substring of one problem, so it can match the start or the middle of a
    // message. The full list is printed when nothing matches.
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.find(c.message) != std::string::npos;
    });
    std::string got;
    for (const std::string& p : problems) got += "\n  " + p;
    EXPECT_TRUE(found) << "got:" << got;
    EXPECT_TRUE(fs::is_empty(dir_ / "out")) << "something was written";
  }
}

// Every publisher key, built and read back with stptool info; the licences keep every character
// (a BOM dropped, line ends made CRLF), also at 60,000 characters of Chinese text.
TEST_F(BuildTest, PublisherKeysRoundTripThroughInfo) {
  std::string description(kDescription);
  // Replaces the 8 characters of "[images]". The lower-case key urlcn is still read as UrlCn, and
  // its value keeps the upper-case HTTPS scheme.
  description.replace(
      description.find("[images]"), 8,
      "[publisher]\nName = Acme Tools Ltd.\nNameCn = 极客工具\n"
      "Url = https://acme.example/\nurlcn = HTTPS://acme.example/cn/?a=1\n"
      "Folder = Acme Tools\n[texts]\nLicense = legal/en.txt\nLicenseCn = legal/cn.txt\n[images]");
  Put(dir_ / "product/product.ini", description);
  // The licence mixes a byte order mark, a blank line, tabs, CRLF, a lone CR and LF. Stored, it is
  // "Acme licence", CRLF, CRLF, the 16-character tabbed line, CRLF, "old Mac", CRLF, "end", CRLF:
  // 48 characters with the tabs kept.
  Put(dir_ / "product/legal/en.txt",
      "\xEF\xBB\xBF"
      "Acme licence\n\n\tIndented\tterms.\r\nold Mac\rend\n");
  // The first line is 19 bytes. The loop then adds 3-byte characters until the size reaches
  // 179,997 bytes (59,993 more), giving 7 + 59,993 = 60,000 characters; the single LF becomes
  // CRLF, making 60,001.
  std::string cn = "极客许可协议\n";
  while (cn.size() < 3 * 60000 - 3) cn += "条";  // 60,000 characters in all
  Put(dir_ / "product/legal/cn.txt", cn);
  BuildSetup(options_);

  MemoryFile setup(Slurp(options_.output));
  const PeImage image(setup);
  EXPECT_EQ(StringOf(setup, image, params::kIdLicense),
            u"Acme licence\r\n\r\n\tIndented\tterms.\r\nold Mac\r\nend\r\n");
  const std::optional<platform::Text> cn_text = StringOf(setup, image, params::kIdLicenseCn);
  ASSERT_TRUE(cn_text.has_value());
  EXPECT_EQ(cn_text->size(), 60001u) << "one line end became CRLF";

  // info prints each stored string as id, section.key and value; the licences appear as a
  // character count and their first line.
  const std::string info = Info();
  for (const char* line :
       {"1013\tpublisher.Name\tAcme Tools Ltd.\n", "1014\tpublisher.NameCn\t极客工具\n",
        "1015\tpublisher.Url\thttps://acme.example/\n",
        "1016\tpublisher.UrlCn\tHTTPS://acme.example/cn/?a=1\n",
        "1017\tpublisher.Folder\tAcme Tools\n",
        "1018\ttexts.License\t48 characters: Acme licence\n",
        "1019\ttexts.LicenseCn\t60001 characters: 极客许可协议\n"}) {
    EXPECT_NE(info.find(line), std::string::npos) << line << info;
  }

  // Only the English names given: the Chinese ones follow them; the rest keep their defaults,
  // which are not stored.
  description = kDescription;
  // A second build with only the English publisher name and Url: their Chinese keys copy them, and
  // Folder and the licence stay absent.
  description.replace(description.find("[images]"), 8,
                      "[publisher]\nName = Acme Tools Ltd.\nUrl = https://acme.example/\n[images]");
  Put(dir_ / "product/product.ini", description);
  BuildSetup(options_);
  MemoryFile again(Slurp(options_.output));
  const PeImage again_image(again);
  EXPECT_EQ(StringOf(again, again_image, params::kIdPublisherNameCn), u"Acme Tools Ltd.");
  EXPECT_EQ(StringOf(again, again_image, params::kIdPublisherUrlCn), u"https://acme.example/");
  EXPECT_EQ(StringOf(again, again_image, params::kIdPublisherFolder), std::nullopt);
  EXPECT_EQ(StringOf(again, again_image, params::kIdLicense), std::nullopt);
}

// Both programs carry version details for Explorer; stptool info shows the setup's.
TEST_F(BuildTest, ProgramsCarryVersionDetails) {
  std::string description(kDescription);
  description.replace(description.find("[images]"), 8,
                      "[publisher]\nName = Acme Tools Ltd.\nCopyright = © 2026 Acme\n[images]");
  Put(dir_ / "product/product.ini", description);
  const BuildResult result = BuildSetup(options_);
  // A version with a leading number builds without notes.
  EXPECT_TRUE(result.notes.empty());

  MemoryFile setup(Slurp(options_.output));
  const PeImage image(setup);
  // Reads the version resource with id 1 in language 1033, or nothing when the program has none.
  auto details = [](platform::File& f, const PeImage& i) -> std::optional<VersionInfo> {
    const ResourceEntry* e = i.Find(ResourceId::Id(kRtVersion), ResourceId::Id(1), 1033);
    if (!e) return std::nullopt;
    return ReadVersionResource(ReadResourceBytes(f, *e));
  };
  const std::optional<VersionInfo> v = details(setup, image);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->file_version, (FileVersion{2, 5, 0, 0}));
  EXPECT_EQ(v->String(u"ProductName"), u"Acme Writer");
  EXPECT_EQ(v->String(u"CompanyName"), u"Acme Tools Ltd.");
  EXPECT_EQ(v->String(u"FileDescription"), u"Acme Writer Setup");
  EXPECT_EQ(v->String(u"ProductVersion"), u"2.5;beta");
  EXPECT_EQ(v->String(u"LegalCopyright"), u"© 2026 Acme");
  // OriginalFilename is the output file's name, and Uninst.exe for the uninstaller.
  EXPECT_EQ(v->String(u"OriginalFilename"), u"setup.exe");

  Unpack(setup, image);
  MemoryFile uninst(Slurp(dir_ / "installed/Uninst.exe"));
  const PeImage uninst_image(uninst);
  const std::optional<VersionInfo> u = details(uninst, uninst_image);
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->String(u"FileDescription"), u"Acme Writer Uninstaller");
  EXPECT_EQ(u->String(u"OriginalFilename"), u"Uninst.exe");
  EXPECT_EQ(u->String(u"ProductVersion"), u"2.5;beta");

  const std::string info = Info();
  for (const char* line :
       {"version details:\n", "file version\t2.5.0.0\n", "FileDescription\tAcme Writer Setup\n",
        "LegalCopyright\t© 2026 Acme\n", "1030\tpublisher.Copyright\t© 2026 Acme\n"}) {
    EXPECT_NE(info.find(line), std::string::npos) << line << info;
  }

  // A version without a leading number still builds, with file version 0.0.0.0 and a note.
  description.replace(description.find("2.5;beta"), 8, "beta 3");
  Put(dir_ / "product/product.ini", description);
  const BuildResult noted = BuildSetup(options_);
  ASSERT_EQ(noted.notes.size(), 1u);
  EXPECT_NE(noted.notes[0].find("Version \"beta 3\""), std::string::npos) << noted.notes[0];
  MemoryFile again(Slurp(options_.output));
  const PeImage again_image(again);
  EXPECT_EQ(details(again, again_image)->file_version, (FileVersion{0, 0, 0, 0}));
}

// Pictures at twice the size are optional, checked for their size, and stored beside the others.
TEST_F(BuildTest, DoubleSizePicturesAreCheckedAndStored) {
  // A 64 x 64 BMP of 24 bits per pixel, uncompressed.
  Bytes bmp(54 + 64 * 64 * 3, 0x40);
  // The header is zeroed and the pixels are left at 0x40. A row of 64 × 3 = 192 bytes needs no
  // padding to 4 bytes, so the pixel data is exactly 64 × 64 × 3 bytes after the 54 header bytes,
  // and the zero compression field means uncompressed.
  std::fill(bmp.begin(), bmp.begin() + 54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  platform::WriteLe32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
  platform::WriteLe32(&bmp[10], 54);  // where the pixels start
  platform::WriteLe32(&bmp[14], 40);  // BITMAPINFOHEADER
  platform::WriteLe32(&bmp[18], 64);
  platform::WriteLe32(&bmp[22], 64);
  platform::WriteLe16(&bmp[26], 1);   // planes
  platform::WriteLe16(&bmp[28], 24);  // bits per pixel
  PutBytes(dir_ / "product/art/header@2x.bmp", bmp);
  std::string description(kDescription);
  // Inserting before the 9 characters of "[package]" puts the key at the end of [images].
  description.replace(description.find("[package]"), 9,
                      "HeaderIcon2x = art/header@2x.bmp\n[package]");
  Put(dir_ / "product/product.ini", description);
  BuildSetup(options_);
  MemoryFile setup(Slurp(options_.output));
  const PeImage image(setup);
  // The double header picture is stored under the upper-case name IMAGEICONX2, also without its
  // file header. No double banner was given, so none is stored.
  const ResourceEntry* big =
      image.Find(ResourceId::Id(kRtBitmap), ResourceId::Name(u"IMAGEICONX2"));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(ReadResourceBytes(setup, *big), Bytes(bmp.begin() + 14, bmp.end()));
  EXPECT_EQ(image.Find(ResourceId::Id(kRtRcData), ResourceId::Name(u"IMAGELEFT2X2")), nullptr);

  // The 96-DPI banner where the double one belongs is refused with what is expected.
  description.replace(description.find("[package]"), 9, "BannerEn2x = art/en.jpg\n[package]");
  Put(dir_ / "product/product.ini", description);
  try {
    BuildSetup(options_);
    ADD_FAILURE() << "a banner of the wrong size was taken";
  } catch (const BuildProblems& e) {
    ASSERT_EQ(e.problems().size(), 1u);
    EXPECT_NE(e.problems()[0].find("BannerEn2x"), std::string::npos) << e.problems()[0];
    EXPECT_NE(e.problems()[0].find("320 x 616"), std::string::npos) << e.problems()[0];
  }
}

// The [windows] options: DpiAware and VisualStyles extend both programs' manifests; without them
// the programs keep the generic programs' manifest byte for byte.
TEST_F(BuildTest, WindowsOptionsExtendTheManifests) {
  const std::string base =
      "<assembly><compatibility><application>\n<supportedOS Id=\"{v}\"/>\n"
      "</application></compatibility>\n</assembly>";
  // Both generic programs get the base manifest as RT_MANIFEST id 1, language 1033.
  for (const char* stub : {"setup-stub.exe", "uninst-stub.exe"}) {
    MemoryFile minimal(MinimalImage(512));
    const PeImage minimal_image(minimal);
    MemoryFile with_manifest;
    WriteImageWithResources(
        minimal, minimal_image,
        {{ResourceId::Id(kRtManifest), ResourceId::Id(1), 1033, Bytes(base.begin(), base.end())}},
        nullptr, with_manifest);
    PutBytes(dir_ / "stubs" / stub, with_manifest.bytes());
  }
  // Unpacks the setup and returns the manifest text of the setup and then of the uninstaller,
  // checking that each carries exactly one manifest.
  auto manifests = [&] {
    MemoryFile setup(Slurp(options_.output));
    const PeImage image(setup);
    Unpack(setup, image);
    MemoryFile uninst(Slurp(dir_ / "installed/Uninst.exe"));
    std::vector<std::string> texts;
    for (MemoryFile* f : {&setup, &uninst}) {
      const PeImage i(*f);
      EXPECT_EQ(std::count_if(i.resources().begin(), i.resources().end(),
                              [](const ResourceEntry& e) { return e.type.id == kRtManifest; }),
                1);
      const ResourceEntry* e = i.Find(ResourceId::Id(kRtManifest), ResourceId::Id(1), 1033);
      const Bytes b = e ? ReadResourceBytes(*f, *e) : Bytes();
      texts.emplace_back(b.begin(), b.end());
    }
    return texts;
  };
  BuildSetup(options_);
  // Without [windows] both manifests are the base text unchanged.
  EXPECT_EQ(manifests(), (std::vector<std::string>{base, base}));

  std::string description(kDescription);
  // TRUE is accepted for VisualStyles, and StartMenu = false leaves the manifest as ExtendManifest
  // makes it.
  description += "[windows]\nDpiAware = true\nVisualStyles = TRUE\nStartMenu = false\n";
  Put(dir_ / "product/product.ini", description);
  BuildSetup(options_);
  const std::vector<std::string> extended = manifests();
  EXPECT_EQ(extended[0], ExtendManifest(base, true, true));
  EXPECT_EQ(extended[1], extended[0]);
}

// A product that carries languages: the list as the programs read it, each language's texts and
// own names in both programs; without the Chinese names, the English ones stand in.
TEST_F(BuildTest, CarriedLanguagesAreWrittenIntoBothPrograms) {
  std::string description(kDescription);
  // With the Chinese window title and display name removed, the English ones are stored under the
  // Chinese ids.
  for (const char* line : {"WindowTitleCn = 极客写作\n", "DisplayNameCn = 极客写作\n"}) {
    description.erase(description.find(line), std::string(line).size());
  }
  // The pt-br tag is stored as pt-BR, and sv from [languages] is appended to the carried list.
  description.replace(description.find("Version"), 7,
                      "Languages = ja, pt-br\nDisplayName.ja = アクメ ライター\nVersion");
  description.replace(description.find("[package]"), 9,
                      "[texts]\nLicense.pt-BR = lic.txt\n[languages]\nsv = sv.txt\n[package]");
  Put(dir_ / "product/product.ini", description);
  // The Portuguese licence gets CRLF line ends like the others.
  Put(dir_ / "product/lic.txt", "Licença\n");
  const Bytes de = Slurp(fs::path(STP_SOURCE_DIR) / "languages/de.txt");
  // sv.txt is a copy of the German texts, so the German Next text in LANGTEXTS.SV shows the file
  // is stored as given.
  Put(dir_ / "product/sv.txt", std::string(de.begin(), de.end()));
  const BuildResult result = BuildSetup(options_);
  (void)result;

  MemoryFile setup(Slurp(options_.output));
  const PeImage image(setup);
  EXPECT_EQ(StringOf(setup, image, params::kIdWindowTitleCn), u"Acme Writer");
  EXPECT_EQ(StringOf(setup, image, params::kIdDisplayNameCn), u"Acme Writer");
  EXPECT_EQ(StringOf(setup, image, params::kIdLanguages), u"ja, pt-BR, sv");
  const auto text_of = [](MemoryFile& f, const PeImage& img, const char16_t* name) {
    const ResourceEntry* e = img.Find(ResourceId::Id(kRtRcData), ResourceId::Name(name));
    if (e == nullptr) return std::string("(none)");
    const Bytes b = ReadResourceBytes(f, *e);
    return std::string(b.begin(), b.end());
  };
  // Per-language resources are named with the upper-case tag, such as LANGTEXTS.JA.
  EXPECT_NE(text_of(setup, image, u"LANGTEXTS.JA").find("Next=次へ(&N) >\n"), std::string::npos);
  EXPECT_NE(text_of(setup, image, u"LANGTEXTS.SV").find("Next=&Weiter >\n"), std::string::npos);
  EXPECT_EQ(text_of(setup, image, u"LANGNAME.JA"), "アクメ ライター");
  EXPECT_EQ(text_of(setup, image, u"LANGLICENSE.PT-BR"), "Licença\r\n");
  EXPECT_EQ(text_of(setup, image, u"LANGNAME.PT-BR"), "(none)") << "the English name stands in";
  EXPECT_EQ(text_of(setup, image, u"LANGTEXTS.EN"), "(none)") << "built into the programs";

  // The package is extracted here the same way Unpack does it.
  PutBytes(dir_ / "Setup.stp", [&] {
    const ResourceEntry* pkg =
        image.Find(ResourceId::Name(u"StpFile"), ResourceId::Name(u"SetupPackage"));
    const Bytes& all = setup.bytes();
    return Bytes(all.begin() + pkg->file_offset, all.begin() + pkg->file_offset + pkg->size);
  }());
  package::ExtractPackage(platform::HostPathToOsPath((dir_ / "Setup.stp").string()),
                          platform::HostPathToOsPath((dir_ / "installed").string()) + u"\\", u"",
                          {});
  MemoryFile uninst(Slurp(dir_ / "installed/Uninst.exe"));
  const PeImage uninst_image(uninst);
  // The uninstaller carries the same language list, names and texts as the setup.
  EXPECT_EQ(StringOf(uninst, uninst_image, params::kIdLanguages), u"ja, pt-BR, sv");
  EXPECT_EQ(text_of(uninst, uninst_image, u"LANGNAME.JA"), "アクメ ライター");
  EXPECT_EQ(text_of(uninst, uninst_image, u"LANGTEXTS.SV"), text_of(setup, image, u"LANGTEXTS.SV"));
}

// The command as a user runs it: problems on stderr with the paths as given, exit code 1.
TEST_F(BuildTest, CommandReportsEveryProblemWithThePathsAsGiven) {
  MakeProduct();
  Put(dir_ / "product/product.ini", std::string(kDescription) + "Extra = 1\n");
  const std::string cmd = "cd '" + dir_.string() +
                          "' && '" STPTOOL_PATH
                          "' build product/product.ini -o out/setup.exe --stub-dir stubs 2>err";
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const Bytes err = Slurp(dir_ / "err");
  const std::string text(err.begin(), err.end());
  // The message carries the "stptool build:" prefix and the relative path as typed, followed by a
  // count line.
  EXPECT_NE(text.find("stptool build: product/product.ini:21: unknown key Extra in [package]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1 problem; nothing was written"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  // With the description restored and --payload given explicitly, the same command succeeds and
  // writes the setup.
  const std::string good =
      "cd '" + dir_.string() +
      "' && '" STPTOOL_PATH
      "' build product/product.ini -o out/setup.exe --stub-dir stubs --payload product/files 2>err";
  Put(dir_ / "product/product.ini", kDescription);
  EXPECT_EQ(WEXITSTATUS(std::system(good.c_str())), 0);
  EXPECT_TRUE(fs::exists(dir_ / "out/setup.exe"));
}
}  // namespace
}  // namespace builder
