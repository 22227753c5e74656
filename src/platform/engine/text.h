#pragma once
#include <string>

#include "platform/engine/graphic.h"

namespace ringside::engine {

class Text : public Cloneable<Text, Graphic> {
 public:
  const std::string& text() const { return text_; }
  void set_text(std::string t) { text_ = std::move(t); }
  int fontSize = 14;

 private:
  std::string text_;
};

}  // namespace ringside::engine
