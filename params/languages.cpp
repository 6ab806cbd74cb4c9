/*
 * Picks the language a run speaks and loads what comes with it. CarriedLanguages reads the
 * product's language list, and LanguageTag and LanguageOfTag map between tags and numbers by that
 * list's order. ChooseRunLanguage either takes the /LANG= tag or has ChooseLanguage match the
 * user's interface language against kKnownLanguages. LoadRunLanguage then fetches texts, display
 * name and licence from per-language resources, falling back to the built-in texts and the
 * product's English or Chinese strings. Each call to CarriedLanguages reads the string again, so
 * numbers agree between calls only while that string stays the same.
 */
#include "params/languages.h"

#include <cstdio>

#include "params/resource_names.h"
#include "platform/ascii.h"
#include "platform/text.h"

namespace params {

namespace {

// The low ten bits of a language identifier: 0x0C0A & 0x3FF and 0x040A & 0x3FF both give 0x00A.
constexpr std::uint16_t kPrimaryMask = 0x3FF;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

Text Hex(std::uint16_t langid) {
  // "0x%04X" of a 16-bit value, such as "0x0804", is six characters plus the terminator, which
  // fits in eight.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(langid));
  return platform::AsciiToText(buffer);
}

std::optional<Text> Resource(const char16_t* prefix, TextView tag) {
  platform::Os& os = platform::CurrentOs();
  const auto bytes =
      os.FindResourceBytes(LanguageResourceName(prefix, tag), ResourceTypeNumber(kRtRcData));
  if (!bytes) return std::nullopt;
  return platform::Utf8ToText(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool Matches(const KnownLanguage& known, std::uint16_t ui_language) {
  if (known.langid == ui_language) return true;
  for (std::uint16_t also : known.also) {
    // Zero marks an unused slot. Without the test, a ui_language of 0 would match every entry
    // whose also is empty.
    if (also != 0 && also == ui_language) return true;
  }
  return false;
}

}  // namespace

const KnownLanguage* FindKnownLanguage(TextView tag) {
  for (const KnownLanguage& known : kKnownLanguages) {
    if (platform::EqualsIgnoringAsciiCase(tag, platform::AsciiToText(known.tag))) return &known;
  }
  return nullptr;
}

bool WellFormedTag(TextView tag) {
  std::size_t at = 0;
  while (at < tag.size() && IsAsciiLetter(tag[at])) ++at;
  // The first part must be 2 to 8 letters, so "x-foo" fails.
  if (at < 2 || at > 8) return false;
  while (at < tag.size()) {
    if (tag[at] != u'-') return false;
    const std::size_t start = ++at;
    while (at < tag.size() && (IsAsciiLetter(tag[at]) || IsAsciiDigit(tag[at]))) ++at;
    // Each part after a "-" must have 1 to 8 letters or digits: "pt-" and "pt--BR" fail, while
    // "zh-Hant-TW" passes.
    if (at - start < 1 || at - start > 8) return false;
  }
  return true;
}

std::vector<Text> SplitLanguageList(TextView list) {
  std::vector<Text> tags;
  Text tag;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    // One step past the end reads a comma, so the last tag is still flushed. "de, fr," gives de
    // and fr, and ",," gives nothing.
    const char16_t c = i < list.size() ? list[i] : u',';
    if (c == u',' || c == u' ' || c == u'\t') {
      if (!tag.empty()) tags.push_back(std::move(tag));
      tag.clear();
    } else {
      tag += c;
    }
  }
  return tags;
}

std::vector<Text> CarriedLanguages() {
  std::vector<Text> tags;
  // With an empty carried list, LanguageOfTag matches only en and zh-CN, and those are dropped
  // here. Duplicates are kept, so in "de,de" the first de takes the number.
  for (Text& tag : SplitLanguageList(LoadParamString(kIdLanguages))) {
    // The built-in languages are carried anyway, and a tag that is not well formed cannot be one
    // the builder wrote.
    if (WellFormedTag(tag) && !LanguageOfTag(tag, {})) tags.push_back(std::move(tag));
  }
  return tags;
}

Text LanguageTag(int language, const std::vector<Text>& carried) {
  // A number outside the carried range, such as 105 with three carried tags, falls through; every
  // value but 0 then gives "en".
  if (language >= kFirstCarriedLanguage &&
      static_cast<std::size_t>(language - kFirstCarriedLanguage) < carried.size()) {
    return carried[static_cast<std::size_t>(language - kFirstCarriedLanguage)];
  }
  return IsChinese(language) ? u"zh-CN" : u"en";
}

std::optional<int> LanguageOfTag(TextView tag, const std::vector<Text>& carried) {
  for (std::size_t i = 0; i < carried.size(); ++i) {
    if (platform::EqualsIgnoringAsciiCase(tag, carried[i])) {
      return kFirstCarriedLanguage + static_cast<int>(i);
    }
  }
  if (platform::EqualsIgnoringAsciiCase(tag, u"en")) return kLanguageEnglish;
  if (platform::EqualsIgnoringAsciiCase(tag, u"zh-CN")) return kLanguageChinese;
  return std::nullopt;
}

LanguageChoice ChooseLanguage(const std::vector<Text>& carried, std::uint16_t ui_language,
                              std::uint32_t code_page) {
  const Text by_code_page = u"code page " + platform::AsciiToText(std::to_string(code_page));
  // With nothing carried, the reason reads, for example, "code page 936".
  if (carried.empty()) return {LanguageFromCodePage(code_page), by_code_page};
  // The candidates in the order they are tried.
  std::vector<std::pair<int, const KnownLanguage*>> candidates;
  // A carried tag missing from kKnownLanguages gets a null entry and can never be matched, though
  // it can still be chosen with /LANG=.
  for (std::size_t i = 0; i < carried.size(); ++i) {
    candidates.emplace_back(kFirstCarriedLanguage + static_cast<int>(i),
                            FindKnownLanguage(carried[i]));
  }
  candidates.emplace_back(kLanguageEnglish, FindKnownLanguage(u"en"));
  candidates.emplace_back(kLanguageChinese, FindKnownLanguage(u"zh-CN"));
  const Text ui = Hex(ui_language);
  for (const auto& [language, known] : candidates) {
    if (known != nullptr && Matches(*known, ui_language)) {
      return {language, u"the user's interface language " + ui};
    }
  }
  // This runs only after the exact pass has tried every candidate, so an exact match late in the
  // list beats a primary match early in it. For example, 0x0807 shares the primary 0x007 with de's
  // 0x0407.
  for (const auto& [language, known] : candidates) {
    if (known != nullptr && (known->langid & kPrimaryMask) == (ui_language & kPrimaryMask)) {
      return {language, u"the primary language of the user's interface language " + ui};
    }
  }
  return {LanguageFromCodePage(code_page),
          by_code_page + u"; the user's interface language " + ui + u" is not carried"};
}

std::optional<LanguageChoice> ChooseRunLanguage(const std::optional<Text>& requested) {
  const std::vector<Text> carried = CarriedLanguages();
  if (requested) {
    const std::optional<int> language = LanguageOfTag(*requested, carried);
    // A tag that is neither carried nor built in gives nullopt.
    if (!language) return std::nullopt;
    return LanguageChoice{*language, u"/LANG=" + *requested};
  }
  platform::Os& os = platform::CurrentOs();
  return ChooseLanguage(carried, os.UserUiLanguage(), os.GetACP());
}

Text LanguageLogName(const Text& tag) {
  if (tag == u"zh-CN") return u"Chinese";
  if (tag == u"en") return u"English";
  return tag;
}

RunLanguage LoadRunLanguage(int language, const ProductParams& product) {
  RunLanguage run;
  run.language = language;
  const std::vector<Text> carried = CarriedLanguages();
  run.tag = LanguageTag(language, carried);
  // record is false only when nothing is carried and the language equals the code page's choice.
  // On code page 936, language 0 gives false and /LANG=en gives true.
  run.record = !carried.empty() || language != LanguageFromCodePage(platform::CurrentOs().GetACP());
  const bool chinese = IsChinese(language);
  if (std::optional<Text> texts = Resource(kLanguageTextsPrefix, run.tag)) {
    std::vector<TranslationProblem> ignored;  // the builder refused files with problems
    // A texts resource wins even for en or zh-CN.
    run.texts = Translation::Parse(platform::TextToUtf8(*texts), &ignored);
  } else {
    run.texts = chinese ? BuiltInChinese() : BuiltInEnglish();
  }
  const KnownLanguage* known = FindKnownLanguage(run.tag);
  // A tag missing from the table is drawn in Tahoma.
  run.font = known != nullptr ? known->font : FontRule::kTahoma;
  // Every language but Chinese, carried ones included, takes the English publisher and URL.
  run.publisher = chinese ? product.PublisherNameCn : product.PublisherName;
  run.url = chinese ? product.PublisherUrlCn : product.PublisherUrl;
  if (chinese) {
    run.display_name = product.DisplayNameCn;
    run.license = product.LicenseCn;
  } else if (language == kLanguageEnglish) {
    run.display_name = product.DisplayNameEn;
    run.license = product.License;
  } else {
    // The product's own texts of a carried language default to the English ones.
    run.display_name = Resource(kLanguageNamePrefix, run.tag).value_or(product.DisplayNameEn);
    run.license = Resource(kLanguageLicensePrefix, run.tag).value_or(product.License);
  }
  return run;
}

std::vector<Text> AllDisplayNames(const ProductParams& product) {
  // The names are not deduplicated, so a carried name equal to the English one appears twice.
  std::vector<Text> names = {product.DisplayNameEn, product.DisplayNameCn};
  for (const Text& tag : CarriedLanguages()) {
    if (std::optional<Text> name = Resource(kLanguageNamePrefix, tag)) names.push_back(*name);
  }
  return names;
}

}  // namespace params
