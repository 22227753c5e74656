#pragma once
// The user feedback-report service: the client players' reports go through, once something
// configures it. This stand-in keeps the client's settings; it builds and sends no reports.
//
//   UserReporting::SetDefaultSettings(rt, {.endpoint = "https://feedback.example.com/reports"});
//   if (!UserReporting::CurrentClient(rt)) UserReporting::Configure(rt);   // with the defaults
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/runtime.h"

namespace ringside::android {

struct UserReportingSettings {
  std::string endpoint;  // where reports are sent
};

struct UserReportingClient {
  UserReportingSettings settings;
  std::int32_t configuration = 0;  // 1 for the run's first client, 2 for its second, ...
};

class UserReporting {
 public:
  // Null until the service is configured.
  static const UserReportingClient* CurrentClient(engine::Runtime& rt);
  // Replaces the current client with one of the default settings, or of `settings`.
  static void Configure(engine::Runtime& rt);
  static void Configure(engine::Runtime& rt, UserReportingSettings settings);
  static void SetDefaultSettings(engine::Runtime& rt, UserReportingSettings settings);

 private:
  struct Slot {
    UserReportingSettings defaults;
    std::optional<UserReportingClient> client;
    std::int32_t configurations = 0;
  };
};

}  // namespace ringside::android
