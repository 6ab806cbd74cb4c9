/*
 * Opens the file named on the command line and decides where its package lies: the whole file, or
 * a resource inside a Windows program. For a program, the constructor parses the image and finds
 * the package resource, then wraps that byte span in a FileRange, so package() reads it in place.
 * ChecksumProblem reads a separate checksum resource from the same file and compares it with a
 * checksum computed over that range.
 */
#include "tools/stptool/package_source.h"

#include "package/package_check.h"
#include "package/package_format.h"
#include "params/resource_names.h"
#include "platform/errors.h"
#include "platform/host.h"
#include "platform/text.h"

namespace stptool {

bool IsProgram(platform::File& file) {
  char magic[2] = {};
  std::uint32_t got = 0;
  const bool program = file.Seek(0, platform::SeekOrigin::kBegin) == 0 &&
                       file.Read(magic, 2, &got) && got == 2 && magic[0] == 'M' && magic[1] == 'Z';
  // The file is rewound even when the check fails, so the caller reads from offset zero either
  // way; a file shorter than two bytes counts as no program.
  file.Seek(0, platform::SeekOrigin::kBegin);
  return program;
}

PackageSource::PackageSource(const std::string& host_path) {
  const platform::Text shown = platform::Utf8ToText(host_path);
  file_ = platform::CurrentOs().OpenFileForRead(platform::HostPathToOsPath(host_path));
  if (!file_) throw platform::EReadError(u"Cannot open " + shown);
  // A plain package leaves image_ and range_ empty, so package() falls back to file_.
  if (!IsProgram(*file_)) return;
  try {
    image_.emplace(*file_);
  } catch (const platform::Exception& e) {
    // Image parse errors are rethrown as format errors prefixed with the path as given.
    throw platform::EFormatError(shown + u": " + e.Message());
  }
  const builder::ResourceEntry* entry =
      image_->Find(builder::ResourceId::Name(params::kPackageType),
                   builder::ResourceId::Name(params::kPackageName));
  if (!entry) {
    throw platform::EFormatError(shown +
                                 u" is a program without a setup package (no StpFile resource "
                                 u"SETUPPACKAGE)");
  }
  range_ = std::make_unique<package::FileRange>(*file_, entry->file_offset, entry->size);
}

platform::Text PackageSource::ChecksumProblem() {
  // Empty text means no problem, so plain package files pass.
  if (!image_) return {};
  const builder::ResourceEntry* entry =
      image_->Find(builder::ResourceId::Name(params::kPackageType),
                   builder::ResourceId::Name(params::kPackageChecksumName));
  if (!entry) return {};
  std::vector<std::uint8_t> record(entry->size);
  package::SeekTo(*file_, entry->file_offset);
  package::ReadExact(*file_, record.data(), static_cast<std::uint32_t>(record.size()));
  const std::optional<package::PackageChecksum> expected = package::DecodePackageChecksum(record);
  if (!expected) return u"the package checksum resource is damaged: the setup file is damaged";
  // range_ is set whenever image_ is, because the constructor throws when the package resource is
  // missing.
  if (*expected != package::ComputePackageChecksum(*range_)) {
    return u"the package does not match the checksum the setup carries: the setup file is damaged";
  }
  return {};
}

}  // namespace stptool
