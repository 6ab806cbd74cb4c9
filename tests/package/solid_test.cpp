// Solid packages (one .xz stream for every file): round trips through the writer, extraction and
// verification, and damaged streams that must be refused without writing outside the folder.
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "package/extract.h"
#include "package/package_format.h"
#include "package/verify.h"
#include "platform/errors.h"
#include "platform/fs_util.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "tests/package/package_fixture.h"

namespace pkgtest {
namespace {

using package::Compression;
using package::ManifestRow;
using package::PackageFormat;
using package::PackOptions;
using platform::AsciiToText;

struct File {
  Text folder;
  Text name;
  std::string content;
  bool flat = false;
};

// An .xz stream of data with a CRC-32 check (one block, as the writer makes them).
std::string Xz(const std::string& data, lzma_check check = LZMA_CHECK_CRC32) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  size_t written = 0;
  const lzma_ret rc = lzma_easy_buffer_encode(
      1, check, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
      reinterpret_cast<std::uint8_t*>(out.data()), &written, out.size());
  EXPECT_EQ(rc, LZMA_OK);
  out.resize(written);
  return out;
}

Text Num(std::int64_t n) { return AsciiToText(std::to_string(n)); }

// A manifest whose rows share stream_length the way the writer shares it; sizes may be given
// apart from the contents to make rows that disagree with the stream.
Text Manifest(const std::vector<std::pair<Text, std::int32_t>>& rows, std::int64_t stream_length) {
  std::vector<std::int32_t> sizes;
  for (const auto& row : rows) sizes.push_back(row.second);
  const std::vector<std::int32_t> shares = package::SharedStreamSizes(stream_length, sizes);
  Text text = u"#Package," + Num(static_cast<std::int64_t>(rows.size())) + u"#";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += u"|";
    text += u"," + rows[i].first + u"," + Num(shares[i]) + u"," + Num(rows[i].second);
  }
  return text;
}

class SolidTest : public PackageTest {
 protected:
  // Packs files (written under C:\src\ first) with the library writer.
  std::vector<ManifestRow> Pack(const std::vector<File>& files, int level = 0, int jobs = 1) {
    PackOptions options = FixedPackOptions(level, jobs);
    options.compression = Compression::kLzma;
    package::PackageWriter writer(os_.CreateFileForWrite(kPackage), options);
    for (size_t i = 0; i < files.size(); ++i) {
      const Text source = u"C:\\src\\" + Num(static_cast<std::int64_t>(i));
      WriteFile(source, files[i].content);
      auto in = os_.OpenFileForRead(source);
      writer.AddFile({files[i].folder, files[i].name, 0, 0, files[i].flat}, *in);
    }
    writer.Finish();
    return writer.Rows();
  }

  std::vector<Text> Verify() {
    auto package = os_.OpenFileForRead(kPackage);
    return package::VerifyPackage(*package, Text());
  }

  // A raw solid package: the stream, then a manifest of the given rows.
  void WriteSolid(const std::string& stream, const std::vector<std::pair<Text, std::int32_t>>& rows,
                  std::int64_t shared_length = -1) {
    RawPackage raw(stream, Manifest(rows, shared_length < 0 ? stream.size() : shared_length));
    raw.format = PackageFormat::kSolid;
    WritePackage(raw);
  }

  // Expects extraction to fail with an EFormatError whose message holds `why`, and verification
  // to find a fault.
  void ExpectRefused(const std::string& why) {
    SCOPED_TRACE(why);
    try {
      Extract();
      ADD_FAILURE() << "extraction succeeded";
    } catch (const platform::EFormatError& e) {
      EXPECT_NE(platform::TextToUtf8(e.Message()).find(why), std::string::npos)
          << platform::TextToUtf8(e.Message());
    }
    EXPECT_FALSE(Verify().empty());
  }
};

// Every case through the writer, the extraction (with its progress) and the verification.
TEST_F(SolidTest, RoundTrips) {
  const std::string noise = Pattern(3 * 1024 * 1024 + 17, 5, false);
  const struct Case {
    const char* what;
    std::vector<File> files;
  } cases[] = {
      {"empty package", {}},
      {"only empty files", {{u"", u"a.txt", ""}, {u"sub\\", u"b.txt", ""}}},
      {"a file of exactly the reader's piece", {{u"", u"piece.bin", Pattern(1 << 20, 1, true)}}},
      {"a 17 MB file between small ones",
       {{u"", u"a.txt", "alpha"},
        {u"big\\", u"big.bin", Pattern(17 * 1000 * 1000, 2, true)},
        {u"", u"z.txt", ""}}},
      {"incompressible", {{u"", u"noise.bin", noise}, {u"", u"again.bin", noise}}},
      {"system and flat rows",
       {{u"$System$", u"sys.dll", "system file"},
        {u"$Third$sub\\", u"third.dll", "third file"},
        {u"$System$", u"flat.txt", "flat file", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(HostPath(kTarget));
    std::filesystem::remove_all(HostPath(kSystemDir));
    progress_.clear();
    const std::vector<ManifestRow> rows = Pack(c.files);
    ASSERT_EQ(rows.size(), c.files.size());
    const std::string bytes = ReadFile(kPackage);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes.back()), package::kSolidFormatByte);
    std::int64_t shared = 0;
    for (const ManifestRow& row : rows) shared += row.compressed;
    if (c.files.empty()) {
      EXPECT_EQ(shared, 0);
    }

    EXPECT_EQ(Verify(), std::vector<Text>());
    Extract();
    for (const File& f : c.files) {
      const Text folder = f.flat ? kTarget
                          : f.folder.starts_with(u"$")
                              ? package::SystemRowFolder(f.folder, kSystemDir)
                              : kTarget + f.folder;
      EXPECT_EQ(ReadFile(folder + f.name), f.content) << platform::TextToUtf8(f.name);
    }
    EXPECT_EQ(progress_.size(), c.files.size());
    if (!c.files.empty()) {
      EXPECT_EQ(progress_.back(), 100);
    }
    // Existing system files are left alone and their bytes skipped in the stream.
    if (c.files.size() == 3 && c.files[0].folder == u"$System$") {
      WriteFile(kSystemDir + u"sys.dll", "kept");
      std::filesystem::remove_all(HostPath(kTarget));
      Extract();
      EXPECT_EQ(ReadFile(kSystemDir + u"sys.dll"), "kept");
      EXPECT_EQ(ReadFile(kTarget + u"flat.txt"), "flat file");
    }
  }
}

// Names in both code pages come back through the manifest as written.
TEST_F(SolidTest, NamesInEitherCodePage) {
  for (const auto& [code_page, name] :
       {std::pair<std::uint32_t, Text>{1252, u"caf\u00e9.txt"}, {936, u"\u4e2d\u6587.txt"}}) {
    os_.SetCodePage(code_page);
    std::filesystem::remove_all(HostPath(kTarget));
    Pack({{u"d\\", name, "text"}});
    Extract();
    EXPECT_EQ(ReadFile(kTarget + u"d\\" + name), "text");
  }
}

// Any number of jobs writes the same package.
TEST_F(SolidTest, SameBytesWhateverTheJobs) {
  const std::vector<File> files = {{u"", u"a.bin", Pattern(300000, 3, true)},
                                   {u"", u"b.bin", Pattern(200000, 4, false)}};
  Pack(files, 1, 1);
  const std::string one = ReadFile(kPackage);
  Pack(files, 1, 4);
  EXPECT_EQ(ReadFile(kPackage), one);
}

// Damaged streams and rows that disagree with them: refused with a clear message; the file of
// the row being written stays empty, earlier files stay, nothing lands outside the folder.
TEST_F(SolidTest, DamagedStreamsAreRefused) {
  const std::string first = "first file";
  const std::string second = Pattern(3 * 1024 * 1024, 9, true);
  const std::string stream = Xz(first + second);
  const std::vector<std::pair<Text, std::int32_t>> rows = {
      {u"one.txt", static_cast<std::int32_t>(first.size())},
      {u"two.bin", static_cast<std::int32_t>(second.size())}};
  const auto reset = [this] { std::filesystem::remove_all(HostPath(kTarget)); };

  // Cut short: the reader decodes ahead a piece at a time, so the cut is found while the second
  // file is written; the first stays, the second is left empty.
  reset();
  WriteSolid(stream.substr(0, stream.size() * 3 / 4), rows);
  ExpectRefused("cut short");
  EXPECT_EQ(ReadFile(kTarget + u"one.txt"), first);
  EXPECT_EQ(ReadFile(kTarget + u"two.bin"), "");

  // A byte changed inside the compressed data.
  reset();
  std::string corrupt = stream;
  corrupt[corrupt.size() / 2] ^= 0x55;
  WriteSolid(corrupt, rows);
  ExpectRefused("Corrupt solid package stream");

  // The block's CRC-32 (the 4 bytes before the index) changed.
  reset();
  std::string bad_check = stream;
  const std::uint32_t backward = (platform::ReadLe32(reinterpret_cast<const std::uint8_t*>(
                                      bad_check.data() + bad_check.size() - 8)) +
                                  1) *
                                 4;
  bad_check[bad_check.size() - 12 - backward - 1] ^= 0x01;
  WriteSolid(bad_check, rows);
  ExpectRefused("Corrupt solid package stream");

  // Rows that ask for more than the stream holds, and rows that leave some of it unread.
  reset();
  WriteSolid(stream, {rows[0], {u"two.bin", rows[1].second + 1}});
  ExpectRefused("ends before the files it lists");
  reset();
  WriteSolid(stream, {rows[0], {u"two.bin", rows[1].second - 1}});
  ExpectRefused("holds more than the files it lists");
  EXPECT_EQ(ReadFile(kTarget + u"two.bin"), second.substr(0, second.size() - 1));

  // A stream followed by more bytes before the manifest, and shares that miss the stream's length.
  reset();
  WriteSolid(stream + std::string(8, '\0'), rows);
  ExpectRefused("ends before the manifest");
  reset();
  WriteSolid(stream, rows, stream.size() - 1);
  ExpectRefused("share");
  EXPECT_EQ(ReadFile(kTarget + u"one.txt"), "<missing>");
}

// Refused before any file is created: a stream that is not .xz, has no check or another than
// CRC-32, or asks for a dictionary over the limit (its block header says 96 MiB, the header's
// CRC-32 made good).
TEST_F(SolidTest, StreamsThatCannotStartWriteNothing) {
  const std::string data = "content";
  const std::vector<std::pair<Text, std::int32_t>> rows = {{u"one.txt", 7}};
  std::string big_dictionary = Xz(data);
  // Stream header (12 bytes), then the block header: size, flags, the sizes the flags announce
  // (variable-length numbers), filter id 0x21, property size, the dictionary byte (29: 3 << 25 =
  // 96 MiB), padding, CRC-32 of the header.
  size_t at = 14;
  const auto skip_number = [&big_dictionary, &at] {
    while (static_cast<std::uint8_t>(big_dictionary[at++]) & 0x80) {
    }
  };
  if (big_dictionary[13] & 0x40) skip_number();
  if (big_dictionary[13] & 0x80) skip_number();
  ASSERT_EQ(static_cast<std::uint8_t>(big_dictionary[at]), 0x21);
  big_dictionary[at + 2] = 29;
  const auto* header = reinterpret_cast<const Bytef*>(big_dictionary.data() + 12);
  const uLong header_size = (static_cast<std::uint8_t>(big_dictionary[12]) + 1) * 4 - 4;
  const auto crc = static_cast<std::uint32_t>(crc32(0, header, static_cast<uInt>(header_size)));
  for (int i = 0; i < 4; ++i)
    big_dictionary[12 + header_size + i] = static_cast<char>(crc >> (8 * i));

  const std::pair<std::string, std::string> cases[] = {
      {Deflate(data), "not an .xz stream"},
      {Xz(data, LZMA_CHECK_NONE), "no integrity check"},
      {Xz(data, LZMA_CHECK_CRC64), "other than CRC-32"},
      {big_dictionary, "dictionary of more than 64 MiB"},
  };
  for (const auto& [stream, why] : cases) {
    std::filesystem::remove_all(HostPath(kTarget));
    WriteSolid(stream, rows);
    ExpectRefused(why);
    EXPECT_EQ(ReadFile(kTarget + u"one.txt"), "<missing>");
  }
}

// A format byte kept for formats to come is refused by every reader, not misread.
TEST_F(SolidTest, ReservedFormatBytesAreRefused) {
  RawPackage raw("", u"#Package,0#");
  std::string bytes = BuildPackage(raw);
  for (int format = package::kReservedFormatFirst; format <= package::kReservedFormatLast;
       ++format) {
    bytes.back() = static_cast<char>(format);
    WriteFile(kPackage, bytes);
    EXPECT_THROW(Extract(), platform::EFormatError);
    EXPECT_FALSE(Verify().empty());
  }
  bytes.back() = 0x7F;  // any other byte reads as the member format, as before
  WriteFile(kPackage, bytes);
  EXPECT_NO_THROW(Extract());
}

TEST(SharedStreamSizesTest, AddUpToTheStreamInProportion) {
  EXPECT_EQ(package::SharedStreamSizes(100, {}), std::vector<std::int32_t>());
  EXPECT_EQ(package::SharedStreamSizes(100, {0, 0}), (std::vector<std::int32_t>{100, 0}));
  EXPECT_EQ(package::SharedStreamSizes(10, {1, 1, 1}), (std::vector<std::int32_t>{3, 3, 4}));
  EXPECT_EQ(package::SharedStreamSizes(0x7FFFFFFF, {0x7FFFFFFE, 1}),
            (std::vector<std::int32_t>{0x7FFFFFFE, 1}));
}

}  // namespace
}  // namespace pkgtest
