/*
 * Turns the live objects of the ad stack into lines of text. Observe() takes one snapshot from the
 * runtime, the registered facade and adapter, and the simulated SDK. Changes() compares a new
 * snapshot with the one kept from its previous call and words the differences, while Report()
 * words a new one in full and leaves the kept one alone. Printed field names are paired with
 * member pointers in tables, so a list has the same name and place in both outputs. The banner and
 * MRec ids seen so far are shared by both paths and grow with each snapshot.
 */
#include "app/lab/ad_stack_view.h"

#include <cmath>
#include <cstdio>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ad_types.h"
#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "app/common/vocabulary.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"

namespace ringside::app {

namespace {

using Adapter = applovin::AdsManager_Applovin;
using Facade = mediation::AdsManagerGeneral;

constexpr std::string_view kOverlayName = "LoadingAdBG";  // the facade's child

// Prints three decimals, then strips trailing zeros and a point left bare: 0.500 becomes 0.5 and
// 2.000 becomes 2. The point stops the stripping, so 100.000 ends as 100 and not as 1. A tiny
// negative such as -0.0001 prints as -0.000, is cut to -0 and comes back as 0.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string Vec(engine::Vector2 v) { return "(" + Num(v.x) + ", " + Num(v.y) + ")"; }

// An empty list gives []. Changes() compares these texts and not the lists themselves, so two
// lists count as equal when the names in them match in order.
std::string ListText(const Facade::NetworkList& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + mediation::EnumName(list[i]);
  return out + "]";
}

// One overload per enum type, so the report can write Name(x) for statuses and positions alike.
std::string Name(Adapter::InitilizeStatus s) { return NameOf(s, kInitilizeStatuses); }
std::string Name(Adapter::RequestStatus s) { return NameOf(s, kRequestStatuses); }
std::string Name(maxsdk::BannerPosition p) { return maxsdk::PositionName(p); }

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// The registered objects, read without the lookup that Instance() would make (and keep alive).
Facade* FacadeOf(engine::Runtime& rt) { return rt.Statics<Facade::Statics>().instance.Get(); }
// Null while no adapter is registered, so callers test the result before use.
Adapter* AdapterOf(engine::Runtime& rt) { return rt.Statics<Adapter::Statics>().instance.Get(); }

// Passes null through, so lookups can be chained: no adapter gives no parent, and no parent gives
// no plate.
engine::GameObject* Child(engine::GameObject* o, std::string_view name) { return o ? o->FindChild(name) : nullptr; }

// Whether a child of `o` that is not going away is active in the hierarchy.
bool AnyChildUp(const engine::GameObject& o) {
  for (const auto& c : o.children())
    if (c->activeInHierarchy() && !c->destroying()) return true;
  return false;
}

// A placement list with its round-robin index, or a backfill list without one.
struct ListRow {
  // The name as printed, and the first half of the pair from which Changes() builds "facade
  // smallBannerList = ...".
  const char* field;
  // The list is a member of the facade object but the index is a member of its statics, so reading
  // a full row takes both objects.
  Facade::NetworkList Facade::*list;
  std::int32_t Facade::Statics::*index;  // null for the backfill lists
};
// Row order is output order. Changes() compares lists by position, so snapshots must take the rows
// from this table in the same order.
constexpr ListRow kLists[] = {
    {"smallBannerList", &Facade::smallBannerList, &Facade::Statics::smallBannerIndex},
    {"smartBannerList", &Facade::smartBannerList, &Facade::Statics::smartBannerIndex},
    {"largeBannerList", &Facade::largeBannerList, &Facade::Statics::largeBannerIndex},
    {"adaptiveBannerList", &Facade::adaptiveBannerList, &Facade::Statics::adaptiveBannerIndex},
    {"interstitialResessionList", &Facade::interstitialResessionList, &Facade::Statics::interstitialResessionIndex},
    {"interstitialStaticList", &Facade::interstitialStaticList, &Facade::Statics::interstitialStaticIndex},
    {"interstitialList", &Facade::interstitialList, &Facade::Statics::interstitialIndex},
    {"appOpenList", &Facade::appOpenList, &Facade::Statics::appOpenIndex},
    {"rewardedList", &Facade::rewardedList, &Facade::Statics::rewardedIndex},
    {"rewardedInterstitialList", &Facade::rewardedInterstitialList, &Facade::Statics::rewardedInterstitialIndex},
    {"backFillPriorityBanner", &Facade::backFillPriorityBanner, nullptr},
    {"backFillPriorityInterstitial", &Facade::backFillPriorityInterstitial, nullptr},
    {"backFillPriorityRewarded", &Facade::backFillPriorityRewarded, nullptr},
};

// Pairs a printed name with the adapter's field, which Observe() reads through the member pointer.
struct IdRow {
  const char* field;
  std::string Adapter::*id;
};
constexpr IdRow kIds[] = {
    {"BannerID", &Adapter::BannerID},
    {"MRecID", &Adapter::MRecID},
    {"InterstitialID", &Adapter::InterstitialID},
    {"RewardedID", &Adapter::RewardedID},
    {"RewardedInterstitialID", &Adapter::RewardedInterstitialID},
    {"AppOpenID", &Adapter::AppOpenID},
};

}  // namespace

// Nothing is read here. last_ stays a default State with scene -1 and nothing on screen, so the
// first Changes() also reports what was up before the view was made.
AdStackView::AdStackView(engine::Runtime& runtime, maxsdk::SimulatedSdk& sdk) : runtime_(runtime), sdk_(sdk) {}

// A missing facade, a missing child and an inactive child read as down. An overlay that is itself
// active but sits under an inactive parent is down as well, because the whole hierarchy counts.
bool AdStackView::OverlayUp(engine::Runtime& runtime) {
  Facade* facade = FacadeOf(runtime);
  const engine::GameObject* overlay = Child(facade ? facade->gameObject() : nullptr, kOverlayName);
  return overlay && overlay->activeInHierarchy();
}

// The panel is reached through the manager's own reference and not by name, so this check needs no
// search among children.
bool AdStackView::WaitPanelUp(engine::Runtime& runtime) {
  mediation::_ads_manager* manager = runtime.Statics<mediation::_ads_manager::Statics>().instance.Get();
  const engine::GameObject* panel = manager ? manager->adWaitCanvas.Get() : nullptr;
  return panel && panel->activeInHierarchy();
}

// Keeps the address of the weak reference in the runtime's statics, not the object behind it.
// Get() is asked again on each call, so a facade that registers later or goes away is noticed
// without another Statics lookup. The kept address is the reason why the runtime must outlive the
// watch.
bool AdStackView::PanelWatch::OverlayUp() {
  if (!facade_) facade_ = &runtime_.Statics<Facade::Statics>().instance;
  const Facade* facade = facade_->Get();
  engine::GameObject* parent = facade ? facade->gameObject() : nullptr;
  if (!parent) return false;
  // The overlay is FindChild's pick: the first child of its name that is not going away. While
  // none of the children that are not going away is up, it is down whichever it is, so the names
  // need no reading.
  if (!AnyChildUp(*parent)) return false;
  // Some child is up, but it need not be the overlay, so from here the name has to be read.
  const engine::GameObject* overlay = parent->FindChild(kOverlayName);
  return overlay && overlay->activeInHierarchy();
}

bool AdStackView::PanelWatch::WaitPanelUp() {
  if (!manager_) manager_ = &runtime_.Statics<mediation::_ads_manager::Statics>().instance;
  const mediation::_ads_manager* manager = manager_->Get();
  const engine::GameObject* panel = manager ? manager->adWaitCanvas.Get() : nullptr;
  return panel && panel->activeInHierarchy();
}

// Takes one snapshot. No facade leaves the lists empty; no adapter leaves the ids empty and both
// plates hidden. It also adds to the remembered ids, so it changes the view even when called for a
// report.
AdStackView::State AdStackView::Observe() {
  State s;
  s.scene = runtime_.activeSceneIndex();
  Adapter* adapter = AdapterOf(runtime_);
  s.overlay = OverlayUp(runtime_);
  s.waitPanel = WaitPanelUp(runtime_);

  // The ids are remembered before the SDK is asked, so the current ones are part of the loops
  // below. Old ids stay in the sets: when BannerID goes from banner-1 to banner-2, banner-1 is
  // still looked up and can still show as visible.
  if (adapter) {
    bannerIds_.insert(adapter->BannerID);
    mrecIds_.insert(adapter->MRecID);
  }
  for (const std::string& id : bannerIds_)
    if (const maxsdk::BannerView* v = sdk_.banner(id); v && v->created) s.banners[id] = {v->visible, v->position};
  for (const std::string& id : mrecIds_)
    if (const maxsdk::BannerView* v = sdk_.mrec(id); v && v->created) s.mrecs[id] = {v->visible, v->position};

  // Both plates are children of this one object. When it is missing, the lambda below gets null
  // and returns a default Plate.
  engine::GameObject* plates = Child(adapter ? adapter->gameObject() : nullptr, "BannerBGParent");
  // Position and anchor are filled in only for an active plate, so two hidden plates compare equal
  // wherever they sit.
  auto plate = [&](std::string_view name) {
    Plate p;
    engine::GameObject* o = Child(plates, name);
    if (!o || !o->activeInHierarchy()) return p;
    p.shown = true;
    if (auto* rect = o->GetComponent<engine::RectTransform>()) {
      // The position is relative to the anchor, so the two are kept together: the same offset
      // under another anchor is another place on the screen.
      p.position = rect->anchoredPosition;
      p.anchor = rect->anchorMin;
    }
    return p;
  };
  s.bannerPlate = plate("BannerBG");
  s.mrecPlate = plate("MRecBG");

  // The lists are turned into text at once, so a snapshot holds no pointer into the facade and can
  // be compared after the facade is gone.
  if (Facade* facade = FacadeOf(runtime_))
    for (const ListRow& row : kLists) s.lists.emplace_back(row.field, ListText(facade->*(row.list)));
  if (adapter)
    for (const IdRow& row : kIds) s.ids.emplace_back(row.field, adapter->*(row.id));
  return s;
}

void AdStackView::DiffBanners(const char* kind, const std::map<std::string, Banner>& before,
                              const std::map<std::string, Banner>& after, std::vector<std::string>& out) {
  for (const auto& [id, now] : after) {
    auto it = before.find(id);
    // An id that was not in the earlier snapshot compares with a hidden Banner. A new view that is
    // visible gives a "shown" line, and a new hidden one gives nothing.
    const Banner was = it == before.end() ? Banner{} : it->second;
    const std::string head = std::string(kind) + " " + id;
    const std::string at = maxsdk::PositionName(now.position);
    // Visibility is judged before position, so an id gives at most one line. A banner last seen
    // hidden at TopCenter and now visible at BottomCenter gives "shown at BottomCenter" with no
    // "moved" line, and a move while hidden is silent.
    if (now.visible && !was.visible) out.push_back(head + " shown at " + at);
    else if (!now.visible && was.visible) out.push_back(head + " hidden");
    else if (now.visible && now.position != was.position) out.push_back(head + " moved to " + at);
  }
}

// Shared by DiffPlate() and Report(), so both word a plate alike, for example "plate BannerBG
// shown at (0, 50) anchor (0.5, 0)".
std::string AdStackView::PlateText(const char* name, const Plate& p) {
  if (!p.shown) return std::string("plate ") + name + " hidden";
  return std::string("plate ") + name + " shown at " + Vec(p.position) + " anchor " + Vec(p.anchor);
}

// A plate that stays up but moves or changes its anchor gives another "shown" line with the new
// values. The second test keeps two hidden plates silent whatever positions they hold.
void AdStackView::DiffPlate(const char* name, const Plate& before, const Plate& after, std::vector<std::string>& out) {
  if (before == after || (!before.shown && !after.shown)) return;
  out.push_back(PlateText(name, after));
}

// The new snapshot replaces last_ at the end, so a difference is reported once. Two changes that
// cancel out between calls, such as the overlay going on and off again, leave no line.
std::vector<std::string> AdStackView::Changes() {
  State now = Observe();
  std::vector<std::string> out;
  if (now.scene != last_.scene) out.push_back("scene " + std::to_string(now.scene) + " active");
  if (now.overlay != last_.overlay) out.push_back(now.overlay ? "overlay on" : "overlay off");
  if (now.waitPanel != last_.waitPanel) out.push_back(now.waitPanel ? "wait panel on" : "wait panel off");
  DiffBanners("banner", last_.banners, now.banners, out);
  DiffBanners("mrec", last_.mrecs, now.mrecs, out);
  DiffPlate("BannerBG", last_.bannerPlate, now.bannerPlate, out);
  DiffPlate("MRecBG", last_.mrecPlate, now.mrecPlate, out);
  // The first look at the lists and ids is no change: they are the settings.
  if (!last_.lists.empty())
    for (std::size_t i = 0; i < now.lists.size() && i < last_.lists.size(); ++i)
      if (now.lists[i] != last_.lists[i]) out.push_back("facade " + now.lists[i].first + " = " + now.lists[i].second);
  // The ids are empty until an adapter is registered, so the first snapshot with one counts as the
  // settings and later writes as changes. An adapter that goes away empties them, and the next one
  // starts afresh.
  if (!last_.ids.empty())
    for (std::size_t i = 0; i < now.ids.size() && i < last_.ids.size(); ++i)
      if (now.ids[i] != last_.ids[i]) out.push_back("adapter " + now.ids[i].first + " = " + now.ids[i].second);
  last_ = std::move(now);
  return out;
}

// The snapshot is not stored in last_, so a report made between two Changes() calls takes no line
// away from the second.
std::vector<std::string> AdStackView::Report() {
  const State s = Observe();
  std::vector<std::string> out;
  out.push_back("overlay " + std::string(s.overlay ? "on" : "off") + ", wait panel " + (s.waitPanel ? "on" : "off") +
                ", full-screen ad " + (sdk_.fullscreenShowing() ? "on screen" : "none"));

  // Asks the SDK again for each remembered id, because a snapshot leaves out views that are not
  // created and holds no loaded flag, and the report prints both facts.
  auto banners = [&](const char* kind, const std::set<std::string>& ids, bool mrec) {
    for (const std::string& id : ids) {
      const maxsdk::BannerView* v = mrec ? sdk_.mrec(id) : sdk_.banner(id);
      std::string line = std::string(kind) + " " + id + ": ";
      if (!v || !v->created) {
        line += "not created";
      } else {
        line += v->loaded ? "loaded, " : "not loaded, ";
        line += v->visible ? "shown at " + maxsdk::PositionName(v->position)
                           : "hidden (at " + maxsdk::PositionName(v->position) + ")";
      }
      out.push_back(line);
    }
  };
  banners("banner", bannerIds_, false);
  banners("mrec", mrecIds_, true);
  out.push_back(PlateText("BannerBG", s.bannerPlate));
  out.push_back(PlateText("MRecBG", s.mrecPlate));

  if (Adapter* a = AdapterOf(runtime_)) {
    // What the adapter believes about the SDK stands beside what the SDK says of itself, so a
    // disagreement can be read off one line.
    out.push_back("adapter SDK " + Name(a->initilizeSDKStatus) + " (SDK " +
                  (sdk_.initialized() ? "initialised" : "not initialised") + ")");
    out.push_back("adapter banner " + Name(a->initilizeBannerStatus) + ", loaded " + YesNo(a->isBannerLoaded) +
                  ", showing " + YesNo(a->isBannerShowing) + ", last position " + Name(a->lastBannerPosition));
    out.push_back("adapter MRec " + Name(a->initilizeMRecStatus) + ", loaded " + YesNo(a->isMRecLoaded) + ", showing " +
                  YesNo(a->isMRecShowing) + ", last position " + Name(a->lastMRecPosition));
    auto format = [&](const char* name, bool on, Adapter::InitilizeStatus init, Adapter::RequestStatus request,
                      const std::string& id) {
      out.push_back(std::string("adapter ") + name + " " + (on ? "on" : "off") + ", " + Name(init) + ", request " +
                    Name(request) + ", unit " + id);
    };
    format("interstitial", a->isInterstitial, a->initilizeInterstitialStatus, a->interstitialRequestStatus,
           a->InterstitialID);
    format("rewarded", a->isRewarded, a->initilizeRewardedVideoStatus, a->rewardedVideoRequestStatus, a->RewardedID);
    format("rewardedInterstitial", a->isRewardedInterstitial, a->initilizeRewardedInterstitialStatus,
           a->rewardedInterstitialRequestStatus, a->RewardedInterstitialID);
    format("appOpen", a->isAppOpen, a->initilizeAppOpenStatus, a->appOpenRequestStatus, a->AppOpenID);
  } else {
    out.push_back("adapter: none registered");
  }

  if (Facade* f = FacadeOf(runtime_)) {
    out.push_back("facade last banner " + mediation::EnumName(f->lastBannerType) + " at " +
                  mediation::EnumName(f->lastBannerPosition) + ", interstitial network " +
                  mediation::EnumName(f->currentNetworkTypeInterstitial) + ", rewarded network " +
                  mediation::EnumName(f->currentNetworkTypeRewarded));
    const Facade::Statics& st = runtime_.Statics<Facade::Statics>();
    for (const ListRow& row : kLists) {
      std::string line = std::string("facade ") + row.field + " = " + ListText(f->*(row.list));
      // The index is printed here but is not part of a snapshot, so its stepping through a list
      // gives no change line.
      if (row.index) line += ", index " + std::to_string(st.*(row.index));
      out.push_back(line);
    }
  } else {
    out.push_back("facade: none registered");
  }
  return out;
}

}  // namespace ringside::app
