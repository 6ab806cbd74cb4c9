/*
 * Adds DPI-awareness and visual-styles declarations to a manifest by searching its text, not by
 * parsing XML. When either flag is set, three supportedOS elements go after the last one base
 * holds, and the requested blocks go just before the last </assembly>. Every other byte of base is
 * copied in place, and the added lines use base's own line end.
 */
#include "builder/app_manifest.h"

#include <utility>

namespace builder {

namespace {

// The line end the base uses, so the additions match it.
std::string LineEnd(std::string_view base) {
  return base.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace

std::optional<std::string> ExtendManifest(std::string_view base, bool dpi_aware,
                                          bool visual_styles) {
  // With neither flag, base is returned as it is, even when it lacks the places the additions
  // would need.
  if (!dpi_aware && !visual_styles) return std::string(base);
  const std::string nl = LineEnd(base);
  const std::size_t last_os = base.rfind("<supportedOS ");
  const std::size_t close = base.rfind("</assembly>");
  // Both searches take the last occurrence; a last supportedOS that lies after the last
  // </assembly> is rejected.
  if (last_os == std::string_view::npos || close == std::string_view::npos || close < last_os)
    return std::nullopt;
  // The end of the self-closing supportedOS element; one found only past </assembly> means the
  // element is not closed inside the assembly.
  const std::size_t after_os = base.find("/>", last_os);
  if (after_os == std::string_view::npos || after_os > close) return std::nullopt;
  const std::size_t os_at = after_os + 2;

  std::string os_ids;
  for (const auto& [name, id] :
       {std::pair{"Windows 8", kWindows8Id}, std::pair{"Windows 8.1", kWindows81Id},
        std::pair{"Windows 10 and 11", kWindows10Id}}) {
    // Each line starts with nl, so every XML comment label and its element sit on lines of their
    // own, indented six spaces, after the existing element.
    os_ids += nl + "      <!-- " + name + " -->" + nl + "      <supportedOS Id=\"" + id + "\"/>";
  }

  std::string tail;
  if (visual_styles) {
    tail += "  <dependency>" + nl + "    <dependentAssembly>" + nl +
            "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
            "version=\"6.0.0.0\" processorArchitecture=\"*\" "
            "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>" +
            nl + "    </dependentAssembly>" + nl + "  </dependency>" + nl;
  }
  if (dpi_aware) {
    // Windows 10 1607 and later read dpiAwareness and take its first value they know
    // (PerMonitorV2 from 1703 on); earlier ones read dpiAware: "true/pm" is per-monitor on 8.1,
    // system-aware on Vista to 8.
    tail += "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">" + nl +
            "    <windowsSettings>" + nl +
            "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
            "true/pm</dpiAware>" +
            nl +
            "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
            "PerMonitorV2, PerMonitor</dpiAwareness>" +
            nl + "    </windowsSettings>" + nl + "  </application>" + nl;
  }

  // Five pieces in order: base through the last supportedOS, the ids, base up to </assembly>, the
  // blocks (each ending in nl), then base from </assembly> on.
  std::string out(base.substr(0, os_at));
  out += os_ids;
  out += base.substr(os_at, close - os_at);
  out += tail;
  out += base.substr(close);
  return out;
}

}  // namespace builder
