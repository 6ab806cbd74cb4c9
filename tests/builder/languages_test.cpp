// The language files: every shipped file complete and using the values the English text uses,
// and the reader's refusals, which the builder reports for a publisher's file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/shipped_languages.h"
#include "params/translation.h"
#include "platform/text.h"

namespace {

using params::Translation;
using params::TranslationProblem;

std::vector<params::LanguageFile> AllFiles() {
  std::vector<params::LanguageFile> files;
  for (const auto& f : params::BuiltInLanguageFiles()) files.push_back(f);
  for (const auto& f : builder::ShippedLanguageFiles()) files.push_back(f);
  return files;
}

std::string Describe(const std::vector<TranslationProblem>& problems) {
  std::string out;
  for (const auto& p : problems) out += std::to_string(p.line) + " " + p.key + ": " + p.what + "\n";
  return out;
}

TEST(LanguageFilesTest, EveryShippedFileIsCompleteAndTakesTheEnglishValues) {
  const std::vector<params::LanguageFile> files = AllFiles();
  ASSERT_EQ(files.size(), 14u);
  const Translation& english = params::BuiltInEnglish();
  for (const params::LanguageFile& file : files) {
    SCOPED_TRACE(file.tag);
    std::vector<TranslationProblem> problems;
    const Translation t = Translation::Parse(file.text, &problems);
    EXPECT_TRUE(problems.empty()) << Describe(problems);
    for (const params::TranslationKey& key : params::kTranslationKeys) {
      EXPECT_FALSE(t.Raw(key.key).empty()) << key.key;
      // The Chinese file is the wizard's original, whose sentences are composed differently.
      if (std::string_view(file.tag) == "zh-CN") continue;
      EXPECT_EQ(params::ArgumentsUsed(t.Raw(key.key)), params::ArgumentsUsed(english.Raw(key.key)))
          << key.key;
    }
    // The buttons carry an accelerator where the English ones do.
    for (const char* key : {"Back", "Next", "Agree", "Install", "Finish", "Browse"}) {
      if (std::string_view(file.tag) == "zh-CN") break;  // the original has none on most
      EXPECT_NE(t.Raw(key).find(u'&'), platform::Text::npos) << key;
    }
  }
}

TEST(LanguageFilesTest, ReaderNamesEveryProblemWithItsLineAndKey) {
  // A complete file, then one broken line per case.
  std::string complete;
  for (const params::TranslationKey& key : params::kTranslationKeys) {
    complete += std::string(key.key) + "=x\n";
  }
  struct Row {
    std::string text;
    int line;
    std::string key;
    std::string what;
  };
  const std::size_t n = std::size(params::kTranslationKeys);
  const int next = static_cast<int>(n) + 1;
  const Row rows[] = {
      {complete + "Nxt=Weiter\n", next, "Nxt", "unknown key"},
      {complete + "Next=again\n", next, "Next", "given twice (first at line 4)"},
      {complete + "just words\n", next, "", "expected KEY=TEXT or a # comment"},
      {complete + "\n", 0, "", ""},
      {complete.substr(0, complete.find("Next=")) + complete.substr(complete.find("Cancel=")), 0,
       "Next", "missing"},
      {complete + "# Welcome=%3\n", 0, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<TranslationProblem> problems;
    Translation::Parse(row.text, &problems);
    if (row.what.empty()) {
      EXPECT_TRUE(problems.empty()) << Describe(problems);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << Describe(problems);
    EXPECT_EQ(problems[0].line, row.line);
    EXPECT_EQ(problems[0].key, row.key);
    EXPECT_EQ(problems[0].what, row.what);
  }
  // Values the key does not have: each one named, the file's other texts still read.
  std::string wrong = complete;
  wrong.replace(wrong.find("Welcome=x"), 9, "Welcome=%1 %3");
  wrong.replace(wrong.find("Back=x"), 6, "Back=%1");
  std::vector<TranslationProblem> problems;
  const Translation t = Translation::Parse(wrong, &problems);
  ASSERT_EQ(problems.size(), 2u) << Describe(problems);
  EXPECT_EQ(problems[0].key, "Back");
  EXPECT_EQ(problems[0].what, "uses %1, but Back takes no values");
  EXPECT_EQ(problems[1].key, "Welcome");
  EXPECT_EQ(problems[1].what, "uses %3, but Welcome takes 2 values, %1 to %2");
  EXPECT_EQ(t.Raw("Next"), u"x");
}

TEST(LanguageFilesTest, TextsReadAsWrittenWithBreaksTabsAndValues) {
  std::vector<TranslationProblem> problems;
  const Translation t = Translation::Parse(
      "\xEF\xBB\xBF  Welcome =  Hallo %1 (%2), 100% \\n%TEMP%\\tC:\\Daten\\\\server  \r\n",
      &problems);
  EXPECT_EQ(t.Format("Welcome", {u"P", u"1.0"}),
            u"Hallo P (1.0), 100% \n%TEMP%\tC:\\Daten\\\\server");
  // A value the caller does not pass is empty.
  EXPECT_EQ(params::FormatText(u"a%2b", std::vector<platform::Text>{u"x"}), u"ab");
  // Written again, the texts read back the same.
  const Translation again = Translation::Parse(t.Serialize(), &problems);
  EXPECT_EQ(again.Raw("Welcome"), t.Raw("Welcome"));
}

}  // namespace
