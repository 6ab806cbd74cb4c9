// Fuzz target: the solid package reader (one .xz stream for every file) on arbitrary streams,
// through ExtractPackage over a simulated Windows whose drive C: is kept in memory, and through
// VerifyPackage. The two must agree: a package that extracts verifies, and one that verifies
// extracts.
//
// Input: one byte n (rows: n % 4 + 1), then n two-byte little-endian file sizes, then the stream.
// The rows share the stream's length as the writer shares it, so the input reaches the decoder;
// what the rows ask for and what the stream holds disagree as often as the fuzzer likes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypt/catalogue.h"
#include "crypt/envelope.h"
#include "package/extract.h"
#include "package/package_format.h"
#include "package/verify.h"
#include "platform/errors.h"
#include "platform/sim/sim_windows.h"
#include "platform/text.h"

namespace {

using platform::Text;

// The drive holds the package and this much more: output beyond it ends in a failed write.
constexpr std::int64_t kMaxOutput = 1 << 20;

platform::SimWindows& TheOs() {
  static platform::SimWindows* os = [] {
    static platform::SimWindows sim;
    platform::SetCurrentOs(&sim);
    return &sim;
  }();
  return *os;
}

void Require(bool ok) {
  if (!ok) __builtin_trap();  // the fixture itself failed
}

std::string Number(std::int64_t n) { return std::to_string(n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const size_t rows = data[0] % 4 + 1;
  if (size < 1 + 2 * rows) return 0;
  std::vector<std::int32_t> sizes;
  for (size_t i = 0; i < rows; ++i) sizes.push_back(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  const std::string stream(reinterpret_cast<const char*>(data) + 1 + 2 * rows, size - 1 - 2 * rows);

  const std::vector<std::int32_t> shares =
      package::SharedStreamSizes(static_cast<std::int64_t>(stream.size()), sizes);
  std::string table = "#Package," + Number(static_cast<std::int64_t>(rows)) + "#";
  for (size_t i = 0; i < rows; ++i) {
    if (i > 0) table += "|";
    table += "sub\\,f" + Number(static_cast<std::int64_t>(i)) + ".bin," + Number(shares[i]) + "," +
             Number(sizes[i]);
  }
  platform::SimWindows& os = TheOs();
  // A fixed envelope (RC4 with MD5, the cheapest pair) built once per table text.
  static std::string last_table;
  static std::string manifest;
  if (table != last_table) {
    tvcrypt::EnvelopeOptions fixed;
    fixed.salt = u"fuzzer";
    fixed.cipher_base = u'A';
    fixed.digest_base = u'a';
    manifest = os.WideToAnsi(tvcrypt::EncryptEnvelope(platform::Utf8ToText(table), tvcrypt::kRc4,
                                                      tvcrypt::kMd5, Text(), fixed));
    last_table = table;
  }
  std::string bytes = stream + manifest;
  const auto length = static_cast<std::uint32_t>(manifest.size());
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(length >> shift);
  const std::vector<std::uint8_t> tail =
      package::MakeTail(package::TailShape::kTail3, package::PackageFormat::kSolid);
  bytes.append(tail.begin(), tail.end());

  os.MapMemoryDrive(u'C', kMaxOutput + static_cast<std::int64_t>(bytes.size()));
  {
    auto file = os.CreateFileForWrite(u"C:\\Setup.stp");
    Require(file != nullptr && file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  }
  bool extracted = true;
  try {
    package::ExtractPackage(u"C:\\Setup.stp", u"C:\\target\\", Text(), [](std::int32_t percent) {
      if (percent < 0 || percent > 100) __builtin_trap();
    });
  } catch (const platform::Exception&) {
    extracted = false;
  }
  bool verified = false;
  {
    auto package = os.OpenFileForRead(u"C:\\Setup.stp");
    Require(package != nullptr);
    verified = package::VerifyPackage(*package, Text()).empty();
  }
  // A full drive fails an extraction that verification passes; nothing else may part them.
  std::int64_t total = 0;
  for (std::int32_t s : sizes) total += s;
  if (verified != extracted && total <= kMaxOutput / 2) __builtin_trap();
  os.UnmapDrive(u'C');
  return 0;
}
