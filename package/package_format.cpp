/*
 * Reads a package from its end, and builds the matching tail on the writer side. LocateManifest
 * reads the format byte, tells the tail's shape from two more bytes, reads the length field just
 * before the tail and derives where the manifest starts. ReadManifestBytes and ReadManifestText
 * then read and decrypt the manifest, and ManifestTable parses it. ReadExact and SeekTo turn short
 * reads and failed seeks into EReadError, which every read here depends on.
 */
#include "package/package_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "crypt/envelope.h"
#include "platform/errors.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace package {

using platform::AsciiToText;
using platform::EFormatError;
using platform::EReadError;
using platform::EWriteError;

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kShortTagMark = 0x14;
constexpr int kShortTag = 2;
constexpr int kLongTag = 9;
constexpr int kLongSeparator = 20;

// A negative offset means the file is shorter than the tail byte asked for; this is reported
// before any seek.
std::uint8_t ReadByteAt(platform::File& file, std::int64_t offset) {
  if (offset < 0) throw EReadError(u"Package too short: no tail");
  SeekTo(file, offset);
  std::uint8_t byte = 0;
  ReadExact(file, &byte, 1);
  return byte;
}

}  // namespace

void ReadExact(platform::File& file, void* buffer, std::uint32_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Loops because a read may return fewer bytes than asked. A read of 0 before size is reached
  // means the file ended early.
  while (size > 0) {
    std::uint32_t got = 0;
    if (!file.Read(out, size, &got)) throw EReadError(u"Package read failed");
    if (got == 0) throw EReadError(u"Package ends before the bytes asked for");
    out += got;
    size -= got;
  }
}

void SeekTo(platform::File& file, std::int64_t offset) {
  // Seek returns the new position, so any value other than offset counts as a failure.
  if (offset < 0 || file.Seek(offset, platform::SeekOrigin::kBegin) != offset) {
    throw EReadError(u"Package seek failed");
  }
}

// The names give the lengths: kTail3 is 1 + 2 = 3 and kTail29 is 20 + 9 = 29.
int TailLength(TailShape shape) {
  switch (shape) {
    case TailShape::kTail3: return 1 + kShortTag;
    case TailShape::kTail22: return kLongSeparator + kShortTag;
    case TailShape::kTail10: return 1 + kLongTag;
    case TailShape::kTail29: return kLongSeparator + kLongTag;
  }
  // Only reached for a value outside the four enumerators.
  return 0;
}

std::vector<std::int32_t> SharedStreamSizes(std::int64_t stream_length,
                                            const std::vector<std::int32_t>& sizes) {
  std::vector<std::int32_t> shares(sizes.size(), 0);
  if (sizes.empty()) return shares;
  std::int64_t total = 0;
  for (std::int32_t size : sizes) total += size;
  // When no row has bytes, the whole stream goes to row 0, so the shares still add up to
  // stream_length.
  if (total <= 0) {
    shares[0] = static_cast<std::int32_t>(stream_length);
    return shares;
  }
  // Row i gets the difference of two rounded-down running shares: whole bytes that add up to
  // stream_length. Both factors stay below 2^31, so the products fit.
  std::int64_t before = 0;
  std::int64_t running = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    running += sizes[i];
    // For stream_length 10 and sizes {1,1,1}, upto is 3, 6 and 10, so the shares are 3, 3 and 4.
    const std::int64_t upto = stream_length * running / total;
    shares[i] = static_cast<std::int32_t>(upto - before);
    before = upto;
  }
  return shares;
}

std::vector<std::uint8_t> MakeTail(TailShape shape, PackageFormat format) {
  const bool long_separator = shape == TailShape::kTail22 || shape == TailShape::kTail29;
  const bool long_tag = shape == TailShape::kTail10 || shape == TailShape::kTail29;
  // A long separator is any 20 bytes whose last one is not a line feed; a long tag any 9 bytes
  // whose second-to-last one is not 0x14.
  std::string tail = long_separator ? std::string(kLongSeparator, '=') : std::string(1, '\n');
  tail += long_tag ? std::string("STPKG-v1\x02", kLongTag) : std::string("\x14\x02", kShortTag);
  // The placeholder 0x02 that ends both tags is replaced by the format byte.
  tail.back() =
      static_cast<char>(format == PackageFormat::kSolid ? kSolidFormatByte : kMembersFormatByte);
  return std::vector<std::uint8_t>(tail.begin(), tail.end());
}

ManifestLocation LocateManifest(platform::File& file) {
  ManifestLocation loc;
  loc.file_size = file.Size();
  if (loc.file_size < 0) throw EReadError(u"Package size unknown");
  const std::int64_t e = loc.file_size;

  const std::uint8_t format_byte = ReadByteAt(file, e - 1);
  if (format_byte >= kReservedFormatFirst && format_byte <= kReservedFormatLast) {
    throw EFormatError(u"Package format " + AsciiToText(std::to_string(format_byte)) +
                       u" is unknown to this program (made by a newer stptool?)");
  }
  // Any byte that is neither 0x03 nor reserved, not only 0x02, is read as the members format.
  loc.format = format_byte == kSolidFormatByte ? PackageFormat::kSolid : PackageFormat::kMembers;
  // For the tail 0A 14 02, the byte at e-2 is 0x14, giving a tag of 2. The byte at e-3 is 0x0A,
  // giving a 1-byte separator and a tail_length of 3.
  const int tag = ReadByteAt(file, e - 2) == kShortTagMark ? kShortTag : kLongTag;
  const bool one_byte_separator = ReadByteAt(file, e - tag - 1) == kLineFeed;
  loc.tail_length = tag + (one_byte_separator ? 1 : kLongSeparator);

  const std::int64_t length_at = e - loc.tail_length - 4;
  if (length_at < 0) throw EReadError(u"Package too short for its length field");
  SeekTo(file, length_at);
  std::uint8_t raw[4];
  ReadExact(file, raw, sizeof raw);
  // Reinterpreted as signed, so a field with its top bit set comes out negative.
  loc.length = static_cast<std::int32_t>(platform::ReadLe32(raw));

  // Checked before the sign test; a negative length is always below e and goes on to the next
  // check.
  if (loc.length >= e) {
    loc.empty = true;
    return loc;
  }
  // A negative length would point the manifest past its own length field.
  if (loc.length < 0) throw EFormatError(u"Package manifest length is negative");
  // For a 100-byte file with tail 3, length_at is 93; with L = 50 the manifest starts at 43.
  loc.offset = length_at - loc.length;
  if (loc.offset < 0) throw EReadError(u"Package manifest starts before the file");
  return loc;
}

std::string ReadManifestBytes(platform::File& file, const ManifestLocation& location) {
  // location.length is not negative here, because LocateManifest throws on a negative length.
  std::string bytes(static_cast<size_t>(location.length), '\0');
  SeekTo(file, location.offset);
  ReadExact(file, bytes.data(), static_cast<std::uint32_t>(location.length));
  return bytes;
}

Text ReadManifestText(platform::File& file, const ManifestLocation& location,
                      const Text& password) {
  // The bytes are widened one per character through the current Os's ANSI code page before the
  // envelope is opened.
  return tvcrypt::DecryptEnvelope(
      platform::CurrentOs().AnsiToWide(ReadManifestBytes(file, location)), password);
}

std::unique_ptr<tvdata::TDataTable> EmptyManifestTable() {
  // The column set holds kColName, which marks the file name column as the escaped one.
  auto table = std::make_unique<tvdata::TDataTable>(Text(), tvdata::TColumnSet{kColName});
  return table;
}

std::unique_ptr<tvdata::TDataTable> ManifestTable(const Text& plain) {
  auto table = EmptyManifestTable();
  table->Init(plain);
  return table;
}

}  // namespace package
