/*
 * Writes the run log line by line as UTF-8. A failed write drops the file, so later lines are
 * ignored and the run goes on. The helpers pick the default log path and open the log a command
 * line asks for, reporting on standard error when it cannot be written. They also build the header
 * lines, with a local time and UTC offset formatted by hand.
 */
#include "install/install_log.h"

#include <cmath>
#include <ctime>
#include <string>

#include "platform/text.h"

namespace install {

bool InstallLog::Open(const Text& path) {
  file_ = platform::CurrentOs().CreateFileForWrite(path);
  if (!file_) return false;
  path_ = path;
  static const std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
  if (!file_->Write(kBom, sizeof kBom)) file_.reset();
  return file_ != nullptr;
}

void InstallLog::Line(std::initializer_list<TextView> pieces) {
  if (!file_) return;
  Text text;
  for (TextView piece : pieces) text += piece;
  const std::string line = platform::TextToUtf8(text) + "\r\n";
  // After a failed write the file is released and every later line is dropped.
  if (!file_->Write(line.data(), static_cast<std::uint32_t>(line.size()))) file_.reset();
}

Text DefaultLogPath(const Text& temp_folder, const Text& exe_base_name, TextView suffix) {
  Text folder = temp_folder;
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder + exe_base_name + Text(suffix);
}

void OpenRequestedLog(InstallLog& log, const std::optional<Text>& requested,
                      const Text& exe_base_name, TextView suffix) {
  // No value means no /LOG; an empty value means the default path in the temporary folder.
  if (!requested) return;
  platform::Os& os = platform::CurrentOs();
  const Text path =
      requested->empty() ? DefaultLogPath(os.GetTempPath(), exe_base_name, suffix) : *requested;
  if (log.Open(path)) return;
  const std::uint32_t error = os.GetLastError();
  Text reason = os.SystemErrorMessage(error);
  // Trailing line ends, spaces and dots are trimmed so the message fits inside the parentheses; an
  // empty message becomes the error number.
  while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r' ||
                             reason.back() == u' ' || reason.back() == u'.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = u"error " + NumberText(error);
  os.WriteStandardError(platform::TextToUtf8(u"Cannot write the log " + path + u" (" + reason +
                                             u"); the run goes on without it.\n"));
}

Text LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = *std::localtime(&now);
  std::tm utc = *std::gmtime(&now);
  // Copying the daylight flag keeps mktime from shifting the result by an hour. At UTC+1 the
  // difference is 3600 s, which gives 60 minutes and "+01:00".
  utc.tm_isdst = local.tm_isdst;
  // mktime reads the UTC fields as local time: the difference is the offset.
  const long offset = std::lround(std::difftime(now, std::mktime(&utc)) / 60);
  const long magnitude = offset < 0 ? -offset : offset;
  // By hand: printf's formatting would weigh more in the setup program than the rest of the log.
  const auto two = [](long n) { return std::string{char('0' + n / 10 % 10), char('0' + n % 10)}; };
  const std::string text = std::to_string(local.tm_year + 1900) + "-" + two(local.tm_mon + 1) +
                           "-" + two(local.tm_mday) + " " + two(local.tm_hour) + ":" +
                           two(local.tm_min) + ":" + two(local.tm_sec) + " " +
                           (offset < 0 ? "-" : "+") + two(magnitude / 60) + ":" +
                           two(magnitude % 60);
  return platform::AsciiToText(text);
}

void WriteRunHeader(InstallLog& log, const Text& product, const Text& version) {
  log.Line({u"Started: ", LocalTimeText()});
  log.Line({u"Product: ", product, u" ", version});
  log.Line({u"Windows: ", platform::CurrentOs().WindowsVersionText()});
}

Text NumberText(std::int64_t n) { return platform::AsciiToText(std::to_string(n)); }

}  // namespace install
