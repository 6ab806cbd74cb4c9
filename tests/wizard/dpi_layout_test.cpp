// DpiAware: the wizard laid out at the monitor's DPI, every figure of the 96-DPI layout scaled
// once, and again when the window moves to a monitor of another DPI; without the option the
// wizard stays at 96 DPI whatever the system reports.
#include <functional>
#include <map>
#include <string>

#include "params/product_params.h"
#include "wizard_fixture.h"

namespace wiztest {
namespace {

using ui::Control;
using ui::HeadlessBackend;
using ui::Rect;
using ui::ScaleToDpi;

void ForEachControl(Control& c, const std::function<void(Control&)>& f) {
  f(c);
  for (Control* child : c.Children()) ForEachControl(*child, f);
}

bool Inside(const Rect& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.left + r.width <= width && r.top + r.height <= height;
}

// The size a control's children are placed in, in the backend's pixels.
ui::Size ParentArea(HeadlessBackend& ui, const Control& c) {
  const Control* parent = c.Parent();
  if (parent->Kind() == ui::ControlKind::kForm) return ui.ClientSize(parent->Id());
  const Rect& r = ui.State(parent->Id()).bounds;
  return {r.width, r.height};
}

class DpiLayoutTest : public WizardTest {
 protected:
  void SetDpiAware(bool on) {
    os_.SetResString(params::kIdDpiAware, params::kStringTableLanguage, on ? u"-1" : u"0");
  }
};

TEST_F(DpiLayoutTest, EveryFigureScaledOnceAndEveryControlStaysInsideItsParent) {
  SetDpiAware(true);
  for (int language : {kEnglish, kChinese}) {
    HeadlessBackend ui96;
    ui::Application app96(ui96);
    wizard::TForm1 form96(app96, language);
    for (int dpi : {120, 144, 192}) {
      HeadlessBackend ui;
      ui.SetSystemDpi(dpi);
      ui::Application app(ui);
      wizard::TForm1 form(app, language);
      EXPECT_EQ(app.Dpi(), dpi);
      EXPECT_EQ(ui.Dpi(), dpi) << "the backend draws pictures at the same DPI";
      EXPECT_EQ(ui.State(u"Form1").bounds.width, ScaleToDpi(503, dpi));
      EXPECT_EQ(ui.State(u"Form1").bounds.height, ScaleToDpi(398, dpi));
      ForEachControl(form, [&](Control& c) {
        const std::string where = std::to_string(dpi) + " DPI, " + platform::TextToUtf8(c.Name());
        const HeadlessBackend::ControlState& s = ui.State(c.Id());
        EXPECT_EQ(s.bounds, ScaleToDpi(c.Bounds(), dpi)) << where;
        EXPECT_EQ(s.font.height, ScaleToDpi(c.GetFont().height, dpi)) << where;
        if (c.Kind() == ui::ControlKind::kForm) return;
        const HeadlessBackend::ControlState& at96 = ui96.State(c.Name());
        // The layout's own figures do not change; aligned ones follow the client area.
        if (c.GetAlign() == ui::Align::kNone) {
          EXPECT_EQ(c.Bounds(), at96.bounds) << where;
        }
        // What fits its parent at 96 DPI fits it at every DPI.
        Control* same = nullptr;
        ForEachControl(form96, [&](Control& o) {
          if (o.Name() == c.Name()) same = &o;
        });
        const ui::Size area96 = ParentArea(ui96, *same);
        if (Inside(at96.bounds, area96.width, area96.height)) {
          const ui::Size area = ParentArea(ui, c);
          EXPECT_TRUE(Inside(s.bounds, area.width, area.height)) << where;
        }
      });
    }
  }
}

TEST_F(DpiLayoutTest, WithoutTheOptionTheWizardStaysAt96Dpi) {
  HeadlessBackend ui96;
  ui::Application app96(ui96);
  wizard::TForm1 form96(app96, kEnglish);
  SetDpiAware(false);
  HeadlessBackend ui;
  ui.SetSystemDpi(144);
  ui::Application app(ui);
  wizard::TForm1 form(app, kEnglish);
  EXPECT_EQ(app.Dpi(), 96);
  ui.MoveToMonitorOf(form.Id(), 192);
  EXPECT_EQ(app.Dpi(), 96) << "a DPI change is ignored too";
  for (ui::ControlId id : ui.CreationOrder()) {
    const HeadlessBackend::ControlState& s = ui.State(id);
    EXPECT_EQ(s.bounds, ui96.State(s.name).bounds) << platform::TextToUtf8(s.name);
    EXPECT_EQ(s.font, ui96.State(s.name).font) << platform::TextToUtf8(s.name);
  }
}

// The pictures at twice the size go with the pictures, to the backend, which draws them above
// 144 DPI; a carried language shows the English banner, at either size.
TEST_F(DpiLayoutTest, DoubleSizePicturesGoWithThePictures) {
  const platform::Bytes english2x = {0xFF, 0xD8, 0xFF, 0xE0, 2, 2};
  const platform::Bytes chinese2x = {0xFF, 0xD8, 0xFF, 0xE0, 0, 2};
  os_.SetResource(u"IMAGELEFT2X2", u"#10", english2x);
  os_.SetResource(u"IMAGELEFT0X2", u"#10", chinese2x);
  os_.SetResource(u"IMAGEICONX2", u"#2", BitmapResource(24));
  os_.SetResString(params::kIdLanguages, params::kStringTableLanguage, u"de");
  const struct {
    int language;
    const platform::Bytes& banner2x;
  } cases[] = {
      {kEnglish, english2x}, {kChinese, chinese2x}, {params::kFirstCarriedLanguage, english2x}};
  for (const auto& c : cases) {
    Create(c.language);
    EXPECT_EQ(State(u"Image1").double_size_image, c.banner2x) << c.language;
    const platform::Bytes& header2x = State(u"Image2").double_size_image;
    ASSERT_FALSE(header2x.empty());
    EXPECT_EQ(header2x[0], 'B') << "a BMP file, with its file header";
    EXPECT_EQ(State(u"Image3").double_size_image, header2x);
  }
}

TEST_F(DpiLayoutTest, MovingToAMonitorOfAnotherDpiLaysTheWizardOutAgain) {
  SetDpiAware(true);
  Create(kEnglish);
  GoToPage(3);
  std::map<Text, Rect> at96;
  for (ui::ControlId id : ui_.CreationOrder()) at96[ui_.State(id).name] = ui_.State(id).bounds;
  ui_.MoveToMonitorOf(Form().Id(), 144);
  ForEachControl(Form(), [&](Control& c) {
    EXPECT_EQ(ui_.State(c.Id()).bounds, ScaleToDpi(c.Bounds(), 144))
        << platform::TextToUtf8(c.Name());
    EXPECT_EQ(ui_.State(c.Id()).font.height, ScaleToDpi(c.GetFont().height, 144));
  });
  EXPECT_EQ(State(u"editSetupDir").bounds, (Rect{26, 36, 457, 32}));
  ui_.MoveToMonitorOf(Form().Id(), 96);
  for (ui::ControlId id : ui_.CreationOrder()) {
    EXPECT_EQ(ui_.State(id).bounds, at96[ui_.State(id).name])
        << platform::TextToUtf8(ui_.State(id).name);
  }
}

}  // namespace
}  // namespace wiztest
