// Reading the one .xz stream that holds every file of a solid package
// (package/package_format.h), in the order the manifest's rows ask for the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/os.h"

namespace package {

// What a solid unpack holds at most for the decoder: the largest dictionary a package may ask for
// and the decoder's own state.
inline constexpr std::uint64_t kSolidDecoderMemoryLimit = 65u * 1024 * 1024;

class SolidReader {
 public:
  // Decodes package bytes [0, stream_length). Reads and decodes the stream's first piece at once,
  // so that a stream that cannot even start (not .xz, no integrity check, a dictionary over
  // kMaxSolidDictionary, a damaged header) throws EFormatError here, before the caller has
  // written anything. between_pieces (may be empty) is called after each piece of at most 1 MiB
  // handed out.
  SolidReader(platform::File& package, std::int64_t stream_length,
              std::function<void()> between_pieces);
  ~SolidReader();
  SolidReader(const SolidReader&) = delete;
  SolidReader& operator=(const SolidReader&) = delete;

  // Hands the next size decoded bytes to sink, a piece at a time. Throws EFormatError when the
  // stream is damaged or ends before size bytes, EReadError when the package cannot be read, and
  // what sink throws.
  void Take(std::int64_t size, const std::function<void(const std::uint8_t*, std::uint32_t)>& sink);

  // Throws EFormatError unless the stream ends here, with its checks good and its last byte at
  // stream_length: a stream that holds more than the rows took is refused.
  void Finish();

 private:
  struct State;
  void Fill();
  std::unique_ptr<State> state_;
};

}  // namespace package
