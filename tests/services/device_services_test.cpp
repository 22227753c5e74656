/*
 * Tests the device-side components against a simulated Android phone: the plugin calls of
 * ServiceManager, the sizes Device_Size publishes, the XR display query and the user reporting
 * client. The first tests attach a component to a bare Runtime after installing what it reads,
 * because the components pick up their surroundings when they wake. The last two load the full
 * game scene through GameScene, once with default settings and once as a phone described in a
 * settings text.
 */
#include <gtest/gtest.h>

#include "platform/android/android_phone.h"
#include "platform/android/user_reporting.h"
#include "platform/android/xr_display_subsystems.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"
#include "services/device_size.h"
#include "services/service_manager.h"
#include "services/user_reporting_configure_only.h"
#include "services/xr_utils.h"

namespace {

using namespace ringside;
using android::AndroidPhone;
using services::Device_Size;
using services::ServiceManager;

constexpr const char* kPlugin = "com.corvale.killprocess.Kill_Process";

// A ServiceManager woken with `packagename`, as a loaded scene does it.
ServiceManager* AddServiceManager(engine::Runtime& rt, std::string packagename = kPlugin) {
  engine::GameObject* o = rt.CreateObject("ServiceManager");
  // The object is inactive while the component is added, so the component does not wake yet.
  // Waking happens at SetActive(true), when packagename is already in place; on an active object
  // it would come before the assignment.
  o->SetActive(false);
  auto* s = o->AddComponent<ServiceManager>();
  s->packagename = std::move(packagename);
  o->SetActive(true);
  return s;
}

bool LogHasErrors(engine::Runtime& rt) {
  // Looks at the Error level alone, so messages of other levels do not count.
  for (const auto& e : rt.log().Entries())
    if (e.level == engine::LogLevel::Error) return true;
  return false;
}

TEST(ServiceManager, CallsThePluginWithTheCurrentActivityAndTheLastCreatedIsTheInstance) {
  engine::Runtime rt;
  AndroidPhone& phone = AndroidPhone::Install(rt, {});
  ServiceManager* first = AddServiceManager(rt);
  EXPECT_EQ(ServiceManager::Instance(), first);
  ServiceManager* last = AddServiceManager(rt);
  EXPECT_EQ(ServiceManager::Instance(), last);

  // The text passed in has no effect on the call: two different arguments are used, and the plugin
  // receives the current activity both times.
  last->startService("com.some.other.Package");
  last->stopService("");
  ASSERT_EQ(phone.plugin_calls().size(), 2u);
  EXPECT_EQ(phone.plugin_calls()[0].method, "startService_ProcessKillAfter");
  EXPECT_EQ(phone.plugin_calls()[1].method, "stopService_ProcessKilling");
  for (const auto& call : phone.plugin_calls()) EXPECT_EQ(call.argument, phone.CurrentActivity());
  EXPECT_FALSE(LogHasErrors(rt));
}

TEST(ServiceManager, AMissingPluginClassOrMethodIsLoggedAndTheCallDoesNothing) {
  {
    engine::Runtime rt;
    AndroidPhone& phone = AndroidPhone::Install(rt, {});
    // The name lacks the underscore of kPlugin, so the phone has no such class. The lookup fails
    // while the component wakes, which is why the message is expected before any service call.
    ServiceManager* s = AddServiceManager(rt, "com.corvale.killprocess.KillProcess");
    EXPECT_TRUE(
        rt.log().Contains("ServiceManager: java.lang.ClassNotFoundException: com.corvale.killprocess.KillProcess"));
    EXPECT_EQ(ServiceManager::Instance(), s);
    EXPECT_NO_THROW(s->startService(""));
    EXPECT_NO_THROW(s->stopService(""));
    EXPECT_TRUE(phone.plugin_calls().empty());
    // One entry in total: the failed lookup is logged once, and the later start and stop calls add
    // nothing.
    EXPECT_EQ(rt.log().Entries().size(), 1u);
  }
  {
    engine::Runtime rt;
    // This phone has the plugin class but one method of the two, so waking succeeds and the error
    // appears at the call to stopService. The failed call must not disable the component, as the
    // startService after it shows.
    android::PhoneConfig older;
    older.pluginMethods = {"startService_ProcessKillAfter"};
    AndroidPhone& phone = AndroidPhone::Install(rt, older);
    ServiceManager* s = AddServiceManager(rt);
    EXPECT_NO_THROW(s->stopService(""));
    EXPECT_TRUE(
        rt.log().Contains("ServiceManager: java.lang.NoSuchMethodError: "
                          "com.corvale.killprocess.Kill_Process.stopService_ProcessKilling"));
    s->startService("");
    ASSERT_EQ(phone.plugin_calls().size(), 1u) << "the method it has still works";
  }
}

TEST(Device_Size, PublishesTheScaledSizesInSinglePrecisionInTheirOrder) {
  struct Case {
    std::int32_t height, width;
    float ydpi, xdpi;
    float expectedHeight, expectedWidth;
  };
  // Height is pixels * 2.35 * 49.5 / ydpi: 1920 / 480 is 4, and 4 * 116.325 gives 465.3. The
  // results are compared exactly, so regrouping the arithmetic in Device_Size can fail the second
  // case even though the formula is the same on paper.
  const Case cases[] = {
      {1920, 1080, 480, 480, 465.3f, 143.82f},
      // Here the order of operations shows: 2400 * (2.35 * 49.5) / 440 would give 634.5.
      {2400, 1440, 440, 440, 634.499939f, 209.192734f},
  };
  for (const Case& c : cases) {
    engine::Runtime rt;
    android::PhoneConfig config;
    config.display.heightPixels = c.height;
    config.display.widthPixels = c.width;
    config.display.ydpi = c.ydpi;
    config.display.xdpi = c.xdpi;
    AndroidPhone::Install(rt, config);
    // The statics belong to the runtime: the second pass starts from 0 again although the first
    // one has published its sizes.
    EXPECT_EQ(Device_Size::statics().ScreenHeightInInches, 0);
    rt.CreateObject("Device_Size")->AddComponent<Device_Size>();
    EXPECT_EQ(Device_Size::statics().ScreenHeightInInches, c.expectedHeight) << c.height;
    EXPECT_EQ(Device_Size::statics().ScreenWidthInInches, c.expectedWidth) << c.width;
  }
}

// Covers no display at all, displays that are all stopped, and one running among two. A display
// that merely exists is not enough.
TEST(XR_Utils, IsPresentOnlyWhileSomeDisplayRuns) {
  using Displays = std::vector<android::XrDisplaySubsystem>;
  const std::pair<Displays, bool> cases[] = {
      {{}, false},
      {{{"left", false}, {"right", false}}, false},
      {{{"left", false}, {"right", true}}, true},
  };
  for (const auto& [displays, present] : cases) {
    engine::Runtime rt;
    // Of returns a reference, so this assignment replaces the runtime's own list. isPresent takes
    // no argument and reads the runtime made current by the construction above.
    android::XrDisplaySubsystems::Of(rt) = displays;
    EXPECT_EQ(services::XR_Utils::isPresent(), present) << displays.size();
  }
}

TEST(UserReportingConfigureOnly, LeavesAClientThatIsAlreadyThere) {
  engine::Runtime rt;
  // The default and the client's own endpoint differ on purpose: if the component configured again
  // from the defaults, the endpoint read below would change.
  android::UserReporting::SetDefaultSettings(rt, {"https://feedback.example.com/default"});
  android::UserReporting::Configure(rt, {"https://feedback.example.com/own"});
  rt.CreateObject("UserReporting")->AddComponent<services::UserReportingConfigureOnly>();
  const android::UserReportingClient* client = android::UserReporting::CurrentClient(rt);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->settings.endpoint, "https://feedback.example.com/own");
  EXPECT_EQ(client->configuration, 1);
}

// The game scene as the program builds it, from `settings`.
struct GameScene {
  // The body uses the member settings, not the parameter s, which has been moved from by then. The
  // member is declared ahead of rt, so it is built first and destroyed last, and stays valid for
  // as long as the runtime exists.
  explicit GameScene(scenes::GameSettings s) : settings(std::move(s)) {
    rt.app().set_system_memory_mb(4096);
    scenes::GameScenes::Register(rt, settings);
    rt.LoadScene(scenes::GameScenes::kGame);
    rt.Step();
  }
  scenes::GameSettings settings;
  engine::Runtime rt;
};

TEST(DeviceServices, ADesktopGameSceneCarriesThemInert) {
  GameScene game{scenes::GameSettings()};
  engine::GameObject* device = game.rt.Find("DeviceServices");
  ASSERT_NE(device, nullptr);
  for (const char* name : {"ServiceManager", "Device_Size", "UserReporting"})
    EXPECT_NE(device->FindChild(name), nullptr) << name;

  ServiceManager* s = ServiceManager::Instance();
  ASSERT_NE(s, nullptr);
  // With no phone there is no plugin class, and the start and stop calls below must do nothing,
  // without logging an error.
  EXPECT_FALSE(s->pluginClass());
  s->startService("");
  s->stopService("");
  EXPECT_EQ(Device_Size::statics().ScreenHeightInInches, 0);
  EXPECT_EQ(Device_Size::statics().ScreenWidthInInches, 0);
  EXPECT_FALSE(services::XR_Utils::isPresent());
  ASSERT_NE(android::UserReporting::CurrentClient(game.rt), nullptr) << "configured on every platform";
  EXPECT_FALSE(LogHasErrors(game.rt));
}

TEST(DeviceServices, APhoneFromTheSettingsFile) {
  // packagename and pluginClass have to agree: the first is what ServiceManager looks up, the
  // second what the phone offers. A mismatch would end in the logged ClassNotFoundException and no
  // recorded call.
  GameScene game{scenes::GameSettings::Parse(R"(
[serviceManager]
packagename = "com.ringside.plugin.Keeper"
[android]
enabled = true
pluginClass = "com.ringside.plugin.Keeper"
heightPixels = 2400
ydpi = 440.0
[xr.displays.headset]
running = true
[feedback]
endpoint = "https://feedback.example.com/phone"
)",
                                             "phone.toml")};
  EXPECT_EQ(game.rt.app().platform(), engine::RuntimePlatform::Android);
  // The height comes from the file's 2400 pixels at 440 dpi. Width and xdpi are not in the file,
  // so the width is the one the defaults give, equal to that of 1080 pixels at 480 dpi.
  EXPECT_EQ(Device_Size::statics().ScreenHeightInInches, 634.499939f);
  EXPECT_EQ(Device_Size::statics().ScreenWidthInInches, 143.82f);
  EXPECT_TRUE(services::XR_Utils::isPresent());
  EXPECT_EQ(android::UserReporting::CurrentClient(game.rt)->settings.endpoint, "https://feedback.example.com/phone");

  ServiceManager::Instance()->startService("");
  // The test never installs a phone itself, so a null result here would mean that enabled = true
  // did not do it.
  auto* phone = dynamic_cast<AndroidPhone*>(android::JavaBridge::Of(game.rt));
  ASSERT_NE(phone, nullptr);
  ASSERT_EQ(phone->plugin_calls().size(), 1u);
  EXPECT_FALSE(LogHasErrors(game.rt));
}

}  // namespace
