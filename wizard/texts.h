// Every text the wizard shows, from the run's language file (params/translation.h), and the few
// font and position changes that go with the Chinese and the other layouts. Chosen once, when
// the form is created.
#pragma once

#include <optional>
#include <vector>

#include "params/translation.h"
#include "platform/os.h"

namespace wizard {

using platform::Text;

// The captions and messages the form keeps in fields.
struct FieldTexts {
  Text CaptionBack;
  Text CaptionNext;
  Text CaptionCancel;
  Text CaptionAgree;
  Text CaptionFinish;
  Text CaptionInstall;
  Text MsgFolderError;
  Text MsgExtractError;
  Text MsgDamagedSetup;
  Text BrowsePrompt;
  Text FreeSpaceText;  // %1: the free space
};
FieldTexts FieldTextsFor(const params::Translation& texts);

// What the product's texts are composed of.
struct ProductTexts {
  Text DisplayName;
  Text Version;
  Text NeedSize;
};

// The wizard's caption, which is also the application title.
Text FormCaption(const params::Translation& texts, const Text& display_name);

// A control's text replaced by the language set-up.
struct ControlText {
  const char16_t* control;
  Text text;
};
// Every text of the pages (the Chinese file holds the layout's own texts where the Chinese
// wizard keeps them).
std::vector<ControlText> ControlTexts(const params::Translation& texts,
                                      const ProductTexts& product);

// A control's position, font or visibility changed by the language set-up; unset fields stay.
struct LayoutChange {
  const char16_t* control;
  std::optional<int> left;
  std::optional<int> top;
  std::optional<Text> font_name;
  std::optional<int> font_height;  // pixels
  std::optional<bool> visible;
  std::optional<int> width;
  std::optional<int> height = std::nullopt;
};
// language: 0 the Chinese layout, any other the English one; the languages a product carries
// besides en and zh-CN, whose words run longer, widen the buttons and check boxes within it and
// give the last page's texts a third line (they wrap earlier at some scales than at 96 DPI).
std::vector<LayoutChange> LayoutChanges(int language);

// The built-in licence agreement, one paragraph per line; blank lines are empty texts. The
// closing line names the publisher as the holder of all rights.
std::vector<Text> LicenseAgreement(int language, const Text& display_name, bool freeware,
                                   const Text& publisher);
// A product's own licence text (lines ended by CRLF) as the lines of the licence box.
std::vector<Text> LicenseLines(const Text& license);

// What /? shows: the switches and exit codes of setup.exe.
Text SetupUsage(const params::Translation& texts);

// The message when the product runs, before the wizard opens: the English text names the English
// window title whichever edition runs.
Text SetupRunningMessage(const params::Translation& texts, const Text& running_title,
                         const Text& window_title);

}  // namespace wizard
