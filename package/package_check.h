// The checksum a setup program keeps of the package it carries, so that a damaged download is
// caught before the setup writes anything: the package's size and its CRC-32, recorded by the
// builder in a resource of their own. A setup without that resource is not checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/os.h"

namespace package {

struct PackageChecksum {
  std::int64_t size = 0;
  std::uint32_t crc32 = 0;
  bool operator==(const PackageChecksum&) const = default;
};

// The resource's bytes: "CRC1", the CRC-32 and the size, little-endian (16 bytes).
std::vector<std::uint8_t> EncodePackageChecksum(const PackageChecksum& checksum);
// Empty when the bytes are not such a record (a damaged record counts as a damaged setup).
std::optional<PackageChecksum> DecodePackageChecksum(std::span<const std::uint8_t> bytes);

// The checksum of bytes given a piece at a time, as a writer passes them on.
class PackageChecksummer {
 public:
  void Add(const void* data, std::size_t size);
  const PackageChecksum& Result() const { return checksum_; }

 private:
  PackageChecksum checksum_;
};

PackageChecksum ComputePackageChecksum(std::span<const std::uint8_t> package);
// The same for a package read from an open file, from its start; throws EReadError.
PackageChecksum ComputePackageChecksum(platform::File& package);

// True when record holds the checksum of package.
bool PackageMatchesChecksum(std::span<const std::uint8_t> record,
                            std::span<const std::uint8_t> package);

}  // namespace package
