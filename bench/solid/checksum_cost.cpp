// What the setup's package checksum costs: the CRC-32 (ComputePackageChecksum, as the setup runs
// it before it writes anything) of a package held in memory, in CPU seconds of this process,
// the fastest of the rounds. run.sh sets it against the install's time.
//
// usage: package_checksum_cost PACKAGE_OR_SETUP [ROUNDS]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "package/package_check.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: package_checksum_cost FILE [ROUNDS]\n");
    return argc == 2 ? 0 : 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "package_checksum_cost: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
  double best = 1e9;
  std::uint32_t crc = 0;
  for (int i = 0; i < rounds; ++i) {
    const double start = CpuSeconds();
    crc ^= package::ComputePackageChecksum(
               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
               .crc32;
    best = std::min(best, CpuSeconds() - start);
  }
  std::printf("checksum of %zu bytes: %.2f ms (crc %08x)\n", bytes.size(), best * 1000, crc);
  return 0;
}
