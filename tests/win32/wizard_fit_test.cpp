// Every text of the wizard fits its control in every language stptool ships: the real controls
// of the form, each text measured with the font the control draws it in (GetTextExtentPoint32,
// DrawText for the wrapped labels), the product's strings served as a built setup carries them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "builder/shipped_languages.h"
#include "params/languages.h"
#include "params/resource_names.h"
#include "platform/ascii.h"
#include "platform/text.h"
#include "platform/win32/win32_os.h"
#include "platform/win32/windows_api.h"
#include "ui/win32_backend.h"
#include "wizard/setup_form.h"

namespace {

using platform::Text;

constexpr UINT kWmDpiChanged = 0x02E0;  // WM_DPICHANGED, which older headers lack

// The Windows of this process with the resources of a setup that carries every shipped language.
class ProductOs : public platform::Win32Os {
 public:
  std::optional<Text> LoadResString(std::uint32_t id, std::uint16_t) override {
    const auto it = strings.find(id);
    if (it == strings.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::span<const std::uint8_t>> FindResourceBytes(const Text& name,
                                                                 const Text&) override {
    const auto it = resources.find(platform::AsciiUpper(name));
    if (it == resources.end()) return std::nullopt;
    return std::span<const std::uint8_t>(it->second);
  }
  std::map<std::uint32_t, Text> strings;
  std::map<Text, platform::Bytes> resources;
};

struct Measured {
  SIZE extent;      // one line
  int wrapped = 0;  // the height of the text wrapped at the given width
};

Measured Measure(HWND window, const Text& text, int wrap_width) {
  HDC dc = ::GetDC(window);
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  Text shown;  // an ampersand marks the accelerator and is not drawn
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  const std::wstring wide(shown.begin(), shown.end());
  Measured m{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &m.extent);
  if (wrap_width > 0) {
    RECT r{0, 0, wrap_width, 0};
    const std::wstring raw(text.begin(), text.end());
    m.wrapped = ::DrawTextW(dc, raw.c_str(), static_cast<int>(raw.size()), &r,
                            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  }
  if (old != nullptr) ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return m;
}

// What does not fit on the form of one language laid out at dpi, one line each.
std::vector<std::string> Overflows(wizard::TForm1& form, int dpi) {
  std::vector<std::string> found;
  const auto report = [&found](const ui::Control& c, const Text& text, const std::string& what) {
    found.push_back(platform::TextToUtf8(c.Name()) + " \"" + platform::TextToUtf8(text) +
                    "\": " + what);
  };
#define FIT_CONTROL_ADDRESS(name, type, parent, layout) &form.name,
  const std::vector<ui::Control*> controls = {WIZARD_TFORM1_CONTROLS(FIT_CONTROL_ADDRESS)};
#undef FIT_CONTROL_ADDRESS
  // What a button draws beside its text: the check box with its gap, the group box's frame and
  // inset, a push button's edges; drawn at the window's DPI.
  const int check_box = ::MulDiv(::GetSystemMetrics(SM_CXMENUCHECK) + 4, dpi, 96);
  const int group_box = ::MulDiv(16, dpi, 96);
  const int push_button = ::MulDiv(8, dpi, 96);
  for (ui::Control* c : controls) {
    const Text& text = c->GetText();
    if (text.empty() || !c->Visible()) continue;
    const auto window = reinterpret_cast<HWND>(c->WindowHandle());
    wchar_t cls[32] = {};
    ::GetClassNameW(window, cls, 32);
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const std::wstring kind = cls;
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    if (kind == L"Button") {
      const LONG type = style & BS_TYPEMASK;
      std::vector<Text> captions = {text};
      // The Next button changes its caption from page to page.
      if (c == &form.btnNext) {
        captions = {form.FCaptionNext, form.FCaptionAgree, form.FCaptionInstall,
                    form.FCaptionFinish};
      }
      for (const Text& caption : captions) {
        const Measured m = Measure(window, caption, 0);
        const int needed =
            m.extent.cx + (type == BS_GROUPBOX                              ? group_box
                           : type == BS_AUTOCHECKBOX || type == BS_CHECKBOX ? check_box
                                                                            : push_button);
        if (needed > width) {
          report(*c, caption,
                 std::to_string(needed) + " pixels wide, the control " + std::to_string(width));
        }
      }
    } else if (kind == L"Static") {
      if (c->GetStyle().word_wrap) {
        const Measured m = Measure(window, text, width);
        if (m.wrapped > height) {
          report(*c, text,
                 "wraps to " + std::to_string(m.wrapped) + " pixels, the label is " +
                     std::to_string(height) + " high");
        }
      } else {
        // A label that sizes itself to its text must stay inside its parent.
        RECT r{};
        ::GetWindowRect(window, &r);
        POINT corner{r.left, r.top};
        ::ScreenToClient(::GetParent(window), &corner);
        RECT parent{};
        ::GetClientRect(::GetParent(window), &parent);
        const Measured m = Measure(window, text, 0);
        if (corner.x + m.extent.cx > parent.right) {
          report(*c, text,
                 "ends at " + std::to_string(corner.x + m.extent.cx) + ", its parent at " +
                     std::to_string(parent.right));
        }
      }
    }
  }
  return found;
}

// Also at the DPIs of 125, 150 and 200 % scaling, as a DpiAware product lays the wizard out
// there: positions, sizes and fonts are scaled, but a text's width need not grow in step.
TEST(WizardFitTest, EveryTextFitsItsControlInEveryShippedLanguage) {
  ProductOs os;
  platform::ScopedOs scoped(os);
  const std::uint16_t table = params::kStringTableLanguage;
  // The name and version of the product the language run under Wine installs.
  const Text name = u"Zephyr Notes";
  os.strings = {{params::kIdWindowClass, u"ZephyrMain"},
                {params::kIdWindowTitle, name},
                {params::kIdDisplayNameEn, name},
                {params::kIdDisplayNameCn, u"西风笔记"},
                {params::kIdExeBaseName, u"Zephyr"},
                {params::kIdVersion, u"2.5"},
                {params::kIdRequiredSpace, u"123.4 MB"},
                {params::kIdFreeware, u"0"},
                {params::kIdDpiAware, u"-1"}};
  (void)table;
  Text list;
  for (const params::LanguageFile& file : builder::ShippedLanguageFiles()) {
    const Text tag = platform::AsciiToText(file.tag);
    list += (list.empty() ? u"" : u", ") + tag;
    std::vector<params::TranslationProblem> problems;
    const std::string texts = params::Translation::Parse(file.text, &problems).Serialize();
    os.resources[params::LanguageResourceName(params::kLanguageTextsPrefix, tag)] =
        platform::Bytes(texts.begin(), texts.end());
  }
  os.strings[params::kIdLanguages] = list;
  const std::vector<Text> carried = params::CarriedLanguages();
  std::vector<int> languages = {params::kLanguageEnglish, params::kLanguageChinese};
  for (std::size_t i = 0; i < carried.size(); ++i) {
    languages.push_back(params::kFirstCarriedLanguage + static_cast<int>(i));
  }
  ASSERT_EQ(languages.size(), 14u);
  std::string all;
  for (int language : languages) {
    ui::Win32Backend backend;
    ui::Application app(backend);
    wizard::TForm1 form(app, language);
    const auto window = reinterpret_cast<HWND>(form.WindowHandle());
    for (int dpi : {96, 120, 144, 192}) {
      // What Windows sends when the window moves to a monitor of that DPI.
      RECT suggested{};
      ::GetWindowRect(window, &suggested);
      suggested.right = suggested.left + ::MulDiv(suggested.right - suggested.left, dpi, app.Dpi());
      suggested.bottom = suggested.top + ::MulDiv(suggested.bottom - suggested.top, dpi, app.Dpi());
      ::SendMessageW(window, kWmDpiChanged, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
      ASSERT_EQ(app.Dpi(), dpi);
      for (const std::string& line : Overflows(form, dpi)) {
        all += platform::TextToUtf8(params::LanguageTag(language, carried)) + " at " +
               std::to_string(dpi) + " DPI: " + line + "\n";
      }
    }
  }
  EXPECT_EQ(all, "");
}

}  // namespace
