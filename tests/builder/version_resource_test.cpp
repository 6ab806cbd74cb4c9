// The version resource and the manifest the builder writes into the programs, taken apart here.
#include "builder/version_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "builder/app_manifest.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace builder {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case pairs a version text with the four numbers expected from it and whether the parser
// must leave a note. Reading stops at the first character that is not a digit or a dot, and the
// numbers read so far are kept.
TEST(FileVersionTest, NumbersAreReadFromTheStartOfTheVersionText) {
  struct Case {
    const char16_t* text;
    FileVersion expected;
    bool noted;
  };
  const Case cases[] = {
      {u"2.5", {2, 5, 0, 0}, false},
      {u"1.2.3.4", {1, 2, 3, 4}, false},
      {u"1.2.3.4.5", {1, 2, 3, 4}, false},  // a fifth number has no place
      {u"2.1 beta", {2, 1, 0, 0}, false},
      {u"2.5;beta", {2, 5, 0, 0}, false},
      {u"3.", {3, 0, 0, 0}, false},
      {u"65535.0", {65535, 0, 0, 0}, false},
      {u"v1.0", {0, 0, 0, 0}, true},
      {u"", {0, 0, 0, 0}, true},
      {u".5", {0, 0, 0, 0}, true},
      {u"1.70000", {1, 0, 0, 0}, true},  // does not fit 16 bits: not wrapped to 4464
      {u"99999999999999999999", {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    // The note starts non-empty, so a case that expects no note proves the parser clears it rather
    // than merely leaving it alone.
    std::string note = "stale";
    EXPECT_EQ(ParseFileVersion(c.text, &note), c.expected) << platform::TextToUtf8(c.text);
    EXPECT_EQ(!note.empty(), c.noted) << platform::TextToUtf8(c.text) << ": " << note;
  }
  EXPECT_EQ(FileVersionText({1, 20, 0, 300}), u"1.20.0.300");
}

VersionInfo Sample() {
  return ProgramVersionInfo(u"Zephyr Notes", u"Zephyr Ltd", u"(c) 2026 Zephyr Ltd",
                            u"Zephyr Notes Setup", u"setup.exe", u"2.5 beta");
}

TEST(VersionResourceTest, LayoutIsTheOneWindowsReads) {
  const Bytes b = VersionResource(Sample());
  // The header (6 bytes) and the key with its NUL (32 bytes) end at 38, which is padded to 40. The
  // 52-byte fixed part then ends at 92, so every fixed offset read below is inside the data.
  ASSERT_GE(b.size(), 92u);
  EXPECT_EQ(platform::ReadLe16(&b[0]), b.size()) << "the root spans the whole resource";
  EXPECT_EQ(platform::ReadLe16(&b[2]), 52u) << "VS_FIXEDFILEINFO";
  EXPECT_EQ(platform::ReadLe16(&b[4]), 0u) << "binary value";
  const std::u16string key = u"VS_VERSION_INFO";
  for (std::size_t i = 0; i < key.size(); ++i) EXPECT_EQ(platform::ReadLe16(&b[6 + 2 * i]), key[i]);
  // 6 + 32 bytes of key and NUL, padded to 40: the fixed part.
  EXPECT_EQ(platform::ReadLe32(&b[40]), 0xFEEF04BDu);
  // The high word holds the first number and the low word the second: 2 << 16 | 5 = 0x00020005.
  // Numbers three and four go in the dword at 52.
  EXPECT_EQ(platform::ReadLe32(&b[48]), 0x00020005u) << "file version 2.5 (MS)";
  EXPECT_EQ(platform::ReadLe32(&b[52]), 0u) << "file version (LS)";
  EXPECT_EQ(platform::ReadLe32(&b[56]), 0x00020005u) << "product version";
  EXPECT_EQ(platform::ReadLe32(&b[72]), 0x00040004u) << "VOS_NT_WINDOWS32";
  EXPECT_EQ(platform::ReadLe32(&b[76]), 1u) << "VFT_APP";
  // The Translation entry closes the resource: US English, UTF-16.
  EXPECT_EQ(platform::ReadLe16(&b[b.size() - 4]), 0x0409u);
  EXPECT_EQ(platform::ReadLe16(&b[b.size() - 2]), 1200u);
}

TEST(VersionResourceTest, ReadsBackWhatWasWritten) {
  VersionInfo info = Sample();
  // Writing the resource and reading it back must give the same numbers and strings.
  const std::optional<VersionInfo> back = ReadVersionResource(VersionResource(info));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->file_version, (FileVersion{2, 5, 0, 0}));
  EXPECT_EQ(back->product_version, (FileVersion{2, 5, 0, 0}));
  EXPECT_EQ(back->strings, info.strings);
  EXPECT_EQ(back->String(u"ProductVersion"), u"2.5 beta");
  // FileVersion is written as all four dotted numbers, not as the text the caller gave.
  EXPECT_EQ(back->String(u"FileVersion"), u"2.5.0.0");
  // InternalName is the original file name without its ".exe" ending.
  EXPECT_EQ(back->String(u"InternalName"), u"setup");

  // No copyright given: no LegalCopyright string at all, and the odd lengths of the other
  // values keep every node on its 32-bit boundary.
  info = ProgramVersionInfo(u"Ab", u"C", u"", u"Ab Uninstaller", u"Uninst.exe", u"1");
  const std::optional<VersionInfo> short_back = ReadVersionResource(VersionResource(info));
  ASSERT_TRUE(short_back.has_value());
  EXPECT_EQ(short_back->String(u"LegalCopyright"), std::nullopt);
  EXPECT_EQ(short_back->String(u"CompanyName"), u"C");
  EXPECT_EQ(short_back->String(u"OriginalFilename"), u"Uninst.exe");
  // A single number "1" fills only the first field; the rest stay zero.
  EXPECT_EQ(short_back->file_version, (FileVersion{1, 0, 0, 0}));
}

TEST(VersionResourceTest, DamagedResourcesAreRefused) {
  const Bytes good = VersionResource(Sample());
  // Sixty bytes stop inside the fixed part, which ends at 92.
  EXPECT_EQ(ReadVersionResource(Bytes(good.begin(), good.begin() + 60)), std::nullopt)
      << "cut short";
  Bytes bad = good;
  platform::WriteLe32(&bad[40], 0x12345678);
  EXPECT_EQ(ReadVersionResource(bad), std::nullopt) << "no signature";
  bad = good;
  // The root claims two more bytes than the buffer holds.
  platform::WriteLe16(&bad[0], static_cast<std::uint32_t>(good.size() + 2));
  EXPECT_EQ(ReadVersionResource(bad), std::nullopt) << "longer than its data";
  bad = good;
  // Offset 92 is the first child after the fixed part, and a length of 0xFFFF runs past the root's
  // end.
  platform::WriteLe16(&bad[92], 0xFFFF);  // the StringFileInfo block's length
  EXPECT_EQ(ReadVersionResource(bad), std::nullopt) << "a child beyond its parent";
  EXPECT_EQ(ReadVersionResource(Bytes{}), std::nullopt);
}

// The starting manifest has two supportedOS entries, and each option brings the count to five.
const char kBase[] =
    "<?xml version=\"1.0\"?>\n<assembly>\n  <compatibility>\n    <application>\n"
    "      <supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\n"
    "      <supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\n"
    "    </application>\n  </compatibility>\n</assembly>";

// The search resumes one character past the start of each match, so overlapping matches are
// counted too.
std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(AppManifestTest, EachOptionAddsItsDeclarationsOnly) {
  EXPECT_EQ(ExtendManifest(kBase, false, false), kBase) << "the earlier manifest unchanged";
  for (const auto& [dpi, styles] : {std::pair{true, false}, {false, true}, {true, true}}) {
    const std::optional<std::string> m = ExtendManifest(kBase, dpi, styles);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(Count(*m, "<supportedOS "), 5u);
    for (const char* id : {kWindows8Id, kWindows81Id, kWindows10Id}) {
      // A missing id gives npos, the largest value, so the check also fails when the id is absent.
      EXPECT_LT(m->find(id), m->find("</application>")) << id << " inside the compatibility list";
    }
    EXPECT_EQ(Count(*m, "Microsoft.Windows.Common-Controls"), styles ? 1u : 0u);
    EXPECT_EQ(Count(*m, "<dpiAwareness "), dpi ? 1u : 0u);
    EXPECT_EQ(Count(*m, ">PerMonitorV2, PerMonitor<"), dpi ? 1u : 0u);
    EXPECT_EQ(Count(*m, ">true/pm<"), dpi ? 1u : 0u);
    // Eleven is the length of "</assembly>", so the manifest must still end with that tag.
    EXPECT_EQ(m->substr(m->size() - 11), "</assembly>");
  }
  // A manifest with no application list to add the entries to is refused; this case asks only for
  // DPI awareness.
  EXPECT_EQ(ExtendManifest("<assembly></assembly>", true, false), std::nullopt);
}

}  // namespace
}  // namespace builder
