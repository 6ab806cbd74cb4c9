// The languages a product carries and which one a run speaks.
//
// en and zh-CN are built into both programs and always carried; a product may carry more (the
// builder's [product] Languages and [languages]): the string kIdLanguages lists their tags, and
// each has its texts and, when the product gives them, its display name and licence as resources
// (params/resource_names.h). A run's language is a number: kLanguageChinese (0) and
// kLanguageEnglish (2) as they always were, and kFirstCarriedLanguage + i for the i-th carried
// tag. A language's texts come from its resource when the product carries one (a publisher
// may replace even a built-in language's texts), otherwise from the built-in files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "params/product_params.h"
#include "params/translation.h"
#include "platform/os.h"

namespace params {

inline constexpr int kFirstCarriedLanguage = 100;

// How a language's texts are drawn: the wizard's Tahoma (Latin, Greek, Cyrillic), the Song face
// of the Chinese wizard, or the system's message font (the other East Asian scripts, which Tahoma
// lacks).
enum class FontRule { kTahoma, kSong, kMessageFont };

// A language the programs can recognise in the user's interface language.
struct KnownLanguage {
  const char* tag;
  std::uint16_t langid;  // its Windows language identifier
  FontRule font;
  std::uint16_t also[2];  // further identifiers that name exactly this language (0: none)
};

// clang-format off
inline constexpr KnownLanguage kKnownLanguages[] = {
    {"en", 0x0409, FontRule::kTahoma, {}},
    {"zh-CN", 0x0804, FontRule::kSong, {0x1004}},               // and Singapore
    {"de", 0x0407, FontRule::kTahoma, {}},
    {"fr", 0x040C, FontRule::kTahoma, {}},
    {"es", 0x0C0A, FontRule::kTahoma, {0x040A}},                // modern and traditional sort
    {"it", 0x0410, FontRule::kTahoma, {}},
    {"pt-BR", 0x0416, FontRule::kTahoma, {}},
    {"ru", 0x0419, FontRule::kTahoma, {}},
    {"pl", 0x0415, FontRule::kTahoma, {}},
    {"tr", 0x041F, FontRule::kTahoma, {}},
    {"nl", 0x0413, FontRule::kTahoma, {}},
    {"ja", 0x0411, FontRule::kMessageFont, {}},
    {"ko", 0x0412, FontRule::kMessageFont, {}},
    {"zh-TW", 0x0404, FontRule::kMessageFont, {0x0C04, 0x1404}},  // and Hong Kong, Macao
    // Further languages a publisher may add with a file of its own.
    {"pt", 0x0816, FontRule::kTahoma, {}},
    {"bg", 0x0402, FontRule::kTahoma, {}},
    {"ca", 0x0403, FontRule::kTahoma, {}},
    {"cs", 0x0405, FontRule::kTahoma, {}},
    {"da", 0x0406, FontRule::kTahoma, {}},
    {"el", 0x0408, FontRule::kTahoma, {}},
    {"fi", 0x040B, FontRule::kTahoma, {}},
    {"hu", 0x040E, FontRule::kTahoma, {}},
    {"nb", 0x0414, FontRule::kTahoma, {}},
    {"ro", 0x0418, FontRule::kTahoma, {}},
    {"hr", 0x041A, FontRule::kTahoma, {}},
    {"sk", 0x041B, FontRule::kTahoma, {}},
    {"sv", 0x041D, FontRule::kTahoma, {}},
    {"id", 0x0421, FontRule::kTahoma, {}},
    {"uk", 0x0422, FontRule::kTahoma, {}},
    {"sl", 0x0424, FontRule::kTahoma, {}},
    {"vi", 0x042A, FontRule::kTahoma, {}},
};
// clang-format on

// The entry of a tag (letter case ignored); nullptr when the programs do not know it.
const KnownLanguage* FindKnownLanguage(TextView tag);
// A tag a file may be carried under: 2 to 8 letters, then "-" parts of letters and digits.
bool WellFormedTag(TextView tag);

// The tags of a list as [product] Languages writes it: separated by commas or spaces.
std::vector<Text> SplitLanguageList(TextView list);
// The tags of the languages the product carries besides en and zh-CN (the string kIdLanguages).
std::vector<Text> CarriedLanguages();

// The tag of a language number ("zh-CN", "en" or a carried tag).
Text LanguageTag(int language, const std::vector<Text>& carried);
// The number of a tag among en, zh-CN and the carried ones (letter case ignored).
std::optional<int> LanguageOfTag(TextView tag, const std::vector<Text>& carried);

// Which language a run speaks, and why (for the /LOG).
struct LanguageChoice {
  int language;
  Text reason;
};
// Carrying only en and zh-CN, the code page decides (936 Chinese, else English). Otherwise the
// user's interface language matched exactly, then by its primary language, among the carried
// languages (in their order, then en, then zh-CN); with no match, the code page as before.
LanguageChoice ChooseLanguage(const std::vector<Text>& carried, std::uint16_t ui_language,
                              std::uint32_t code_page);
// The same through the current Os, or the tag given (/LANG=); nullopt for a tag not carried.
std::optional<LanguageChoice> ChooseRunLanguage(const std::optional<Text>& requested);

// How the /LOG names a language: "Chinese" and "English" for the built-in ones, else its tag.
Text LanguageLogName(const Text& tag);

// The run's language as a whole: its texts, its font rule and the product's names in it.
struct RunLanguage {
  int language = kLanguageEnglish;
  Text tag;
  Translation texts;
  FontRule font = FontRule::kTahoma;
  Text display_name;
  Text publisher;
  Text url;
  Text license;  // the product's own licence in this language; empty: the built-in terms
  // Whether the uninstaller must be told the language: not when the product carries only en and
  // zh-CN and the code page chose, as the uninstaller's own rule will.
  bool record = false;
};
RunLanguage LoadRunLanguage(int language, const ProductParams& product);

// The display name of every language the product carries: the names its shortcuts and uninstall
// entry may have been given.
std::vector<Text> AllDisplayNames(const ProductParams& product);

}  // namespace params
