/*
 * Stands in for the Win32 backend in tests. It keeps each control's state in a map keyed by id and
 * replays actions queued with Post and Send, so the message loop works without windows. Test input
 * (Click, Type, Toggle, CloseWindow) acts only on controls that are reachable through their parent
 * chain, and reports to the event sink as real windows would. Nothing is sent to the sink until
 * SetEventSink is called.
 */
#include "ui/headless_backend.h"

#include <stdexcept>

#include "platform/text.h"

namespace ui {

namespace {

// Runs the actions queued now; those they queue wait for the next pass, as new messages do.
// False when the quit flag stopped the run.
bool RunQueued(std::deque<std::function<void()>>& queue, const bool& quit) {
  std::deque<std::function<void()>> pending;
  pending.swap(queue);
  while (!pending.empty() && !quit) {
    auto action = std::move(pending.front());
    pending.pop_front();
    action();
  }
  // Actions left over when quit stopped the run go back behind any that were queued during it.
  for (auto& rest : pending) queue.push_back(std::move(rest));
  return !quit;
}

}  // namespace

bool HeadlessBackend::AnswerPendingMessages() {
  ++answer_calls_;
  // Only sent messages run here, so posted user input waits, just as the Win32 loop skips input
  // while answering.
  return RunQueued(sent_, quit_);
}

bool HeadlessBackend::ProcessPendingMessages() {
  // Sent messages first, as Windows delivers them before posted ones.
  return RunQueued(sent_, quit_) && RunQueued(queue_, quit_);
}

void HeadlessBackend::CreateControl(ControlId id, ControlKind kind, ControlId parent,
                                    const Text& name) {
  ControlState state;
  state.id = id;
  state.kind = kind;
  state.parent = parent;
  state.name = name;
  // A repeated id replaces the earlier state but is listed twice in creation_order_.
  controls_[id] = state;
  creation_order_.push_back(id);
}

void HeadlessBackend::DestroyControl(ControlId id) {
  auto it = controls_.find(id);
  // The entry is only marked, not erased, so State(id) and parent walks still find it while Find
  // by name skips it.
  if (it != controls_.end()) it->second.destroyed = true;
}

Size HeadlessBackend::ClientSize(ControlId form) {
  const Rect& b = At(form).bounds;
  // With bounds of 400x300 and the default frame of 16x38, this gives 384x262; a smaller window
  // clamps to 0.
  return {std::max(0, b.width - frame_.width), std::max(0, b.height - frame_.height)};
}

void HeadlessBackend::SetProgress(ControlId id, int min, int max, int position) {
  ControlState& s = At(id);
  s.min = min;
  s.max = max;
  s.position = position;
}

void HeadlessBackend::SetImage(ControlId id, std::span<const std::uint8_t> bytes, ImageType type) {
  ControlState& s = At(id);
  s.image.assign(bytes.begin(), bytes.end());
  s.image_type = type;
  // A new picture drops the double-size one, as the Win32 backend does.
  s.double_size_image.clear();
  ++image_calls_;
}

platform::Handle HeadlessBackend::WindowHandle(ControlId id) {
  // Distinct, non-null fake handles, so that owner windows can be told apart.
  return controls_.count(id) != 0 ? 0x10000 + id : 0;
}

HeadlessBackend::ControlState& HeadlessBackend::At(ControlId id) {
  auto it = controls_.find(id);
  if (it == controls_.end()) throw std::out_of_range("headless backend: unknown control id");
  return it->second;
}

const HeadlessBackend::ControlState& HeadlessBackend::State(ControlId id) const {
  auto it = controls_.find(id);
  if (it == controls_.end()) throw std::out_of_range("headless backend: unknown control id");
  return it->second;
}

const HeadlessBackend::ControlState* HeadlessBackend::Find(const Text& name) const {
  // The map is ordered by id, so with duplicate names the lowest live id wins.
  for (const auto& [id, state] : controls_) {
    if (!state.destroyed && state.name == name) return &state;
  }
  return nullptr;
}

const HeadlessBackend::ControlState& HeadlessBackend::State(const Text& name) const {
  const ControlState* s = Find(name);
  if (s == nullptr) {
    throw std::out_of_range("headless backend: no control named " + platform::TextToUtf8(name));
  }
  return *s;
}

bool HeadlessBackend::Showing(const Text& name) const {
  // Unlike Reachable, this ignores enabled and destroyed; an unknown parent id throws.
  for (const ControlState* s = &State(name);;) {
    if (!s->visible) return false;
    if (s->parent == kNoControl) return true;
    s = &State(s->parent);
  }
}

bool HeadlessBackend::Reachable(const ControlState& state) const {
  for (const ControlState* s = &state;;) {
    if (!s->visible || !s->enabled || s->destroyed) return false;
    if (s->parent == kNoControl) return true;
    s = &State(s->parent);
  }
}

bool HeadlessBackend::Click(const Text& name) {
  const ControlState& s = State(name);
  if (!Reachable(s) || sink_ == nullptr) return false;
  // Check boxes go through Toggle, so they report CheckToggled before Clicked, in the same order
  // as Win32.
  if (s.kind == ControlKind::kCheckBox) return Toggle(name);
  sink_->Clicked(s.id);
  return true;
}

bool HeadlessBackend::Type(const Text& name, const Text& text) {
  ControlState& s = At(State(name).id);
  // A read-only box keeps its text and reports nothing.
  if (!Reachable(s) || sink_ == nullptr || s.style.read_only) return false;
  s.text = text;
  sink_->TextEdited(s.id, text);
  return true;
}

bool HeadlessBackend::Toggle(const Text& name) {
  ControlState& s = At(State(name).id);
  if (!Reachable(s) || sink_ == nullptr) return false;
  s.checked = !s.checked;
  const ControlId id = s.id;
  sink_->CheckToggled(id, s.checked);
  sink_->Clicked(id);
  return true;
}

void HeadlessBackend::CloseWindow() {
  for (const auto& [id, state] : controls_) {
    // Only the lowest-id live form is asked to close, and nothing happens without a sink.
    if (!state.destroyed && state.kind == ControlKind::kForm) {
      if (sink_ != nullptr) sink_->CloseRequested(id);
      return;
    }
  }
}

}  // namespace ui
