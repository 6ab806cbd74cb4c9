/*
 * Parses a product description, an INI text with [section] headers, KEY = VALUE lines and ;
 * comments, into a ProductDescription, reporting problems as "path:line: what". A first pass over
 * the lines collects each known key's value and line and fills the per-language maps from
 * [languages], DisplayName.<tag> and License.<tag>. A second pass walks the key table from Keys()
 * in its order. It reports missing required keys, applies defaults, and converts each value by its
 * Kind; ReadParam handles parameters. Then the Chinese publisher and name fields follow the
 * English ones, ReadLanguages settles the carried languages, and the checks that need several keys
 * (folder and code page, product id) run last.
 */
#include "builder/product_description.h"

#include <algorithm>
#include <map>

#include "builder/code_page.h"
#include "builder/host_paths.h"
#include "builder/shipped_languages.h"
#include "crypt/catalogue.h"
#include "params/languages.h"
#include "platform/ascii.h"
#include "platform/fs_util.h"
#include "platform/text.h"

namespace builder {

namespace {

// Only ASCII letters change; other bytes, including UTF-8 sequences, are kept.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = platform::AsciiLower(c);
  return out;
}

// Trailing CR is dropped as well, so a file with CRLF line ends reads like one with LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

enum class Kind { kParam, kPath, kCipher, kDigest, kCodePage, kCompression };

// A key of the description: a product parameter (its row of params::kParams) or one of the
// pictures and package settings below, which become resources rather than strings.
struct Key {
  std::string section;
  std::string name;
  bool required;
  Kind kind;
  std::string meaning;  // for the message when it is missing
  // Null for the picture and package keys, which are not product parameters.
  const params::ParamRow* param = nullptr;
};

struct ResourceKey {
  const char* section;
  const char* name;
  bool required;
  Kind kind;
  const char* meaning;
};

// The meaning is only shown when a required key is missing, so the optional keys leave it empty.
const ResourceKey kResourceKeys[] = {
    {"images", "BannerCn", true, Kind::kPath,
     "a baseline JPEG of 160 x 308 pixels with Chinese text"},
    {"images", "BannerEn", true, Kind::kPath,
     "a baseline JPEG of 160 x 308 pixels with English text"},
    {"images", "HeaderIcon", true, Kind::kPath, "a BMP of 32 x 32 pixels, 24 bits per pixel"},
    {"images", "AppIcon", true, Kind::kPath, "an .ico file with a 32 x 32 image of 256 colours"},
    {"images", "FileIcon", true, Kind::kPath,
     "an .ico file with 16 x 16 (24-bit) and 32 x 32 (32-bit) images"},
    {"images", "BannerCn2x", false, Kind::kPath, ""},
    {"images", "BannerEn2x", false, Kind::kPath, ""},
    {"images", "HeaderIcon2x", false, Kind::kPath, ""},
    {"package", "Payload", true, Kind::kPath, "the folder of the files to install"},
    {"package", "Cipher", false, Kind::kCipher, ""},
    {"package", "Digest", false, Kind::kDigest, ""},
    {"package", "CodePage", false, Kind::kCodePage, ""},
    {"package", "Compression", false, Kind::kCompression, ""},
};

// Every key, the parameters first, in the order the messages list them.
const std::vector<Key>& Keys() {
  // Built once on first use; param points into params::kParams, and its help text makes up the
  // missing-key message.
  static const std::vector<Key> keys = [] {
    std::vector<Key> k;
    for (const params::ParamRow& row : params::kParams) {
      k.push_back({row.section, row.key, row.required, Kind::kParam,
                   "id " + std::to_string(row.id) + ": " + row.help, &row});
    }
    for (const ResourceKey& r : kResourceKeys)
      k.push_back({r.section, r.name, r.required, r.kind, r.meaning});
    return k;
  }();
  return keys;
}

// The sections in order of first appearance; [languages], whose keys are tags, last.
std::vector<std::string> Sections() {
  // The parameters' sections come first because Keys() lists them first; [languages] is added by
  // hand since no table key belongs to it.
  std::vector<std::string> out;
  for (const Key& k : Keys()) {
    if (std::find(out.begin(), out.end(), k.section) == out.end()) out.push_back(k.section);
  }
  out.push_back("languages");
  return out;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// A tag as the programs spell it (pt-br: pt-BR), or as written when they do not know it.
Text CanonicalTag(const std::string& tag) {
  // FindKnownLanguage settles the spelling, so pt-br and pt-BR become one map key; an unknown tag
  // keeps the case it was written in.
  const Text t = platform::Utf8ToText(tag);
  const params::KnownLanguage* known = params::FindKnownLanguage(t);
  return known != nullptr ? platform::AsciiToText(known->tag) : t;
}

bool Shipped(const Text& tag) {
  for (const params::LanguageFile& file : ShippedLanguageFiles()) {
    if (tag == platform::AsciiToText(file.tag)) return true;
  }
  return false;
}

// An exact match, so it is asked only of tags already made canonical.
bool BuiltIn(const Text& tag) { return tag == u"en" || tag == u"zh-CN"; }

// "[product], [images] and [package]"
std::string SectionList(const std::string& joiner) {
  // With sections product, images and package and joiner " and ", the result is "[product],
  // [images] and [package]"; " or " is used where a key has no section yet.
  const std::vector<std::string> sections = Sections();
  std::string out;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += i + 1 == sections.size() ? joiner : ", ";
    out += "[" + sections[i] + "]";
  }
  return out;
}

// Lists the names in table order, for the message about an unknown key.
std::string KeyList(const std::string& section) {
  std::string out;
  for (const Key& k : Keys()) {
    // The table's section names are in lower case already.
    if (k.section != section) continue;
    if (!out.empty()) out += ", ";
    out += k.name;
  }
  return out;
}

std::string JoinHostPath(const std::string& description, const std::string& value) {
  // Paths are relative to the description's own folder; an absolute value replaces that folder, as
  // std::filesystem's operator/ does.
  return Utf8Of(HostPath(description).parent_path() / HostPath(value));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return platform::EqualsIgnoringAsciiCase(a, b);
}

}  // namespace

// The six fixed inputs are always listed, even when empty; the 2x pictures only when given, then
// each licence file under its parameter's key.
std::vector<std::pair<std::string, std::string>> InputPaths(const ProductDescription& d) {
  std::vector<std::pair<std::string, std::string>> paths = {
      {"Payload", d.payload},        {"BannerCn", d.banner_cn}, {"BannerEn", d.banner_en},
      {"HeaderIcon", d.header_icon}, {"AppIcon", d.app_icon},   {"FileIcon", d.file_icon}};
  for (const auto& [key, path] : {std::pair{"BannerCn2x", &d.banner_cn_2x},
                                  {"BannerEn2x", &d.banner_en_2x},
                                  {"HeaderIcon2x", &d.header_icon_2x}}) {
    if (!path->empty()) paths.emplace_back(key, *path);
  }
  for (const auto& [id, path] : d.files) paths.emplace_back(params::FindParam(id)->key, path);
  return paths;
}

std::string CheckPublisherName(TextView name) {
  // Returns an empty string when the name is acceptable, else the reason; the length is counted in
  // UTF-16 units.
  if (name.empty()) return "it is empty";
  if (name.size() > params::kMaxPublisherName) {
    return "it is longer than " + std::to_string(params::kMaxPublisherName) + " characters";
  }
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
  }
  return {};
}

// An empty result means acceptable. An empty URL passes the length and character checks but fails
// the scheme check.
std::string CheckPublisherUrl(TextView url) {
  if (url.size() > params::kMaxPublisherUrl) {
    return "it is longer than " + std::to_string(params::kMaxPublisherUrl) + " characters";
  }
  for (char16_t c : url) {
    // Besides ASCII space and control characters, the ideographic space U+3000 and the no-break
    // space U+00A0 are refused.
    if (c <= 0x20 || c == 0x7F || c == 0x3000 || c == 0xA0)
      return "it holds a space or a control character";
  }
  const std::string text = platform::TextToUtf8(url);
  std::size_t scheme = 0;
  if (Lower(text.substr(0, 7)) == "http://")
    scheme = 7;
  else if (Lower(text.substr(0, 8)) == "https://")
    scheme = 8;
  else
    return "it does not begin with http:// or https://";
  // The host part runs from the scheme to the first /, ? or #, or to the end.
  const std::size_t host_end = text.find_first_of("/?#", scheme);
  const std::string host =
      text.substr(scheme, host_end == std::string::npos ? std::string::npos : host_end - scheme);
  // The host, without a user part and a port, needs at least one character.
  std::string_view name = host;
  // Everything up to the last @ is user information and is dropped.
  if (const std::size_t at = name.rfind('@'); at != std::string_view::npos)
    name.remove_prefix(at + 1);
  if (const std::size_t colon = name.rfind(':');
      colon != std::string_view::npos && name.find(']') == std::string_view::npos) {
    name = name.substr(0, colon);
  }
  if (name.empty()) return "it names no host";
  return {};
}

// Checks in order: a valid file name, the length limit, then code-page fit. An unknown code page
// (nullopt) is not reported here.
std::string CheckPublisherFolder(TextView folder, std::uint32_t code_page) {
  if (std::string why = CheckFileName(folder); !why.empty()) return why;
  if (folder.size() > params::kMaxPublisherFolder) {
    return "it is longer than " + std::to_string(params::kMaxPublisherFolder) + " characters";
  }
  const std::optional<bool> holds = CodePageHolds(code_page, folder);
  if (holds.has_value() && !*holds) {
    return "it cannot be written in code page " + std::to_string(code_page) +
           " (CodePage in [package])";
  }
  return {};
}

// Returns the first reason found or empty; both the payload check and the name checks below use
// it.
std::string CheckFileName(TextView name) {
  if (name.empty()) return "it is empty";
  for (char16_t c : name) {
    if (c < 0x20) return "it holds a control character";
    if (!platform::AllowedInFileName(c)) {
      return "it holds the character " + platform::TextToUtf8(Text(1, c)) +
             ", which Windows does not allow in file names (\\ / : * ? \" < > |)";
    }
  }
  // Windows drops a trailing space or dot, so such a name would not be the one installed.
  if (name.back() == u' ' || name.back() == u'.')
    return "it ends with a space or a dot, which Windows drops";
  const bool device = platform::IsDeviceName(name);
  if (device) return "it is the name of a Windows device";
  return {};
}

// 251 leaves room for the four characters of ".lnk" within 255.
std::string CheckDisplayName(TextView name) {
  if (std::string why = CheckFileName(name); !why.empty()) return why;
  // The shortcut is NAME.lnk; a registry key name has at most 255 characters.
  if (name.size() > 251) return "it is longer than 251 characters";
  return {};
}

namespace {

// Stores one given parameter value into d according to the row's kind. Booleans and file paths
// return at once; text and size values are stored and then run through the checks their id calls
// for. Problem is called with (line, message).
template <typename Problem>
void ReadParam(const params::ParamRow& row, const std::string& v, const Text& t, int line,
               const std::string& description, const Problem& problem, ProductDescription* d) {
  const std::string name = row.key;
  switch (row.kind) {
    case params::ParamKind::kBool:
      // true and false match in any ASCII case; any other word is reported and the flag keeps its
      // earlier value.
      if (EqualsIgnoringCase(v, "true"))
        d->product.*row.flag = true;
      else if (EqualsIgnoringCase(v, "false"))
        d->product.*row.flag = false;
      else
        problem(line, name + " = " + v + ": expected true or false");
      return;
    case params::ParamKind::kFile:
      if (v.empty()) {
        problem(line,
                "[" + std::string(row.section) + "] " + name + " is empty; expected " + row.help);
      } else {
        // Only the resolved path is kept here; CheckInputs reads and checks the file later.
        d->files[row.id] = JoinHostPath(description, v);
      }
      return;
    case params::ParamKind::kText:
    case params::ParamKind::kSize: d->product.*row.text = t; break;
  }
  std::string why;
  if (row.id == params::kIdPublisherName || row.id == params::kIdPublisherNameCn) {
    why = CheckPublisherName(t);
    if (!why.empty())
      problem(line, "[publisher] " + name + " \"" + v + "\": " + why +
                        "; expected the publisher's name, at most 255 characters");
  }
  if (row.id == params::kIdPublisherUrl || row.id == params::kIdPublisherUrlCn) {
    why = CheckPublisherUrl(t);
    if (!why.empty())
      problem(
          line,
          "[publisher] " + name + " \"" + v + "\": " + why +
              "; expected a web address such as https://maker.example/, at most 2,048 characters");
  }
  if (row.id == params::kIdDisplayNameEn || row.id == params::kIdDisplayNameCn) {
    if (std::string why = CheckDisplayName(t); !why.empty()) {
      problem(line, name + " \"" + v +
                        "\" cannot name the shortcut and the uninstall registry key: " + why);
    }
  }
  if (row.id == params::kIdExeBaseName) {
    // Checked with ".exe" appended, as the file will be named in the payload.
    const std::string why = CheckFileName(t + u".exe");
    // A name that already ends in .exe in any case is refused, e.g. "Setup.EXE" would look for
    // Setup.EXE.exe.
    if (!why.empty() || (t.size() > 4 && EqualsIgnoringCase(v.substr(v.size() - 4), ".exe"))) {
      problem(line, "ExeBaseName \"" + v + "\" is not a program name without .exe" +
                        (why.empty() ? std::string() : ": " + why));
    }
  }
}

// [product] Languages and the tags of [languages] into d.languages, and the checks of the tags
// the other language keys name.
template <typename Problem>
void ReadLanguages(const Problem& problem, ProductDescription* d) {
  // list_line is 0 when Languages was not written, and the messages then carry no line number.
  const auto given = d->given.find(params::kIdLanguages);
  const int list_line = given == d->given.end() ? 0 : given->second;
  // Each listed tag is made canonical before every test, so the duplicate and shipped checks
  // compare canonical spellings.
  for (const Text& written : params::SplitLanguageList(d->product.Languages)) {
    const std::string utf8 = platform::TextToUtf8(written);
    const Text tag = CanonicalTag(utf8);
    if (!params::WellFormedTag(tag)) {
      problem(list_line, "Languages: \"" + utf8 +
                             "\" is not a language tag; expected tags such as de, fr, pt-BR");
    } else if (BuiltIn(tag)) {
      // en and zh-CN are never added to d.languages.
      continue;  // always carried
    } else if (std::find(d->languages.begin(), d->languages.end(), tag) != d->languages.end()) {
      problem(list_line, "Languages: " + utf8 + " is listed twice");
    } else if (!Shipped(tag) && !d->language_files.contains(tag)) {
      std::string shipped;
      for (const params::LanguageFile& file : ShippedLanguageFiles()) {
        shipped += (shipped.empty() ? "" : ", ") + std::string(file.tag);
      }
      problem(list_line, "Languages: stptool ships no " + utf8 +
                             " texts; give its file in [languages] (shipped: " + shipped + ")");
    } else {
      d->languages.push_back(tag);
    }
  }
  // A tag given a file in [languages] but not listed is carried too, added after the listed ones
  // in the map's tag order; en and zh-CN files replace texts without being added.
  for (const auto& [tag, value] : d->language_files) {
    if (!BuiltIn(tag) &&
        std::find(d->languages.begin(), d->languages.end(), tag) == d->languages.end()) {
      d->languages.push_back(tag);
    }
  }
  // DisplayName.<tag> and License.<tag> are accepted only for carried languages; built-in tags
  // were already refused when the lines were read.
  for (const auto* names : {&d->display_names, &d->license_files}) {
    for (const auto& [tag, value] : *names) {
      if (std::find(d->languages.begin(), d->languages.end(), tag) == d->languages.end()) {
        problem(value.line, (names == &d->display_names ? "DisplayName." : "[texts] License.") +
                                platform::TextToUtf8(tag) +
                                ": the product does not carry that language; add it to "
                                "[product] Languages");
      }
    }
  }
  for (const auto& [tag, value] : d->display_names) {
    if (std::string why = CheckDisplayName(platform::Utf8ToText(value.value)); !why.empty()) {
      problem(value.line, "DisplayName." + platform::TextToUtf8(tag) + " \"" + value.value +
                              "\" cannot name the shortcut and the uninstall registry key: " + why);
    }
  }
  // The programs read the whole list from the string table.
  Text list;
  // The canonical, de-duplicated list replaces what was written, e.g. "de, fr".
  for (const Text& tag : d->languages) list += (list.empty() ? u"" : u", ") + tag;
  d->product.Languages = list;
  if (!list.empty() && !d->given.contains(params::kIdLanguages)) {
    d->given[params::kIdLanguages] = 0;
  }
}

}  // namespace

ProductDescription ParseProductDescription(std::string_view text, const std::string& path,
                                           std::vector<std::string>* problems) {
  ProductDescription d;
  // Every message gets the description's path, plus ":line" when the line is known (above 0).
  auto problem = [&](int line, const std::string& what) {
    problems->push_back(path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                        what);
  };
  // A UTF-8 BOM at the start is skipped so it does not become part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  struct Value {
    std::string text;
    int line;
  };
  // Keyed in lower case, so KEY and key name one value.
  std::map<std::string, Value> values;  // "section.key" in lower case
  std::string section;
  int number = 0;
  while (!text.empty()) {
    ++number;
    // The last line may lack a newline; it is then taken whole.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A line that does not round-trip through UTF-16 unchanged is reported and skipped as a whole.
    if (platform::TextToUtf8(platform::Utf8ToText(line)) != line) {
      problem(number, "the line is not UTF-8 text; the description must be saved as UTF-8");
      continue;
    }
    // A comment starts at ";" at the start of the line or after a space or tab.
    for (std::size_t i = 0; i < line.size(); ++i) {
      // E.g. "Name = A;B" keeps ";B" in the value, while "Name = A ; note" ends before the
      // semicolon.
      if (line[i] == ';' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        line = line.substr(0, i);
        break;
      }
    }
    // Trimming runs after the comment is cut, so the space before ";" goes too.
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        problem(number, "a section header must end with \"]\"");
        continue;
      }
      // Section names are matched in lower case with inner spaces trimmed, e.g. "[ Product ]" is
      // product.
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      const std::vector<std::string> sections = Sections();
      if (std::find(sections.begin(), sections.end(), section) == sections.end()) {
        problem(number, "unknown section [" + std::string(line.substr(1, line.size() - 2)) +
                            "]; the sections are " + SectionList(" and "));
        // "?" marks an unknown section, so its keys are skipped without a message of their own.
        section = "?";
      }
      continue;
    }
    // The first = splits the line, so a value may itself hold =.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem(number, "expected KEY = VALUE, a [section] or a ; comment");
      continue;
    }
    const std::string key(Trim(line.substr(0, eq)));
    const std::string value(Trim(line.substr(eq + 1)));
    if (section.empty()) {
      problem(number, key + " comes before any section; it belongs under " + SectionList(" or "));
      continue;
    }
    if (section == "?") continue;  // reported with its section
    // The keys that name a language: [languages] <tag>, DisplayName.<tag>, License.<tag>.
    std::map<Text, ProductDescription::LanguageValue>* per_language = nullptr;
    std::string tag;
    std::string what;
    if (section == "languages") {
      per_language = &d.language_files;
      tag = key;
      what = "[languages] " + key;
    } else if (section == "product" && StartsWithIgnoringCase(key, "DisplayName.")) {
      per_language = &d.display_names;
      // 12 and 8 are the lengths of "DisplayName." and "License.", whose prefixes matched in any
      // case.
      tag = key.substr(12);
      what = key;
    } else if (section == "texts" && StartsWithIgnoringCase(key, "License.")) {
      per_language = &d.license_files;
      tag = key.substr(8);
      what = "[texts] " + key;
    }
    if (per_language != nullptr) {
      const Text canonical = CanonicalTag(tag);
      if (!params::WellFormedTag(canonical)) {
        problem(number, what + ": \"" + tag +
                            "\" is not a language tag; expected letters such as de or pt-BR");
      } else if (per_language != &d.language_files && BuiltIn(canonical)) {
        problem(number, what + ": the " + tag + " texts are " +
                            (canonical == u"en" ? "DisplayNameEn and License"
                                                : "DisplayNameCn and LicenseCn"));
      } else if (value.empty()) {
        problem(number, what + " is empty");
      } else if (auto it = per_language->find(canonical); it != per_language->end()) {
        // Duplicates are found after canonicalization, so License.pt-br after License.pt-BR is
        // reported.
        problem(number,
                what + " is given twice (first at line " + std::to_string(it->second.line) + ")");
      } else {
        // Language files and licences are paths resolved against the description's folder; display
        // names stay text.
        const bool file = per_language != &d.display_names;
        (*per_language)[canonical] = {file ? JoinHostPath(path, value) : value, number};
      }
      continue;
    }
    // Key names match in any ASCII case, within the current section only.
    const Key* known = nullptr;
    for (const Key& k : Keys()) {
      if (k.section == section && EqualsIgnoringCase(k.name, key)) known = &k;
    }
    if (!known) {
      problem(number, "unknown key " + key + " in [" + section + "]; the keys there are " +
                          KeyList(section));
      continue;
    }
    // The id uses the table's name, so a duplicate written in another case is still caught.
    const std::string id = section + "." + Lower(known->name);
    if (auto it = values.find(id); it != values.end()) {
      problem(number, known->name + " is given twice (first at line " +
                          std::to_string(it->second.line) + ")");
      continue;
    }
    // The first value is kept; later ones are only reported.
    values[id] = Value{value, number};
  }

  // Walks every key in table order, so missing-key messages follow that order whatever order the
  // file uses.
  for (const Key& k : Keys()) {
    const std::string id = k.section + "." + Lower(k.name);
    auto it = values.find(id);
    // An optional key given empty is not treated as missing; its empty value is processed below.
    if (it == values.end() || (it->second.text.empty() && k.required)) {
      if (k.required) {
        problem(it == values.end() ? 0 : it->second.line,
                "[" + k.section + "] " + k.name +
                    (it == values.end() ? " is missing" : " is empty") + "; expected " + k.meaning);
      }
      // A default is applied even to a required key reported missing, so later steps see a value;
      // a defaulted parameter is not entered in d.given.
      if (k.param && k.param->default_value) {
        if (k.param->flag) {
          d.product.*k.param->flag = params::FreewareFromText(k.param->default_value);
        } else {
          d.product.*k.param->text = k.param->default_value;
        }
      }
      continue;
    }
    const std::string& v = it->second.text;
    const int line = it->second.line;
    const std::string& name = k.name;
    const Text t = platform::Utf8ToText(v);
    switch (k.kind) {
      case Kind::kParam:
        // d.given records the line of each parameter actually written; the fallbacks and later
        // checks test it.
        d.given[k.param->id] = line;
        ReadParam(*k.param, v, t, line, path, problem, &d);
        break;
      case Kind::kPath: {
        const std::string p = JoinHostPath(path, v);
        if (name == "BannerCn")
          d.banner_cn = p;
        else if (name == "BannerEn")
          d.banner_en = p;
        else if (name == "HeaderIcon")
          d.header_icon = p;
        else if (name == "AppIcon")
          d.app_icon = p;
        else if (name == "FileIcon")
          d.file_icon = p;
        else if (name == "BannerCn2x")
          d.banner_cn_2x = p;
        else if (name == "BannerEn2x")
          d.banner_en_2x = p;
        else if (name == "HeaderIcon2x")
          d.header_icon_2x = p;
        else if (name == "Payload")
          d.payload = p;
        break;
      }
      case Kind::kCipher:
        // A negative number marks an unknown name; the problem is reported and d.cipher keeps that
        // number.
        d.cipher = tvcrypt::CipherNumber(v);
        if (d.cipher < 0)
          problem(line, "unknown cipher " + v +
                            "; expected Blowfish, Cast128, Cast256, DES, 3DES, Rijndael (AES), "
                            "RC4, Twofish, IDEA or their numbers 0-8");
        break;
      case Kind::kDigest:
        d.digest = tvcrypt::DigestNumber(v);
        if (d.digest < 0)
          problem(line, "unknown digest " + v +
                            "; expected Haval, MD5, SHA1, SHA256, SHA512 or their numbers 0-4");
        break;
      case Kind::kCodePage: {
        char* end = nullptr;
        // The whole value must be a number from 1 to 65535, e.g. "1252" is taken, while "12x" (end
        // at x) and "70000" are reported and leave code_page as it was.
        const long cp = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || cp < 1 || cp > 65535) {
          problem(line,
                  "CodePage = " + v + ": expected a Windows code page number such as 1252 or 936");
        } else {
          d.code_page = static_cast<std::uint32_t>(cp);
        }
        break;
      }
      case Kind::kCompression:
        // zlib and lzma match in any case; any other value leaves the default compression.
        if (EqualsIgnoringCase(v, "zlib")) {
          d.compression = package::Compression::kZlib;
        } else if (EqualsIgnoringCase(v, "lzma")) {
          d.compression = package::Compression::kLzma;
        } else {
          problem(line, "Compression = " + v + ": expected zlib or lzma");
        }
        break;
    }
  }
  // The Chinese publisher follows the English one when only that is given.
  for (auto [cn, en] : {std::pair{params::kIdPublisherNameCn, params::kIdPublisherName},
                        std::pair{params::kIdPublisherUrlCn, params::kIdPublisherUrl}}) {
    const params::ParamRow& cn_row = *params::FindParam(cn);
    const params::ParamRow& en_row = *params::FindParam(en);
    // Only when the Chinese field was not written and the English one was. The line is copied too,
    // so later messages point at the English line.
    if (!d.given.contains(cn) && d.given.contains(en)) {
      d.product.*cn_row.text = d.product.*en_row.text;
      d.given[cn] = d.given[en];
    }
  }
  // The Chinese names follow the English ones when only those are given.
  for (auto [cn, en] : {std::pair{params::kIdWindowTitleCn, params::kIdWindowTitle},
                        std::pair{params::kIdDisplayNameCn, params::kIdDisplayNameEn}}) {
    if (!d.given.contains(cn) && d.given.contains(en)) {
      d.product.*params::FindParam(cn)->text = d.product.*params::FindParam(en)->text;
      d.given[cn] = d.given[en];
    }
  }
  // Runs after the fallbacks, so Languages and the display names are final when it checks them.
  ReadLanguages(problem, &d);
  // Checked here, not in ReadParam, because CodePage is a package key that Keys() lists after
  // every parameter, and so is read later.
  if (auto it = d.given.find(params::kIdPublisherFolder); it != d.given.end()) {
    const Text& folder = d.product.PublisherFolder;
    if (std::string why = CheckPublisherFolder(folder, d.code_page); !why.empty()) {
      problem(it->second, "[publisher] Folder \"" + platform::TextToUtf8(folder) + "\": " + why +
                              "; expected one folder name of at most 64 characters");
    }
  }
  if (auto it = d.given.find(params::kIdProductId); it != d.given.end()) {
    const Text& id = d.product.Id;
    // Only ASCII letters, digits, dot, hyphen and underscore are allowed.
    const bool allowed = std::all_of(id.begin(), id.end(), [](char16_t c) {
      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
             c == u'.' || c == u'-' || c == u'_';
    });
    if (id.empty() || id.size() > params::kMaxProductId || !allowed) {
      problem(it->second, "[product] Id \"" + platform::TextToUtf8(id) +
                              "\": expected 1 to 64 letters, digits, dots, hyphens or underscores");
    }
  }
  return d;
}

}  // namespace builder
