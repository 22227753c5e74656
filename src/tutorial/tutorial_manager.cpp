/*
 * Drives the tutorial overlay: it puts copies of game objects under the manager's own object,
 * marks the first copy with arrows and a stroke, and tears this down when a copy is removed or one
 * screen replaces another. HighlightScreen passes objects to AddTutorialObject, which schedules
 * PrepareTutorialAnimation; RemoveTutorialObject stops the animation and destroys the copy. Copies
 * are held weakly, so each use checks that they still live. The instance and the button count are
 * shared per runtime.
 */
#include "tutorial/tutorial_manager.h"

#include <algorithm>

#include "platform/fighting/framework.h"
#include "services/analytics_helper.h"
#include "services/saved_keys.h"

namespace ringside::tutorial {

using engine::GameObject;
using engine::RectTransform;
using engine::Runtime;
using services::AnalyticsHelper;

TutorialManager::Statics& TutorialManager::statics() { return Runtime::Current()->Statics<Statics>(); }

// Null when no runtime is current or no living manager is registered, so callers must check.
TutorialManager* TutorialManager::Instance() {
  Runtime* rt = Runtime::Current();
  return rt ? rt->Statics<Statics>().Instance.Get() : nullptr;
}

void TutorialManager::Awake() {
  // SetPlayerPref writes this key two seconds after Start; a session that ends sooner leaves it
  // absent, and the next one counts as new again.
  if (!services::SavedKeys(runtime().prefs()).HasTutorialStarted()) isTutorialStarted = true;
  Statics& s = runtime().Statics<Statics>();
  // The first manager takes the slot and its object outlives scene loads; a duplicate leaves the
  // slot alone and destroys its own object.
  if (!s.Instance) {
    s.Instance = this;
    runtime().DontDestroyOnLoad(gameObject());
  } else {
    runtime().Destroy(gameObject());
  }
  if (isTutorialStarted) {
    AnalyticsHelper::LogTutorialStarted();
  } else if (engine::Image* panel = raycastBlockingPanel.Get()) {
    panel->raycastTarget = false;
    panel->gameObject()->SetActive(false);
  }
}

void TutorialManager::Start() {
  // Remembered because PrepareTutorialAnimation moves the container to the arrow source and
  // StopTutorialAnimation has to put it back.
  if (RectTransform* container = arrowsContainerTransform.Get())
    _arrowsContainerStartPosition = container->WorldPosition();
  Invoke([this] { SetPlayerPref(); }, 2.0f);
}

void TutorialManager::OnEnable() {
  fighting::Framework::Of(runtime()).OnScreenChanged.Subscribe(this, &TutorialManager::OnScreenChanged);
}

void TutorialManager::OnDisable() {
  fighting::Framework::Of(runtime()).OnScreenChanged.Unsubscribe(this, &TutorialManager::OnScreenChanged);
}

void TutorialManager::SetPlayerPref() { services::SavedKeys(runtime().prefs()).set_tutorialStarted(); }

void TutorialManager::AddTutorialObject(GameObject* tutorialObject, RectTransform* tutorialObjectTarget,
                                        RectTransform* arrowSource, RectTransform* arrowTarget,
                                        PostAdditionAction postAdditionAction, float waitTime, bool anchoredPosition,
                                        bool enableButtonEffects, bool blockRaycast, bool hideBGPanel,
                                        bool targetLocalPosition) {
  if (!tutorialObject) return;
  GameObject* copy = runtime().Instantiate(*tutorialObject, gameObject());
  RectTransform* copyRect = copy->GetComponent<RectTransform>();
  if (tutorialObjectTarget && copyRect) {
    // The copy becomes the target's child to take over its origin, then returns under the manager
    // keeping that world position, so it lands on the target wherever that sits in the hierarchy.
    copyRect->SetParent(tutorialObjectTarget->gameObject(), false);
    copyRect->set_localPosition({0, 0});
    copyRect->SetParent(gameObject(), true);
    copyRect->localScale = tutorialObjectTarget->localScale;
    if (RectTransform* stroke = buttonStrokeTransform.Get()) stroke->localScale = copyRect->localScale;
  }
  // Runs after the target placement, so when both are asked for, the original's anchored position
  // wins.
  if (anchoredPosition && copyRect)
    if (auto* sourceRect = tutorialObject->GetComponent<RectTransform>())
      copyRect->anchoredPosition = sourceRect->anchoredPosition;
  // A null source or target keeps the one from an earlier call, whereas the two flags below are
  // overwritten each time.
  if (arrowSource) _arrowSource = arrowSource;
  if (arrowTarget) _arrowTarget = arrowTarget;
  _enableButtonEffects = enableButtonEffects;
  _targetLocalPosition = targetLocalPosition;
  if (engine::Image* panel = raycastBlockingPanel.Get()) {
    panel->raycastTarget = blockRaycast;
    panel->gameObject()->SetActive(!hideBGPanel);
  }
  _tutorialObjects.emplace_back(copy);
  // The copy is already listed and not yet measured, so changes the action makes to its size or
  // position count for the arrows and the stroke.
  if (postAdditionAction) postAdditionAction(copy);
  // Ten frames give the copy's screen time to settle before the arrows measure it.
  const float wait = waitTime == 0 ? runtime().deltaTime() * 10 : waitTime;
  // With waitTime 0 and a frame of 0.02 s the delay is 0.2 s. The copy may be gone by then, which
  // PrepareTutorialAnimation checks.
  Invoke([this] { PrepareTutorialAnimation(); }, wait);
  // Hidden only after cloning, so the copy starts with the original's own active state.
  tutorialObject->SetActive(false);
}

// Measures the front of the list, so with several copies the oldest one is marked, not the newest.
void TutorialManager::PrepareTutorialAnimation() {
  if (_tutorialObjects.empty()) return;
  GameObject* first = _tutorialObjects.front().Get();
  RectTransform* firstRect = first ? first->GetComponent<RectTransform>() : nullptr;
  if (!firstRect) return;
  const engine::Vector2 size = firstRect->sizeDelta;
  const engine::Vector2 position = firstRect->WorldPosition();

  RectTransform* container = arrowsContainerTransform.Get();
  if (container) {
    container->gameObject()->SetAsLastSibling();
    if (RectTransform* source = _arrowSource.Get()) container->set_localPosition(source->localPosition());
    for (const auto& templ : arrowsTemplateList) {
      const GameObject* t = templ.Get();
      if (!t) continue;
      GameObject* arrow = runtime().Instantiate(*t, container->gameObject());
      arrow->SetActive(true);
      _arrowsTransformList.emplace_back(arrow);
      auto* arrowRect = arrow->GetComponent<RectTransform>();
      if (!arrowRect) continue;
      // Turned before it is moved, because the direction runs from the arrow's present place to
      // the copy: an arrow at (0, 0) and a copy at (100, 0) give an up vector of (100, 0),
      // pointing right.
      arrowRect->set_up(position - arrowRect->WorldPosition());
      if (RectTransform* target = _arrowTarget.Get()) {
        // Local mode takes over the target's raw local coordinates, which mean the same place only
        // if both parents line up; world mode works across hierarchies.
        if (_targetLocalPosition) {
          arrowRect->set_localPosition(target->localPosition());
        } else {
          arrowRect->SetWorldPosition(target->WorldPosition());
        }
      }
    }
  }
  if (RectTransform* stroke = buttonStrokeTransform.Get()) {
    if (_enableButtonEffects) {
      stroke->gameObject()->SetAsLastSibling();
      stroke->SetWorldPosition(position);
      stroke->sizeDelta = size;
      stroke->gameObject()->SetActive(true);
    } else {
      stroke->gameObject()->SetActive(false);
    }
  }
  if (container) container->gameObject()->SetActive(true);
}

// Also runs when nothing is on show, since RemoveTutorialObject calls it before its own checks.
// The stroke is left hidden, centred on the manager and oversized until the next
// PrepareTutorialAnimation resizes it.
void TutorialManager::StopTutorialAnimation() {
  for (const auto& arrow : _arrowsTransformList)
    if (GameObject* a = arrow.Get()) runtime().Destroy(a);
  _arrowsTransformList.clear();
  if (RectTransform* stroke = buttonStrokeTransform.Get()) {
    stroke->gameObject()->SetAsLastSibling();
    if (const auto* own = GetComponent<RectTransform>()) stroke->SetWorldPosition(own->WorldPosition());
    stroke->sizeDelta = {10000, 10000};
    stroke->gameObject()->SetActive(false);
  }
  if (RectTransform* container = arrowsContainerTransform.Get()) {
    container->SetWorldPosition(_arrowsContainerStartPosition);
    container->gameObject()->SetActive(false);
  }
}

// Expects the copy, not the original, because the list holds copies. Null or an empty list still
// stops the animation but counts no click.
void TutorialManager::RemoveTutorialObject(GameObject* tutorialObject) {
  StopTutorialAnimation();
  if (!tutorialObject || _tutorialObjects.empty()) return;
  auto it = std::find(_tutorialObjects.begin(), _tutorialObjects.end(), tutorialObject);
  if (it != _tutorialObjects.end()) _tutorialObjects.erase(it);
  std::int32_t& count = runtime().Statics<Statics>()._tutorialButtonCount;
  // Sent before the increment: with a count of 2 the event carries 2, and 3 is left for the next
  // removal.
  AnalyticsHelper::LogTutorialButtonClicked(count);
  ++count;
  runtime().Destroy(tutorialObject);
}

void TutorialManager::RemoveTutorialObjects() {
  // Loops over a snapshot because RemoveTutorialObject erases from _tutorialObjects, which would
  // invalidate the iterators.
  const std::vector<engine::Weak<GameObject>> snapshot = _tutorialObjects;
  for (const auto& o : snapshot) RemoveTutorialObject(o.Get());
}

std::vector<GameObject*> TutorialManager::GetTutorialObjectsList() const {
  std::vector<GameObject*> out;
  for (const auto& o : _tutorialObjects)
    if (GameObject* g = o.Get()) out.push_back(g);
  return out;
}

void TutorialManager::OnScreenChanged(fighting::Screen* oldScreen, fighting::Screen* newScreen) {
  // Opening a first screen or closing one without a successor leaves the copies in place.
  if (oldScreen && newScreen) RemoveTutorialObjects();
}

// Clearing isTutorialStarted makes later HighlightScreen calls do nothing; copies already on show
// stay until removed. The optional button event reports the current count without raising it.
void TutorialManager::FinishTutorial(bool logButtonCLickAnalytics) {
  isTutorialStarted = false;
  isTutorialFinished = true;
  if (engine::Image* panel = raycastBlockingPanel.Get()) {
    panel->raycastTarget = false;
    panel->gameObject()->SetActive(false);
  }
  if (logButtonCLickAnalytics)
    AnalyticsHelper::LogTutorialButtonClicked(runtime().Statics<Statics>()._tutorialButtonCount);
  AnalyticsHelper::LogTutorialFinished();
}

void TutorialManager::HighlightScreen(const std::vector<engine::Weak<GameObject>>& objects,
                                      const std::vector<engine::Weak<engine::Button>>& buttonsToDisable,
                                      const Highlight& how) {
  TutorialManager* manager = Instance();
  // Outside a running tutorial the buttons stay enabled too.
  if (!manager || !manager->isTutorialStarted) return;
  // Every object gets the same settings and the default delay; an empty handle is skipped by
  // AddTutorialObject's null check.
  for (const auto& o : objects)
    manager->AddTutorialObject(o.Get(), how.tutorialObjectTarget, how.arrowSource, how.arrowTarget,
                               how.postAdditionAction, 0, how.anchoredPosition, how.enableButtonEffects,
                               how.blockRaycast, how.hideBGPanel, how.targetLocalPosition);
  for (const auto& b : buttonsToDisable)
    if (engine::Button* button = b.Get()) button->interactable = false;
}

}  // namespace ringside::tutorial
