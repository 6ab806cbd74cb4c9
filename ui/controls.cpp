/*
 * Implements the control tree and the application object on top of a Backend. Each Control takes
 * an id from the Application and links into its parent's children list, then creates its backend
 * counterpart and sends its complete state; later setters send only changes. Layout happens in
 * Realign: each child's designed_ rectangle feeds its parent's alignment passes, and the results
 * land in bounds_, which is sent to the backend scaled to the application's DPI. Fonts and colours
 * resolve up the parent chain unless the control owns one. The Application maps backend events by
 * id back to controls and checks that the user can reach them; exceptions from handlers go to an
 * optional handler.
 */
#include "ui/controls.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// Edit boxes and memos have the window colour of their own; buttons and forms the face colour;
// everything else shows its parent's background.
bool HasOwnColorByDefault(ControlKind kind) {
  // A progress bar also owns its colour, which DefaultColor makes the face colour.
  return kind == ControlKind::kForm || kind == ControlKind::kEdit || kind == ControlKind::kMemo ||
         kind == ControlKind::kButton || kind == ControlKind::kProgressBar;
}

Color DefaultColor(ControlKind kind) {
  return kind == ControlKind::kEdit || kind == ControlKind::kMemo ? kColorWindow : kColorBtnFace;
}

}  // namespace

// --- Control ----------------------------------------------------------------------------------

Control::Control(Application& app, ControlKind kind, Control* parent, Text name, const Style& style)
    : app_(app),
      kind_(kind),
      id_(kNoControl),
      name_(std::move(name)),
      parent_(parent),
      style_(style),
      visible_(kind != ControlKind::kForm),
      own_font_(parent == nullptr),
      own_color_(HasOwnColorByDefault(kind)),
      color_(DefaultColor(kind)) {
  // The id must exist before anything goes to the backend; registering also lets events for this
  // id find the control.
  id_ = app_.Register(*this);
  if (parent_ != nullptr) parent_->children_.push_back(this);
  // The parent already exists, so its id is valid here; a form passes kNoControl.
  GetBackend().CreateControl(id_, kind_, parent_ != nullptr ? parent_->id_ : kNoControl, name_);
  // bounds_ is still the zero rectangle here; the font and colour sent are already resolved
  // through the parent chain.
  PushInitialState();
}

Control::~Control() {
  GetBackend().DestroyControl(id_);
  // A child moved here from a control declared earlier outlives this one; it must not reach back.
  for (Control* child : children_) child->parent_ = nullptr;
  // Unlinking keeps the parent's Realign and font or colour propagation from touching this object
  // after it is gone.
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  // After this, Dispatch's Find returns null for the id, so late events are dropped.
  app_.Unregister(*this);
}

void Control::PushInitialState() {
  Backend& backend = GetBackend();
  backend.SetStyle(id_, style_);
  backend.SetFont(id_, ScaledFont());
  backend.SetColor(id_, GetColor());
  backend.SetBounds(id_, ScaleToDpi(bounds_, app_.Dpi()));
  backend.SetVisible(id_, visible_);
  backend.SetEnabled(id_, enabled_);
}

Backend& Control::GetBackend() const { return app_.GetBackend(); }

Form& Control::OwnerForm() {
  Control* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  // Walks parent_ links up to the top-level control and treats it as the form.
  return static_cast<Form&>(*c);
}

platform::Handle Control::WindowHandle() const { return GetBackend().WindowHandle(id_); }

void Control::SetParent(Control& parent) {
  // Moving onto the current parent or onto itself does nothing.
  if (&parent == parent_ || &parent == this) return;
  // The resolved font and colour are captured before the move, so the inheriting subtree is told
  // only when the new parent actually changes what it sees.
  const Font old_font = GetFont();
  const Color old_color = GetColor();
  Control* old_parent = parent_;
  if (old_parent != nullptr) std::erase(old_parent->children_, this);
  parent_ = &parent;
  parent.children_.push_back(this);
  GetBackend().SetParent(id_, parent.id_);
  if (GetFont() != old_font) InheritedFontChanged();
  if (GetColor() != old_color) InheritedColorChanged();
  // Alignment is recomputed in both parents only for an aligned control; an unaligned one keeps
  // its bounds, now relative to the new parent.
  if (old_parent != nullptr && align_ != Align::kNone) old_parent->Realign();
  if (align_ != Align::kNone) parent.Realign();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  GetBackend().SetVisible(id_, visible);
  // Hidden aligned controls take no room, so the siblings move up or aside.
  ParentRealign();
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  GetBackend().SetEnabled(id_, enabled);
}

void Control::SetText(const Text& text) {
  if (text == text_) return;
  text_ = text;
  SendText();
}

void Control::SendText() const { GetBackend().SetText(id_, text_); }

// The setters start from designed_, not bounds_, so changing one field of an aligned control keeps
// the designed width and height that Realign uses.
void Control::SetLeft(int left) {
  Rect r = designed_;
  r.left = left;
  SetBounds(r);
}

void Control::SetTop(int top) {
  Rect r = designed_;
  r.top = top;
  SetBounds(r);
}

void Control::SetWidth(int width) {
  Rect r = designed_;
  r.width = width;
  SetBounds(r);
}

void Control::SetHeight(int height) {
  Rect r = designed_;
  r.height = height;
  SetBounds(r);
}

// designed_ is always kept; for an aligned child the parent's Realign derives the real bounds from
// it. For example, a top-aligned child uses only its designed height.
void Control::SetBounds(const Rect& bounds) {
  designed_ = bounds;
  if (align_ == Align::kNone || parent_ == nullptr) {
    ApplyBounds(bounds);
  } else {
    ParentRealign();
  }
}

void Control::SetAlign(Align align) {
  if (align == align_) return;
  if (align == Align::kNone) {
    // Leaving alignment keeps the place the control was laid out at.
    designed_ = bounds_;
    align_ = align;
    return;
  }
  align_ = align;
  ParentRealign();
}

void Control::ParentRealign() {
  if (parent_ != nullptr && align_ != Align::kNone) parent_->Realign();
}

void Control::ApplyBounds(const Rect& bounds) {
  // resized is taken before bounds_ is overwritten; a pure move leaves the children's
  // parent-relative positions valid, so they are not laid out again.
  const bool resized = bounds.width != bounds_.width || bounds.height != bounds_.height;
  if (bounds != bounds_) {
    bounds_ = bounds;
    GetBackend().SetBounds(id_, ScaleToDpi(bounds_, app_.Dpi()));
  }
  // A form's client area depends on the backend's frame, so it is asked again every time.
  if (resized || kind_ == ControlKind::kForm) Realign();
}

// By default children are laid out within the control's own layout-unit size.
Size Control::ClientSize() const { return {bounds_.width, bounds_.height}; }

void Control::Realign() {
  const Size client = ClientSize();
  // A negative size is clamped to an empty area.
  Rect area{0, 0, std::max(client.width, 0), std::max(client.height, 0)};
  // The same order as the classic form designers: top, bottom, left, right, then the rest.
  const Align order[] = {Align::kTop, Align::kBottom, Align::kLeft, Align::kRight, Align::kClient};
  // Example with a 400x300 client: a top child of height 50 gets {0,0,400,50} and the area becomes
  // {0,50,400,250}. A bottom child of height 40 then gets {0,260,400,40}, a left child of width
  // 100 gets {0,50,100,210}, and a client child gets {100,50,300,210}.
  for (Align pass : order) {
    // Copy: laying a child out can realign its own children, never this list.
    const std::vector<Control*> children = children_;
    for (Control* child : children) {
      if (child->align_ != pass) continue;
      // Only heights matter for top and bottom, only widths for left and right; negative designed
      // sizes count as zero.
      const int w = std::max(0, child->designed_.width);
      const int h = std::max(0, child->designed_.height);
      // A hidden control takes no room but is sized for where it would go, so that its own
      // children are laid out before it shows.
      const Rect keep = area;
      Rect r;
      switch (pass) {
        case Align::kTop:
          // The area can shrink below zero when children overflow; max(0, ...) keeps each child's
          // size non-negative.
          r = {area.left, area.top, std::max(0, area.width), h};
          area.top += h;
          area.height -= h;
          break;
        case Align::kBottom:
          r = {area.left, area.top + area.height - h, std::max(0, area.width), h};
          area.height -= h;
          break;
        case Align::kLeft:
          r = {area.left, area.top, w, std::max(0, area.height)};
          area.left += w;
          area.width -= w;
          break;
        case Align::kRight:
          r = {area.left + area.width - w, area.top, w, std::max(0, area.height)};
          area.width -= w;
          break;
        case Align::kClient:
          // The area is not reduced here, so several client-aligned children all receive the same
          // rectangle.
          r = {area.left, area.top, std::max(0, area.width), std::max(0, area.height)};
          break;
        case Align::kNone: break;
      }
      if (!child->visible_) area = keep;
      // When the child's size changed, ApplyBounds lays out its own children in turn.
      child->ApplyBounds(r);
    }
  }
}

const Font& Control::GetFont() const {
  // Both a form and an orphaned control use font_, which defaults to the Font defaults, even when
  // they do not own it.
  if (own_font_ || parent_ == nullptr) return font_;
  return parent_->GetFont();
}

void Control::SetFont(const Font& font) {
  // A control that was inheriting counts as changed even when the font equals font_, because it
  // was showing its parent's font.
  const bool changed = !own_font_ || font != font_;
  own_font_ = true;
  font_ = font;
  if (!changed) return;
  GetBackend().SetFont(id_, ScaledFont());
  // A child that owns its font is skipped together with its subtree, since its descendants inherit
  // from it.
  for (Control* child : children_) {
    if (!child->own_font_) child->InheritedFontChanged();
  }
}

Font Control::ScaledFont() const {
  Font font = GetFont();
  // Only the height is scaled: 11 px at 144 DPI is (1584 + 48) / 96 = 17.
  font.height = ScaleToDpi(font.height, app_.Dpi());
  return font;
}

// Everything is sent again because values are scaled only when sent; a form realigns even without
// children because its client size in layout units depends on the DPI.
void Control::ResendScaled() {
  GetBackend().SetFont(id_, ScaledFont());
  GetBackend().SetBounds(id_, ScaleToDpi(bounds_, app_.Dpi()));
  for (Control* child : children_) child->ResendScaled();
  if (!children_.empty() || kind_ == ControlKind::kForm) Realign();
}

void Control::InheritedFontChanged() {
  GetBackend().SetFont(id_, ScaledFont());
  for (Control* child : children_) {
    if (!child->own_font_) child->InheritedFontChanged();
  }
}

Color Control::GetColor() const {
  if (own_color_ || parent_ == nullptr) return color_;
  return parent_->GetColor();
}

void Control::SetColor(Color color) {
  // The same ownership rule as SetFont: the first own colour is always sent and propagated.
  const bool changed = !own_color_ || color != color_;
  own_color_ = true;
  color_ = color;
  if (!changed) return;
  GetBackend().SetColor(id_, color_);
  for (Control* child : children_) {
    if (!child->own_color_) child->InheritedColorChanged();
  }
}

void Control::InheritedColorChanged() {
  GetBackend().SetColor(id_, GetColor());
  for (Control* child : children_) {
    if (!child->own_color_) child->InheritedColorChanged();
  }
}

void Control::SetStyle(const Style& style) {
  if (style == style_) return;
  style_ = style;
  GetBackend().SetStyle(id_, style_);
}

// --- Form -------------------------------------------------------------------------------------

Form::Form(Application& app, Text name, const Style& style)
    : Control(app, ControlKind::kForm, nullptr, std::move(name), style) {
  // A form created after the main form was destroyed also becomes main, because FormDestroyed
  // clears main_form_.
  if (app.main_form_ == nullptr) app.main_form_ = this;
}

// The main-form pointer is cleared here, before the base destructor unregisters the control.
Form::~Form() { App().FormDestroyed(*this); }

void Form::Close() {
  // OnClose runs before the form hides; the form is not destroyed, and only the main form ends the
  // application.
  if (OnClose) OnClose();
  Hide();
  if (App().MainForm() == this) App().Terminate();
}

Size Form::ClientSize() const {
  // The backend's pixels in the layout's figures, rounded down: scaled again, what is laid out
  // in them never exceeds the pixels there are.
  const Size pixels = GetBackend().ClientSize(Id());
  const int dpi = App().Dpi();
  // Example: 151 pixels at 144 DPI give 151 * 96 / 144 = 100 (rounded down), and ScaleToDpi(100,
  // 144) = 150, which fits in 151.
  if (dpi == kLayoutDpi) return pixels;
  const auto unscale = [dpi](int v) { return std::max(v, 0) * kLayoutDpi / dpi; };
  return {unscale(pixels.width), unscale(pixels.height)};
}

// --- Simple controls --------------------------------------------------------------------------

Panel::Panel(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kPanel, &parent, std::move(name), style) {}

Label::Label(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kLabel, &parent, std::move(name), style) {}

GroupBox::GroupBox(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kGroupBox, &parent, std::move(name), style) {}

Bevel::Bevel(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kBevel, &parent, std::move(name), style) {}

Image::Image(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kImage, &parent, std::move(name), style) {}

void Image::SetPicture(Picture picture) {
  picture_ = std::move(picture);
  GetBackend().SetImage(Id(), picture_.bytes, picture_.type);
  // The double-size picture is sent only when present, and always after SetImage.
  if (!picture_.double_size.empty()) GetBackend().SetDoubleSizeImage(Id(), picture_.double_size);
}

Edit::Edit(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kEdit, &parent, std::move(name), style) {}

// Unlike Control::SetText, this sends the text and fires OnChange even when the text is unchanged.
void Edit::SetText(const Text& text) {
  StoreText(text);
  SendText();
  if (OnChange) OnChange();
}

// The text is only stored, because the native box already shows what the user typed.
void Edit::UserEditedText(const Text& text) {
  StoreText(text);
  if (OnChange) OnChange();
}

Memo::Memo(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kMemo, &parent, std::move(name), style) {}

void Memo::SetLines(std::vector<Text> lines) {
  lines_ = std::move(lines);
  Text text;
  // Lines are joined with CR LF and no trailing separator: {"a","b"} gives "a\r\nb", and an empty
  // list gives empty text.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += lines_[i];
  }
  StoreText(text);
  SendText();
}

// Example: "a\r\nb\n" gives {"a","b"}, and "a\n\nb" gives {"a","","b"}. Since SetLines rebuilds
// the text, a text stored from "a\nb" becomes "a\r\nb".
void Memo::SetText(const Text& text) {
  std::vector<Text> lines;
  Text line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(line);
      line.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line += c;
    }
  }
  // A trailing line break adds no empty last line.
  if (!line.empty()) lines.push_back(line);
  SetLines(std::move(lines));
}

CheckBox::CheckBox(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kCheckBox, &parent, std::move(name), style) {}

// Setting the box from code does not fire OnClick.
void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  GetBackend().SetChecked(Id(), checked);
}

// The backend already shows the new state; OnClick runs on the Clicked event that follows.
void CheckBox::UserToggled(bool checked) { checked_ = checked; }

void CheckBox::UserClicked() {
  if (OnClick) OnClick();
}

Button::Button(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kButton, &parent, std::move(name), style) {}

// Reachability is checked by Application::Clicked before a user's press gets here.
void Button::Click() {
  if (OnClick) OnClick();
}

ProgressBar::ProgressBar(Control& parent, Text name, const Style& style)
    : Control(parent.App(), ControlKind::kProgressBar, &parent, std::move(name), style) {
  // The base constructor's PushInitialState cannot send a progress bar's range, so it is sent
  // here, after the rest of the initial state.
  Send();
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  // A max below min collapses the range: SetRange(10, 5) gives 10..10, and the position is clamped
  // to 10.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  Send();
}

void ProgressBar::SetPosition(int position) {
  // StepIt past max stops at max; once there, further steps send nothing.
  const int clamped = std::clamp(position, min_, max_);
  if (clamped == position_) return;
  position_ = clamped;
  Send();
}

void ProgressBar::Send() const { GetBackend().SetProgress(Id(), min_, max_, position_); }

// --- Application ------------------------------------------------------------------------------

Application::Application(Backend& backend) : backend_(backend) { backend_.SetEventSink(this); }

Application::~Application() {
  // The sink is cleared first, so the backend cannot report events to an application being
  // destroyed.
  backend_.SetEventSink(nullptr);
  if (initialized_) backend_.FinalizeApplication();
}

void Application::Initialize() {
  if (initialized_) return;
  backend_.InitializeApplication();
  initialized_ = true;
}

void Application::SetTitle(const Text& title) {
  title_ = title;
  backend_.SetApplicationTitle(title);
}

void Application::SetIcon(const Text& resource_name) {
  icon_ = resource_name;
  backend_.SetApplicationIcon(resource_name);
}

void Application::Run() {
  // The checks after each step let handlers that call Terminate stop the loop before idling or
  // waiting; OnIdle runs only after the queue is drained.
  if (main_form_ != nullptr && !terminated_) main_form_->Show();
  while (!terminated_) {
    // False means the quit message arrived.
    if (!backend_.ProcessPendingMessages()) {
      terminated_ = true;
      break;
    }
    if (terminated_) break;
    Idle();
    if (terminated_) break;
    // When no message can ever arrive, the loop ends without marking the application terminated.
    if (!backend_.WaitForMessage()) break;
  }
}

void Application::ProcessMessages() {
  if (!backend_.ProcessPendingMessages()) terminated_ = true;
}

void Application::AnswerMessages() {
  // While the flag is set, CloseRequested drops close requests coming from these messages.
  answering_ = true;
  const bool running = backend_.AnswerPendingMessages();
  answering_ = false;
  if (!running) terminated_ = true;
}

void Application::Idle() {
  if (!OnIdle) return;
  try {
    // Exceptions from OnIdle go to the handler, or are dropped when none is set.
    OnIdle();
  } catch (...) {
    if (exception_handler_) exception_handler_(std::current_exception());
  }
}

void Application::Terminate() {
  // Repeated calls post the quit message only once.
  if (terminated_) return;
  terminated_ = true;
  backend_.PostQuit();
}

ControlId Application::Register(Control& control) {
  // Ids start at 1 and only grow, so they never equal kNoControl and are never reused.
  const ControlId id = next_id_++;
  controls_[id] = &control;
  return id;
}

void Application::Unregister(Control& control) { controls_.erase(control.Id()); }

Control* Application::Find(ControlId id) const {
  auto it = controls_.find(id);
  // Null for ids that were never registered or were already unregistered.
  return it == controls_.end() ? nullptr : it->second;
}

void Application::FormDestroyed(Form& form) {
  if (main_form_ == &form) main_form_ = nullptr;
}

namespace {

// What the user can reach: the control and every parent shown and enabled.
bool Reachable(const Control& control) {
  for (const Control* c = &control; c != nullptr; c = c->Parent()) {
    // A hidden or disabled ancestor, up to the form itself, makes every control below it
    // unreachable.
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

}  // namespace

template <typename F>
void Application::Dispatch(ControlId id, F&& f) {
  Control* control = Find(id);
  if (control == nullptr) return;
  // Handler exceptions are caught here so that they never unwind through the backend's call into
  // the sink.
  try {
    f(*control);
  } catch (...) {
    if (exception_handler_) exception_handler_(std::current_exception());
  }
}

void Application::Clicked(ControlId id) {
  Dispatch(id, [](Control& c) {
    if (Reachable(c)) c.UserClicked();
  });
}

void Application::TextEdited(ControlId id, const Text& text) {
  Dispatch(id, [&text](Control& c) {
    if (Reachable(c)) c.UserEditedText(text);
  });
}

void Application::CheckToggled(ControlId id, bool checked) {
  Dispatch(id, [checked](Control& c) {
    if (Reachable(c)) c.UserToggled(checked);
  });
}

void Application::CloseRequested(ControlId form) {
  if (answering_) return;  // the work in progress must not lose its window
  Dispatch(form, [](Control& c) {
    // Ids of controls other than forms are ignored.
    if (c.Kind() == ControlKind::kForm) static_cast<Form&>(c).Close();
  });
}

void Application::Resized(ControlId form) {
  // For a form, Realign asks the backend for the client size again.
  Dispatch(form, [](Control& c) { c.Realign(); });
}

void Application::ScaleToDpiOf(Form& form) {
  // scales_ is set before SetDpi, so later DpiChanged reports are followed as well.
  scales_ = true;
  SetDpi(backend_.WindowDpi(form.Id()));
}

void Application::DpiChanged(ControlId, int dpi) {
  if (scales_) SetDpi(dpi);
}

void Application::SetDpi(int dpi) {
  // A non-positive DPI or an unchanged one does nothing.
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  backend_.SetDpi(dpi);
  std::vector<Control*> forms;
  // Only controls without a parent are gathered, before any is resent; each ResendScaled covers
  // its whole subtree.
  for (const auto& [id, control] : controls_) {
    if (control->Parent() == nullptr) forms.push_back(control);
  }
  for (Control* form : forms) {
    // An exception from one form still lets the remaining forms be rescaled.
    try {
      form->ResendScaled();
    } catch (...) {
      if (exception_handler_) exception_handler_(std::current_exception());
    }
  }
}

}  // namespace ui
