#pragma once
#include <string>
#include <string_view>

#include "platform/engine/graphic.h"

namespace ringside::engine {

class Text : public Cloneable<Text, Graphic> {
 public:
  Text() : Cloneable(kTextKind) {}
  explicit Text(std::string_view text) : Cloneable(kTextKind), text_(text) {}
  const std::string& text() const { return text_; }
  // Keeps the text (and its storage) as it is when it already reads `t`: a label refreshed every
  // frame with the same words costs no copy.
  void set_text(std::string_view t) {
    if (t != text_) text_.assign(t.data(), t.size());
  }
  int fontSize = 14;

 private:
  std::string text_;
};

template <>
inline constexpr std::uint8_t kKindOf<Text> = kTextKind;

}  // namespace ringside::engine
