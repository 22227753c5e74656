/*
 * Turns words typed by a tester into checked values and turns values back into words. The
 * single-value parsers either return a value inside its limits or throw CommandError, and the
 * table of unit fields is built on them: a row's setter parses the words and stores the result in
 * a UnitConfig, and its getter prints the field again. Describe walks the same table, so a row
 * added there also shows up in the printed state.
 */
#include "app/common/vocabulary.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/lab/timeline.h"

namespace ringside::app {

using maxsdk::UnitConfig;

std::string Quote(std::string_view s) { return "\"" + Timeline::Printable(s) + "\""; }

// The figure is printed with six decimals and then trimmed: 2.5 goes from "2.500000" to "2.5", and
// 100 from "100.000000" to "100." and then "100". The zeros before the point survive because the
// trimming stops at the point. Anything that rounds to zero at six decimals, such as 0.0000001,
// prints as "0".
std::string Num(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// The whole text must be used up, so "2.5s" is refused although from_chars reads 2.5 from it, and
// an empty text is refused as not a number. Both limits are inclusive.
double ParseDouble(std::string_view what, const std::string& text, double min, double max) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  // from_chars also accepts "inf" and "nan". NaN has to be caught here, because it compares false
  // with both limits below and would be returned as a good value.
  if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && r.ptr == end && !std::isfinite(v)))
    throw CommandError(std::string(what) + ": " + Quote(text) + " is out of range (" + Num(min) + " to " + Num(max) +
                       ")");
  if (r.ec != std::errc() || r.ptr != end)
    throw CommandError(std::string(what) + ": " + Quote(text) + " is not a number");
  if (v < min || v > max)
    throw CommandError(std::string(what) + ": " + Quote(text) + " is out of range (" + Num(min) + " to " + Num(max) +
                       ")");
  return v;
}

// Works like ParseDouble for whole numbers: "3.5" stops at the point and is called not a whole
// number, while a figure too big for 64 bits is called out of range, just like one outside min and
// max.
std::int64_t ParseInt(std::string_view what, const std::string& text, std::int64_t min, std::int64_t max) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  const std::string range = " (" + std::to_string(min) + " to " + std::to_string(max) + ")";
  if (r.ec == std::errc::result_out_of_range)
    throw CommandError(std::string(what) + ": " + Quote(text) + " is out of range" + range);
  if (r.ec != std::errc() || r.ptr != end)
    throw CommandError(std::string(what) + ": " + Quote(text) + " is not a whole number");
  if (v < min || v > max) throw CommandError(std::string(what) + ": " + Quote(text) + " is out of range" + range);
  return v;
}

// Only these two lower-case spellings count; "1", "yes" and "True" are refused.
bool ParseBool(std::string_view what, const std::string& text) {
  if (text == "true") return true;
  if (text == "false") return false;
  throw CommandError(std::string(what) + ": " + Quote(text) + " is not true or false");
}

namespace {

constexpr Named<maxsdk::ErrorCode> kErrorCodes[] = {
    {"Unspecified", maxsdk::ErrorCode::Unspecified},
    {"NoFill", maxsdk::ErrorCode::NoFill},
    {"AdLoadFailed", maxsdk::ErrorCode::AdLoadFailed},
    {"AdDisplayFailed", maxsdk::ErrorCode::AdDisplayFailed},
    {"NetworkError", maxsdk::ErrorCode::NetworkError},
    {"NetworkTimeout", maxsdk::ErrorCode::NetworkTimeout},
    {"NoNetwork", maxsdk::ErrorCode::NoNetwork},
    {"FullscreenAdAlreadyShowing", maxsdk::ErrorCode::FullscreenAdAlreadyShowing},
    {"FullscreenAdNotReady", maxsdk::ErrorCode::FullscreenAdNotReady},
    {"NoActivity", maxsdk::ErrorCode::NoActivity},
    {"DontKeepActivitiesEnabled", maxsdk::ErrorCode::DontKeepActivitiesEnabled}};

}  // namespace

// Names are tried first and must match exactly, including case. A number need not belong to a
// listed code: 0 is accepted, which the script field relies on for a fill.
std::int32_t ParseErrorCode(std::string_view what, const std::string& text) {
  for (const auto& row : kErrorCodes)
    if (row.name == text) return static_cast<std::int32_t>(row.value);
  std::int64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The figure is read into 64 bits and checked against the 32-bit limits before the cast, so
  // 4294967296 is refused instead of being cut down to 0.
  if (r.ec == std::errc() && r.ptr == text.data() + text.size() && v >= INT32_MIN && v <= INT32_MAX)
    return static_cast<std::int32_t>(v);
  throw CommandError(std::string(what) + ": " + Quote(text) + " is neither an error code number nor one of " +
                     JoinNames(kErrorCodes));
}

namespace {

// Guards the fields that take a single word: with no value or with two, the line is refused before
// any parsing. `expected` only feeds the error text.
std::string One(std::string_view field, std::span<const std::string> values, std::string_view expected) {
  if (values.size() != 1)
    throw CommandError("unit " + std::string(field) + ": expects exactly one value (" + std::string(expected) + ")");
  return values[0];
}

}  // namespace

// The row order is the order Describe prints. The count of 15 is part of the type and is repeated
// in the header: with fewer rows the array would still compile, but the rest would hold null
// function pointers that Describe calls. Each setter finishes parsing before it assigns, so a
// refused value leaves the unit as it was. The lambdas capture nothing, which is what lets them
// convert to plain function pointers.
const std::array<UnitField, 15> kUnitFields{{
    {"fill", "always|never|probability|scripted",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.fill = ParseName("unit fill", One("fill", v, "always|never|probability|scripted"), kFills);
     },
     [](const UnitConfig& u) { return NameOf(u.fill, kFills); }},
    {"fillProbability", "0 to 1 (with fill probability)",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.fillProbability = ParseDouble("unit fillProbability", One("fillProbability", v, "0 to 1"), 0, 1);
     },
     [](const UnitConfig& u) { return Num(u.fillProbability); }},
    {"script", "<code> ... (with fill scripted: 0 fills, another code fails with it)",
     [](UnitConfig& u, std::span<const std::string> v) {
       if (v.empty()) throw CommandError("unit script: expects one or more error codes (0 fills)");
       // The codes are collected in a local list, so a bad word in third place does not leave the
       // unit with the first two codes of a new script.
       std::vector<std::int32_t> script;
       for (const std::string& s : v) script.push_back(ParseErrorCode("unit script", s));
       u.script = std::move(script);
     },
     [](const UnitConfig& u) {
       std::string out = "[";
       // The separator goes in front of each entry but the first; an empty script prints as "[]".
       for (std::size_t i = 0; i < u.script.size(); ++i) out += (i ? ", " : "") + maxsdk::ErrorCodeName(u.script[i]);
       return out + "]";
     }},
    {"noFillCode", "<code> (a name such as NoFill, or a number)",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.noFillCode = ParseErrorCode("unit noFillCode", One("noFillCode", v, "an error code"));
     },
     [](const UnitConfig& u) { return maxsdk::ErrorCodeName(u.noFillCode); }},
    {"loadLatencySeconds", "0 to 86400",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.loadLatencySeconds =
           ParseDouble("unit loadLatencySeconds", One("loadLatencySeconds", v, "seconds"), 0, kMaxSeconds);
     },
     [](const UnitConfig& u) { return Num(u.loadLatencySeconds); }},
    {"displayFails", "true|false",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.displayFails = ParseBool("unit displayFails", One("displayFails", v, "true|false"));
     },
     [](const UnitConfig& u) { return std::string(u.displayFails ? "true" : "false"); }},
    {"displayFailCode", "<code>",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.displayFailCode = ParseErrorCode("unit displayFailCode", One("displayFailCode", v, "an error code"));
     },
     [](const UnitConfig& u) { return maxsdk::ErrorCodeName(u.displayFailCode); }},
    {"adDurationSeconds", "0 to 86400",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.adDurationSeconds =
           ParseDouble("unit adDurationSeconds", One("adDurationSeconds", v, "seconds"), 0, kMaxSeconds);
     },
     [](const UnitConfig& u) { return Num(u.adDurationSeconds); }},
    {"viewer", "watches|closes",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.viewer = ParseName("unit viewer", One("viewer", v, "watches|closes"), kViewers);
     },
     [](const UnitConfig& u) { return NameOf(u.viewer, kViewers); }},
    {"closeAfterSeconds", "0 to 86400 (with viewer closes)",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.closeAfterSeconds =
           ParseDouble("unit closeAfterSeconds", One("closeAfterSeconds", v, "seconds"), 0, kMaxSeconds);
     },
     [](const UnitConfig& u) { return Num(u.closeAfterSeconds); }},
    {"rewardOrder", "reward-first|hidden-first|none",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.rewardOrder =
           ParseName("unit rewardOrder", One("rewardOrder", v, "reward-first|hidden-first|none"), kRewardOrders);
     },
     [](const UnitConfig& u) { return NameOf(u.rewardOrder, kRewardOrders); }},
    {"refreshSeconds", "0 to 86400 (banners and MRecs; 0: no refresh)",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.refreshSeconds = ParseDouble("unit refreshSeconds", One("refreshSeconds", v, "seconds"), 0, kMaxSeconds);
     },
     [](const UnitConfig& u) { return Num(u.refreshSeconds); }},
    {"refreshWhileHidden", "true|false",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.refreshWhileHidden = ParseBool("unit refreshWhileHidden", One("refreshWhileHidden", v, "true|false"));
     },
     [](const UnitConfig& u) { return std::string(u.refreshWhileHidden ? "true" : "false"); }},
    {"ecpm", "0 to 10000 (USD per thousand impressions) or none",
     [](UnitConfig& u, std::span<const std::string> v) {
       const std::string text = One("ecpm", v, "0 to 10000 or none");
       // "none" empties the optional, which is not the same as 0: the getter prints "none" for the
       // first and "0" for the second.
       if (text == "none") {
         u.ecpm.reset();
       } else {
         u.ecpm = ParseDouble("unit ecpm", text, 0, kMaxEcpm);
       }
     },
     [](const UnitConfig& u) { return u.ecpm ? Num(*u.ecpm) : std::string("none"); }},
    {"ecpmSpread", "0 to 1 (each ad's revenue within +/- this share of the eCPM)",
     [](UnitConfig& u, std::span<const std::string> v) {
       u.ecpmSpread = ParseDouble("unit ecpmSpread", One("ecpmSpread", v, "0 to 1"), 0, 1);
     },
     [](const UnitConfig& u) { return Num(u.ecpmSpread); }},
}};

std::string Describe(const UnitConfig& u) {
  std::string out;
  for (const UnitField& f : kUnitFields) out += (out.empty() ? "" : ", ") + std::string(f.name) + " " + f.get(u);
  return out;
}

}  // namespace ringside::app
