#pragma once
#include <string>

#include "platform/engine/graphic.h"

namespace ringside::engine {

class Text : public Cloneable<Text, Graphic> {
 public:
  Text() : Cloneable(kTextKind) {}
  const std::string& text() const { return text_; }
  void set_text(std::string t) { text_ = std::move(t); }
  int fontSize = 14;

 private:
  std::string text_;
};

template <>
inline constexpr std::uint8_t kKindOf<Text> = kTextKind;

}  // namespace ringside::engine
