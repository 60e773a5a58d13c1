// A control array: controls of one kind sharing a name, addressed by index, whose events carry
// the index. Elements made at design time are added with Add(); Load(k) makes a new element at
// run time as a copy of element 0's settings (place, size, picture, stretching, font, colours,
// mouse pointer, enabled state), hidden, in element 0's container; Unload(k) takes it out again
// and frees it once no event is being delivered. Unloading the form unloads the run-time
// elements. A missing index, loading an index twice or unloading a design-time element throws
// FatalError, where the platform raised a run-time error.
//
// T is a control built from its container (T(Container&)); a control of another subsystem's
// making overrides CopySettingsFrom for its own settings. Keep the array a member of its form,
// declared after the container it puts its elements in. The array's events are wired into each
// element's own events when the element is made; setting an element's event directly replaces
// that wiring for the element.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fatal_error.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::toolkit {

template <class T>
class ControlArray {
  static_assert(std::is_base_of_v<Control, T>, "a control array holds controls");

 public:
  // Elements go in `container` unless Add names another.
  explicit ControlArray(Container& container, std::string name = {})
      : container_(container), name_(std::move(name)) {
    container_.OwnerForm().AddRuntimeUnloader(this, [this] { UnloadRuntimeElements(); });
  }
  ~ControlArray() { container_.OwnerForm().RemoveRuntimeUnloader(this); }
  ControlArray(const ControlArray&) = delete;
  ControlArray& operator=(const ControlArray&) = delete;

  // A design-time element at the control's defaults.
  T& Add(int index) { return Add(index, container_); }
  T& Add(int index, Container& container) {
    if (Find(index) != nullptr) Fail("already exists", index);
    auto control = std::make_unique<T>(container);
    T& c = *control;
    Prepare(c, index);
    elements_.emplace(index, Element{std::move(control), false});
    Note(index, &c);
    c.OwnerForm().NoteChange(&c);
    return c;
  }

  // A run-time element copied from element 0 and left hidden.
  T& Load(int index) {
    const T* first = Find(0);
    if (first == nullptr) Fail("has no element 0 to copy for", index);
    if (Find(index) != nullptr) Fail("already has a loaded element", index);
    const T& model = *first;
    auto control = std::make_unique<T>(model.Parent());
    T& c = *control;
    c.CopySettingsFrom(model);
    c.visible_ = false;
    Prepare(c, index);
    elements_.emplace(index, Element{std::move(control), true});
    Note(index, &c);
    c.OwnerForm().NoteChange(&c);
    return c;
  }

  void Unload(int index) {
    auto it = elements_.find(index);
    if (it == elements_.end()) Fail("has no element", index);
    if (!it->second.runtime) Fail("cannot unload the design-time element", index);
    std::unique_ptr<T> control = std::move(it->second.control);
    elements_.erase(it);
    Note(index, nullptr);
    Form& form = control->OwnerForm();
    control->Detach();
    form.Bury(std::move(control));
  }

  bool Exists(int index) const { return Find(index) != nullptr; }
  T& operator[](int index) const {
    T* c = Find(index);
    if (c == nullptr) Fail("has no element", index);
    return *c;
  }
  T& operator()(int index) const { return (*this)[index]; }
  int Count() const { return static_cast<int>(elements_.size()); }
  // The lowest and highest index; FatalError when the array is empty.
  int LBound() const {
    if (elements_.empty()) Fail("is empty, no lower bound", 0);
    return elements_.begin()->first;
  }
  int UBound() const {
    if (elements_.empty()) Fail("is empty, no upper bound", 0);
    return elements_.rbegin()->first;
  }
  // The indexes in ascending order.
  std::vector<int> Indexes() const {
    std::vector<int> out;
    out.reserve(elements_.size());
    for (const auto& e : elements_) out.push_back(e.first);
    return out;
  }

  // ---- Events of every element, with its index ----
  std::function<void(int index)> Click;
  std::function<void(int index)> DblClick;
  std::function<void(int index, int button, int shift, double x, double y)> MouseDown;
  std::function<void(int index, int button, int shift, double x, double y)> MouseUp;
  std::function<void(int index, int button, int shift, double x, double y)> MouseMove;
  std::function<void(int index, int& keyCode, int shift)> KeyDown;
  std::function<void(int index, int& keyCode, int shift)> KeyUp;
  std::function<void(int index, int& keyAscii)> KeyPress;
  std::function<void(int index)> GotFocus;
  std::function<void(int index)> LostFocus;
  std::function<void(int index)> Change;  // text boxes only

 private:
  struct Element {
    std::unique_ptr<T> control;
    bool runtime = false;
  };

  [[noreturn]] void Fail(const char* what, int index) const {
    throw FatalError("control array " + name_ + " " + what + " " + std::to_string(index));
  }

  void Prepare(T& c, int index) {
    c.index_ = index;
    if (c.Name.empty()) c.Name = name_;
    c.Click = [this, index] { if (Click) Click(index); };
    c.DblClick = [this, index] { if (DblClick) DblClick(index); };
    c.MouseDown = [this, index](int b, int s, double x, double y) {
      if (MouseDown) MouseDown(index, b, s, x, y);
    };
    c.MouseUp = [this, index](int b, int s, double x, double y) {
      if (MouseUp) MouseUp(index, b, s, x, y);
    };
    c.MouseMove = [this, index](int b, int s, double x, double y) {
      if (MouseMove) MouseMove(index, b, s, x, y);
    };
    c.KeyDown = [this, index](int& k, int s) { if (KeyDown) KeyDown(index, k, s); };
    c.KeyUp = [this, index](int& k, int s) { if (KeyUp) KeyUp(index, k, s); };
    c.KeyPress = [this, index](int& k) { if (KeyPress) KeyPress(index, k); };
    c.GotFocus = [this, index] { if (GotFocus) GotFocus(index); };
    c.LostFocus = [this, index] { if (LostFocus) LostFocus(index); };
    if constexpr (std::is_base_of_v<TextBox, T>) {
      c.Change = [this, index] { if (Change) Change(index); };
    }
  }

  void UnloadRuntimeElements() {
    std::vector<int> runtime;
    for (const auto& e : elements_) {
      if (e.second.runtime) runtime.push_back(e.first);
    }
    for (int index : runtime) Unload(index);
  }

  // The element at an index, or nullptr. The table looks its elements up many times a second
  // (every card of the hand, at every tick of its clocks), so the usual small indexes are found
  // in a table of their own instead of by a search of the tree.
  T* Find(int index) const {
    if (index >= 0 && index < kDirectIndexes) {
      const auto at = static_cast<std::size_t>(index);
      return at < direct_.size() ? direct_[at] : nullptr;
    }
    auto it = elements_.find(index);
    return it == elements_.end() ? nullptr : it->second.control.get();
  }
  void Note(int index, T* control) {
    if (index < 0 || index >= kDirectIndexes) return;
    const auto at = static_cast<std::size_t>(index);
    if (at >= direct_.size()) {
      if (control == nullptr) return;
      direct_.resize(at + 1, nullptr);
    }
    direct_[at] = control;
  }

  static constexpr int kDirectIndexes = 1024;

  Container& container_;
  std::string name_;
  std::map<int, Element> elements_;  // owns the elements, in index order
  std::vector<T*> direct_;           // direct_[i]: element i, for 0 <= i < kDirectIndexes
};

}  // namespace pelmark::toolkit
