// The encoder of a solid package's stream (package/package_format.h), used by PackageWriter.
#pragma once

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "package/package_format.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace package {

// One LZMA2 stream, one block, encoded on the calling thread: the same bytes whatever the number of
// jobs. Splitting the stream into blocks for threads would cost size on every payload up to a few
// times the dictionary, which covers the packages setups carry.
class SolidEncoder {
 public:
  SolidEncoder(platform::File& out, int level) : out_(out), buffer_(kChunk) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, static_cast<std::uint32_t>(level))) {
      throw platform::EFormatError(u"Bad compression level " +
                                   platform::AsciiToText(std::to_string(level)));
    }
    if (options.dict_size > kMaxSolidDictionary) options.dict_size = kMaxSolidDictionary;
    // Program files and text align nothing on four bytes, which the presets' position bits
    // assume; without them, and with longer matches sought at the slow levels, 100 MB of Windows
    // DLLs come out 0.7 % smaller at about the same speed (bench/solid/run.sh).
    options.pb = 0;
    if (level >= 7) options.nice_len = std::max<std::uint32_t>(options.nice_len, 128);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret rc = lzma_stream_encoder(&stream_, filters, LZMA_CHECK_CRC32);
    if (rc == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (rc != LZMA_OK) throw platform::EFormatError(u"Cannot start the LZMA2 encoder");
  }
  ~SolidEncoder() { lzma_end(&stream_); }
  SolidEncoder(const SolidEncoder&) = delete;
  SolidEncoder& operator=(const SolidEncoder&) = delete;

  // Encodes size bytes; with finish, ends the stream after them.
  void Add(const std::uint8_t* data, std::size_t size, bool finish) {
    stream_.next_in = data;
    stream_.avail_in = size;
    const lzma_action action = finish ? LZMA_FINISH : LZMA_RUN;
    for (;;) {
      stream_.next_out = buffer_.data();
      stream_.avail_out = buffer_.size();
      const lzma_ret rc = lzma_code(&stream_, action);
      const std::size_t produced = buffer_.size() - stream_.avail_out;
      if (produced > 0) {
        if (!out_.Write(buffer_.data(), static_cast<std::uint32_t>(produced))) {
          throw platform::EWriteError(u"Cannot write the package");
        }
        written_ += static_cast<std::int64_t>(produced);
      }
      if (rc == LZMA_STREAM_END) return;
      if (rc == LZMA_MEM_ERROR) throw std::bad_alloc();
      if (rc != LZMA_OK) throw platform::EFormatError(u"LZMA2 compression failed");
      if (!finish && stream_.avail_in == 0 && stream_.avail_out > 0) return;
    }
  }

  std::int64_t Written() const { return written_; }

 private:
  static constexpr std::size_t kChunk = 1024 * 1024;
  platform::File& out_;
  std::vector<std::uint8_t> buffer_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::int64_t written_ = 0;
};

}  // namespace package
