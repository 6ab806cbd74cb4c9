/*
 * Builds package bytes for tests and gives each test its own scratch folder, mapped as simulated
 * drive C: with current directory C:\cwd. Simulated paths go through HostPath to real files, so
 * WriteFile, ReadFile and TreeOf work on the same tree that Extract reads kPackage from and
 * unpacks into kTarget.
 */
#include "tests/package/package_fixture.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "crypt/envelope.h"

namespace pkgtest {

namespace fs = std::filesystem;

std::string Deflate(const std::string& data, int level) {
  // compressBound is the worst-case output size, so one compress2 call always fits; resize then
  // trims to the real length.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

std::string Pattern(size_t size, std::uint32_t seed, bool compressible) {
  static const char* const kWords[] = {"setup ", "package ",   "member ", "zlib ",
                                       "row ",   "folder\r\n", "file ",   "tail "};
  std::string out;
  out.reserve(size + 16);
  // The +1 keeps seed 0 from a zero state, which xorshift would never leave.
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (compressible) {
      // Whole words can run past size by up to 7 bytes (reserve allows 16); the resize below cuts
      // the last one.
      out += kWords[x % 8];
    } else {
      // The top byte is used because xorshift mixes the high bits best.
      out += static_cast<char>(x >> 24);
    }
  }
  out.resize(size);
  return out;
}

std::string BuildPackage(const RawPackage& raw) {
  const Text envelope =
      tvcrypt::EncryptEnvelope(raw.manifest, raw.cipher, raw.digest, raw.password);
  // The envelope comes back as wide text and is stored as ANSI bytes; its length field counts
  // those bytes.
  const std::string manifest = platform::CurrentOs().WideToAnsi(envelope);
  std::string out = raw.members + manifest;
  const auto length = static_cast<std::uint32_t>(manifest.size());
  // Four bytes, low byte first: a 300-byte manifest gives 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(length >> shift);
  const std::vector<std::uint8_t> tail = package::MakeTail(raw.tail, raw.format);
  out.append(tail.begin(), tail.end());
  return out;
}

PackageTest::PackageTest() {
  // Pid plus a process-wide counter gives each fixture its own folder, even across parallel test
  // processes.
  static std::atomic<int> counter{0};
  root_ = fs::temp_directory_path() /
          ("stp-package-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears what a crashed earlier run with the same name may have left.
  fs::remove_all(root_);
  fs::create_directories(root_ / "Windows" / "system32");
  os_.MapDrive(u'C', root_);
  os_.SetCurrentDirectory(u"C:\\cwd");
  fs::create_directories(root_ / "cwd");
  fs::create_directories(root_ / "setup");
}

PackageTest::~PackageTest() {
  std::error_code ec;
  // The error_code form keeps a failed cleanup from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

fs::path PackageTest::HostPath(const Text& path) {
  auto p = os_.HostPath(path);
  if (!p) throw std::runtime_error("path outside the simulated drives");
  return *p;
}

void PackageTest::WriteFile(const Text& path, const std::string& content) {
  const fs::path host = HostPath(path);
  fs::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << content;
}

std::string PackageTest::ReadFile(const Text& path) {
  const fs::path host = HostPath(path);
  if (!fs::is_regular_file(host)) return "<missing>";
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::pair<std::string, std::string>> PackageTest::TreeOf(const Text& folder) {
  const fs::path base = HostPath(folder);
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(fs::relative(entry.path(), base).generic_string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Sorting makes the result independent of directory iteration order, so it compares equal to a
  // sorted expected tree.
  std::sort(files.begin(), files.end());
  return files;
}

void PackageTest::Extract(const Text& password) {
  package::ExtractOptions options;
  options.decoder = decoder_;
  options.write_behind = write_behind_;
  options.system_dir = kSystemDir;
  package::ExtractPackage(
      kPackage, kTarget, password, [this](std::int32_t percent) { progress_.push_back(percent); },
      options);
}

}  // namespace pkgtest
