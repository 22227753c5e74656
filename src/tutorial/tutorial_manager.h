#pragma once
// `TutorialManager`: the first-launch tutorial. Screens lift chosen objects of theirs above a
// dimmed, tap-catching panel; the manager points arrows at the first of them and frames it, and
// every screen change of the fighting framework takes the highlights away again.
//
//   if (auto* t = TutorialManager::Instance(); t && t->isTutorialStarted)
//     t->AddTutorialObject(button, target, nullptr, arrowTarget, nullptr, 0,
//                          true, true, true, false, true);
//   // or, for a screen's lists: TutorialManager::HighlightScreen(objects, buttons, how);
//
// Whether the tutorial runs is decided once, when the manager is created: it runs when the
// preference store has no "TutorialStarted", which the manager writes 2 s (scaled) after it
// starts, so a player who leaves during the tutorial does not see it again.
//
// Lifetime and ordering:
//  - the first manager created is `Instance()` and is kept alive across scene loads; a later one
//    destroys its own object (its creation steps still run: it may log "Tutorial_Started" too);
//  - the highlighted copies, the arrows and the frame are children of the manager's object, so
//    they are drawn in its overlay; the copies are owned and destroyed by the manager;
//  - a screen adds its highlights when it starts (its first frame), after the framework's
//    screen-changed event that removed the previous screen's;
//  - arrows and frame appear `waitTime` s (scaled) after an addition, ten frame times for 0;
//    every addition adds a new set of arrows, all aimed at the first highlighted copy;
//  - each highlight removed logs one "tutorialButtonClicked" with the next button number (a
//    count shared by the run, 1 at first); finishing logs one more with the current number.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"

namespace ringside::fighting {
class Screen;
}

namespace ringside::tutorial {

class TutorialManager : public engine::Component {
 public:
  using PostAdditionAction = std::function<void(engine::GameObject* copy)>;

  // Class-wide values (one set per runtime).
  struct Statics {
    engine::Weak<TutorialManager> Instance;
    std::int32_t _tutorialButtonCount = 1;
  };
  static Statics& statics();
  // The registered manager, or null.
  static TutorialManager* Instance();

  // ---- authored fields (scene data)
  engine::Weak<engine::RectTransform> arrowsContainerTransform;  // arrows are created in it
  // Arrow templates (authored inactive); one arrow of each is created, active, per highlight.
  std::vector<engine::Weak<engine::GameObject>> arrowsTemplateList;
  engine::Weak<engine::RectTransform> buttonStrokeTransform;  // the frame around the highlight
  engine::Weak<engine::Image> raycastBlockingPanel;           // full screen, behind the highlights

  // ---- state (read it; the manager writes it)
  bool isTutorialStarted = false;
  bool isTutorialFinished = false;
  std::vector<engine::Weak<engine::GameObject>> _arrowsTransformList;  // arrows made so far
  std::vector<engine::Weak<engine::GameObject>> _tutorialObjects;      // the highlighted copies
  engine::Vector2 _arrowsContainerStartPosition;
  engine::Weak<engine::RectTransform> _arrowSource, _arrowTarget;  // last ones given
  bool _enableButtonEffects = false;
  bool _targetLocalPosition = false;

  // Highlights one object: a copy of it under the manager's object stands in for it (the
  // original is deactivated). `tutorialObjectTarget` gives the copy its place and scale;
  // `arrowSource` the arrow container's local position; `arrowTarget` where the arrows go;
  // `postAdditionAction` gets the copy. An empty object does nothing; empty transforms keep the
  // ones given before.
  void AddTutorialObject(engine::GameObject* tutorialObject, engine::RectTransform* tutorialObjectTarget,
                         engine::RectTransform* arrowSource, engine::RectTransform* arrowTarget,
                         PostAdditionAction postAdditionAction, float waitTime, bool anchoredPosition,
                         bool enableButtonEffects, bool blockRaycast, bool hideBGPanel, bool targetLocalPosition);
  void RemoveTutorialObjects();
  std::vector<engine::GameObject*> GetTutorialObjectsList() const;
  // Ends the tutorial: the panel goes, the highlights stay until the next screen change.
  void FinishTutorial(bool logButtonCLickAnalytics);

  // How a screen highlights its list of objects: the arguments of AddTutorialObject that stay
  // the same for every object of the list (the wait is always 0).
  struct Highlight {
    engine::RectTransform* tutorialObjectTarget = nullptr;
    engine::RectTransform* arrowSource = nullptr;
    engine::RectTransform* arrowTarget = nullptr;
    PostAdditionAction postAdditionAction;
    bool anchoredPosition = false;
    bool enableButtonEffects = true;
    bool blockRaycast = true;
    bool hideBGPanel = false;
    bool targetLocalPosition = false;
  };
  // What a screen does when it is created during the tutorial: adds each object, in order, then
  // makes each button non-interactable. Nothing without a manager or while it is not started.
  static void HighlightScreen(const std::vector<engine::Weak<engine::GameObject>>& objects,
                              const std::vector<engine::Weak<engine::Button>>& buttonsToDisable, const Highlight& how);

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void SetPlayerPref();
  void PrepareTutorialAnimation();
  void StopTutorialAnimation();
  void RemoveTutorialObject(engine::GameObject* tutorialObject);
  void OnScreenChanged(fighting::Screen* oldScreen, fighting::Screen* newScreen);
};

}  // namespace ringside::tutorial
