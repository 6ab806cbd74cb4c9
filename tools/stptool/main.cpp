// stptool: makes, lists, extracts and decrypts setup packages for publishers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypt/catalogue.h"
#include "platform/host.h"
#include "platform/os.h"
#include "platform/text.h"
#include "tools/stptool/command.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32
#include "platform/win32/dll_search.h"
#endif

namespace stptool {
namespace {

// A function-local static is constructed on first use. RegisterCommand therefore works from the
// other files' static initialisers, whatever order those run in.
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: stptool COMMAND [OPTIONS] ARGS...\n"
               "       stptool COMMAND --help\n\n"
               "Makes and inspects the packages that setup.exe installs.\n\ncommands:\n");
  // std::map keeps the commands sorted by name, and each name is padded to 10 columns.
  for (const auto& [name, command] : Registry()) {
    std::fprintf(out, "  %-10s %s\n", name.c_str(), command.summary.c_str());
  }
}

}  // namespace

bool RegisterCommand(Command command) {
  // The name is copied first because command is moved in the same call, and the order in which
  // arguments are evaluated is unspecified. emplace leaves an existing entry in place, so a second
  // command with the same name is dropped while true is still returned.
  std::string name = command.name;
  Registry().emplace(std::move(name), std::move(command));
  return true;
}

bool TakeOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                std::string* value) {
  const std::string flag = "--" + name;
  if (args[i] == flag) {
    // A "--name" with no value after it returns false without advancing i. The caller's later
    // branches then reject it as an unknown or incomplete option.
    if (i + 1 >= args.size()) return false;
    *value = args[++i];
    return true;
  }
  // "--seed=7" gives "7", and "--seed=" gives an empty value, which the caller must reject.
  if (args[i].rfind(flag + "=", 0) == 0) {
    *value = args[i].substr(flag.size() + 1);
    return true;
  }
  return false;
}

bool ParseInt(const std::string& text, int lo, int hi, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // This rejects empty text, trailing characters ("12x") and values outside [lo, hi]. Because the
  // range test comes before the cast, the value always fits in an int. strtol does accept leading
  // whitespace.
  if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
  *value = static_cast<int>(v);
  return true;
}

namespace {

template <class Table>
std::string Choices(const Table& table, int default_number) {
  std::string out;
  for (const auto& entry : table) {
    if (!out.empty()) out += ", ";
    // Each entry needs a number and a name. The default's number gets " (default)" after its name,
    // and an entry is never marked when default_number is -1 unless a table number is -1.
    out += std::to_string(entry.number) + " " + std::string(entry.name);
    if (entry.number == default_number) out += " (default)";
  }
  return out;
}

}  // namespace

std::string CipherChoices(int default_number) { return Choices(tvcrypt::kCiphers, default_number); }
std::string DigestChoices(int default_number) { return Choices(tvcrypt::kDigests, default_number); }

std::string OptionHelp(const std::string& option, int column, const std::string& description) {
  constexpr size_t kWidth = 92;
  const auto indent = static_cast<size_t>(column);
  std::string out, line = "  " + option;
  // The option is padded to the description column, keeping at least one space after it. An option
  // longer than column - 1 has its description start one space after it, on the same line.
  line.resize(std::max(line.size() + 1, indent), ' ');
  size_t text_start = line.size();  // no break before the first word of a line
  for (size_t pos = 0; pos < description.size();) {
    size_t end = description.find(' ', pos);
    // A catalogue number stays on the line of the name after it.
    if (end != std::string::npos && end > pos &&
        description.find_first_not_of("0123456789", pos) == end) {
      end = description.find(' ', end + 1);
    }
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(pos, end - pos);
    // A break happens only once the line holds a word after text_start, so a word wider than 92
    // columns stays on its line. Continuation lines are indented to column.
    if (line.size() > text_start && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(indent, ' ');
      text_start = indent;
    }
    if (line.size() > text_start) line += ' ';
    line += word;
    pos = end + 1;
  }
  return out + line + "\n";
}

bool TakeCodePage(const std::vector<std::string>& args, size_t& i, int* code_page) {
  std::string v;
  if (!TakeOption(args, i, "codepage", &v)) return false;
  // Code pages are taken as 1 to 65535, and anything else is a usage error.
  if (!ParseInt(v, 1, 65535, code_page)) throw std::invalid_argument("bad --codepage " + v);
  return true;
}

PackageReadArgs ParsePackageReadArgs(const std::vector<std::string>& args) {
  PackageReadArgs parsed;
  std::vector<std::string> positional;
  // Options may come before or after the path. A repeated option keeps its last value, and the
  // password defaults to empty text.
  for (size_t i = 0; i < args.size(); ++i) {
    std::string v;
    if (TakeOption(args, i, "password", &v)) {
      parsed.password = platform::Utf8ToText(v);
    } else if (TakeCodePage(args, i, &parsed.code_page)) {
    } else if (args[i].rfind("--", 0) == 0) {
      throw std::invalid_argument("unknown or incomplete option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 1) throw std::invalid_argument("wrong number of arguments");
  parsed.path = positional[0];
  return parsed;
}

namespace {

// More threads than this would only take memory (each holds a member's buffers).
constexpr int kMaxJobs = 256;

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

bool TakeCompressionOption(const std::vector<std::string>& args, size_t& i, CompressionArgs* c) {
  std::string v;
  if (TakeOption(args, i, "level", &v)) {
    // The level is limited here to libdeflate's maximum. The limit for the chosen compressor is
    // checked later by ApplyCompression, once --zlib and --compression are both known.
    if (!ParseInt(v, 0, package::kMaxLibdeflateLevel, &c->level)) {
      throw std::invalid_argument("bad --level " + v + " (0 to " +
                                  std::to_string(package::kMaxLibdeflateLevel) + ")");
    }
  } else if (TakeOption(args, i, "jobs", &v)) {
    if (!ParseInt(v, 1, kMaxJobs, &c->jobs)) {
      throw std::invalid_argument("bad --jobs " + v + " (1 to " + std::to_string(kMaxJobs) + ")");
    }
  } else if (TakeOption(args, i, "compression", &v)) {
    // The value must be exactly "zlib" or "lzma", in lowercase.
    if (v == "zlib") {
      c->compression = package::Compression::kZlib;
    } else if (v == "lzma") {
      c->compression = package::Compression::kLzma;
    } else {
      throw std::invalid_argument("bad --compression " + v + " (zlib or lzma)");
    }
  } else if (args[i] == "--zlib") {
    c->zlib = true;
  } else {
    return false;
  }
  return true;
}

void ApplyCompression(const CompressionArgs& c, package::PackOptions* options,
                      package::Compression fallback) {
  // With lzma, --zlib is refused and the level defaults to kDefaultLzmaLevel. Otherwise the
  // compressor is libdeflate, or zlib under --zlib, and the default level is kMaxZlibLevel with
  // --zlib, else kDefaultPackLevel.
  options->compression = c.compression.value_or(fallback);
  options->jobs = c.jobs;
  if (options->compression == package::Compression::kLzma) {
    if (c.zlib) throw std::invalid_argument("--zlib chooses a zlib compressor; not with lzma");
    if (c.level > package::kMaxLzmaLevel) {
      throw std::invalid_argument("bad --level " + std::to_string(c.level) + " with lzma (0 to " +
                                  std::to_string(package::kMaxLzmaLevel) + ")");
    }
    options->level = c.level >= 0 ? c.level : package::kDefaultLzmaLevel;
    return;
  }
  options->compressor =
      c.zlib ? package::MemberCompressor::kZlib : package::MemberCompressor::kLibdeflate;
  const int max_level = c.zlib ? package::kMaxZlibLevel : package::kMaxLibdeflateLevel;
  if (c.level > max_level) {
    throw std::invalid_argument("bad --level " + std::to_string(c.level) + " with --zlib (0 to " +
                                std::to_string(max_level) + ")");
  }
  options->level = c.level >= 0 ? c.level
                   : c.zlib     ? package::kMaxZlibLevel
                                : package::kDefaultPackLevel;
  options->jobs = c.jobs;
}

std::string CompressionHelp() {
  return OptionHelp("--compression C", 21,
                    "zlib (default): one zlib stream per file, the fastest to install; lzma: "
                    "every file in one solid LZMA2 (.xz) stream, the smallest download") +
         OptionHelp("--level 0-12", 21,
                    "libdeflate compression level (default " +
                        std::to_string(package::kDefaultPackLevel) +
                        "; 12 packs smallest and slowest, 0 stores); files over 16 MiB are "
                        "compressed with zlib at the same level, 9 at most. With lzma: the "
                        "LZMA2 preset 0-9 (default " +
                        std::to_string(package::kDefaultLzmaLevel) + ")") +
         OptionHelp("--jobs N", 21,
                    "compress N files at once (default: one per processor); the output is the "
                    "same whatever N. A solid stream is one block, compressed on one thread") +
         OptionHelp("--zlib", 21,
                    "compress every file with zlib, one at a time, levels 0-9 (default 9): how "
                    "packages were made before, slower");
}

// Whether stderr is a terminal is checked once, at construction.
ProgressLine::ProgressLine(std::string what)
    : what_(std::move(what)), terminal_(StderrIsTerminal()) {}

ProgressLine::~ProgressLine() {
  // shown_ stays -1 until something has been printed, so a run off the terminal writes no newline
  // either.
  if (shown_ >= 0) std::fputc('\n', stderr);
}

void ProgressLine::Update(std::int64_t done, std::int64_t total) {
  if (!terminal_) return;
  const int percent =
      total <= 0 ? 100 : static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
  if (percent == shown_) return;
  shown_ = percent;
  // "\r" returns to the start of the line, and %3d keeps the width fixed so a shorter number
  // leaves nothing behind.
  std::fprintf(stderr, "\r%s: %3d%%", what_.c_str(), percent);
  std::fflush(stderr);
}

bool ReadHostFile(const std::string& host_path, std::string* bytes) {
  // The file is opened through CurrentOs(), so the caller must already hold a ScopedOs.
  auto file = platform::CurrentOs().OpenFileForRead(platform::HostPathToOsPath(host_path));
  if (!file) return false;
  bytes->clear();
  char buffer[65536];
  for (;;) {
    std::uint32_t got = 0;
    // The file is read in 64 KiB chunks until Read reports 0 bytes. A read error partway through
    // returns false with bytes holding only what was read so far.
    if (!file->Read(buffer, sizeof buffer, &got)) return false;
    if (got == 0) return true;
    bytes->append(buffer, got);
  }
}

}  // namespace stptool

int main(int argc, char** argv) {
#ifdef _WIN32
  // No DLL from the folder stptool.exe was started from.
  platform::RestrictDllSearchToSystemFolder();
#endif
  using stptool::Registry;
  // UTF-8 on every host, also for names outside the Windows ANSI code page.
  std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  // No command gives exit code 2, a help request gives 0, and otherwise the command's own code is
  // returned. A usage error gives 2 and any other exception gives 1.
  if (args.empty()) {
    stptool::PrintOverview(stderr);
    return 2;
  }
  // These help forms are recognised only in place of a command name.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    stptool::PrintOverview(stdout);
    return 0;
  }
  auto it = Registry().find(args[0]);
  if (it == Registry().end()) {
    std::fprintf(stderr, "stptool: unknown command '%s'\n\n", args[0].c_str());
    stptool::PrintOverview(stderr);
    return 2;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // "--help" or "-h" anywhere after the command wins, even as an option's value, so "--password
  // --help" prints the usage.
  for (const auto& a : rest) {
    if (a == "--help" || a == "-h") {
      std::fputs(it->second.usage.c_str(), stdout);
      return 0;
    }
  }
  // A command reports a usage error as std::invalid_argument (exit 2, with the usage text) and
  // any other failure as an exception with its message (exit 1).
  try {
    return it->second.run(rest);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "stptool %s: %s\n\n%s", args[0].c_str(),
                 platform::HostPathsInMessage(e.what()).c_str(), it->second.usage.c_str());
    return 2;
  } catch (const std::exception& e) {
    // Messages from the portable layers name the simulated Windows' paths on Linux.
    std::fprintf(stderr, "stptool %s: %s\n", args[0].c_str(),
                 platform::HostPathsInMessage(e.what()).c_str());
    return 1;
  }
}
