#include "package/solid_reader.h"

#include <lzma.h>

#include <algorithm>
#include <new>
#include <utility>

#include "package/package_format.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace package {

using platform::EFormatError;

namespace {

// Large enough that reads, decoding and writes cost few calls; two of them are all the memory an
// unpack holds besides the decoder's dictionary. The output buffer starts small and grows to it
// while the stream keeps filling it, so that a small package costs no megabytes.
constexpr std::uint32_t kChunk = 1024 * 1024;
constexpr std::uint32_t kFirstOut = 64 * 1024;

// Owns liblzma's decoder state.
class LzmaStream {
 public:
  LzmaStream() = default;
  ~LzmaStream() { lzma_end(&stream_); }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  lzma_stream& get() { return stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

[[noreturn]] void Refuse(lzma_ret rc) {
  switch (rc) {
    case LZMA_MEM_ERROR: throw std::bad_alloc();
    case LZMA_MEMLIMIT_ERROR:
      throw EFormatError(u"Solid package stream needs a dictionary of more than " +
                         platform::AsciiToText(std::to_string(kMaxSolidDictionary >> 20)) +
                         u" MiB");
    case LZMA_FORMAT_ERROR: throw EFormatError(u"Solid package stream is not an .xz stream");
    case LZMA_NO_CHECK: throw EFormatError(u"Solid package stream has no integrity check");
    case LZMA_UNSUPPORTED_CHECK:
      throw EFormatError(u"Solid package stream has an integrity check other than CRC-32");
    case LZMA_OPTIONS_ERROR: throw EFormatError(u"Solid package stream uses unsupported options");
    case LZMA_BUF_ERROR: throw EFormatError(u"Solid package stream is cut short");
    default: throw EFormatError(u"Corrupt solid package stream");
  }
}

}  // namespace

struct SolidReader::State {
  State(platform::File& package, std::function<void()> between_pieces, std::int64_t stream_length)
      : package(package), between_pieces(std::move(between_pieces)), in_left(stream_length) {}
  platform::File& package;
  std::function<void()> between_pieces;
  LzmaStream decoder;
  std::unique_ptr<std::uint8_t[]> in;
  std::unique_ptr<std::uint8_t[]> out;
  std::uint32_t out_size = 0;
  std::int64_t in_left = 0;  // stream bytes not yet read from the package
  std::uint32_t out_at = 0;  // decoded bytes in out not yet handed out: [out_at, out_end)
  std::uint32_t out_end = 0;
  bool ended = false;  // the decoder has seen the stream's end and checked it
};

SolidReader::SolidReader(platform::File& package, std::int64_t stream_length,
                         std::function<void()> between_pieces)
    : state_(std::make_unique<State>(package, std::move(between_pieces), stream_length)) {
  State& s = *state_;
  // The decoder tells the stream's check as soon as it knows it (Fill): packages carry CRC-32,
  // the one check the setup's decoder is built with, so every program refuses the same streams.
  const lzma_ret rc =
      lzma_stream_decoder(&s.decoder.get(), kSolidDecoderMemoryLimit, LZMA_TELL_ANY_CHECK);
  if (rc != LZMA_OK) Refuse(rc);
  s.in = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(std::clamp<std::int64_t>(stream_length, 1, kChunk)));
  SeekTo(package, 0);
  Fill();
}

SolidReader::~SolidReader() = default;

void SolidReader::Fill() {
  State& s = *state_;
  lzma_stream& zs = s.decoder.get();
  // The buffer doubles after a fill that used it all, up to kChunk; never two held at once.
  if (s.out_size < kChunk && (s.out_size == 0 || s.out_end == s.out_size)) {
    s.out.reset();
    s.out_size = s.out_size == 0 ? kFirstOut : std::min(kChunk, 2 * s.out_size);
    s.out = std::make_unique_for_overwrite<std::uint8_t[]>(s.out_size);
  }
  zs.next_out = s.out.get();
  zs.avail_out = s.out_size;
  while (zs.avail_out > 0 && !s.ended) {
    if (zs.avail_in == 0 && s.in_left > 0) {
      const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(s.in_left, kChunk));
      ReadExact(s.package, s.in.get(), n);
      s.in_left -= n;
      zs.next_in = s.in.get();
      zs.avail_in = n;
    }
    const lzma_ret rc = lzma_code(&zs, s.in_left == 0 ? LZMA_FINISH : LZMA_RUN);
    if (rc == LZMA_STREAM_END) {
      s.ended = true;
    } else if (rc == LZMA_GET_CHECK) {
      const lzma_check check = lzma_get_check(&zs);
      if (check == LZMA_CHECK_NONE) Refuse(LZMA_NO_CHECK);
      if (check != LZMA_CHECK_CRC32) Refuse(LZMA_UNSUPPORTED_CHECK);
    } else if (rc != LZMA_OK) {
      Refuse(rc);
    }
  }
  s.out_at = 0;
  s.out_end = s.out_size - static_cast<std::uint32_t>(zs.avail_out);
}

void SolidReader::Take(std::int64_t size,
                       const std::function<void(const std::uint8_t*, std::uint32_t)>& sink) {
  State& s = *state_;
  while (size > 0) {
    if (s.out_at == s.out_end) {
      if (s.ended) throw EFormatError(u"Solid package stream ends before the files it lists");
      Fill();
      continue;
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(size, s.out_end - s.out_at));
    sink(s.out.get() + s.out_at, n);
    s.out_at += n;
    size -= n;
    if (s.between_pieces) s.between_pieces();
  }
}

void SolidReader::Finish() {
  State& s = *state_;
  if (s.out_at == s.out_end && !s.ended) Fill();
  if (s.out_at != s.out_end) {
    throw EFormatError(u"Solid package stream holds more than the files it lists");
  }
  if (s.in_left > 0 || s.decoder.get().avail_in > 0) {
    throw EFormatError(u"Solid package stream ends before the manifest");
  }
}

}  // namespace package
