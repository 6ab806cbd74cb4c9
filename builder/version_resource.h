// The version resource (VS_VERSIONINFO) of the programs the builder writes: what Explorer's Details
// tab shows (description, file and product version, product name, copyright, original file name)
// and what reputation and antivirus checks read. Written and read back here; the strings are in one
// block, US English in UTF-16 ("040904B0"), named by the Translation entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace builder {

using platform::Text;
using platform::TextView;

// RT_VERSION, stored under name 1 in US English.
inline constexpr std::uint16_t kRtVersion = 16;
inline constexpr std::uint16_t kVersionResourceName = 1;
inline constexpr std::uint16_t kVersionResourceLanguage = 1033;

using FileVersion = std::array<std::uint16_t, 4>;

// The binary version read from a version text: up to four numbers separated by ".", read from the
// start of the text while they last ("2.1 beta" is 2.1.0.0, "3" is 3.0.0.0); the numbers not given
// are 0. *note (when given) receives a sentence when the text gives no usable number: none at its
// start (the result is 0.0.0.0) or one above 65535 (reading stops before it). Empty otherwise.
FileVersion ParseFileVersion(TextView version, std::string* note = nullptr);

// "1.2.0.0"
Text FileVersionText(const FileVersion& v);

struct VersionInfo {
  FileVersion file_version{};
  FileVersion product_version{};
  // The StringFileInfo values in their order, name and value; empty values are left out when
  // written.
  std::vector<std::pair<Text, Text>> strings;

  // The value of a string, or nullopt.
  std::optional<Text> String(TextView name) const;
};

// The resource's bytes.
std::vector<std::uint8_t> VersionResource(const VersionInfo& info);

// Reads a VS_VERSIONINFO: the fixed versions and the strings of its first StringTable. nullopt when
// the bytes do not hold one (a length beyond the data, a missing signature, a key not terminated).
std::optional<VersionInfo> ReadVersionResource(std::span<const std::uint8_t> bytes);

// What the builder writes into a program: ProductName (the English display name), CompanyName,
// FileDescription, FileVersion (as text), InternalName, LegalCopyright (when given),
// OriginalFilename and ProductVersion (the version text as written).
VersionInfo ProgramVersionInfo(const Text& product_name, const Text& company, const Text& copyright,
                               const Text& description, const Text& file_name,
                               const Text& version_text);

}  // namespace builder
