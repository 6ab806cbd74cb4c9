/*
 * Checks a package without writing anything, and gathers every problem as a line of text instead
 * of throwing. It finds and decrypts the manifest, then checks each row's cell count, flat cell,
 * file name, path and size cells. After that it either inflates each zlib member in turn from
 * package byte 0, counting its bytes against the row's cells, or for a solid package decodes the
 * one stream through SolidReader and discards the bytes. It stops early when a later check would
 * rest on facts it could not establish. FileRange is a read-only window onto part of another file.
 */
#include "package/verify.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

#include "package/data_table.h"
#include "package/extract.h"
#include "package/package_format.h"
#include "package/solid_reader.h"
#include "platform/errors.h"
#include "platform/fs_util.h"
#include "platform/text.h"

namespace package {

namespace {

// Inflated bytes are counted, not kept: this much memory serves a member of any size.
constexpr std::uint32_t kChunk = 256 * 1024;

Text Number(std::int64_t n) { return platform::AsciiToText(std::to_string(n)); }

// One row's facts for the member checks; label prefixes every problem the row causes.
struct Member {
  Text label;  // "row 3 (bin\x.dll)"
  std::int32_t compressed = 0;
  std::int32_t size = 0;
};

// ok_ records whether inflateInit succeeded, so that inflateEnd runs only on a set-up stream and
// CheckMember can report the failure as text.
class InflateState {
 public:
  InflateState() : ok_(inflateInit(&stream_) == Z_OK) {}
  ~InflateState() {
    if (ok_) inflateEnd(&stream_);
  }
  InflateState(const InflateState&) = delete;
  InflateState& operator=(const InflateState&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_;
};

// Inflates one member that starts at the package's current position; returns its problem, or an
// empty text when the member is sound.
Text CheckMember(platform::File& package, const Member& m, std::vector<std::uint8_t>& in,
                 std::vector<std::uint8_t>& out) {
  InflateState inflater;
  if (!inflater.ok()) return m.label + u": the decompressor cannot start";
  z_stream& zs = inflater.stream();
  // Member bytes not yet read; reads take at most kChunk, so a 600 KiB member is read as 256, 256
  // and 88 KiB.
  std::int64_t in_left = m.compressed;
  std::int64_t produced = 0;
  for (;;) {
    if (zs.avail_in == 0 && in_left > 0) {
      const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(in_left, kChunk));
      ReadExact(package, in.data(), n);
      in_left -= n;
      zs.next_in = in.data();
      zs.avail_in = n;
    }
    // out is reused on every round, so inflated bytes are only counted and never held.
    zs.next_out = out.data();
    zs.avail_out = kChunk;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced += kChunk - zs.avail_out;
    // Tested before the return code, so inflation stops as soon as the output passes the size
    // cell, however large the stream would grow.
    if (produced > m.size) {
      return m.label + u": inflates to more than its size cell of " + Number(m.size) + u" bytes";
    }
    if (rc == Z_STREAM_END) break;
    // With all buffered input used, Z_BUF_ERROR means inflate wants more: read the next chunk if
    // the member has one, or else the stream is cut off at the member's end.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      if (in_left > 0) continue;
      return m.label + u": the zlib stream does not end within the member's " +
             Number(m.compressed) + u" bytes";
    }
    if (rc != Z_OK) {
      const std::string why = zs.msg != nullptr ? zs.msg : "zlib error " + std::to_string(rc);
      return m.label + u": corrupt data (" + platform::Utf8ToText(why) + u")";
    }
  }
  // Bytes after the stream's end, both unread and still buffered: a 1000-byte member whose stream
  // ends after 990 gives 10.
  const std::int64_t unused = in_left + zs.avail_in;
  if (unused > 0) {
    return m.label + u": the zlib stream ends " + Number(unused) +
           u" bytes before the end of the member";
  }
  if (produced != m.size) {
    return m.label + u": inflates to " + Number(produced) + u" bytes, its size cell says " +
           Number(m.size);
  }
  return Text();
}

// Reads a size cell; adds a problem and returns false when it is not a non-negative integer.
bool SizeCell(tvdata::TRow& row, int column, const Text& label, const char16_t* what,
              std::int32_t* value, std::vector<Text>& problems) {
  // Value throws platform::Exception for a cell that is not an integer; the stored text is quoted
  // so the bad cell can be found.
  tvdata::TCell& cell = row.Items(column);
  try {
    *value = cell.Value();
  } catch (const platform::Exception&) {
    problems.push_back(label + u": the " + what + u" cell \"" + cell.StoredText() +
                       u"\" is not an integer");
    return false;
  }
  if (*value < 0) {
    problems.push_back(label + u": the " + what + u" cell is negative (" + Number(*value) + u")");
    return false;
  }
  return true;
}

// The one stream of a solid package: the rows' shares of it add up to its length, and it decodes,
// checks and all, to exactly the rows' bytes.
void VerifySolidStream(platform::File& package, const ManifestLocation& location,
                       const std::vector<Member>& members, std::vector<Text>& problems) {
  // The stream starts at package byte 0 and the manifest follows it, so location.offset is the
  // stream's length and the shares must add up to it.
  std::int64_t shared = 0;
  std::int64_t total = 0;
  for (const Member& m : members) {
    shared += m.compressed;
    total += m.size;
  }
  if (shared != location.offset) {
    problems.push_back(u"the rows share " + Number(shared) +
                       u" stream bytes, but the stream before "
                       u"the manifest holds " +
                       Number(location.offset));
    return;
  }
  // Files that are all empty need no stream (extraction asks for none then either).
  if (total == 0 && location.offset == 0) return;
  // Names the row whose bytes are being taken, so an error is tagged with it; an error during
  // construction or Finish is null here and is reported as the stream's own.
  const Member* at = nullptr;
  try {
    SolidReader reader(package, location.offset, nullptr);
    for (const Member& m : members) {
      at = &m;
      // The sink drops the bytes, but Take still decodes them and the stream's check is still
      // tested.
      reader.Take(m.size, [](const std::uint8_t*, std::uint32_t) {});
    }
    at = nullptr;
    reader.Finish();
  } catch (const platform::Exception& e) {
    problems.push_back((at ? at->label + u": " : Text(u"the solid stream: ")) + e.Message());
  }
}

}  // namespace

// Seeks base_ before every read, so the result does not depend on where base_ was left. At the
// range's end it returns true with nothing read: with length_ 100, position_ 90 and size 50, want
// is 10.
bool FileRange::Read(void* buffer, std::uint32_t size, std::uint32_t* read) {
  *read = 0;
  const std::int64_t left = length_ - position_;
  if (left <= 0 || size == 0) return true;
  const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(left, size));
  if (base_.Seek(offset_ + position_, platform::SeekOrigin::kBegin) != offset_ + position_) {
    return false;
  }
  if (!base_.Read(buffer, want, read)) return false;
  position_ += *read;
  return true;
}

// The range is read-only; every write fails.
bool FileRange::Write(const void*, std::uint32_t) { return false; }

// Only moves position_; a position past length_ is kept and later reads give 0 bytes. A negative
// or overflowing target returns -1 and leaves the position as it was.
std::int64_t FileRange::Seek(std::int64_t offset, platform::SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == platform::SeekOrigin::kCurrent) base = position_;
  if (origin == platform::SeekOrigin::kEnd) base = length_;
  if (offset > std::numeric_limits<std::int64_t>::max() - base) return -1;
  const std::int64_t target = base + offset;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

// An empty result means no problem was found.
std::vector<Text> VerifyPackage(platform::File& package, const Text& password) {
  std::vector<Text> problems;
  ManifestLocation location;
  try {
    location = LocateManifest(package);
  } catch (const platform::Exception& e) {
    problems.push_back(u"no manifest: " + e.Message());
    return problems;
  }
  // The length field is not less than the file size, so no manifest can be placed.
  if (location.empty) {
    problems.push_back(u"no manifest: the length field (" + Number(location.length) +
                       u") is not less than the package size (" + Number(location.file_size) +
                       u")");
    return problems;
  }

  Text plain;
  try {
    plain = ReadManifestText(package, location, password);
  } catch (const platform::Exception& e) {
    problems.push_back(u"the manifest cannot be read: " + e.Message());
    return problems;
  }
  // Empty plain text is taken as a failed decryption.
  if (plain.empty()) {
    problems.push_back(u"the manifest does not decrypt (wrong password, or damaged)");
    return problems;
  }

  const std::unique_ptr<tvdata::TDataTable> manifest = ManifestTable(plain);
  tvdata::TDataTable& table = *manifest;
  // A wrong password gives text that is no table at all: one problem, not one per row.
  bool any_row = table.ItemCount() == 0;
  for (int i = 0; i < table.ItemCount() && !any_row; ++i) any_row = table.Items(i).ItemCount() >= 4;
  if (!any_row) {
    problems.push_back(
        u"the manifest does not decrypt to a table of files (wrong password, or "
        u"damaged)");
    return problems;
  }
  std::vector<Member> members;
  bool members_known = true;  // every member's position can be computed
  std::int64_t total = 0;
  for (int i = 0; i < table.ItemCount(); ++i) {
    tvdata::TRow& row = table.Items(i);
    Text label = u"row " + Number(i);
    if (row.ItemCount() < 4) {
      problems.push_back(label + u": " + Number(row.ItemCount()) +
                         u" cells, a row needs folder, name, compressed size and size");
      members_known = false;
      continue;
    }
    const Text dest = row.Items(kColFolder).Text();
    const Text name_cell = row.Items(kColName).Text();
    label += u" (" + dest + name_cell + u")";

    // A bad flat cell is reported, and the row is still checked as not flat.
    bool flat = false;
    if (row.ItemCount() > kColFlat) {
      try {
        flat = row.Items(kColFlat).AsBool();
      } catch (const platform::Exception&) {
        problems.push_back(label + u": the flat cell \"" + row.Items(kColFlat).StoredText() +
                           u"\" is neither a number nor True/False");
      }
    }
    // Rows whose folder starts with '$' skip the StaysInside test unless they are flat; a flat row
    // is tested by its name alone, any other by folder and name.
    const bool system = !flat && !dest.empty() && dest[0] == u'$';
    const Text name = platform::LastComponent(name_cell);
    if (!IsPlainFileName(name)) {
      problems.push_back(label + u": not a file name");
    } else if (!system && !StaysInside(flat ? name : dest + name)) {
      problems.push_back(label + u": the path leaves the target folder");
    }

    Member m{label};
    const bool compressed_ok =
        SizeCell(row, kColCompressed, label, u"compressed size", &m.compressed, problems);
    const bool size_ok = SizeCell(row, kColSize, label, u"size", &m.size, problems);
    // Only readable sizes are added; the sum is 64-bit, so it can go past the 31-bit limit tested
    // below.
    if (size_ok) total += m.size;
    if (!compressed_ok || !size_ok) members_known = false;
    members.push_back(std::move(m));
  }
  if (total > std::numeric_limits<std::int32_t>::max()) {
    problems.push_back(u"the files add up to " + Number(total) +
                       u" bytes; the setup program counts them in 31 bits (at most 2 GiB - 1)");
  }
  // Each member's offset is the sum of the compressed sizes before it, so a single unknown cell
  // leaves every later member's position unknown.
  if (!members_known) {
    problems.push_back(u"the members are not checked: their sizes are not all known");
    return problems;
  }

  if (location.format == PackageFormat::kSolid) {
    VerifySolidStream(package, location, members, problems);
    return problems;
  }

  std::vector<std::uint8_t> in(kChunk);
  std::vector<std::uint8_t> out(kChunk);
  std::int64_t position = 0;
  for (const Member& m : members) {
    // With position 900, compressed 200 and the manifest at 1000, the member runs 100 bytes in;
    // later members lie further on, so checking stops here.
    if (position + m.compressed > location.offset) {
      problems.push_back(m.label + u": the member runs " +
                         Number(position + m.compressed - location.offset) +
                         u" bytes into the manifest");
      return problems;
    }
    // A read error ends the check, but a member problem does not: the next member's position comes
    // from the cells, not from the data.
    try {
      SeekTo(package, position);
      Text problem = CheckMember(package, m, in, out);
      if (!problem.empty()) problems.push_back(std::move(problem));
    } catch (const platform::Exception& e) {
      problems.push_back(m.label + u": " + e.Message());
      return problems;
    }
    position += m.compressed;
  }
  // Bytes left between the last member and the manifest, or the reverse case when the members are
  // too short.
  if (position != location.offset) {
    problems.push_back(u"the members end at offset " + Number(position) +
                       u" but the manifest starts at " + Number(location.offset));
  }
  return problems;
}

}  // namespace package
