/*
 * Turns this process's command line into a CommandLine value. ArgumentsOf drops the program's
 * name, ParseArguments walks what is left one argument at a time, and ParseProcessCommandLine
 * chains the two over the current Os's command line. ParseArguments skips blanks, lets an unquoted
 * /D= swallow the rest of the line, and otherwise has ReadArgument strip the quotes before it
 * matches the switch names. NoteBadSwitch keeps only the first unusable switch, so a later one
 * never replaces it.
 */
#include "params/command_line.h"

#include "params/product_params.h"
#include "platform/ascii.h"

namespace params {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool StartsWithIgnoringCase(TextView text, TextView prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// One argument from position at: quotes start and end quoted runs, in which blanks do not end the
// argument, and are removed.
Text ReadArgument(TextView text, std::size_t& at) {
  Text argument;
  bool quoted = false;
  for (; at < text.size(); ++at) {
    const char16_t c = text[at];
    if (c == u'"') {
      // A quote only toggles the mode and is dropped, so /D="C:\My Dir" reads as /D=C:\My Dir, and
      // "a"b"c" as abc.
      quoted = !quoted;
    } else if (IsBlank(c) && !quoted) {
      // at is left on the blank, and the caller's loop skips it before the next argument.
      break;
    } else {
      argument += c;
    }
  }
  return argument;
}

void NoteBadSwitch(CommandLine& result, TextView argument) {
  if (result.bad_switch.empty()) result.bad_switch = Text(argument);
}

}  // namespace

bool IsAbsoluteFolder(TextView path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\') return true;
  // Example "\\srv\share": the next backslash is at 5, which is past 2, so the server name is not
  // empty, and a non-backslash follows it. "\\srv\" fails because nothing follows.
  if (path.size() < 5 || path[0] != u'\\' || path[1] != u'\\') return false;
  const std::size_t share = path.find(u'\\', 2);
  return share != TextView::npos && share > 2 && share + 1 < path.size() &&
         path[share + 1] != u'\\';
}

CommandLine ParseArguments(TextView text) {
  CommandLine result;
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size()) break;
    // A quote right after "/D=" sends the switch through ReadArgument, which ends it at the
    // closing quote. A bare "/D=" at the end of the line lands here with an empty folder, which
    // IsAbsoluteFolder refuses.
    if (StartsWithIgnoringCase(text.substr(at), u"/D=") &&
        (at + 3 >= text.size() || text[at + 3] != u'"')) {
      // Unquoted: the folder is the rest of the line, so it may hold spaces.
      TextView rest = text.substr(at + 3);
      while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
      result.setup_dir = Text(rest);
      // The switch is reported as written, from /D= to the end of the line, trailing blanks
      // included.
      if (!IsAbsoluteFolder(rest)) NoteBadSwitch(result, text.substr(at));
      break;
    }
    // ReadArgument moves at past the argument. A repeated switch overwrites the earlier value, so
    // the last one wins.
    const Text argument = ReadArgument(text, at);
    const TextView a = argument;
    if (platform::EqualsIgnoringAsciiCase(a, u"/S")) {
      result.silent = true;
    } else if (platform::EqualsIgnoringAsciiCase(a, u"/?") ||
               platform::EqualsIgnoringAsciiCase(a, u"/HELP")) {
      result.help = true;
    } else if (StartsWithIgnoringCase(a, u"/D=")) {
      result.setup_dir = argument.substr(3);
      if (!IsAbsoluteFolder(*result.setup_dir)) NoteBadSwitch(result, a);
    } else if (platform::EqualsIgnoringAsciiCase(a, u"/LOG")) {
      // An empty text asks for the default log file. A later /LOG=FILE replaces it.
      result.log_file = Text();
    } else if (StartsWithIgnoringCase(a, u"/LANG=")) {
      // "/LANG=" alone is six characters and leaves language unset.
      if (a.size() > 6) {
        result.language = argument.substr(6);
      } else {
        NoteBadSwitch(result, a);
      }
    } else if (StartsWithIgnoringCase(a, u"/LOG=")) {
      result.log_file = argument.substr(5);
      // An empty /LOG= still leaves log_file set to empty text, the same value a bare /LOG gives.
      if (result.log_file->empty()) NoteBadSwitch(result, a);
    } else {
      result.others.push_back(argument);
    }
  }
  return result;
}

TextView ArgumentsOf(TextView command_line) {
  std::size_t at = 0;
  if (!command_line.empty() && command_line[0] == u'"') {
    // Quoted, the name ends at the closing quote, as Windows splits it.
    const std::size_t close = command_line.find(u'"', 1);
    // Without a closing quote the whole line counts as the name, so there are no arguments.
    at = close == TextView::npos ? command_line.size() : close + 1;
  } else {
    while (at < command_line.size() && !IsBlank(command_line[at])) ++at;
  }
  while (at < command_line.size() && IsBlank(command_line[at])) ++at;
  return command_line.substr(at);
}

CommandLine ParseProcessCommandLine() {
  const Text line = platform::CurrentOs().GetCommandLine();
  // The view returned by ArgumentsOf points into line, which stays alive until ParseArguments
  // returns.
  return ParseArguments(ArgumentsOf(line));
}

Text BadSwitchMessage(const Translation& texts, const Text& bad_switch, const Text& usage) {
  return texts.Format("BadSwitch", {bad_switch}) + u"\n\n" + usage;
}

}  // namespace params
