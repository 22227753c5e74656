/*
 * Authors the menu screens and the tutorial overlay in code: objects, rectangles, widgets and the
 * handlers behind them. Build creates the overlay, has Author fill a table of templates indexed by
 * screen kind, and hands that table to the fighting scene. A template is a callable that makes its
 * screen, inactive, when it is invoked, and the builder functions then fill in the fields and
 * buttons. Press handlers are registered together with their screen instead of capturing it. Some
 * templates keep a pointer into the settings, so the settings must outlive them.
 */
#include "scenes/menu_screens.h"

#include <cstdint>
#include <functional>

#include "flow/default_connection_lost_screen.h"
#include "flow/default_game_mode_selection_screen.h"
#include "flow/default_host_game_screen.h"
#include "flow/default_join_game_screen.h"
#include "flow/default_main_menu_screen.h"
#include "flow/default_network_screen.h"
#include "flow/default_options_screen.h"
#include "flow/default_versus_mode_screen.h"
#include "platform/engine/animator.h"
#include "platform/engine/canvas.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"
#include "platform/fighting/camera.h"
#include "platform/fighting/character_selection_screen.h"
#include "platform/fighting/credits_screen.h"
#include "platform/fighting/framework_host.h"
#include "scenes/fighting_scene.h"
#include "scenes/game_settings.h"
#include "scenes/ui_authoring.h"
#include "tutorial/tutorial_manager.h"

namespace ringside::scenes {

using namespace engine;
using fighting::ScreenKind;

namespace {

// The tutorial's overlay: over the menus, under the ad panels.
constexpr std::int32_t kTutorialOrder = 90;

// Both anchors sit on the same point, so the rectangle keeps the given size instead of stretching
// with its parent. Positions count from that point: {1, 1} with {-220, -60} lies inward from a
// corner, {0.5, 0.5} with {0, 0} in the centre.
RectTransform* Rect(GameObject* o, Vector2 anchor, Vector2 position, Vector2 size) {
  auto* r = o->AddComponent<RectTransform>();
  r->anchorMin = r->anchorMax = anchor;
  r->anchoredPosition = position;
  r->sizeDelta = size;
  return r;
}

// A press handler that reaches the screen only while it lives: a highlighted copy of a button
// may outlive its screen until the next screen change removes it.
template <class S, class F>
struct OnScreen {
  // Carried as a pair until MakeButton passes both to AddListener, which needs the screen apart
  // from the function.
  S* screen;
  F f;
};
// Deduces both types, which a caller could not write out for a lambda.
template <class S, class F>
OnScreen<S, F> On(S* screen, F f) {
  return {screen, f};
}

// The label is a child object of its own, stretched over the button, so the button's object holds
// the image and the press and the child holds the words. The position is an offset from the
// parent's centre.
template <class S, class F>
Button* MakeButton(GameObject* parent, const char* name, const char* label, Vector2 position, OnScreen<S, F> press,
                   Vector2 size = {360, 90}) {
  GameObject* o = parent->runtime().CreateObject(name, parent);
  Rect(o, {0.5f, 0.5f}, position, size);
  o->AddComponent<Image>()->set_color({0.15f, 0.2f, 0.35f, 1});
  auto* b = o->AddComponent<Button>();
  // The screen goes in as the listener's target and the function receives it as an argument. A
  // lambda that captured the screen pointer would lose the tie to the screen's lifetime.
  b->onClick.AddListener(press.screen, press.f);
  GameObject* text = parent->runtime().CreateObject("Text", o);
  FullScreen(text);
  text->AddComponent<Text>()->set_text(label);
  return b;
}

// Returns the component so that a builder can store it in the screen, which can then change the
// words; several texts start empty or at "0" for that reason.
Text* MakeText(GameObject* parent, const char* name, const char* initial, Vector2 anchor, Vector2 position) {
  GameObject* o = parent->runtime().CreateObject(name, parent);
  Rect(o, anchor, position, {400, 60});
  auto* t = o->AddComponent<Text>();
  t->set_text(initial);
  return t;
}

// A spot on the screen that the tutorial places things at.
RectTransform* Spot(GameObject* parent, const char* name, Vector2 position) {
  // Zero size, because only the position is of use.
  return Rect(parent->runtime().CreateObject(name, parent), {0.5f, 0.5f}, position, {0, 0});
}

// An authored panel, inactive until the screen shows it.
GameObject* MakePanel(GameObject* parent, const char* name, Color color, bool fullScreen = true) {
  GameObject* o = parent->runtime().CreateObject(name, parent);
  if (fullScreen) {
    FullScreen(o);
  } else {
    // The small form is a strip of 360 by 80, set 40 below the middle of the top edge. The banner
    // backgrounds use it, the large one included.
    Rect(o, {0.5f, 1}, {0, -40}, {360, 80});
  }
  o->AddComponent<Image>()->set_color(color);
  o->SetActive(false);
  return o;
}

// The screen's object under the canvas, inactive, with its component; `fill` authors the rest.
template <class S, class Fill>
fighting::ScreenTemplate Template(const char* name, Fill fill) {
  // Nothing is created here. The returned function copies fill and keeps the bare name pointer, so
  // the name must be a literal or live as long as the template.
  return [name, fill](GameObject* parent) -> fighting::Screen* {
    // A template may be called without a parent; the object then goes to the current runtime as a
    // root.
    GameObject* o = parent ? parent->runtime().CreateObject(name, parent) : Runtime::Current()->CreateObject(name);
    FullScreen(o);
    // Switched off before the component is added and filled, so the screen does not become active
    // with its fields half set. Whoever shows the screen has to activate it.
    o->SetActive(false);
    S* s = o->AddComponent<S>();
    fill(*s, o);
    return s;
  };
}

// The buttons that the tutorial has to find again are kept in locals and sorted into two lists at
// the end. Those inside the move and quit panels are in neither list.
void BuildMainMenu(flow::DefaultMainMenuScreen& s, GameObject* o, const Pages& pages) {
  using S = flow::DefaultMainMenuScreen;
  o->AddComponent<Animator>();
  s.RateURL = pages.store;
  s.crossPromoGame1URL = pages.crossPromoGame1;
  s.crossPromoGame2URL = pages.crossPromoGame2;
  s.privacyURL = pages.privacy;
  s.selectSound = {"menu_select"};
  s.moveCursorSound = {"menu_move"};
  s.cancelSound = {"menu_cancel"};
  s.onLoadSound = {"menu_welcome"};
  s.RewardGoldText = MakeText(o, "Cash", "0", {1, 1}, {-220, -60});
  s.smallBannerPanel = MakePanel(o, "SmallBannerBG", {0, 0, 0, 0.5f}, false);
  s.largeBannerPanel = MakePanel(o, "LargeBannerBG", {0, 0, 0, 0.5f}, false);

  Button* versus = MakeButton(o, "VersusMode", "Play", {0, 120}, On(&s, [](S& m) { m.GoToVersusModeScreen(); }));
  Button* story = MakeButton(o, "StoryMode", "Story", {0, 20}, On(&s, [](S& m) { m.GoToStoryModeScreen(); }));
  // ButtonsArgs picks its action by a word. The compiler does not check these words, so they must
  // match the ones the screen compares with.
  Button* training =
      MakeButton(o, "Training", "Training", {0, -80}, On(&s, [](S& m) { m.ButtonsArgs("trainingMode"); }));
  Button* network = MakeButton(o, "NetworkPlay", "Online", {0, -180}, On(&s, [](S& m) { m.GoToNetworkPlayScreen(); }));
  Button* options = MakeButton(o, "Options", "Options", {-420, -300}, On(&s, [](S& m) { m.GoToOptionsScreen(); }));
  Button* credits = MakeButton(o, "Credits", "Credits", {0, -300}, On(&s, [](S& m) { m.GoToCreditsScreen(); }));
  Button* quit = MakeButton(o, "Quit", "Quit", {420, -300}, On(&s, [](S& m) { m.quit(true); }));
  Button* rate = MakeButton(o, "RateUs", "Rate us", {-700, 0}, On(&s, [](S& m) { m.ButtonsArgs("rateUs"); }));
  Button* more = MakeButton(o, "More", "More games", {700, 0}, On(&s, [](S& m) { m.ButtonsArgs("move"); }));
  Button* privacy = MakeButton(o, "Privacy", "Privacy", {-700, -300}, On(&s, [](S& m) { m.privacy(); }), {200, 60});

  // The panel starts hidden, and its buttons are children of it, so they appear and vanish with
  // it.
  GameObject* movePanel = MakePanel(o, "MovePanel", {0.05f, 0.05f, 0.1f, 0.95f});
  MakeButton(movePanel, "CrossPromo1", "Racer", {-200, 0}, On(&s, [](S& m) { m.crossPromoGame1(); }));
  MakeButton(movePanel, "CrossPromo2", "Puzzle", {200, 0}, On(&s, [](S& m) { m.crossPromoGame2(); }));
  MakeButton(movePanel, "MoveBack", "Back", {0, -200}, On(&s, [](S& m) { m.ButtonsArgs("mBack"); }));
  s.MovePanel = movePanel;
  GameObject* quitPanel = MakePanel(o, "QuitPanel", {0.05f, 0.05f, 0.1f, 0.95f});
  MakeText(quitPanel, "Question", "Leave the ring?", {0.5f, 0.5f}, {0, 120});
  MakeButton(quitPanel, "QuitYes", "Quit", {-200, -60}, On(&s, [](S& m) { m.quit(true); }));
  MakeButton(quitPanel, "QuitNo", "Stay", {200, -60}, On(&s, [](S& m) { m.quit(false); }));
  s.QuitPanel = quitPanel;

  // While the tutorial runs the play button is lifted over the overlay; the rest waits.
  s.objectsToAddInTutorial = {versus->gameObject()};
  // A button added to this menu belongs in this list too, or the tutorial will not know to hold it
  // back.
  s.buttonsToDisableInTutorial = {story, training, network, options, credits, quit, rate, more, privacy};
  // The same offset as the Play button's, since the highlight has to land on it. The arrow's spot
  // is 110 above that. If the button moves, both spots must move with it.
  s.tutorialObjectTarget = Spot(o, "TutorialTarget", {0, 120});
  s.arrowTarget = Spot(o, "ArrowTarget", {0, 230});
}

// The navigation handlers are plain forwards to the screen, so the choice of what opens next stays
// there and not in this builder.
void BuildVersusMode(flow::DefaultVersusModeScreen& s, GameObject* o) {
  using S = flow::DefaultVersusModeScreen;
  // Drawn over the tutorial's overlay: a first launch arrives here under the blocker the main
  // menu's highlight left up, with no highlight of its own, and its fight button is the way on.
  o->AddComponent<Canvas>()->sortingOrder = kTutorialOrder + 1;
  s.selectSound = {"menu_select"};
  s.moveCursorSound = {"menu_move"};
  s.cancelSound = {"menu_cancel"};
  s.smallBannerPanel = MakePanel(o, "SmallBannerBG", {0, 0, 0, 0.5f}, false);
  // Fight and Fighters call the same method and differ only in the flag: false for the fight, true
  // for the store.
  MakeButton(o, "Fight", "Fight", {0, 120}, On(&s, [](S& v) { v.SelectPlayerVersusCpu(false); }));
  MakeButton(o, "Store", "Fighters", {0, 20}, On(&s, [](S& v) { v.SelectPlayerVersusCpu(true); }));
  MakeButton(o, "PlayerVsPlayer", "1P vs 2P", {0, -80}, On(&s, [](S& v) { v.SelectPlayerVersusPlayer(); }));
  MakeButton(o, "CpuVsCpu", "CPU vs CPU", {0, -180}, On(&s, [](S& v) { v.SelectCpuVersusCpu(); }));
  MakeButton(o, "Back", "Back", {-700, -300}, On(&s, [](S& v) { v.GoToMainMenu(); }), {200, 60});
  // Covers the whole screen and starts hidden; the screen gets a reference so that it can switch
  // it on.
  GameObject* loading = MakePanel(o, "FakeLoading", {0, 0, 0, 0.9f});
  MakeText(loading, "Label", "Loading...", {0.5f, 0.5f}, {0, 0});
  s.fakeLoading = loading;
}

// Follows the main menu's pattern, with Campaign as the highlighted button.
void BuildGameModeSelection(flow::DefaultGameModeSelectionScreen& s, GameObject* o, const Pages& pages) {
  using S = flow::DefaultGameModeSelectionScreen;
  s.promotedGameURL = pages.promotedGame;
  s.coinText = MakeText(o, "Cash", "0", {1, 1}, {-220, -60});
  s.bannerPanel = MakePanel(o, "SmallBannerBG", {0, 0, 0, 0.5f}, false);
  Button* campaign =
      MakeButton(o, "Campaign", "Campaign", {0, 120}, On(&s, [](S& g) { g.GoToCharacterSelectionScreen(); }));
  Button* quick = MakeButton(o, "QuickFight", "Quick fight", {0, 20}, On(&s, [](S& g) { g.StartPlayerVsCPU(); }));
  Button* versus = MakeButton(o, "VersusMode", "Versus", {0, -80}, On(&s, [](S& g) { g.GoToVersusMode(); }));
  Button* promo = MakeButton(o, "PromoTile", "Try Racer", {600, -200}, On(&s, [](S& g) { g.NativeAdClicked(); }));
  MakeButton(o, "Back", "Back", {-700, -300}, On(&s, [](S& g) { g.GoToMainMenuScreen(); }), {200, 60});
  s.objectsToAddInTutorial = {campaign->gameObject()};
  s.buttonsToDisableInTutorial = {quick, versus, promo};
  s.tutorialObjectTarget = Spot(o, "TutorialTarget", {0, 120});
  // The arrow has a start as well as an end here: 300 is above 230, so the way from source to
  // target leads down towards the Campaign button at 120.
  s.arrowSource = Spot(o, "ArrowSource", {0, 300});
  s.arrowTarget = Spot(o, "ArrowTarget", {0, 230});
}

// The two names start empty and hang from opposite upper corners with mirrored offsets. The arrow
// buttons move the cursor by one step, -1 or 1, and what happens at either end of the roster is
// left to the screen.
void BuildCharacterSelection(fighting::CharacterSelectionScreen& s, GameObject* o) {
  using S = fighting::CharacterSelectionScreen;
  s.namePlayer1 = MakeText(o, "NamePlayer1", "", {0, 1}, {240, -60});
  s.namePlayer2 = MakeText(o, "NamePlayer2", "", {1, 1}, {-240, -60});
  MakeButton(o, "Previous", "<", {-300, 0}, On(&s, [](S& c) { c.MoveCursor(-1); }), {120, 120});
  MakeButton(o, "Select", "Select", {0, -200}, On(&s, [](S& c) { c.TrySelectCharacter(); }));
  MakeButton(o, "Next", ">", {300, 0}, On(&s, [](S& c) { c.MoveCursor(1); }), {120, 120});
  MakeButton(o, "Back", "Back", {-700, -300}, On(&s, [](S& c) { c.GoToPreviousScreen(); }), {200, 60});
}

// A slider whose moves run `moved` on `target` while the target lives.
template <class S, class F>
Slider* MakeSlider(GameObject* parent, const char* name, Vector2 position, S* target, F moved) {
  // Only the listener is set here. The range and the starting value are not, so they stay as the
  // Slider component has them unless the screen sets them.
  GameObject* o = parent->runtime().CreateObject(name, parent);
  Rect(o, {0.5f, 0.5f}, position, {500, 40});
  auto* slider = o->AddComponent<Slider>();
  slider->onValueChanged.AddListener(target, moved);
  return slider;
}

// Each control is stored in the screen as well as wired to it: the listener carries the player's
// change in, and the stored reference lets the screen set the control itself.
void BuildOptions(flow::DefaultOptionsScreen& s, GameObject* o, const Pages& pages) {
  using S = flow::DefaultOptionsScreen;
  s.privacyURL = pages.privacy;
  s.selectSound = {"menu_select"};
  s.moveCursorSound = {"menu_move"};
  s.cancelSound = {"menu_cancel"};
  // The order must match the dropdown's options further down, because a choice arrives as an
  // index: 1 is "Dojo" there and dojo_theme here.
  s.SoundTracks = {{"menu_theme"}, {"dojo_theme"}, {"harbour_theme"}};
  s.musicSlider = MakeSlider(o, "Music", {0, 200}, &s, [](S& t, float v) { t.SetMusicVolume(v); });
  s.soundSlider = MakeSlider(o, "Sound", {0, 130}, &s, [](S& t, float v) { t.SetSoundVolume(v); });
  s.difficultySlider = MakeSlider(o, "Difficulty", {0, 60}, &s, [](S& t, float v) { t.SetDifficulty(v); });
  s.difficultyName = MakeText(o, "DifficultyName", "", {0.5f, 0.5f}, {400, 60});
  MakeButton(o, "AIEngine", "AI", {0, -10}, On(&s, [](S& x) { x.ToggleAIEngine(); }));
  s.aiEngineName = MakeText(o, "AIEngineName", "", {0.5f, 0.5f}, {400, -10});
  GameObject* debug = o->runtime().CreateObject("DebugMode", o);
  Rect(debug, {0.5f, 0.5f}, {0, -80}, {60, 60});
  auto* toggle = debug->AddComponent<Toggle>();
  toggle->onValueChanged.AddListener(&s, [](S& t, bool on) { t.SetDebugMode(on); });
  s.debugModeToggle = toggle;
  GameObject* tracks = o->runtime().CreateObject("Tracks", o);
  Rect(tracks, {0.5f, 0.5f}, {0, -150}, {400, 60});
  auto* dropdown = tracks->AddComponent<Dropdown>();
  dropdown->options = {"Menu", "Dojo", "Harbour"};
  // Passes the position in the options list, not the label, so labels can be reworded freely but
  // not reordered alone.
  dropdown->onValueChanged.AddListener(&s, [](S& t, int track) { t.ChangeTrack(track); });
  s.trackSelector = dropdown;
  s.changeControlsButton =
      MakeButton(o, "Controls", "Controls", {-420, -250}, On(&s, [](S& x) { x.ChangeControls(); }));
  MakeButton(o, "Credits", "Credits", {0, -250}, On(&s, [](S& x) { x.credits(true); }));
  MakeButton(o, "Privacy", "Privacy", {420, -250}, On(&s, [](S& x) { x.privacy(); }));
  s.cancelButton = MakeButton(o, "Back", "Back", {-700, -300}, On(&s, [](S& x) { x.GoToMainMenu(); }), {200, 60});
  // One method opens and closes this panel: the Credits button passes true, the panel's own Close
  // button false.
  GameObject* credits = MakePanel(o, "CreditsPanel", {0.05f, 0.05f, 0.1f, 0.95f});
  MakeText(credits, "Text", "ringside\nmade by the ringside team", {0.5f, 0.5f}, {0, 100});
  MakeButton(credits, "Close", "Close", {0, -200}, On(&s, [](S& x) { x.credits(false); }));
  s.creditsPanel = credits;
}

// Creates the whole overlay under one canvas and hands its parts to the manager at the end. The
// frame and the arrow container start hidden, while the dark panel is not switched off here.
void BuildTutorial(Runtime& rt) {
  GameObject* obj = rt.CreateObject("TutorialManager");
  // Sorting order 90 for the whole overlay; the versus screen takes 91 to stay above it.
  obj->AddComponent<Canvas>()->sortingOrder = kTutorialOrder;
  FullScreen(obj);
  GameObject* panel = rt.CreateObject("RaycastBlockingPanel", obj);
  FullScreen(panel);
  auto* shade = panel->AddComponent<Image>();
  shade->set_color({0, 0, 0, 0.7f});
  GameObject* container = rt.CreateObject("ArrowsContainer", obj);
  auto* containerRect = Rect(container, {0.5f, 0.5f}, {0, 0}, {0, 0});
  container->SetActive(false);
  GameObject* stroke = rt.CreateObject("ButtonStroke", obj);
  auto* strokeRect = Rect(stroke, {0.5f, 0.5f}, {0, 0}, {10000, 10000});
  stroke->AddComponent<Image>()->set_color({1, 0.85f, 0.2f, 1});
  stroke->GetComponent<Image>()->raycastTarget = false;  // a frame: taps reach the copy inside it
  stroke->SetActive(false);
  // Hiding this parent hides the arrows below it while their own active flags stay untouched, so a
  // copy placed under a visible parent shows without being switched on.
  GameObject* templates = rt.CreateObject("ArrowTemplates", obj);
  templates->SetActive(false);
  // Weak references: the list lets the manager find the arrows without keeping them alive.
  std::vector<Weak<GameObject>> arrows;
  // The arrows stand 160 to the left and right of their parent's centre.
  for (auto [name, at] : {std::pair{"ArrowLeft", Vector2{-160, 0}}, {"ArrowRight", Vector2{160, 0}}}) {
    GameObject* a = rt.CreateObject(name, templates);
    Rect(a, {0.5f, 0.5f}, at, {60, 90});
    a->AddComponent<Image>()->sprite = "tutorial_arrow";
    arrows.emplace_back(a);
  }
  // The callback captures the locals above by reference, so it must run before this function
  // returns and must not be stored.
  AddConfigured<tutorial::TutorialManager>(obj, [&](tutorial::TutorialManager& manager) {
    manager.arrowsContainerTransform = containerRect;
    manager.buttonStrokeTransform = strokeRect;
    manager.raycastBlockingPanel = shade;
    manager.arrowsTemplateList = arrows;
  });
}

// For screens that need nothing but a column of buttons. Each entry pairs a word with a member
// function that takes no arguments, and the word serves as object name and label alike. The list
// is copied into the template because the caller's list is gone by the time the screen is made.
template <class S>
fighting::ScreenTemplate Buttons(const char* name, std::vector<std::pair<const char*, void (S::*)()>> buttons) {
  return Template<S>(name, [buttons](S& s, GameObject* o) {
    float y = 120;
    for (const auto& button : buttons) {
      // A copy, so that the handler holds the member pointer itself and not a reference to the
      // loop's entry.
      auto op = button.second;
      MakeButton(o, button.first, button.first, {0, y}, On(&s, [op](S& x) { (x.*op)(); }));
      // The first button sits at 120 and each further one 100 lower, so two entries land at 120
      // and 20. With a height of 90 that leaves a gap of 10.
      y -= 100;
    }
  });
}

}  // namespace

// For a scene that wants the overlay without the menu screens. Build makes its own, so calling
// both on one runtime creates two.
void MenuScreens::BuildTutorialOverlay(Runtime& rt) { BuildTutorial(rt); }

// The overlay comes first, so it exists before the fighting scene receives the templates. The
// table is moved, not copied, and is not used here afterwards.
void MenuScreens::Build(Runtime& rt, const GameSettings& settings) {
  BuildTutorial(rt);
  fighting::ScreenTemplates screens;
  Author(screens, settings);
  FightingScene::Build(rt, std::move(screens));
}

// Fills only the slots named below and leaves the others as the caller passed them; a template
// already in one of these slots is replaced.
void MenuScreens::Author(fighting::ScreenTemplates& screens, const GameSettings& settings) {
  // The enumerator's value is the index, so the table must have a place for each kind used here.
  auto slot = [&screens](ScreenKind kind) -> fighting::ScreenTemplate& {
    return screens[static_cast<std::size_t>(kind)];
  };
  // A pointer, not a copy: the templates read the pages when a screen is made, which may be long
  // after this function returns. The settings object must stay in place until then, and a page
  // changed in the meantime shows in screens made later.
  const Pages* pages = &settings.pages;
  slot(ScreenKind::MainMenu) = Template<flow::DefaultMainMenuScreen>(
      "MainMenuScreen", [pages](auto& s, GameObject* o) { BuildMainMenu(s, o, *pages); });
  slot(ScreenKind::VersusMode) = Template<flow::DefaultVersusModeScreen>("VersusModeScreen", BuildVersusMode);
  slot(ScreenKind::GameModeSelection) = Template<flow::DefaultGameModeSelectionScreen>(
      "GameModeSelectionScreen", [pages](auto& s, GameObject* o) { BuildGameModeSelection(s, o, *pages); });
  slot(ScreenKind::CharacterSelection) =
      Template<fighting::CharacterSelectionScreen>("CharacterSelectionScreen", BuildCharacterSelection);
  slot(ScreenKind::Options) = Template<flow::DefaultOptionsScreen>(
      "OptionsScreen", [pages](auto& s, GameObject* o) { BuildOptions(s, o, *pages); });
  slot(ScreenKind::Credits) =
      Buttons<fighting::CreditsScreen>("CreditsScreen", {{"Back", &fighting::CreditsScreen::GoToMainMenuScreen}});
  // Written in place because it is short. The builder receives the concrete screen type, so its
  // fields can be set directly, as in the builders above.
  slot(ScreenKind::Network) = Template<flow::DefaultNetworkScreen>("NetworkScreen", [](auto& s, GameObject* o) {
    s.myInfoText = MakeText(o, "MyInfo", "", {0.5f, 1}, {0, -120});
    using N = flow::DefaultNetworkScreen;
    MakeButton(o, "Host", "Host", {0, 60}, On(&s, [](N& n) { n.HostGame(); }));
    MakeButton(o, "Join", "Join", {0, -40}, On(&s, [](N& n) { n.JoinGame(); }));
    MakeButton(o, "Back", "Back", {-700, -300}, On(&s, [](N& n) { n.GoToMainMenuScreen(); }), {200, 60});
  });
  slot(ScreenKind::HostGame) = Template<flow::DefaultHostGameScreen>("HostGameScreen", [](auto& s, GameObject* o) {
    s.connectionStatus = MakeText(o, "ConnectionStatus", "Waiting for a player...", {0.5f, 1}, {0, -120});
    using H = flow::DefaultHostGameScreen;
    MakeButton(o, "Host", "Host", {0, 60}, On(&s, [](H& h) { h.StartHostingGame(); }));
    // Back calls StopHostingGame and not a plain change of screen, so leaving this way goes
    // through the code that ends the hosting.
    MakeButton(o, "Back", "Back", {-700, -300}, On(&s, [](H& h) { h.StopHostingGame(); }), {200, 60});
  });
  slot(ScreenKind::JoinGame) = Template<flow::DefaultJoinGameScreen>("JoinGameScreen", [](auto& s, GameObject* o) {
    s.connectionStatus = MakeText(o, "ConnectionStatus", "Looking for a game...", {0.5f, 1}, {0, -120});
    using J = flow::DefaultJoinGameScreen;
    MakeButton(o, "Join", "Join", {0, 60}, On(&s, [](J& j) { j.JoinGame(); }));
    // Leads back to the network screen, one step up, and not to the main menu.
    MakeButton(o, "Back", "Back", {-700, -300}, On(&s, [](J& j) { j.GoToNetworkGameScreen(); }), {200, 60});
  });
  slot(ScreenKind::ConnectionLost) = Buttons<flow::DefaultConnectionLostScreen>(
      "ConnectionLostScreen", {{"Back", &flow::DefaultConnectionLostScreen::GoToMainMenuScreen}});
}

// Searches depth first, in child order, and returns the first button whose object has exactly this
// name. Hidden objects are searched too, so CrossPromo1 is found inside the main menu's closed
// MovePanel. An object that has the name but no Button does not end the search. The result is null
// when nothing matches, and the caller does not own the button.
Button* MenuScreens::ScreenButton(const fighting::Screen& screen, std::string_view name) {
  // A std::function because the lambda calls itself, which it could not do through an auto
  // variable.
  std::function<Button*(const GameObject&)> walk = [&](const GameObject& o) -> Button* {
    for (const auto& c : o.children()) {
      if (c->name() == name)
        if (auto* b = c->GetComponent<Button>()) return b;
      // Goes below a child before trying its next sibling, so with duplicate names a nested button
      // wins over a later one higher up.
      if (Button* b = walk(*c)) return b;
    }
    return nullptr;
  };
  // A screen without an object gives null instead of a search.
  return screen.gameObject() ? walk(*screen.gameObject()) : nullptr;
}

}  // namespace ringside::scenes
