#include "battle/managergame.h"

namespace ringside::battle {

managergame* managergame::instance() {
  engine::Runtime* rt = engine::Runtime::Current();
  return rt ? rt->Statics<Statics>().instance.Get() : nullptr;
}

void managergame::Start() { runtime().Statics<Statics>().instance = this; }

}  // namespace ringside::battle
