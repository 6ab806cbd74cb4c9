/*
 * Builds and reads back the bytes of a VS_VERSIONINFO resource. VersionResource assembles a Node
 * tree: a root holding the 52-byte fixed block, a StringFileInfo with one string table, and a
 * VarFileInfo with Translation. Node::Write serialises that tree depth-first and patches each
 * length once its children are written. ReadVersionResource walks the same layout through ReadAt
 * and Children, which keep every node inside its parent's end. ParseFileVersion turns a version
 * text into the four numbers that ProgramVersionInfo uses for both fixed versions.
 */
#include "builder/version_resource.h"

#include "platform/little_endian.h"
#include "platform/text.h"

namespace builder {

namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedStructVersion = 0x00010000;
// Thirteen 32-bit fields are appended in VersionResource, and 13 × 4 = 52; ReadVersionResource
// rejects a root value shorter than this.
constexpr std::uint32_t kFixedSize = 52;
constexpr std::uint32_t kFileFlagsMask = 0x3F;  // VS_FFI_FILEFLAGSMASK
constexpr std::uint32_t kOsNtWindows32 = 0x00040004;
constexpr std::uint32_t kFileTypeApp = 1;
constexpr char16_t kStringBlockName[] = u"040904B0";
constexpr std::uint16_t kTranslationLanguage = 0x0409;
constexpr std::uint16_t kTranslationCodePage = 1200;  // UTF-16

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Alignment is measured from the start of the buffer, so it holds because the resource is always
// written from offset 0.
void Pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// One node of the tree: wLength, wValueLength, wType, the key with its NUL, padding, the value,
// padding, the children. wLength counts up to the end of the last child (or of the value); a
// parent pads between children, so each starts on a 32-bit boundary.
struct Node {
  Text key;
  std::vector<std::uint8_t> value;
  std::uint16_t value_length = 0;  // in bytes for binary values, in characters for text
  bool text = false;
  std::vector<Node> children;

  // Padding comes first so that every node, the first child included, starts on a 32-bit boundary;
  // padding after the last child is left to whatever is written next.
  void Write(std::vector<std::uint8_t>& out) const {
    Pad4(out);
    const std::size_t start = out.size();
    platform::AppendLe16(out, 0);  // wLength, set below
    platform::AppendLe16(out, value_length);
    platform::AppendLe16(out, text ? 1 : 0);
    for (char16_t c : key) platform::AppendLe16(out, c);
    platform::AppendLe16(out, 0);
    Pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const Node& child : children) child.Write(out);
    // wLength is patched only now, so it counts the header, key, value and every child, but not
    // any trailing padding.
    platform::WriteLe16(out.data() + start, static_cast<std::uint32_t>(out.size() - start));
  }
};

// value_length counts characters plus the NUL, so "1.0" gives 4 with 8 value bytes once the two
// zero bytes are appended.
Node TextNode(const Text& key, const Text& value) {
  Node n{
      key, platform::Utf16LeBytes(value), static_cast<std::uint16_t>(value.size() + 1), true, {}};
  n.value.push_back(0);
  n.value.push_back(0);
  return n;
}

void AppendVersion(std::vector<std::uint8_t>& out, const FileVersion& v) {
  platform::AppendLe32(out, std::uint32_t{v[0]} << 16 | v[1]);
  platform::AppendLe32(out, std::uint32_t{v[2]} << 16 | v[3]);
}

FileVersion VersionAt(const std::uint8_t* p) {
  const std::uint32_t ms = platform::ReadLe32(p), ls = platform::ReadLe32(p + 4);
  return {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
          static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
}

// A node as read: where its parts lie within the bytes.
struct ReadNode {
  Text key;
  std::size_t value_at = 0;
  std::uint16_t value_length = 0;
  std::size_t children_at = 0;
  std::size_t end = 0;
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::size_t Align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

// Each read stays inside limit, which is the parent's end. A length below the 6-byte header is
// refused, so the loop in Children always advances.
std::optional<ReadNode> ReadAt(std::span<const std::uint8_t> b, std::size_t at, std::size_t limit) {
  if (at + 6 > limit) return std::nullopt;
  ReadNode n;
  const std::uint16_t length = platform::ReadLe16(&b[at]);
  n.value_length = platform::ReadLe16(&b[at + 2]);
  const bool text = platform::ReadLe16(&b[at + 4]) == 1;
  if (length < 6 || at + length > limit) return std::nullopt;
  n.end = at + length;
  std::size_t p = at + 6;
  for (;;) {
    if (p + 2 > n.end) return std::nullopt;
    const char16_t c = platform::ReadLe16(&b[p]);
    p += 2;
    if (c == 0) break;
    n.key += c;
  }
  n.value_at = Align4(p);
  // Text value lengths are in characters, so they are doubled to give bytes; binary lengths are
  // already bytes.
  const std::size_t value_bytes = text ? std::size_t{n.value_length} * 2 : n.value_length;
  if (n.value_at + value_bytes > n.end) {
    // Some writers count a text value's NUL in bytes rather than characters; what lies within
    // the node is all there is.
    if (!text || n.value_at > n.end) return std::nullopt;
  }
  // The clamp makes a text value that overruns the node leave children_at at or past end, so such
  // a node has no children.
  n.children_at = Align4(std::min(n.value_at + value_bytes, n.end));
  return n;
}

// The children of a node, in order.
std::optional<std::vector<ReadNode>> Children(std::span<const std::uint8_t> b,
                                              const ReadNode& parent) {
  std::vector<ReadNode> out;
  // Each following child starts at the aligned end of the one before it, and the loop stops once
  // that reaches the parent's end.
  for (std::size_t at = parent.children_at; at < parent.end; at = Align4(out.back().end)) {
    std::optional<ReadNode> child = ReadAt(b, at, parent.end);
    if (!child) return std::nullopt;
    out.push_back(std::move(*child));
  }
  return out;
}

}  // namespace

// For "2.1 beta", 2 is stored, the dot is followed by a digit so 1 is read, then the space ends
// the loop: 2.1.0.0. For "70000" the inner loop stops at the fifth digit, and the note is set.
FileVersion ParseFileVersion(TextView version, std::string* note) {
  FileVersion v{};
  if (note) note->clear();
  std::size_t at = 0;
  int count = 0;
  while (count < 4 && at < version.size() && IsDigit(version[at])) {
    std::uint32_t number = 0;
    std::size_t end = at;
    while (end < version.size() && IsDigit(version[end]) && number <= 0xFFFF) {
      number = number * 10 + static_cast<std::uint32_t>(version[end] - u'0');
      ++end;
    }
    if (number > 0xFFFF) {
      if (note) {
        *note =
            "a number of the version is above 65535; the file version keeps the numbers "
            "before it";
      }
      return v;
    }
    v[static_cast<std::size_t>(count++)] = static_cast<std::uint16_t>(number);
    at = end;
    // A dot continues only when a digit follows it, so "1." and "1.x" both end at 1.0.0.0.
    if (count < 4 && at + 1 < version.size() && version[at] == u'.' && IsDigit(version[at + 1])) {
      ++at;
    } else {
      break;
    }
  }
  if (note && count == 0) {
    *note = "the version does not start with a number; the file version is 0.0.0.0";
  }
  return v;
}

Text FileVersionText(const FileVersion& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "." : "") + std::to_string(v[i]);
  return platform::AsciiToText(s);
}

// Linear search that returns the first pair whose name matches.
std::optional<Text> VersionInfo::String(TextView name) const {
  for (const auto& [key, value] : strings) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> VersionResource(const VersionInfo& info) {
  Node root{u"VS_VERSION_INFO", {}, kFixedSize, false, {}};
  std::vector<std::uint8_t>& fixed = root.value;
  platform::AppendLe32(fixed, kFixedSignature);
  platform::AppendLe32(fixed, kFixedStructVersion);
  AppendVersion(fixed, info.file_version);
  AppendVersion(fixed, info.product_version);
  platform::AppendLe32(fixed, kFileFlagsMask);
  platform::AppendLe32(fixed, 0);  // flags: a release build
  platform::AppendLe32(fixed, kOsNtWindows32);
  platform::AppendLe32(fixed, kFileTypeApp);
  platform::AppendLe32(fixed, 0);  // subtype
  platform::AppendLe32(fixed, 0);  // date, most significant
  platform::AppendLe32(fixed, 0);  // date, least significant

  // The table node carries no value, only its children; it is marked as text.
  Node table{kStringBlockName, {}, 0, true, {}};
  for (const auto& [key, value] : info.strings) {
    if (!value.empty()) table.children.push_back(TextNode(key, value));
  }
  root.children.push_back(Node{u"StringFileInfo", {}, 0, true, {std::move(table)}});
  // A 4-byte binary value holding the language, then the code page.
  Node translation{u"Translation", {}, 4, false, {}};
  platform::AppendLe16(translation.value, kTranslationLanguage);
  platform::AppendLe16(translation.value, kTranslationCodePage);
  root.children.push_back(Node{u"VarFileInfo", {}, 0, true, {std::move(translation)}});

  std::vector<std::uint8_t> out;
  root.Write(out);
  return out;
}

std::optional<VersionInfo> ReadVersionResource(std::span<const std::uint8_t> bytes) {
  const std::optional<ReadNode> root = ReadAt(bytes, 0, bytes.size());
  // value_length must cover the fixed block before the signature is read at value_at.
  if (!root || root->key != u"VS_VERSION_INFO" || root->value_length < kFixedSize ||
      platform::ReadLe32(&bytes[root->value_at]) != kFixedSignature) {
    return std::nullopt;
  }
  VersionInfo info;
  // The file version follows the signature and struct version at byte 8, and the product version
  // follows at byte 16.
  info.file_version = VersionAt(&bytes[root->value_at + 8]);
  info.product_version = VersionAt(&bytes[root->value_at + 16]);
  const auto blocks = Children(bytes, *root);
  if (!blocks) return std::nullopt;
  // Only the first StringFileInfo block and its first table are read; later ones are ignored.
  for (const ReadNode& block : *blocks) {
    if (block.key != u"StringFileInfo") continue;
    const auto tables = Children(bytes, block);
    if (!tables) return std::nullopt;
    if (tables->empty()) break;
    const auto strings = Children(bytes, tables->front());
    if (!strings) return std::nullopt;
    for (const ReadNode& s : *strings) {
      Text value;
      // The value is read up to its NUL or the node's end, so a value_length counted in bytes
      // rather than characters does not change the result.
      for (std::size_t p = s.value_at; p + 2 <= s.end; p += 2) {
        const char16_t c = platform::ReadLe16(&bytes[p]);
        if (c == 0) break;
        value += c;
      }
      info.strings.emplace_back(s.key, std::move(value));
    }
    break;
  }
  return info;
}

VersionInfo ProgramVersionInfo(const Text& product_name, const Text& company, const Text& copyright,
                               const Text& description, const Text& file_name,
                               const Text& version_text) {
  VersionInfo info;
  info.file_version = ParseFileVersion(version_text);
  info.product_version = info.file_version;
  const std::size_t dot = file_name.rfind(u'.');
  info.strings = {
      {u"CompanyName", company},
      {u"FileDescription", description},
      {u"FileVersion", FileVersionText(info.file_version)},
      {u"InternalName", file_name.substr(0, dot)},
      {u"LegalCopyright", copyright},
      {u"OriginalFilename", file_name},
      {u"ProductName", product_name},
      {u"ProductVersion", version_text},
  };
  return info;
}

}  // namespace builder
