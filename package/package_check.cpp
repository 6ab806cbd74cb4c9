/*
 * Records a package's size and CRC-32 and checks a package against them. EncodePackageChecksum
 * writes the 16-byte record and DecodePackageChecksum reads it back, refusing any other length,
 * magic or size. The checksum itself comes from bytes in memory, from an open file read from its
 * start in 1 MiB pieces, or piece by piece through PackageChecksummer. PackageMatchesChecksum
 * joins decode and compute, so a record that does not decode never matches.
 */
#include "package/package_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "package/package_format.h"
#include "platform/little_endian.h"

namespace package {

namespace {

constexpr char kMagic[4] = {'C', 'R', 'C', '1'};
// Four magic bytes, four CRC bytes, then the 64-bit size as two little-endian halves, low half
// first.
constexpr std::size_t kRecordSize = 16;

// zlib's CRC-32, which the setup links anyway for members decoded as a stream: libdeflate's
// faster one would add 13 KB to every setup for a check that costs a few milliseconds.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

}  // namespace

std::vector<std::uint8_t> EncodePackageChecksum(const PackageChecksum& checksum) {
  std::vector<std::uint8_t> bytes(kMagic, kMagic + sizeof kMagic);
  platform::AppendLe32(bytes, checksum.crc32);
  const auto size = static_cast<std::uint64_t>(checksum.size);
  platform::AppendLe32(bytes, static_cast<std::uint32_t>(size));
  platform::AppendLe32(bytes, static_cast<std::uint32_t>(size >> 32));
  return bytes;
}

std::optional<PackageChecksum> DecodePackageChecksum(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kRecordSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  PackageChecksum checksum;
  checksum.crc32 = platform::ReadLe32(bytes.data() + 4);
  const std::uint64_t size = platform::ReadLe32(bytes.data() + 8) |
                             std::uint64_t{platform::ReadLe32(bytes.data() + 12)} << 32;
  // A size with its top bit set would turn negative as int64_t, so the record is refused instead
  // of misread.
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  checksum.size = static_cast<std::int64_t>(size);
  return checksum;
}

void PackageChecksummer::Add(const void* data, std::size_t size) {
  checksum_.crc32 = Crc32(checksum_.crc32, data, size);
  checksum_.size += static_cast<std::int64_t>(size);
}

PackageChecksum ComputePackageChecksum(std::span<const std::uint8_t> package) {
  return {static_cast<std::int64_t>(package.size()), Crc32(0, package.data(), package.size())};
}

PackageChecksum ComputePackageChecksum(platform::File& package) {
  // Reads from offset 0 whatever the current position. A failed read throws, and a read of 0 bytes
  // is taken as the end.
  SeekTo(package, 0);
  std::vector<std::uint8_t> buffer(1024 * 1024);
  PackageChecksum checksum;
  for (;;) {
    std::uint32_t got = 0;
    if (!package.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got)) {
      throw platform::EReadError(u"Package read failed");
    }
    if (got == 0) break;
    checksum.crc32 = Crc32(checksum.crc32, buffer.data(), got);
    checksum.size += got;
  }
  return checksum;
}

bool PackageMatchesChecksum(std::span<const std::uint8_t> record,
                            std::span<const std::uint8_t> package) {
  const std::optional<PackageChecksum> expected = DecodePackageChecksum(record);
  return expected && *expected == ComputePackageChecksum(package);
}

}  // namespace package
