#!/usr/bin/python3
"""Reads a Windows program's version details and manifest with pefile, independently of the
builder's own reader, and prints them one per line for the test stages to compare:

  file-version 2.5.0.0
  product-version 2.5.0.0
  string CompanyName=Zephyr Ltd
  translation 0409 04b0
  manifest executionLevel=requireAdministrator
  manifest supportedOS={e2011457-...}
  manifest dependency=win32 Microsoft.Windows.Common-Controls 6.0.0.0 * 6595b64144ccf1df *
  manifest dpiAware=true/pm
  manifest dpiAwareness=PerMonitorV2, PerMonitor

The manifest is parsed as XML with its namespaces: an element in another namespace than the one
Windows reads it in is not reported, and text that is not well-formed XML fails the run.
usage: pe-details.py PROGRAM.exe
"""
import sys
import xml.etree.ElementTree as ET

import pefile

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WS2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
RT_MANIFEST = 24


def version(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    out = []
    for fixed in getattr(pe, "VS_FIXEDFILEINFO", []):
        out.append("file-version " + version(fixed.FileVersionMS, fixed.FileVersionLS))
        out.append("product-version " + version(fixed.ProductVersionMS, fixed.ProductVersionLS))
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            if block.Key == b"StringFileInfo":
                for table in block.StringTable:
                    for key, value in table.entries.items():
                        out.append(f"string {key.decode()}={value.decode()}")
            elif block.Key == b"VarFileInfo":
                for var in block.Var:
                    for pair in var.entry.values():
                        out.append("translation " + pair.replace("0x", ""))

    manifests = []
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for rtype in resources.entries if resources else []:
        if rtype.id != RT_MANIFEST:
            continue
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                data = lang.data.struct
                manifests.append(pe.get_data(data.OffsetToData, data.Size))
    if len(manifests) != 1:
        out.append(f"manifest count={len(manifests)}")
    for raw in manifests:
        root = ET.fromstring(raw)  # raises on text that is not well-formed
        if root.tag != f"{{{ASM_V1}}}assembly" or root.get("manifestVersion") != "1.0":
            out.append("manifest root=" + root.tag)
        for level in root.iter(f"{{{ASM_V3}}}requestedExecutionLevel"):
            out.append("manifest executionLevel=" + level.get("level", ""))
        for os_id in root.iter(f"{{{COMPAT}}}supportedOS"):
            out.append("manifest supportedOS=" + os_id.get("Id", ""))
        for dep in root.findall(f"{{{ASM_V1}}}dependency/{{{ASM_V1}}}dependentAssembly/"
                                f"{{{ASM_V1}}}assemblyIdentity"):
            out.append("manifest dependency=" + " ".join(
                dep.get(a, "-") for a in ("type", "name", "version", "processorArchitecture",
                                          "publicKeyToken", "language")))
        for settings in root.findall(f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings"):
            for e in settings.findall(f"{{{WS2005}}}dpiAware"):
                out.append("manifest dpiAware=" + (e.text or ""))
            for e in settings.findall(f"{{{WS2016}}}dpiAwareness"):
                out.append("manifest dpiAwareness=" + (e.text or ""))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
