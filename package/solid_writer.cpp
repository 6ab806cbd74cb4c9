// The writing side of solid packages: every file's bytes go into one .xz stream (LZMA2). Kept
// apart from the reader, so that setup.exe links no encoder.
#include <lzma.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "package/package_format.h"
#include "package/solid_encoder.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace package {

using platform::EFormatError;
using platform::EWriteError;

void PackageWriter::StartSolid() {
  if (!solid_) solid_ = std::make_unique<SolidEncoder>(*out_, options_.level);
}

void PackageWriter::AddSolidFile(ManifestRow row, platform::File& source) {
  StartSolid();
  std::vector<std::uint8_t> in(1024 * 1024);
  std::int64_t size = 0;
  std::int64_t reported = 0;
  for (;;) {
    std::uint32_t got = 0;
    if (!source.Read(in.data(), static_cast<std::uint32_t>(in.size()), &got)) {
      throw platform::EReadError(u"Cannot read " + row.folder + row.name);
    }
    if (got == 0) break;
    size += got;
    if (size > kMaxPackageSize) throw EFormatError(u"File too large for a package: " + row.name);
    if (total_size_ + size > kMaxPackageSize) {
      throw EFormatError(u"Package contents exceed 2 GiB");
    }
    solid_->Add(in.data(), got, false);
    if (size - reported >= 4 * 1024 * 1024) {
      reported = size;
      Progress(size);
    }
  }
  total_size_ += size;
  AddRow(std::move(row), 0, size);
}

void PackageWriter::FinishSolid() {
  // A package without files holds no stream at all: no row could carry its length.
  if (rows_.empty()) return;
  StartSolid();
  solid_->Add(nullptr, 0, true);
  std::vector<std::int32_t> sizes;
  for (const ManifestRow& row : rows_) sizes.push_back(row.size);
  const std::vector<std::int32_t> shares = SharedStreamSizes(solid_->Written(), sizes);
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i].compressed = shares[i];
  solid_.reset();
}

}  // namespace package
