/*
 * Checks the loaded game scene by running tables of rules, one table per class, over the objects
 * found. A rule that finds something missing throws an engine::SceneError with the object's path,
 * which ends the whole check. The framework host comes first, because the screen templates are
 * read from it; each template is then built under an inactive holder, cast to its expected class
 * and run through that class's table. The tutorial manager and the battle interface are looked up
 * in the scene itself. Rules run in the order they were added, so a later one may dereference what
 * an earlier one proved set.
 */
#include "scenes/scene_check.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "battle/default_battle_gui.h"
#include "battle/default_pause_screen.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "battle/managergame.h"
#include "campaign/level_selection.h"
#include "flow/default_character_selection_screen.h"
#include "flow/default_connection_lost_screen.h"
#include "flow/default_game_mode_selection_screen.h"
#include "flow/default_host_game_screen.h"
#include "flow/default_join_game_screen.h"
#include "flow/default_loading_battle_screen.h"
#include "flow/default_main_menu_screen.h"
#include "flow/default_network_screen.h"
#include "flow/default_options_screen.h"
#include "flow/default_stage_selection_screen.h"
#include "flow/default_versus_mode_screen.h"
#include "platform/engine/scene_error.h"
#include "platform/fighting/credits_screen.h"
#include "platform/fighting/framework_host.h"
#include "platform/fighting/touch_controller.h"
#include "tutorial/tutorial_manager.h"

namespace ringside::scenes {

namespace {

using engine::GameObject;
using engine::Weak;
using fighting::ScreenKind;

// Path of `o` under `top` (exclusive), or from its root.
std::string PathOf(const GameObject* o, const GameObject* top = nullptr) {
  // Walks up the parents and puts each name in front. `o` must not be null; if `top` is not among
  // its ancestors, the walk runs on to the root.
  std::string path = o->name();
  for (const GameObject* p = o->parent(); p && p != top; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

// The component being checked, as the errors name it: "path (Class)".
class Place {
 public:
  explicit Place(std::string where) : where_(std::move(where)) {}
  // An empty `field` drops the dot, so the message reads "path (Class): missing" instead of "path
  // (Class).field: not set". It never returns, and callers rely on that: they dereference the
  // pointer right after the test that leads here.
  [[noreturn]] void Missing(const std::string& field, const std::string& what) const {
    throw engine::SceneError("game scene: " + where_ + (field.empty() ? "" : "." + field) + ": " + what);
  }

 private:
  std::string where_;
};

// The two overloads let List treat references to objects and to components alike: either way it
// gets the object whose children the marks are looked up on.
GameObject* ObjectOf(GameObject* o) { return o; }
GameObject* ObjectOf(engine::Component* c) { return c->gameObject(); }

// A child of `o` by position, a step at a time: {1, 6} is child 6 of child 1.
GameObject* Descendant(GameObject* o, std::initializer_list<std::size_t> steps) {
  // Once a step finds no child, `o` stays null through the remaining steps, so a caller can ask
  // for a deep path with a single test. A null start gives null too.
  for (std::size_t i : steps) o = o ? o->child(i) : nullptr;
  return o;
}

// A child that must exist on a list entry, by position, with the words that describe it in the
// error.
struct Mark {
  std::size_t child;
  const char* what;
};

// The fields of class C that the game reads without asking whether they are set, each with how
// to read it; Check stops at the first one that is missing.
template <class C>
class Fields {
 public:
  using Rule = std::function<void(const C&, const Place&)>;

  // The name is kept as a pointer, not copied, so it has to outlive the table; the tables here
  // pass string literals.
  explicit Fields(const char* className) : className_(className) {}

  // A reference that has to be set.
  template <class B, class T>
  Fields&& Set(const char* name, Weak<T> B::*field) && {
    // `B` is deduced apart from `C` because a pointer to an inherited member has the base class's
    // type; `c.*field` accepts either. The lambda copies the name pointer and the member pointer,
    // so it stays valid after Set returns.
    rules_.push_back([name, field](const C& c, const Place& at) {
      if (!(c.*field)) at.Missing(name, "not set");
    });
    // The chain runs on a temporary and hands it on as an rvalue. The table's `static const auto`
    // moves the result into an object of its own before that temporary ends, so no reference to it
    // is left behind.
    return std::move(*this);
  }
  // A list that has to hold something, every entry set; each entry's object with `marks`.
  template <class B, class T>
  Fields&& List(const char* name, std::vector<Weak<T>> B::*field, std::vector<Mark> marks = {}) && {
    // `marks` is captured by value because the parameter is gone by the time the rule runs.
    rules_.push_back([name, field, marks](const C& c, const Place& at) {
      const auto& list = c.*field;
      // An empty list counts as missing, since the loop below would otherwise pass it without
      // looking at anything.
      if (list.empty()) at.Missing(name, "empty");
      for (std::size_t i = 0; i < list.size(); ++i) {
        // Names the entry by its index, so the fourth entry of `levelBtns` is reported as
        // "levelBtns[3]".
        const std::string entry = std::string(name) + "[" + std::to_string(i) + "]";
        T* t = list[i].Get();
        if (!t) at.Missing(entry, "not set");
        // With no marks given, an entry just has to be set. With marks, the positions count on the
        // entry's own object, from 0, so reordering its children in the scene can change what a
        // mark finds.
        for (const Mark& m : marks)
          if (!ObjectOf(t)->child(m.child))
            at.Missing(entry, "child " + std::to_string(m.child) + " (" + m.what + ") is missing");
      }
    });
    return std::move(*this);
  }
  // For conditions that Set and List cannot express. Add it after the Set calls for the fields it
  // dereferences: those have thrown by then if a field was null.
  Fields&& Also(Rule rule) && {
    rules_.push_back(std::move(rule));
    return std::move(*this);
  }

  const char* className() const { return className_; }
  // `path` is the object's place in the scene; the class name is added here, so callers pass the
  // bare path.
  void Check(const C& c, const std::string& path) const {
    const Place at(path + " (" + className_ + ")");
    for (const Rule& rule : rules_) rule(c, at);
  }

 private:
  const char* className_;
  std::vector<Rule> rules_;
};

// ---------------------------------------------------------------- the tables

const Fields<flow::DefaultMainMenuScreen>& MainMenuFields() {
  using S = flow::DefaultMainMenuScreen;
  // Built at the first call and shared by later ones. The order of the calls is the order of the
  // checks, so it decides which of several missing fields is reported.
  static const auto fields = Fields<S>("DefaultMainMenuScreen")
                                 .Set("RewardGoldText", &S::RewardGoldText)
                                 .Set("QuitPanel", &S::QuitPanel)
                                 .Set("MovePanel", &S::MovePanel)
                                 .List("objectsToAddInTutorial", &S::objectsToAddInTutorial)
                                 .List("buttonsToDisableInTutorial", &S::buttonsToDisableInTutorial)
                                 .Set("tutorialObjectTarget", &S::tutorialObjectTarget)
                                 .Set("arrowTarget", &S::arrowTarget);
  return fields;
}

const Fields<flow::DefaultGameModeSelectionScreen>& GameModeSelectionFields() {
  using S = flow::DefaultGameModeSelectionScreen;
  static const auto fields = Fields<S>("DefaultGameModeSelectionScreen")
                                 .List("objectsToAddInTutorial", &S::objectsToAddInTutorial)
                                 .List("buttonsToDisableInTutorial", &S::buttonsToDisableInTutorial)
                                 .Set("tutorialObjectTarget", &S::tutorialObjectTarget)
                                 .Set("arrowSource", &S::arrowSource)
                                 .Set("arrowTarget", &S::arrowTarget);
  return fields;
}

const Fields<flow::DefaultCharacterSelectionScreen>& CharacterSelectionFields() {
  using S = flow::DefaultCharacterSelectionScreen;
  static const auto fields = Fields<S>("DefaultCharacterSelectionScreen")
                                 .List("objectsToAddInTutorial", &S::objectsToAddInTutorial)
                                 .List("buttonsToDisableInTutorial", &S::buttonsToDisableInTutorial)
                                 .Set("tutorialObjectTarget", &S::tutorialObjectTarget)
                                 .Set("arrowTarget", &S::arrowTarget);
  return fields;
}

// The store's items and lock overlays, one of each per price: an item's controls are its child 1,
// and the store toggles their children 6 to 8; a lock's image is its child 1.
void CheckStore(const campaign::LevelSelection& ls, const Place& at) {
  // Runs as the last rule of the LevelSelection table, so both parents dereferenced below are
  // already known to be set. The price list sets how many rows are needed; with no prices, nothing
  // under the parents is checked.
  const std::size_t prices = ls.CharacterPrice.size();
  struct Row {
    const char* field;
    GameObject* parent;
    const char* what;
  };
  // Compares the counts before looking at single rows, so a store that is short is reported as a
  // whole: 4 items against 5 prices gives "4 store items for 5 prices". Children beyond the number
  // of prices are accepted.
  for (const Row& row : {Row{"playerContentGUI", ls.playerContentGUI.Get(), "store items"},
                         Row{"playerLockParent", ls.playerLockParent.Get(), "lock overlays"}}) {
    if (row.parent->children().size() < prices)
      at.Missing(row.field, std::to_string(row.parent->children().size()) + " " + row.what + " for " +
                                std::to_string(prices) + " prices");
  }
  GameObject* items = ls.playerContentGUI.Get();
  GameObject* locks = ls.playerLockParent.Get();
  // Positions under an item's controls, not under the item: the path to the first mark of item 2
  // is {2, 1, 6}.
  const Mark controls[] = {{6, "shown while not owned"}, {7, "shown once owned"}, {8, "shown while not owned"}};
  for (std::size_t i = 0; i < prices; ++i) {
    const std::string item = "playerContentGUI[" + std::to_string(i) + "]";
    // Tested before the marks, so that missing controls are reported as such and not as a missing
    // child 6 of them.
    if (!Descendant(items, {i, 1})) at.Missing(item, "child 1 (the controls) is missing");
    for (const Mark& m : controls)
      if (!Descendant(items, {i, 1, m.child}))
        at.Missing(item, "child " + std::to_string(m.child) + " of the controls (" + m.what + ") is missing");
    // Items and locks are paired by index: price `i` needs both item `i` and lock `i`, so the two
    // parents must keep the same order.
    if (!Descendant(locks, {i, 1}))
      at.Missing("playerLockParent[" + std::to_string(i) + "]", "child 1 (the lock image) is missing");
  }
}

const Fields<campaign::LevelSelection>& LevelSelectionFields() {
  using S = campaign::LevelSelection;
  // CheckStore has to stay behind the Set calls for `playerContentGUI` and `playerLockParent`,
  // because it dereferences both without a test. The marks on `levelBtns` are child positions on
  // each level button.
  static const auto fields = Fields<S>("LevelSelection")
                                 .List("levelBtns", &S::levelBtns, {{1, "the lock mark"}, {2, "the won mark"}})
                                 .Set("LevelSelctionPanel", &S::LevelSelctionPanel)
                                 .Set("StorePanel", &S::StorePanel)
                                 .Set("InApppanel", &S::InApppanel)
                                 .Set("fightbutton", &S::fightbutton)
                                 .Set("playerContentGUI", &S::playerContentGUI)
                                 .Set("playerLockParent", &S::playerLockParent)
                                 .Set("NotEnoughCoins", &S::NotEnoughCoins)
                                 .Set("LevelNumText", &S::LevelNumText)
                                 .Set("coinsText", &S::coinsText)
                                 .Set("loadingscreen", &S::loadingscreen)
                                 .Set("leftButton", &S::leftButton)
                                 .Set("rightButton", &S::rightButton)
                                 .Set("page1", &S::page1)
                                 .Set("page2", &S::page2)
                                 .Also(CheckStore);
  return fields;
}

const Fields<flow::DefaultOptionsScreen>& OptionsFields() {
  using S = flow::DefaultOptionsScreen;
  static const auto fields = Fields<S>("DefaultOptionsScreen")
                                 .Set("changeControlsButton", &S::changeControlsButton)
                                 .Set("cancelButton", &S::cancelButton)
                                 .Set("trackSelector", &S::trackSelector)
                                 .Set("creditsPanel", &S::creditsPanel);
  return fields;
}

const Fields<battle::DefaultPauseScreen>& PauseFields() {
  using S = battle::DefaultPauseScreen;
  static const auto fields = Fields<S>("DefaultPauseScreen").List("objectsToToggle", &S::objectsToToggle);
  return fields;
}

const Fields<battle::DefaultBattleGUI>& BattleDisplayFields() {
  using S = battle::DefaultBattleGUI;
  static const auto fields = Fields<S>("DefaultBattleGUI")
                                 .Set("roundcompletepanel", &S::roundcompletepanel)
                                 .Set("bannerPanel", &S::bannerPanel)
                                 .Set("largeBannerPanel", &S::largeBannerPanel)
                                 .List("objectsToToggle", &S::objectsToToggle)
                                 .Also([](const S& s, const Place& at) {
                                   // This field holds a template to call, not a Weak reference, so
                                   // Set does not fit. CheckTemplates calls it once this table has
                                   // passed and relies on the test here.
                                   if (!s.pauseScreen) at.Missing("pauseScreen", "not set");
                                 });
  return fields;
}

const Fields<battle::DefaultVersusModeAfterBattleScreen>& AfterBattleFields() {
  using S = battle::DefaultVersusModeAfterBattleScreen;
  static const auto fields = Fields<S>("DefaultVersusModeAfterBattleScreen")
                                 .Set("LevelCompletePanel", &S::LevelCompletePanel)
                                 .Set("LevelFailPanel", &S::LevelFailPanel)
                                 .Set("RText", &S::RText)
                                 .Set("R2Text", &S::R2Text)
                                 .Set("Ttext", &S::Ttext)
                                 .Set("rateUspanel", &S::rateUspanel)
                                 .Set("promotionPanel", &S::promotionPanel)
                                 .Set("_2xButton", &S::_2xButton)
                                 .Set("rewardText", &S::rewardText)
                                 .Set("reward2Text", &S::reward2Text)
                                 .List("objectsToToggle", &S::objectsToToggle)
                                 .Set("largeBannerPanelForLevelComplete", &S::largeBannerPanelForLevelComplete)
                                 .Set("largeBannerPanelForLevelFail", &S::largeBannerPanelForLevelFail);
  return fields;
}

const Fields<battle::managergame>& BattleInterfaceFields() {
  using S = battle::managergame;
  static const auto fields = Fields<S>("managergame")
                                 .Set("pausepanel", &S::pausepanel)
                                 .Set("Pausebtn", &S::Pausebtn)
                                 .Set("pausecanvas", &S::pausecanvas)
                                 .List("largeBannerPanels", &S::largeBannerPanels)
                                 .List("objectsToToggle", &S::objectsToToggle);
  return fields;
}

const Fields<tutorial::TutorialManager>& TutorialFields() {
  using S = tutorial::TutorialManager;
  static const auto fields = Fields<S>("TutorialManager")
                                 .Set("arrowsContainerTransform", &S::arrowsContainerTransform)
                                 .List("arrowsTemplateList", &S::arrowsTemplateList)
                                 .Set("buttonStrokeTransform", &S::buttonStrokeTransform)
                                 .Set("raycastBlockingPanel", &S::raycastBlockingPanel);
  return fields;
}

const Fields<fighting::FrameworkHost>& FrameworkFields() {
  using S = fighting::FrameworkHost;
  // The controller test dereferences `touchControls`, so it must follow the Set that proves it is
  // there.
  static const auto fields = Fields<S>("FrameworkHost")
                                 .Set("canvas", &S::canvas)
                                 .Set("mainCamera", &S::mainCamera)
                                 .Set("touchControls", &S::touchControls)
                                 .Also([](const S& h, const Place& at) {
                                   if (!h.touchControls->GetComponent<fighting::TouchController>())
                                     at.Missing("touchControls", "no TouchController on it");
                                 });
  return fields;
}

template <class C>
const Fields<C>& NoFields(const char* className) {
  // An empty table for screens where the class itself is all that is checked; the build and the
  // cast in TemplateCheck still apply. There is one static table per `C`, so the name given at the
  // first call for a type is the one that is kept.
  static const Fields<C> fields(className);
  return fields;
}

// ---------------------------------------------------------------- the templates

// Builds the host's templates under an inactive holder, so no screen wakes, and destroys the
// holder with them whatever the check finds.
class TemplateCheck {
 public:
  // The host's place is worked out once here, because errors about an absent or wrong template
  // blame the host and not a screen.
  TemplateCheck(engine::Runtime& rt, const fighting::FrameworkHost& host)
      : rt_(rt), host_(host), hostPlace_(PathOf(host.gameObject()) + " (FrameworkHost)") {
    holder_ = rt.CreateObject("SceneCheck");
    // Has to come before the first template is built: a screen created under an active parent
    // could wake and run its start-up code during the check.
    holder_->SetActive(false);
  }
  // Also runs when a check throws out of CheckTemplates. The references that Expect and Build
  // return point into the holder's children, so they must not be used after this.
  ~TemplateCheck() { rt_.Destroy(holder_); }
  TemplateCheck(const TemplateCheck&) = delete;
  TemplateCheck& operator=(const TemplateCheck&) = delete;

  // The screen of `kind`, built; a `C`, with `fields` set.
  template <class C>
  C& Expect(ScreenKind kind, const Fields<C>& fields) {
    const std::string slot = std::string("screens[") + fighting::ScreenKindName(kind) + "]";
    // The kind's numeric value is the index, so `screens` has to follow the order of the
    // ScreenKind enum.
    const fighting::ScreenTemplate& make = host_.screens[static_cast<std::size_t>(kind)];
    if (!make) hostPlace_.Missing(slot, "not set");
    return Build<C>(make, hostPlace_, slot, fields);
  }

  template <class C>
  C& Build(const fighting::ScreenTemplate& make, const Place& owner, const std::string& slot, const Fields<C>& fields) {
    // `owner` and `slot` say who supplied the template and are blamed when it builds nothing or
    // the wrong class. Errors about the screen's own fields name the screen instead. Keeping the
    // two apart lets the pause screen, which belongs to the battle display and not to the host, go
    // through the same steps.
    fighting::Screen* screen = make(holder_);
    if (!screen) owner.Missing(slot, "builds no screen");
    // The cast also accepts classes derived from `C`. The null test above has to come first,
    // because the message below reads the built screen's name.
    auto* c = dynamic_cast<C*>(screen);
    if (!c) owner.Missing(slot, "builds " + screen->gameObject()->name() + ", not a " + fields.className());
    // The holder is left out of the path, so the error shows the screen as the author knows it,
    // without "SceneCheck/" in front.
    fields.Check(*c, PathOf(c->gameObject(), holder_));
    return *c;
  }
  std::string PathUnder(const GameObject* o) const { return PathOf(o, holder_); }

 private:
  engine::Runtime& rt_;
  const fighting::FrameworkHost& host_;
  Place hostPlace_;
  GameObject* holder_ = nullptr;
};

void CheckTemplates(engine::Runtime& rt, const fighting::FrameworkHost& host) {
  // One holder serves all the screens; they stay alive side by side until this function ends,
  // which keeps `selection` and `display` valid below.
  TemplateCheck t(rt, host);
  t.Expect(ScreenKind::MainMenu, MainMenuFields());
  t.Expect(ScreenKind::VersusMode, NoFields<flow::DefaultVersusModeScreen>("DefaultVersusModeScreen"));
  t.Expect(ScreenKind::GameModeSelection, GameModeSelectionFields());
  auto& selection = t.Expect(ScreenKind::CharacterSelection, CharacterSelectionFields());
  const std::string selectionPath = t.PathUnder(selection.gameObject());
  // The level selection is a second component on the character selection's object, so no template
  // of its own leads to it. It is fetched from the built screen and reported under the same path.
  auto* levels = selection.gameObject()->GetComponent<campaign::LevelSelection>();
  // The empty field name makes this read as the whole component missing, not one of its fields.
  if (!levels) Place(selectionPath + " (LevelSelection)").Missing("", "missing");
  LevelSelectionFields().Check(*levels, selectionPath);
  t.Expect(ScreenKind::StageSelection, NoFields<flow::DefaultStageSelectionScreen>("DefaultStageSelectionScreen"));
  t.Expect(ScreenKind::LoadingBattle, NoFields<flow::DefaultLoadingBattleScreen>("DefaultLoadingBattleScreen"));
  auto& display = t.Expect(ScreenKind::BattleGUI, BattleDisplayFields());
  // The battle display's table has already proved `pauseScreen` set. A template that fails here is
  // blamed on the display, which holds it.
  t.Build(display.pauseScreen, Place(t.PathUnder(display.gameObject()) + " (DefaultBattleGUI)"), "pauseScreen",
          PauseFields());
  t.Expect(ScreenKind::AfterBattle, AfterBattleFields());
  t.Expect(ScreenKind::Options, OptionsFields());
  t.Expect(ScreenKind::Credits, NoFields<fighting::CreditsScreen>("CreditsScreen"));
  t.Expect(ScreenKind::Network, NoFields<flow::DefaultNetworkScreen>("DefaultNetworkScreen"));
  t.Expect(ScreenKind::HostGame, NoFields<flow::DefaultHostGameScreen>("DefaultHostGameScreen"));
  t.Expect(ScreenKind::JoinGame, NoFields<flow::DefaultJoinGameScreen>("DefaultJoinGameScreen"));
  t.Expect(ScreenKind::ConnectionLost, NoFields<flow::DefaultConnectionLostScreen>("DefaultConnectionLostScreen"));
}

// The component of the scene's object `name`, checked, or an error naming the object.
template <class C>
const C& Found(const C* c, const char* name, const Fields<C>& fields) {
  // `name` is used just for this error, where there is no object to take a path from. A component
  // that was found is reported by its real path, even if its object is called something else.
  if (!c) Place(std::string(name) + " (" + fields.className() + ")").Missing("", "missing");
  fields.Check(*c, PathOf(c->gameObject()));
  return *c;
}

}  // namespace

void SceneCheck::GameScene(engine::Runtime& rt) {
  // The host is checked in full before its templates are built, so a missing canvas or camera is
  // reported ahead of any fault in a screen.
  const auto& host = Found(rt.FindObjectOfType<fighting::FrameworkHost>(), "FightingFramework", FrameworkFields());
  CheckTemplates(rt, host);
  Found(tutorial::TutorialManager::Instance(), "TutorialManager", TutorialFields());
  Found(rt.FindObjectOfType<battle::managergame>(), "BattleInterface", BattleInterfaceFields());
}

}  // namespace ringside::scenes
