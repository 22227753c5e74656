#pragma once
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/ui_event.h"

namespace ringside::engine {

class Dropdown : public Cloneable<Dropdown> {
 public:
  std::vector<std::string> options;
  bool interactable = true;
  UiEvent<int> onValueChanged;

  int value() const { return value_; }
  // Out-of-range indexes are clamped to the options (0 when there are none).
  void set_value(int v) {
    const int last = static_cast<int>(options.size()) - 1;
    if (v > last) v = last;
    if (v < 0) v = 0;
    if (v == value_) return;
    value_ = v;
    onValueChanged.Invoke(v);
  }

 private:
  int value_ = 0;
};

}  // namespace ringside::engine
