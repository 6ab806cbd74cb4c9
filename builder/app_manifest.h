// The application manifest of the programs the builder writes. The generic programs carry the
// manifest of earlier releases (administrator rights, Windows Vista and 7); a product that asks
// for DPI awareness or visual styles gets that manifest with the declarations added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace builder {

// The manifest's resource name (CREATEPROCESS_MANIFEST_RESOURCE_ID).
inline constexpr std::uint16_t kManifestResourceName = 1;

// The Windows the extended manifest declares besides Vista and 7, in the manifest's own words.
inline constexpr const char* kWindows8Id = "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}";
inline constexpr const char* kWindows81Id = "{1f676c76-80e1-4239-95bb-83d0f6d0da78}";
inline constexpr const char* kWindows10Id = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";

// base with, for dpi_aware, per-monitor-v2 awareness (and the older per-monitor / system-aware
// declaration that Windows before 10 1607 reads), for visual_styles a dependency on Common
// Controls 6, and with either the supportedOS ids of Windows 8, 8.1 and 10/11 after the last one
// base declares. base unchanged when neither is asked for; nullopt when base lacks the places the
// additions go (a last supportedOS element and the closing </assembly>).
std::optional<std::string> ExtendManifest(std::string_view base, bool dpi_aware,
                                          bool visual_styles);

}  // namespace builder
