/*
 * Reads and checks every input a build names: the description (parsed by ParseProductDescription),
 * the pictures, the licence files, the language files and the payload folder. Each check appends a
 * message of what is wrong, where, and what is expected to one list and goes on, so one run
 * reports everything. What was read is stored in an Inputs, which the build then writes without
 * reading the files again. Only a description that cannot be read at all stops the checks, by
 * throwing.
 */
#include "builder/input_checks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>

#include "builder/code_page.h"
#include "builder/host_paths.h"
#include "builder/shipped_languages.h"
#include "install/install_record.h"
#include "params/product_params.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace builder {

namespace {

namespace fs = std::filesystem;
using platform::Text;
using platform::TextToUtf8;
using platform::Utf8ToText;

// The banner's size in pixels; the 2x banners must be exactly twice each dimension, 320 x 616.
constexpr int kBannerWidth = 160;
constexpr int kBannerHeight = 308;

Text TextOf(const fs::path& p) { return Utf8ToText(Utf8Of(p)); }

// Reads a whole small input file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, Bytes* bytes) {
  // HostPath turns the UTF-8 path into the host's form before opening.
  std::ifstream in(HostPath(path), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only a hard stream error counts as failure here; reaching the end of the file is the normal
  // way out of the read.
  return !in.bad();
}

// An image matches only when it is square at size and has exactly that bit depth.
bool HasImage(const Icon& icon, int size, int bits) {
  return std::any_of(icon.images.begin(), icon.images.end(), [&](const IconImage& i) {
    return i.width == size && i.height == size && i.bits == bits;
  });
}

// Parses the icon into icon->images, then lists every needed size and depth it lacks. A parse
// failure or any missing image adds one message to problems, so icon may be left holding images
// that were not all found.
void CheckIcon(const std::string& key, const std::string& path, const Bytes& bytes,
               const std::vector<std::pair<int, int>>& needed, const std::string& expected,
               Icon* icon, std::vector<std::string>* problems) {
  try {
    // ReadIconFile reports a malformed file by throwing; the exception's message becomes the "is
    // ..." part of the problem.
    icon->images = ReadIconFile(bytes);
  } catch (const platform::Exception& e) {
    problems->push_back(key + ": " + path + " is " + TextToUtf8(e.Message()) + "; expected " +
                        expected);
    return;
  }
  std::string missing;
  for (auto [size, bits] : needed) {
    if (!HasImage(*icon, size, bits)) {
      missing += (missing.empty() ? "" : ", ") + std::to_string(size) + " x " +
                 std::to_string(size) + " with " + std::to_string(bits) + " bits per pixel";
    }
  }
  // The message lists what the file does hold, so the publisher can see how close it is, e.g. "16
  // x 16 with 24 bits per pixel, 48 x 48 PNG".
  if (!missing.empty()) {
    std::string has;
    for (const IconImage& i : icon->images) {
      // An image with bits 0 is shown as PNG.
      has += (has.empty() ? "" : ", ") + std::to_string(i.width) + " x " +
             std::to_string(i.height) +
             (i.bits ? " with " + std::to_string(i.bits) + " bits per pixel" : " PNG");
    }
    problems->push_back(key + ": " + path + " lacks the image " + missing + " (it has " + has +
                        "); expected " + expected);
  }
}

// Walks the payload folder, turns each regular file into a manifest row relative to the folder,
// sorts the files into package order, and checks each one. Files go into in->payload in that
// sorted order, together with whether the top folder holds the uninstaller.
void CheckPayload(const std::string& payload, const ProductDescription& d, Inputs* in,
                  std::vector<std::string>* problems) {
  std::error_code ec;
  if (!fs::is_directory(HostPath(payload), ec)) {
    problems->push_back("Payload: " + payload +
                        " is not a folder; expected the folder of the files to install");
    return;
  }
  std::vector<std::pair<std::vector<Text>, PayloadFile>> files;
  // recursive_directory_iterator is used with error codes, so an unreadable folder becomes a
  // message instead of an exception.
  fs::recursive_directory_iterator it(HostPath(payload), ec), end;
  if (ec) {
    problems->push_back("Payload: " + payload + " cannot be read: " + ec.message());
    return;
  }
  // increment(ec) reports a folder that cannot be entered through ec; the walk stops there and
  // keeps what it has found so far.
  for (; it != end; it.increment(ec)) {
    if (ec) {
      problems->push_back("Payload: a folder under " + payload +
                          " cannot be read: " + ec.message());
      break;
    }
    std::error_code type_ec;
    // Folders are walked into but not stored; an empty folder leaves no row.
    if (it->is_directory(type_ec)) continue;
    const fs::path rel = it->path().lexically_relative(HostPath(payload));
    // Links to nothing, devices, sockets and the like are reported and left out.
    if (!it->is_regular_file(type_ec)) {
      problems->push_back("Payload: " + Utf8Of(it->path()) +
                          " is not a regular file; expected only files and folders");
      continue;
    }
    std::vector<Text> parts;
    for (const fs::path& part : rel) parts.push_back(TextOf(part));
    PayloadFile f;
    // Every component but the last is joined into the folder with a trailing backslash, e.g.
    // docs/en/readme.txt gives folder "docs\en\" and name "readme.txt".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) f.row.folder += parts[i] + u"\\";
    f.row.name = parts.back();
    f.host_path = Utf8Of(it->path());
    f.size = static_cast<std::int64_t>(it->file_size(type_ec));
    files.emplace_back(std::move(parts), std::move(f));
  }
  // The order of stptool pack: by path components, as UTF-16 text, the same on every host.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Checked after the walk, so a folder holding only subfolders also counts as empty.
  if (files.empty()) {
    problems->push_back("Payload: " + payload + " holds no files; expected the files to install");
    return;
  }

  // Each file's relative path is keyed by AsciiUpper; a second file with the same key is reported
  // against the first one found, in sorted order.
  std::map<Text, std::string> seen;  // upper-case relative path -> as found
  std::vector<std::string> outside_code_page;
  bool has_program = false;
  std::int64_t total = 0;
  // A single pass applies the per-file checks, stopping at the first unknown code page.
  for (auto& [parts, f] : files) {
    const std::string shown = Utf8Of(HostPath(f.host_path));
    const Text relative = f.row.folder + f.row.name;
    for (const Text& part : parts) {
      // Each component, folders included, must be a name Windows can create.
      if (std::string why = CheckFileName(part); !why.empty()) {
        problems->push_back("Payload: " + shown + " cannot be installed on Windows: \"" +
                            TextToUtf8(part) + "\": " + why);
      }
    }
    // The folder string starts with the top folder's name, so its first character is that name's
    // first character.
    if (!f.row.folder.empty() && f.row.folder[0] == u'$') {
      problems->push_back(
          "Payload: " + shown +
          ": a top folder name may not begin with \"$\" (such a folder names the system folder)");
    }
    if (std::string why = package::CheckManifestRow(f.row); !why.empty()) {
      problems->push_back("Payload: " + shown + " cannot be stored in a package: " + why);
    }
    auto [at, added] = seen.emplace(platform::AsciiUpper(relative), shown);
    if (!added) {
      problems->push_back("Payload: " + shown + " and " + at->second +
                          " differ only in letter case; Windows holds one of them");
    }
    const std::optional<bool> holds = CodePageHolds(d.code_page, relative);
    if (!holds.has_value()) {
      problems->push_back(
          "CodePage " + std::to_string(d.code_page) +
          " is not known on this system; expected a Windows code page such as 1252 or 936");
      // An unknown code page ends the whole payload check: the later files are not added, and the
      // code-page list, the ExeBaseName check and the size check are skipped.
      return;
    }
    if (!*holds) outside_code_page.push_back(TextToUtf8(relative));
    // The main program must lie in the top folder and is matched without regard to ASCII case.
    if (f.row.folder.empty() &&
        platform::AsciiUpper(f.row.name) == platform::AsciiUpper(d.product.ExeBaseName + u".exe"))
      has_program = true;
    // Recorded for the build rather than reported.
    if (f.row.folder.empty() &&
        platform::AsciiUpper(f.row.name) == platform::AsciiUpper(kUninstallerName))
      in->payload_has_uninstaller = true;
    if (f.row.folder.empty() &&
        platform::AsciiUpper(f.row.name) == platform::AsciiUpper(install::kInstallRecordName)) {
      problems->push_back("Payload: " + shown +
                          " is the name of the install record the setup writes beside " +
                          TextToUtf8(kUninstallerName) + "; expected another name");
    }
    // Readable: opened and its first byte read, as packing will.
    std::ifstream probe(HostPath(f.host_path), std::ios::binary);
    char first;
    // An empty file only needs to open; any other file must also yield its first byte.
    if (!probe || (f.size > 0 && !probe.read(&first, 1))) {
      problems->push_back("Payload: " + shown + " cannot be read; expected a readable file");
    }
    // Sizes are summed as 64-bit, so a total past 2 GiB can still be detected below.
    total += f.size;
    in->payload.push_back(f);
  }
  if (!outside_code_page.empty()) {
    std::string list;
    for (const std::string& n : outside_code_page) list += "\n  " + n;
    problems->push_back(
        "Payload: these names cannot be written in code page " + std::to_string(d.code_page) +
        " (CodePage in [package]); rename them or choose another code page:" + list);
  }
  if (!d.product.ExeBaseName.empty() && !has_program) {
    problems->push_back("Payload: " + payload + " has no " + TextToUtf8(d.product.ExeBaseName) +
                        ".exe in its top folder; expected the main program named by ExeBaseName");
  }
  // A total above 2,147,483,647 bytes (the int32 maximum) is reported.
  if (total > std::numeric_limits<std::int32_t>::max()) {
    problems->push_back("Payload: " + payload + " holds " + std::to_string(total) +
                        " bytes; a package holds less than 2 GiB");
  }
}

// The carried languages' texts: a [languages] file of the publisher's, checked key by key, or the
// shipped file; the product's display name and licence in each, where given.
void CheckLanguages(const BuildOptions& options, const ProductDescription& d, Inputs* in,
                    std::vector<std::string>* problems) {
  // ReadLanguages never puts en or zh-CN into d.languages, so those two are added only when the
  // description gives them a file of their own.
  std::vector<Text> tags = d.languages;
  for (const char16_t* tag : {u"en", u"zh-CN"}) {
    if (d.language_files.contains(tag)) tags.push_back(tag);
  }
  for (const Text& tag : tags) {
    LanguageResources r{tag, {}, {}, {}};
    const std::string tag_utf8 = platform::TextToUtf8(tag);
    if (auto it = d.language_files.find(tag); it != d.language_files.end()) {
      const std::string& file = it->second.value;
      Bytes bytes;
      std::error_code ec;
      // A folder is reported the same way as an unreadable file.
      if (fs::is_directory(HostPath(file), ec) || !ReadSmallFile(file, &bytes)) {
        problems->push_back(options.description + ":" + std::to_string(it->second.line) +
                            ": [languages] " + tag_utf8 + ": " + file +
                            " cannot be read; expected a language file (UTF-8, KEY=TEXT lines)");
        // A tag whose file cannot be read gets no LanguageResources entry, and its display name
        // and licence are not looked at.
        continue;
      }
      std::vector<params::TranslationProblem> found;
      const params::Translation t = params::Translation::Parse(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &found);
      // Each parse problem becomes its own FILE:LINE: KEY line among the build's problems.
      const std::vector<std::string> lines = LanguageFileProblems(file, found);
      problems->insert(problems->end(), lines.begin(), lines.end());
      // The parsed translation is stored in its serialized form, not as the file's raw bytes.
      r.texts = t.Serialize();
    } else {
      // Without a file of its own, the tag's texts come from the shipped table entry with the same
      // tag.
      for (const params::LanguageFile& file : ShippedLanguageFiles()) {
        if (tag == platform::AsciiToText(file.tag)) {
          std::vector<params::TranslationProblem> none;  // the table test keeps them whole
          r.texts = params::Translation::Parse(file.text, &none).Serialize();
        }
      }
    }
    if (auto it = d.display_names.find(tag); it != d.display_names.end()) {
      r.display_name = platform::Utf8ToText(it->second.value);
    }
    if (auto it = d.license_files.find(tag); it != d.license_files.end()) {
      const std::string& file = it->second.value;
      const std::string where = options.description + ":" + std::to_string(it->second.line) +
                                ": [texts] License." + tag_utf8 + ": " + file;
      const std::string expected = "; expected a UTF-8 text file of at most 60,000 characters";
      Bytes bytes;
      std::error_code ec;
      std::string why;
      // A licence given per language is read with the same rules as LicenseCn and License, through
      // LicenseText.
      if (fs::is_directory(HostPath(file), ec) || !ReadSmallFile(file, &bytes)) {
        problems->push_back(where + " cannot be read" + expected);
      } else if (std::optional<Text> license = LicenseText(
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     &why)) {
        r.license = *license;
      } else {
        problems->push_back(where + " " + why + expected);
      }
    }
    in->languages.push_back(std::move(r));
  }
}

}  // namespace

// Order of work: parse the description, check the pictures, read the licence files, the languages,
// then the payload. Problems from every step end up in the one list.
Inputs CheckInputs(const BuildOptions& options, std::vector<std::string>& problems) {
  Inputs in;
  Bytes text;
  // The only failure that throws: with no description there is nothing else to check.
  if (!ReadSmallFile(options.description, &text)) {
    throw BuildProblems(
        {options.description + ": cannot be read; expected a product description (UTF-8 INI)"});
  }
  in.d = ParseProductDescription(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
      options.description, &problems);
  const ProductDescription& d = in.d;
  // path refers to a string inside in.d, which lives as long as in; bytes points to the Inputs
  // field that receives the file.
  struct Picture {
    const char* key;
    const std::string& path;
    Bytes* bytes;
  };
  // The icons' raw bytes are needed only during the check; Inputs keeps the parsed images.
  Bytes app_icon, file_icon;
  for (const Picture& p :
       {Picture{"BannerCn", d.banner_cn, &in.banner_cn},
        Picture{"BannerEn", d.banner_en, &in.banner_en},
        Picture{"HeaderIcon", d.header_icon, &in.header_icon},
        Picture{"AppIcon", d.app_icon, &app_icon}, Picture{"FileIcon", d.file_icon, &file_icon},
        Picture{"BannerCn2x", d.banner_cn_2x, &in.banner_cn_2x},
        Picture{"BannerEn2x", d.banner_en_2x, &in.banner_en_2x},
        Picture{"HeaderIcon2x", d.header_icon_2x, &in.header_icon_2x}}) {
    // An empty path is a key that was not given; ParseProductDescription has already reported the
    // required ones, and the 2x ones are optional.
    if (p.path.empty()) continue;  // reported as missing
    if (!ReadSmallFile(p.path, p.bytes)) {
      problems.push_back(std::string(p.key) + ": " + p.path +
                         " cannot be read; expected a picture file");
      continue;
    }
    std::string why;
    const std::string key = p.key;
    if (key == "BannerCn" || key == "BannerEn") {
      why = CheckBaselineJpeg(*p.bytes, kBannerWidth, kBannerHeight);
      if (!why.empty())
        why +=
            "; expected a baseline JPEG of 160 x 308 pixels (Windows XP cannot show progressive "
            "JPEG)";
    } else if (key == "BannerCn2x" || key == "BannerEn2x") {
      why = CheckBaselineJpeg(*p.bytes, 2 * kBannerWidth, 2 * kBannerHeight);
      if (!why.empty()) why += "; expected a baseline JPEG of 320 x 616 pixels";
    } else if (key == "HeaderIcon2x") {
      why = CheckBitmap(*p.bytes, 64, 64, 24);
      if (!why.empty())
        why += "; expected an uncompressed BMP of 64 x 64 pixels, 24 bits per pixel";
    } else if (key == "HeaderIcon") {
      why = CheckBitmap(*p.bytes, 32, 32, 24);
      if (!why.empty())
        why += "; expected an uncompressed BMP of 32 x 32 pixels, 24 bits per pixel";
    } else if (key == "AppIcon") {
      // AppIcon needs only a 32 x 32 image at 8 bits per pixel.
      CheckIcon(key, p.path, *p.bytes, {{32, 8}},
                "an .ico file with a 32 x 32 image of 256 colours (8 bits per pixel)", &in.app_icon,
                &problems);
    } else {
      // The only other key left here is FileIcon.
      CheckIcon(
          key, p.path, *p.bytes, {{16, 24}, {32, 32}},
          "an .ico file with a 16 x 16 image of 24 bits and a 32 x 32 image of 32 bits per pixel",
          &in.file_icon, &problems);
    }
    // The icon branches report through CheckIcon and leave why empty, so only the picture checks
    // reach this line.
    if (!why.empty()) problems.push_back(key + ": " + p.path + " is " + why);
  }
  // The licences: their text is what the string table stores.
  for (const auto& [id, path] : d.files) {
    // Every id in d.files was recorded in d.given by the description's parse, so at(id) finds the
    // line that named it.
    const params::ParamRow& row = *params::FindParam(id);
    const std::string where = options.description + ":" + std::to_string(d.given.at(id)) + ": [" +
                              row.section + "] " + row.key + ": " + path;
    const std::string expected = "; expected a UTF-8 text file of at most 60,000 characters";
    Bytes bytes;
    std::error_code ec;
    if (fs::is_directory(HostPath(path), ec) || !ReadSmallFile(path, &bytes)) {
      problems.push_back(where + " cannot be read" + expected);
      continue;
    }
    std::string why;
    const std::optional<Text> license = LicenseText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why);
    if (!license) {
      problems.push_back(where + " " + why + expected);
      continue;
    }
    // The field that held nothing for this parameter now receives the licence's text, CRLF line
    // ends included, for the string table.
    in.d.product.*row.text = *license;
  }
  CheckLanguages(options, d, &in, &problems);
  // A payload given in the options replaces the description's Payload.
  const std::string payload = options.payload.value_or(d.payload);
  if (!payload.empty()) CheckPayload(payload, d, &in, &problems);
  return in;
}

std::vector<std::string> LanguageFileProblems(
    const std::string& file, const std::vector<params::TranslationProblem>& found) {
  std::vector<std::string> lines;
  for (const params::TranslationProblem& p : found) {
    lines.push_back(file + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " +
                    (p.key.empty() ? std::string() : p.key + ": ") + p.what);
  }
  return lines;
}

// Decides in order: BOM dropped, NUL rejected, UTF-8 checked, characters counted, line ends
// converted, then the converted length checked. why is set only when nullopt is returned.
std::optional<Text> LicenseText(std::string_view bytes, std::string* why) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos) {
    *why = "holds a NUL character";
    return std::nullopt;
  }
  // Bytes that do not come back unchanged from UTF-8 to UTF-16 and back are not taken as UTF-8.
  const Text text = platform::Utf8ToText(bytes);
  if (platform::TextToUtf8(text) != bytes) {
    *why = "is not UTF-8 text";
    return std::nullopt;
  }
  std::size_t characters = 0;  // as written: a pair of surrogates is one character
  // Low surrogates are skipped, so "a" followed by one emoji is 3 UTF-16 units but 2 characters.
  for (char16_t c : text) characters += (c & 0xFC00) != 0xDC00;
  if (characters == 0) {
    *why = "is empty";
    return std::nullopt;
  }
  if (characters > params::kMaxLicenseCharacters) {
    *why = "has " + std::to_string(characters) + " characters, more than " +
           std::to_string(params::kMaxLicenseCharacters);
    return std::nullopt;
  }
  Text out;
  // Room for some lone LF or CR growing to two units without reallocating.
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone CR, CRLF and a lone LF all become CRLF, e.g. "a\rb\nc" gives "a\r\nb\r\nc"; CRLF is
    // not doubled.
    if (text[i] == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else if (text[i] == u'\n') {
      out += u"\r\n";
    } else {
      out += text[i];
    }
  }
  // A string of the string table holds at most 65,535 UTF-16 units.
  if (out.size() > 65535) {
    *why = "is too long once its line ends become CRLF (" + std::to_string(out.size()) +
           " UTF-16 units, at most 65,535)";
    return std::nullopt;
  }
  return out;
}

// A bare file name has an empty parent, which stands for the current folder and is not checked.
void CheckOutputPath(const std::string& output, std::vector<std::string>& problems) {
  std::error_code ec;
  const fs::path out = HostPath(output);
  // With ec, a path that cannot be examined counts as not a folder instead of throwing.
  if (fs::is_directory(out, ec)) {
    problems.push_back(output + " is a folder; expected the name of the setup program to write");
  } else if (!out.parent_path().empty() && !fs::is_directory(out.parent_path(), ec)) {
    problems.push_back(output + ": the folder " + Utf8Of(out.parent_path()) +
                       " does not exist; expected the setup program's name in an existing folder");
  }
}

}  // namespace builder
