/*
 * Checks the address before passing it to the system; `page` is used only in the warning.
 */
#include "flow/open_page.h"

namespace ringside::flow {

void OpenPage(engine::Runtime& rt, const std::string& url, std::string_view page) {
  if (url.empty()) {
    rt.log().Warning("No address is set for " + std::string(page) + "; nothing opened");
    return;
  }
  rt.app().OpenURL(url);
}

}  // namespace ringside::flow
