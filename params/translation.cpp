/*
 * Reads a language file line by line into a Translation whose texts sit by their position in
 * kTranslationKeys, collecting one problem per faulty line and one per key never given. Serialize
 * writes the texts back in the same KEY=TEXT form, escaping line breaks and tabs so that Parse
 * turns them back. FormatText puts values in place of %1 to %9 when the programs show a text. The
 * built-in en and zh-CN translations are each parsed once, on first use, from
 * BuiltInLanguageFiles.
 */
#include "params/translation.h"

#include <algorithm>

#include "platform/text.h"

namespace params {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Only the end drops a carriage return, so a line ending in CRLF reads like one ending in LF.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

const TranslationKey* FindKey(std::string_view key) {
  for (const TranslationKey& k : kTranslationKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

// The pointer must come from kTranslationKeys, as FindKey's do; the difference is the index into
// texts_ and into Parse's lines.
std::size_t IndexOf(const TranslationKey* key) {
  return static_cast<std::size_t>(key - std::begin(kTranslationKeys));
}

// \n and \t become a line break and a tab; every other backslash stays, so that paths such as
// C:\... and \\server\share read as they are written.
Text Unescape(std::string_view utf8) {
  const Text text = platform::Utf8ToText(utf8);
  Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'n' || text[i + 1] == u't')) {
      out += text[i + 1] == u'n' ? u'\n' : u'\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Escape(const Text& text) {
  Text out;
  for (char16_t c : text) {
    if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\t') {
      out += u"\\t";
    } else {
      out += c;
    }
  }
  return platform::TextToUtf8(out);
}

std::string ValuesOf(int arguments) {
  if (arguments == 0) return "takes no values";
  if (arguments == 1) return "takes one value, %1";
  return "takes " + std::to_string(arguments) + " values, %1 to %" + std::to_string(arguments);
}

}  // namespace

Text FormatText(TextView pattern, std::span<const Text> values) {
  Text out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' &&
        pattern[i + 1] <= u'9') {
      // Zero-based: "%2" takes values[1]. Only one digit is read, so "%12" is the first value
      // followed by "2".
      const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - u'1');
      if (n < values.size()) out += values[n];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::vector<int> ArgumentsUsed(TextView pattern) {
  std::vector<int> used;
  // Stopping before the last unit means a trailing "%" is never taken for an argument.
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == u'%' && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
      used.push_back(pattern[i + 1] - u'0');
      ++i;
    }
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

Translation Translation::Parse(std::string_view text, std::vector<TranslationProblem>* problems) {
  Translation t;
  std::vector<int> lines(std::size(kTranslationKeys), 0);  // where each key was given
  // Skipping the UTF-8 byte order mark keeps the first key comparable.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted too, so each problem names the file's real line.
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // With no newline left this is the last line, and the whole rest is consumed.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problems->push_back({number, "", "expected KEY=TEXT or a # comment"});
      continue;
    }
    const std::string key(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    const TranslationKey* known = FindKey(key);
    if (known == nullptr) {
      problems->push_back({number, key, "unknown key"});
      continue;
    }
    // A value that does not come back unchanged from UTF-8 to text and back to UTF-8 is refused.
    if (platform::TextToUtf8(platform::Utf8ToText(value)) != value) {
      problems->push_back({number, key, "the text is not UTF-8"});
      continue;
    }
    // 0 means not given yet, which no real line has since numbering starts at 1; a repeated key
    // keeps its first text.
    if (const int first = lines[IndexOf(known)]; first != 0) {
      problems->push_back(
          {number, key, "given twice (first at line " + std::to_string(first) + ")"});
      continue;
    }
    lines[IndexOf(known)] = number;
    Text unescaped = Unescape(value);
    for (int n : ArgumentsUsed(unescaped)) {
      // The text is still stored: for FormCaption, which takes 1, "%2" reports "uses %2, but
      // FormCaption takes one value, %1".
      if (n > known->arguments) {
        problems->push_back(
            {number, key,
             "uses %" + std::to_string(n) + ", but " + key + " " + ValuesOf(known->arguments)});
      }
    }
    t.texts_[IndexOf(known)] = std::move(unescaped);
  }
  for (const TranslationKey& k : kTranslationKeys) {
    if (lines[IndexOf(&k)] == 0) problems->push_back({0, k.key, "missing"});
  }
  return t;
}

const Text& Translation::Raw(std::string_view key) const {
  // A static empty text lets an unknown key still return a reference.
  static const Text kNone;
  const TranslationKey* known = FindKey(key);
  return known == nullptr ? kNone : texts_[IndexOf(known)];
}

Text Translation::Format(std::string_view key, std::initializer_list<Text> values) const {
  return FormatText(Raw(key), std::span<const Text>(values.begin(), values.size()));
}

std::string Translation::Serialize() const {
  std::string out;
  for (const TranslationKey& k : kTranslationKeys) {
    out += std::string(k.key) + "=" + Escape(texts_[IndexOf(&k)]) + "\n";
  }
  return out;
}

namespace {

Translation BuiltIn(std::string_view tag) {
  for (const LanguageFile& file : BuiltInLanguageFiles()) {
    if (file.tag == tag) {
      std::vector<TranslationProblem> ignored;  // the table test keeps the built-in files whole
      return Translation::Parse(file.text, &ignored);
    }
  }
  // A tag with no built-in file gives a translation whose every text is empty.
  return Translation();
}

}  // namespace

const Translation& BuiltInEnglish() {
  // A function-local static is parsed on the first call only.
  static const Translation english = BuiltIn("en");
  return english;
}

const Translation& BuiltInChinese() {
  static const Translation chinese = BuiltIn("zh-CN");
  return chinese;
}

}  // namespace params
