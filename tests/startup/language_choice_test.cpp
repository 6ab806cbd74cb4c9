// Which language a run speaks: the user's interface language among the carried ones, the code
// page when only the built-in two are carried or nothing matches, /LANG= over both; and the run
// in that language, on the simulated Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/languages.h"
#include "params/resource_names.h"
#include "platform/sim/sim_windows.h"
#include "platform/text.h"
#include "startup/setup_entry.h"
#include "ui/headless_backend.h"

namespace {

using params::kStringTableLanguage;
using platform::Text;

TEST(LanguageChoiceTest, InterfaceLanguageThenPrimaryThenCodePage) {
  struct Row {
    std::uint16_t ui;
    std::vector<Text> carried;
    std::uint32_t code_page;
    const char* tag;
    const char* why;  // the start of the reason
  };
  const std::vector<Text> none;
  const std::vector<Text> de_ja_pt = {u"de", u"ja", u"pt-BR"};
  const std::vector<Text> asia = {u"ja", u"ko", u"zh-TW"};
  const Row rows[] = {
      // The two built-in languages only: the code page, whatever the interface language.
      {0x0407, none, 1252, "en", "code page 1252"},
      {0x0409, none, 936, "zh-CN", "code page 936"},
      {0x0804, none, 1252, "en", "code page 1252"},
      // Exactly, then by the primary language.
      {0x0407, de_ja_pt, 1252, "de", "the user's interface language 0x0407"},
      {0x0C07, de_ja_pt, 1252, "de",
       "the primary language of the user's interface language 0x0C07"},
      {0x0411, de_ja_pt, 932, "ja", "the user's interface language 0x0411"},
      {0x0416, de_ja_pt, 1252, "pt-BR", "the user's interface language 0x0416"},
      {0x0816, de_ja_pt, 1252, "pt-BR", "the primary language"},
      // The built-in languages are carried too.
      {0x0409, de_ja_pt, 936, "en", "the user's interface language 0x0409"},
      {0x0809, de_ja_pt, 1252, "en", "the primary language"},
      {0x0804, de_ja_pt, 1252, "zh-CN", "the user's interface language 0x0804"},
      // Not carried: the code page as before.
      {0x040C, de_ja_pt, 1252, "en", "code page 1252; the user's interface language 0x040C is not"},
      {0x0412, de_ja_pt, 949, "en", "code page 949"},
      {0x0419, de_ja_pt, 936, "zh-CN", "code page 936"},
      // Chinese: Hong Kong and Macao read Traditional, Singapore Simplified.
      {0x0C04, asia, 950, "zh-TW", "the user's interface language 0x0C04"},
      {0x1404, asia, 950, "zh-TW", "the user's interface language"},
      {0x1004, asia, 936, "zh-CN", "the user's interface language 0x1004"},
      {0x0404, asia, 950, "zh-TW", "the user's interface language"},
      {0x0412, asia, 949, "ko", "the user's interface language"},
      // A publisher's language the programs do not know matches nothing.
      {0x0407, {u"x-klingon"}, 1252, "en", "code page 1252"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.ui) + " " + row.tag);
    const params::LanguageChoice c = params::ChooseLanguage(row.carried, row.ui, row.code_page);
    EXPECT_EQ(platform::TextToUtf8(params::LanguageTag(c.language, row.carried)), row.tag);
    EXPECT_EQ(platform::TextToUtf8(c.reason).rfind(row.why, 0), 0u)
        << platform::TextToUtf8(c.reason);
  }
}

// A product carrying de and ja (texts as the builder writes them) on the simulated Windows.
class LanguageRunTest : public ::testing::Test {
 protected:
  LanguageRunTest() {
    os_.SetResString(params::kIdWindowClass, kStringTableLanguage, u"DemoClass");
    os_.SetResString(params::kIdWindowTitle, kStringTableLanguage, u"Demo");
    os_.SetResString(params::kIdDisplayNameEn, kStringTableLanguage, u"Demo");
    os_.SetResString(params::kIdDisplayNameCn, kStringTableLanguage, u"演示");
    os_.SetResString(params::kIdLanguages, kStringTableLanguage, u"de, ja");
    Carry(u"de",
          "Next=&Weiter >\nFormCaption=Installation - %1\nBadSwitch=Schalter %1?\n"
          "SetupUsage=Verwendung\nSetupCaption=Setup\n");
    Carry(u"ja", "Next=次へ(&N) >\nFormCaption=セットアップ - %1\n");
    os_.SetResource(params::LanguageResourceName(params::kLanguageNamePrefix, u"ja"),
                    params::ResourceTypeNumber(params::kRtRcData), Bytes("デモ"));
  }
  static platform::Bytes Bytes(const std::string& s) { return platform::Bytes(s.begin(), s.end()); }
  void Carry(const Text& tag, const std::string& texts) {
    os_.SetResource(params::LanguageResourceName(params::kLanguageTextsPrefix, tag),
                    params::ResourceTypeNumber(params::kRtRcData), Bytes(texts));
  }
  // A control's last text; the form is gone once the run ends.
  Text TextOf(const Text& name) {
    Text text = u"(none)";
    for (ui::ControlId id : ui_.CreationOrder()) {
      if (ui_.State(id).name == name) text = ui_.State(id).text;
    }
    return text;
  }
  int Run(const Text& arguments) {
    os_.SetCommandLine(u"setup.exe " + arguments);
    ui_.Post([this] { ui_.Click(u"btnClose"); });
    return startup::RunSetup(ui_);
  }

  platform::SimWindows os_;
  platform::ScopedOs scoped_{os_};
  ui::HeadlessBackend ui_;
};

TEST_F(LanguageRunTest, TheWizardSpeaksTheChosenLanguageWithItsOwnName) {
  os_.SetUserUiLanguage(0x0407);
  EXPECT_EQ(Run(u""), 0);
  EXPECT_EQ(TextOf(u"Form1"), u"Installation - Demo") << "no German name given: the English one";
  EXPECT_EQ(TextOf(u"btnNext"), u"&Weiter >");
}

TEST_F(LanguageRunTest, LangSwitchChoosesAndAnUnknownTagIsABadSwitch) {
  os_.SetUserUiLanguage(0x0407);
  EXPECT_EQ(Run(u"/lang=JA"), 0);
  EXPECT_EQ(TextOf(u"Form1"), u"セットアップ - デモ");
  // A language the product does not carry: the usage in the language the run would speak.
  ASSERT_TRUE(os_.MessageBoxes().empty());
  EXPECT_EQ(Run(u"/LANG=fr"), 1);
  ASSERT_EQ(os_.MessageBoxes().size(), 1u);
  EXPECT_EQ(os_.MessageBoxes()[0].text, u"Schalter /LANG=fr?\n\nVerwendung");
}

}  // namespace
