/*
 * Checks that installing a phone makes it the runtime's Java bridge and switches the platform to
 * Android, and that bad Java calls end in a JavaException with Java's own wording. Both tests
 * install the phone on a fresh runtime and reach classes and objects through it. A plug-in call
 * that is accepted lands in plugin_calls() with its method, argument and time; a refused one
 * leaves no entry there.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/android/android_phone.h"

namespace {

using namespace ringside;
using namespace ringside::android;

TEST(AndroidPhone, InstallingOneMakesTheRunAnAndroidOne) {
  engine::Runtime rt;
  EXPECT_EQ(JavaBridge::Of(rt), nullptr);
  AndroidPhone& phone = AndroidPhone::Install(rt, {});
  EXPECT_EQ(JavaBridge::Of(rt), &phone);
  EXPECT_EQ(rt.app().platform(), engine::RuntimePlatform::Android);

  const JavaObject activity = phone.CurrentActivity();
  EXPECT_EQ(activity.className(), AndroidPhone::kActivityClass);
  // Time passes between installing and calling, so the recorded time is checked against a clock
  // that has moved on.
  rt.AdvanceSeconds(1);
  phone.FindClass("com.corvale.killprocess.Kill_Process").CallStatic<void>("startService_ProcessKillAfter", {activity});
  ASSERT_EQ(phone.plugin_calls().size(), 1u);
  EXPECT_EQ(phone.plugin_calls()[0].method, "startService_ProcessKillAfter");
  EXPECT_EQ(phone.plugin_calls()[0].argument, activity);
  EXPECT_DOUBLE_EQ(phone.plugin_calls()[0].time, rt.unscaledTime());
}

TEST(AndroidPhone, WhatJavaWouldRefuseIsAJavaException) {
  engine::Runtime rt;
  AndroidPhone& phone = AndroidPhone::Install(rt, {});
  const JavaClass plugin = phone.FindClass("com.corvale.killprocess.Kill_Process");
  const JavaObject metrics = phone.New(AndroidPhone::kDisplayMetricsClass);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // The lambdas capture by reference and run only in the loop below, while phone, plugin and
  // metrics are still alive.
  const Case cases[] = {
      {"unknown class", [&] { phone.FindClass("com.corvale.Missing"); },
       "java.lang.ClassNotFoundException: com.corvale.Missing"},
      {"unknown static method", [&] { plugin.CallStatic("killNow", {}); },
       "java.lang.NoSuchMethodError: com.corvale.killprocess.Kill_Process.killNow"},
      {"unknown field", [&] { metrics.Get<float>("refreshRate"); },
       "java.lang.NoSuchFieldError: android.util.DisplayMetrics.refreshRate"},
      {"field of another type", [&] { metrics.Get<float>("heightPixels"); },
       "java.lang.ClassCastException: heightPixels is int"},
      {"call on null", [&] { JavaObject().Call("getWindowManager"); },
       "java.lang.NullPointerException: getWindowManager on a null object"},
      {"no public constructor", [&] { phone.New(AndroidPhone::kActivityClass); },
       "java.lang.NoSuchMethodError: android.app.Activity.<init>()"},
      {"plug-in without the activity", [&] { plugin.CallStatic("stopService_ProcessKilling", {}); },
       "java.lang.IllegalArgumentException: stopService_ProcessKilling takes 1 argument(s), got 0"},
      {"plug-in given something else", [&] { plugin.CallStatic("stopService_ProcessKilling", {metrics}); },
       "java.lang.IllegalArgumentException: stopService_ProcessKilling takes an object of android.app.Activity"},
  };
  // Reaching ADD_FAILURE means the call was accepted; it records the failure and lets the
  // remaining rows run. An exception of another type is not caught here and ends the test.
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const JavaException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  // The last two rows name a real plug-in method, so this also shows that arguments are checked
  // before a call is recorded.
  EXPECT_TRUE(phone.plugin_calls().empty());
}

}  // namespace
