/*
 * Plays the same sessions under two settings files and reports how far each figure moves from A to
 * B, with a 95 % interval. A pair of sessions becomes named numerator and denominator terms, and
 * PairedKpis folds these into exact 128-bit sums of the terms and their products. Those sums are
 * enough for the ratios and their intervals, so shards written as JSON can be added without
 * replaying anything. RunCompare plays a shard through Compare, RunCompareMerge reads shards back,
 * and both end in Report, which prints the table, writes the files and picks the exit status. Side
 * 0 is A and side 1 is B throughout.
 */
#include "app/run/compare.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/common/command.h"
#include "app/common/exit_status.h"
#include "app/common/scratch_dir.h"
#include "app/player/player_profile.h"
#include "app/run/game_run.h"
#include "app/run/session_pool.h"
#include "scenes/game_settings.h"

namespace ringside::app {

namespace {

// Indexed by side. The names are the JSON keys that ComparisonJson writes and ReadCompareShard
// looks up, so changing one makes existing shard files unreadable; they also prefix scratch
// folders and error messages.
constexpr const char* kSideNames[] = {"a", "b"};
constexpr double kZ95 = 1.96;  // the normal quantile of a two-sided 95 % interval
constexpr const char* kMethod =
    "B - A of each figure (a ratio of sums over the sessions) with its 95 % interval: the delta method over the "
    "paired sessions, z_i = (nA_i - RA dA_i)/mean(dA) - (nB_i - RB dB_i)/mean(dB), diff +- 1.96 sqrt(var(z)/n)";

// One table drives adding, merging, writing and reading, so a new sum has to be entered here to
// take part in them. The order matters: PairedKpis::Add matches its list of values to these rows
// by index. The strings are field names in the shard files.
constexpr std::pair<const char*, __int128 PairedSums::*> kSums[] = {
    {"nA", &PairedSums::nA},     {"dA", &PairedSums::dA},     {"nB", &PairedSums::nB},     {"dB", &PairedSums::dB},
    {"nAnA", &PairedSums::nAnA}, {"dAdA", &PairedSums::dAdA}, {"nAdA", &PairedSums::nAdA}, {"nBnB", &PairedSums::nBnB},
    {"dBdB", &PairedSums::dBdB}, {"nBdB", &PairedSums::nBdB}, {"nAnB", &PairedSums::nAnB}, {"nAdB", &PairedSums::nAdB},
    {"dAnB", &PairedSums::dAnB}, {"dAdB", &PairedSums::dAdB},
};

// The arguments go through C varargs, so strings are passed as c_str() and integers are cast to
// the type the format names. The result holds at most 511 characters, since snprintf cuts what is
// longer; long text is better joined with + outside.
std::string Format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// The field name serves only the message, so that an overflow says which sum of which figure it
// hit.
__int128 Add128(__int128 a, __int128 b, const std::string& field) {
  __int128 out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw StatsError(field + ": the sum overflows");
  return out;
}

// a x b, or nothing past 128 bits (by hand: a library call clang would need is not in libgcc).
std::optional<__int128> Mul128(__int128 a, __int128 b) {
  // Zero has to leave here, because the range check below divides by the magnitude of b.
  if (a == 0 || b == 0) return __int128{0};
  // The sign is dropped in unsigned arithmetic, as the lowest value, -2^127, has no positive
  // counterpart in the signed type.
  const auto magnitude = [](__int128 v) {
    return v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  };
  // The limit is 2^127 - 1, the largest signed value. It holds for negative products too, so a
  // product of exactly -2^127 counts as too large.
  const unsigned __int128 ma = magnitude(a), mb = magnitude(b), max = (~static_cast<unsigned __int128>(0)) >> 1;
  // Dividing the limit tests the product without forming it. With a limit of 127, 12 x 11 is
  // refused because 127 / 11 = 11 and 12 > 11, while 11 x 11 = 121 passes.
  if (ma > max / mb) return std::nullopt;
  const auto m = static_cast<__int128>(ma * mb);
  return (a < 0) != (b < 0) ? -m : m;
}

// The sums go to JSON as text because the library's integers end at 64 bits. Digits come out
// lowest first and are reversed at the end: -120 collects "021-" and returns "-120". The loop body
// runs once even for 0, which gives "0" and not an empty string.
std::string Decimal(__int128 v) {
  unsigned __int128 m = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m);
  if (v < 0) digits += '-';
  return {digits.rbegin(), digits.rend()};
}

// The inverse of Decimal, and strict about it: an empty string, a lone minus, a plus sign, spaces
// and leading zeros such as "007" are refused through the field, whose Fail reports where the
// value stood.
__int128 ReadDecimal(const JsonField& f) {
  const std::string& s = f.String();
  const bool negative = !s.empty() && s[0] == '-';
  const std::string_view digits = std::string_view(s).substr(negative ? 1 : 0);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (digits.size() > 1 && digits[0] == '0'))
    f.Fail(f.Shown() + " is not a whole number in decimal");
  // The largest positive value; a negative number may go one further, to -2^127, hence the added 1
  // in the check below.
  const unsigned __int128 limit = (~static_cast<unsigned __int128>(0)) >> 1;
  unsigned __int128 m = 0;
  for (char c : digits) {
    const auto d = static_cast<unsigned>(c - '0');
    // Tests whether m x 10 + d still fits before computing it. With a limit of 127 and m = 12, the
    // digit 7 passes since (127 - 7) / 10 = 12, and 8 fails since 119 / 10 = 11; for a negative
    // number (128 - 8) / 10 = 12 lets -128 through.
    if (m > (limit + (negative ? 1 : 0) - d) / 10) f.Fail(f.Shown() + " is past 128 bits");
    m = m * 10 + d;
  }
  // Negated while still unsigned, so that a magnitude of 2^127 becomes the lowest value without a
  // signed overflow.
  return negative ? static_cast<__int128>(-m) : static_cast<__int128>(m);
}

// n x sum(xy) - sum(x) x sum(y): n^2 times the covariance, exact while it fits, so that a
// figure whose sessions barely vary does not lose its spread to the square of its mean.
long double CoMoment(__int128 sxy, __int128 sx, __int128 sy, std::int64_t n) {
  // For the values 3 and 5 taken with themselves, n = 2, the sum of squares is 34 and the sum is
  // 8, so the result is 2 x 34 - 8 x 8 = 4, which is n^2 times their variance of 1.
  const std::optional<__int128> a = Mul128(n, sxy), b = Mul128(sx, sy);
  __int128 d = 0;
  // The subtraction happens in integers and is rounded once, after the large parts have cancelled.
  // If a product or the difference does not fit, the floating-point form below takes over with
  // less precision instead of failing.
  if (a && b && !__builtin_sub_overflow(*a, *b, &d)) return static_cast<long double>(d);
  return static_cast<long double>(n) * static_cast<long double>(sxy) -
         static_cast<long double>(sx) * static_cast<long double>(sy);
}

// Σ u_i v_i (up to a common factor) for u = w1 . (x1, x2), v = w2 . (y1, y2) centred, from their
// co-moments c[i][j]. The own and the cross terms go through the very same operations, so that
// identical sides cancel to exactly 0.
long double Bilinear(const long double (&w1)[2], const long double (&w2)[2], const long double (&c)[2][2]) {
  // Entry c[i][j] belongs to w1[i] and w2[j]. For the cross term the matrix need not be symmetric,
  // so rows must stay with the first side and columns with the second.
  return w1[0] * w2[0] * c[0][0] + w1[0] * w2[1] * c[0][1] + w1[1] * w2[0] * c[1][0] + w1[1] * w2[1] * c[1][1];
}

// Keeps about four significant digits by choosing the decimals from the size: 1234.6 gives "1235",
// 123.46 gives "123.5", 12.346 gives "12.35" and 1.2346 gives "1.235". An absent value reads
// "n/a".
std::string Number(const std::optional<double>& v) {
  if (!v) return "n/a";
  const double a = std::fabs(*v);
  const char* fmt = a >= 1000 ? "%.0f" : a >= 100 ? "%.1f" : a >= 10 ? "%.2f" : "%.3f";
  std::string s = Format(fmt, *v);
  // A small negative value can round to a signed zero: -0.0004 prints as "-0.000" and is shown as
  // "0.000".
  return s == "-0" || s == "-0.0" || s == "-0.00" || s == "-0.000" ? s.substr(1) : s;
}

// Difference sets both ends or neither, so testing the lower one is enough.
std::string Interval(const KpiDifference& d) {
  return d.low ? "[" + Number(d.low) + ", " + Number(d.high) + "]" : "n/a";
}

std::string RunLine(const SimulateOptions& o) {
  return Format("%lld paired sessions, seed %llu, profile %s, chaos %s", static_cast<long long>(o.sessions),
                static_cast<unsigned long long>(o.seed), o.profile.c_str(), o.chaos ? "on" : "off");
}

std::string SideLabel(const CompareOptions& o, int side) {
  const std::string& file = o.sides[static_cast<std::size_t>(side)].settingsFile;
  return std::string(side ? "B" : "A") + " (" + (file.empty() ? "built-in defaults" : file) + ")";
}

}  // namespace

// ------------------------------------------------------------------ the sums

void PairedKpis::Add(const SessionStats& a, const SessionStats& b, double frameSeconds) {
  Add(SessionKpis(a, frameSeconds), SessionKpis(b, frameSeconds));
}

// Works in two stages: terms are gathered by name and the new sums built in a separate list, and
// only then is the object changed. A StatsError for a unit, a scale or an overflow therefore
// leaves both the sums and the session count as they were.
void PairedKpis::Add(const std::vector<KpiTerm>& a, const std::vector<KpiTerm>& b) {
  struct Pair {
    // Points into the caller's vectors, which outlive this call. Terms that one side lacks stay 0,
    // so a figure found on a single side still gets its entry.
    const KpiTerm* term = nullptr;
    __int128 n[2]{}, d[2]{};
  };
  std::map<std::string, Pair> pairs;
  for (int side = 0; side < 2; ++side)
    for (const KpiTerm& t : side ? b : a) {
      Pair& p = pairs[t.name];
      // The unit and scale to match come from an earlier term of this pair, else from the sums so
      // far, else from the term itself. An earlier term has already passed against the sums, so
      // agreeing with it is enough.
      const PairedSums* seen = kpis_.contains(t.name) ? &kpis_.at(t.name) : nullptr;
      const std::string& unit = p.term ? p.term->unit : seen ? seen->unit : t.unit;
      const double scale = p.term ? p.term->scale : seen ? seen->scale : t.scale;
      if (t.unit != unit || t.scale != scale)
        throw StatsError(t.name + ": in " + t.unit + " x " + Format("%g", t.scale) + ", not in " + unit + " x " +
                         Format("%g", scale));
      p.term = &t;
      // Terms of the same name within one session add up before any product is taken. The session,
      // not the single term, is the unit whose spread the interval measures.
      p.n[side] += t.num;  // int64 terms: no 128-bit sum of a session's few overflows
      p.d[side] += t.den;
    }
  std::vector<std::pair<std::string, PairedSums>> next;
  next.reserve(pairs.size());
  for (const auto& entry : pairs) {
    const std::string& name = entry.first;  // a plain reference: clang 14 captures no structured binding
    const Pair& p = entry.second;
    // A name not met before starts from zero sums. That equals having added zeros for the earlier
    // sessions, so it does not matter when a figure first appears.
    PairedSums s = kpis_.contains(name) ? kpis_.at(name) : PairedSums{p.term->unit, p.term->scale};
    const __int128 nA = p.n[0], dA = p.d[0], nB = p.n[1], dB = p.d[1];
    const auto product = [&](__int128 x, __int128 y) {
      const std::optional<__int128> xy = Mul128(x, y);
      if (!xy) throw StatsError(name + ": a product of one session's terms overflows");
      return *xy;
    };
    // In the order of kSums, which the loop below relies on. A pair with nA = 3, dA = 2, nB = 5
    // and dB = 2 adds 15 to nAnB, 6 to nAdB, 10 to dAnB and 4 to dAdB.
    const __int128 values[] = {nA,
                               dA,
                               nB,
                               dB,
                               product(nA, nA),
                               product(dA, dA),
                               product(nA, dA),
                               product(nB, nB),
                               product(dB, dB),
                               product(nB, dB),
                               product(nA, nB),
                               product(nA, dB),
                               product(dA, nB),
                               product(dA, dB)};
    for (std::size_t i = 0; i < std::size(kSums); ++i)
      s.*kSums[i].second = Add128(s.*kSums[i].second, values[i], name + "." + kSums[i].first);
    next.emplace_back(name, std::move(s));
  }
  // Nothing from the checks above can throw past this point. The count rises even for a pair
  // without terms: one n is shared by every figure, and a session lacking a figure counts as zeros
  // in it.
  ++sessions_;
  for (auto& [name, s] : next) kpis_[name] = std::move(s);
}

// Adds into a copy that replaces this object at the end, so a mismatch or an overflow halfway
// leaves it unchanged. The sums are integers, so the order in which shards are merged does not
// alter them.
void PairedKpis::Merge(const PairedKpis& o) {
  PairedKpis sum = *this;
  if (__builtin_add_overflow(sessions_, o.sessions_, &sum.sessions_)) throw StatsError("sessions: the sum overflows");
  for (const auto& [name, theirs] : o.kpis_) {
    // A figure new to this side starts at zero with the other's unit and scale, which then pass
    // the check below trivially.
    auto [it, added] = sum.kpis_.try_emplace(name, PairedSums{theirs.unit, theirs.scale});
    PairedSums& mine = it->second;
    if (mine.unit != theirs.unit || mine.scale != theirs.scale)
      throw StatsError(name + ": in " + theirs.unit + ", not in " + mine.unit + " (or at another scale)");
    for (const auto& [field, member] : kSums) mine.*member = Add128(mine.*member, theirs.*member, name + "." + field);
  }
  *this = std::move(sum);
}

// Example at scale 1: A's two sessions have n = 1 and 3, B's have 2 and 6, and d is 1 each. Then a
// = 2, b = 4 and diff = 2; the centred values differ by 1 and -1, so the half width is 1.96 and
// the interval is [0.04, 3.96]. What cannot be computed stays empty.
KpiDifference Difference(const std::string& name, const PairedSums& s, std::int64_t n) {
  KpiDifference d{name, s.unit, {}, {}, {}, {}, {}};
  using LD = long double;
  const LD scale = s.scale, NA = static_cast<LD>(s.nA), SA = static_cast<LD>(s.dA), NB = static_cast<LD>(s.nB),
           SB = static_cast<LD>(s.dB);
  if (s.dA != 0) d.a = static_cast<double>(scale * NA / SA);
  if (s.dB != 0) d.b = static_cast<double>(scale * NB / SB);
  // A side whose denominators sum to 0 has no ratio. The other side's ratio is still returned, but
  // without a difference or an interval.
  if (!d.a || !d.b) return d;
  const LD diff = scale * (NB / SB - NA / SA);
  d.diff = static_cast<double>(diff);
  // The spread is divided by n - 1 below, so a single pair gives a difference without an interval.
  if (n < 2) return d;
  // z_i = n (a_i - b_i), a_i = (SA nA_i - NA dA_i) / SA^2 = ñA_i / SA - NA d̃A_i / SA^2 with the
  // centred values; Σ z^2 = n x bil, so var(z) / n = bil / (n - 1).
  const LD wA[2] = {1 / SA, -NA / (SA * SA)}, wB[2] = {1 / SB, -NB / (SB * SB)};
  // Rows and columns run numerator, then denominator, to match the weights. In the example above
  // only the numerators vary, so the first entries are 4 for A, 16 for B and 8 across, and the
  // rest are 0.
  const LD cAA[2][2] = {{CoMoment(s.nAnA, s.nA, s.nA, n), CoMoment(s.nAdA, s.nA, s.dA, n)},
                        {CoMoment(s.nAdA, s.dA, s.nA, n), CoMoment(s.dAdA, s.dA, s.dA, n)}};
  const LD cBB[2][2] = {{CoMoment(s.nBnB, s.nB, s.nB, n), CoMoment(s.nBdB, s.nB, s.dB, n)},
                        {CoMoment(s.nBdB, s.dB, s.nB, n), CoMoment(s.dBdB, s.dB, s.dB, n)}};
  const LD cAB[2][2] = {{CoMoment(s.nAnB, s.nA, s.nB, n), CoMoment(s.nAdB, s.nA, s.dB, n)},
                        {CoMoment(s.dAnB, s.dA, s.nB, n), CoMoment(s.dAdB, s.dA, s.dB, n)}};
  // The example gives own = 0.25 x 4 + 0.25 x 16 = 5 and cross = 2 x 0.25 x 8 = 4, leaving 1. The
  // cross part is what pairing gains: spread that both sides share drops out. Identical sides
  // leave exactly 0.
  const LD own = Bilinear(wA, wA, cAA) + Bilinear(wB, wB, cBB), cross = 2 * Bilinear(wA, wB, cAB);
  // Rounding can take a spread of nearly nothing below 0.
  const LD bil = std::max<LD>(0, own - cross);
  // The absolute value of the scale keeps low at or below high even for a negative scale.
  const LD half = kZ95 * std::fabs(scale) * std::sqrt(bil / static_cast<LD>(n - 1));
  d.low = static_cast<double>(diff - half);
  d.high = static_cast<double>(diff + half);
  return d;
}

std::vector<KpiDifference> PairedKpis::Differences() const {
  std::vector<KpiDifference> out;
  out.reserve(kpis_.size());
  for (const auto& [name, s] : kpis_) out.push_back(Difference(name, s, sessions_));
  return out;
}

// Writes the raw sums, not ratios or intervals, because only sums can be added across shards;
// FromJson reads them back and the rest is derived again.
nlohmann::json PairedKpis::ToJson() const {
  nlohmann::json j;
  j["sessions"] = sessions_;
  nlohmann::json& list = j["kpis"] = nlohmann::json::array();
  for (const auto& [name, s] : kpis_) {
    nlohmann::json k = {{"name", name}, {"unit", s.unit}, {"scale", s.scale}};
    for (const auto& [field, member] : kSums) k[field] = Decimal(s.*member);
    list.push_back(std::move(k));
  }
  return j;
}

PairedKpis PairedKpis::FromJson(const JsonField& j) {
  PairedKpis p;
  p.sessions_ = j["sessions"].Count();
  for (const JsonField& k : j["kpis"].Items()) {
    const JsonField name = k["name"];
    // Names must rise strictly, the order in which ToJson writes them. This refuses a repeated
    // figure as well, so the emplace at the end of the loop cannot silently drop an entry.
    if (!p.kpis_.empty() && name.String() <= p.kpis_.rbegin()->first)
      name.Fail(name.Shown() + " after " + nlohmann::json(p.kpis_.rbegin()->first).dump() + " (figures come by name)");
    PairedSums s{k["unit"].String(), k["scale"].Number()};
    for (const auto& [field, member] : kSums) s.*member = ReadDecimal(k[field]);
    // A file with a sum of squares below 0 was not written by us.
    for (const char* square : {"nAnA", "dAdA", "nBnB", "dBdB"})
      if (ReadDecimal(k[square]) < 0) k[square].Fail(k[square].Shown() + " is a sum of squares below 0");
    p.kpis_.emplace(name.String(), std::move(s));
  }
  return p;
}

// ------------------------------------------------------------------ playing

SimulateOptions SideOptions(const CompareOptions& o, int side) {
  // Gives one side the form of an ordinary simulate run, so simulate's own JSON, fingerprint and
  // replay functions can serve it. The output paths are cleared because they name files of the
  // whole comparison.
  SimulateOptions s = o.run;
  const CompareSide& c = o.sides[static_cast<std::size_t>(side)];
  s.settingsFile = c.settingsFile;
  s.settingsHash = c.settingsHash;
  s.prepare = c.prepare;
  s.assumptions = c.assumptions;
  s.json.clear();
  s.report.clear();
  return s;
}

Comparison Compare(const SettingsPair& settings, const CompareOptions& o,
                   const std::function<void(std::int64_t, std::int64_t)>& progress) {
  // The shard's sessions, as simulate's shard plays them.
  const auto first = static_cast<std::uint64_t>(o.run.shardIndex - 1);
  // Shard numbers start at 1 and session indices at 0, and a shard takes every step-th session. Of
  // 10 sessions, shard 2 of 3 has first = 1 and count = (10 - 2) / 3 + 1 = 3, so it plays 1, 4 and
  // 7.
  const auto step = static_cast<std::uint64_t>(o.run.shardCount);
  // Without the test, a shard numbered above the session count would subtract below 0 and the cast
  // would turn that into a huge count.
  const std::uint64_t count =
      o.run.sessions < o.run.shardIndex ? 0 : static_cast<std::uint64_t>(o.run.sessions - o.run.shardIndex) / step + 1;
  ScratchDir scratch("ringside-compare", ScratchDir::InMemory());
  // As simulate does: each side's scene checked once for the batch.
  std::array<bool, 2> checked{};
  for (std::size_t side = 0; side < 2; ++side)
    checked[side] = !o.sides[side].prepare && count > 0 && SceneStarts(*settings[side]);
  Comparison c;
  // The first lambda plays and writes to nothing but its own pair of results; changes to the
  // comparison are confined to the second. Keep that split when adding figures, as the playing is
  // given a number of jobs.
  PlayInOrder<std::array<SessionStats, 2>>(
      count, o.run.jobs,
      [&](std::uint64_t k) {
        // Both sides get this same index, with the same seed, profile and chaos, which is what
        // makes them a pair. The folder name holds side and index, so no two lifetimes of the
        // batch share one.
        const std::uint64_t i = first + k * step;
        std::array<SessionStats, 2> pair;
        for (std::size_t side = 0; side < 2; ++side)
          pair[side] = PlayLifetime(*settings[side], {.index = i,
                                                      .seed = o.run.seed,
                                                      .profile = o.run.profile,
                                                      .chaos = o.run.chaos,
                                                      .folder = scratch.path() / (std::string(kSideNames[side]) +
                                                                                  "-session-" + std::to_string(i)),
                                                      .prepare = o.sides[side].prepare,
                                                      .sceneChecked = checked[side]});
        return pair;
      },
      [&](std::array<SessionStats, 2>&& pair) {
        // Side A's frame length converts the terms of both sides; ReadCompareShard accordingly
        // refuses a file whose two sides disagree on it.
        c.kpis.Add(pair[0], pair[1], c.totals[0].frameSeconds);
        for (std::size_t side = 0; side < 2; ++side) {
          c.totals[side].Add(pair[side]);
          c.rows[side].push_back(SessionRow::Of(pair[side]));
        }
      },
      progress);
  return c;
}

// Under "a" and "b" stands a complete simulate result, which ReadCompareShard passes to simulate's
// own reader. Under "compare" stand the paired sums, which the two sides alone could not give
// back.
nlohmann::json ComparisonJson(const CompareOptions& o, const Comparison& c) {
  nlohmann::json j;
  j["compare"] = c.kpis.ToJson();
  j["compare"]["method"] = kMethod;
  j["compare"]["settingsFiles"] = {o.sides[0].settingsFile, o.sides[1].settingsFile};
  for (int side = 0; side < 2; ++side)
    j[kSideNames[side]] = SimulationJson(SideOptions(o, side), c.totals[static_cast<std::size_t>(side)],
                                         c.rows[static_cast<std::size_t>(side)]);
  return j;
}

// ------------------------------------------------------------------ the table and the page

std::string ComparisonTable(const Comparison& c) {
  const std::vector<KpiDifference> diffs = c.kpis.Differences();
  // The starting widths are the lengths of the headings "figure" and "unit", so the columns line
  // up even with short names or no figures.
  int nameW = 6, unitW = 4;
  for (const KpiDifference& d : diffs) {
    nameW = std::max(nameW, static_cast<int>(d.name.size()));
    unitW = std::max(unitW, static_cast<int>(d.unit.size()));
  }
  std::string out =
      Format("%-*s %-*s %10s %10s %10s  %s\n", nameW, "figure", unitW, "unit", "A", "B", "B - A", "95 % interval");
  for (const KpiDifference& d : diffs)
    out += Format("%-*s %-*s %10s %10s %10s  %s\n", nameW, d.name.c_str(), unitW, d.unit.c_str(), Number(d.a).c_str(),
                  Number(d.b).c_str(), Number(d.diff).c_str(), Interval(d).c_str());
  out += Format(
      "\n%lld paired sessions; the interval: the delta method for a difference of ratios over the paired sessions, "
      "B - A +- 1.96 standard errors\n",
      static_cast<long long>(c.kpis.sessions()));
  return out;
}

namespace {

// The placement a figure belongs to ("Interstitial inter-1"), or "game" for the game's own.
std::string GroupOf(const std::string& name, const Comparison& c) {
  // A key matches if the name begins with it and a space follows, so "Interstitial inter-1" does
  // not claim a figure of "Interstitial inter-10". Of several matches the longest wins. Both
  // sides' totals are searched, as a placement may exist under one settings file alone.
  std::string best;
  for (const Totals& t : c.totals)
    for (const auto& [key, p] : t.placements)
      if (name.size() > key.size() && name.compare(0, key.size(), key) == 0 && name[key.size()] == ' ' &&
          key.size() > best.size())
        best = key;
  return best.empty() ? "game" : best;
}

// One group's rows: each difference as a point with its interval as a bar around a zero line, on
// the row's own scale (its figures have units of their own).
std::string IntervalChart(const std::vector<std::pair<std::string, const KpiDifference*>>& rows) {
  // Labels take the first 250 px and the strip the next 300, so the zero line is at 400 and the
  // printed values start at 560. Three rows make a height of 16 + 84 = 100.
  const int w = 960, rowH = 28, top = 8, labelW = 250, stripW = 300, centre = labelW + stripW / 2;
  const int h = top * 2 + rowH * static_cast<int>(rows.size());
  std::string s = Format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" role=\"img\">\n", w, h);
  s += Format("<line x1=\"%d\" y1=\"0\" x2=\"%d\" y2=\"%d\" stroke=\"#888\" stroke-dasharray=\"3 3\"/>\n", centre,
              centre, h);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const KpiDifference& d = *rows[i].second;
    const double y = top + rowH * (static_cast<double>(i) + 0.5);
    s += Format("<text x=\"0\" y=\"%.1f\" font-size=\"12\" dominant-baseline=\"middle\">%s</text>\n", y,
                Escape(rows[i].first).c_str());
    s += Format("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#eee\"/>\n", labelW, y, labelW + stripW, y);
    const std::string unit = d.unit.empty() ? "" : " " + d.unit;
    // Without a difference there is nothing to place on the strip, so the row keeps its label and
    // guide line and says n/a.
    if (!d.diff) {
      s += Format("<text x=\"%d\" y=\"%.1f\" font-size=\"12\" dominant-baseline=\"middle\">n/a</text>\n",
                  labelW + stripW + 10, y);
      continue;
    }
    // The farthest of the point and the two ends sets the row's scale, so all three fit on the
    // strip. For a difference of 2 with [-2, 6] it is 6: the upper end lands at 400 + 146 = 546
    // and the lower one at about 351.
    const double m = std::max({std::fabs(*d.diff), d.low ? std::fabs(*d.low) : 0.0, d.high ? std::fabs(*d.high) : 0.0});
    // Identical sides give 0 for the difference and both ends; the 1 avoids dividing 0 by 0 and
    // puts the mark on the zero line.
    const double span = m > 0 ? m : 1;
    const auto x = [&](double v) { return centre + v / span * (stripW / 2 - 4); };
    // The comparisons are strict, so an end at exactly 0 still counts as holding 0 and stays blue.
    // Grey marks a difference without an interval. The legend in ComparisonHtml describes these
    // colours and has to change with them.
    const char* colour = !d.low ? "#666" : *d.low > 0 ? "#2a7d3f" : *d.high < 0 ? "#b03a2e" : "#3b6fb0";
    if (d.low)
      s += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"3\"/>\n",
                  x(*d.low), y, x(*d.high), y, colour);
    s += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"%s\"><title>%s: %s%s %s</title></circle>\n",
                x(*d.diff), y, colour, Escape(d.name).c_str(), Number(d.diff).c_str(), Escape(unit).c_str(),
                Interval(d).c_str());
    s += Format(
        "<text x=\"%d\" y=\"%.1f\" font-size=\"12\" dominant-baseline=\"middle\">%s %s%s <tspan fill=\"#888\">"
        "(ends &#177;%s)</tspan></text>\n",
        labelW + stripW + 10, y, Number(d.diff).c_str(), Interval(d).c_str(), Escape(unit).c_str(),
        Number(span).c_str());
  }
  return s + "</svg>\n";
}

}  // namespace

// Builds one self-contained page, with its style and charts inline. File names, assumptions and
// figure names pass through Escape before they enter the markup.
std::string ComparisonHtml(const CompareOptions& o, const Comparison& c) {
  const std::string title = "ringside simulate compare: " + SideLabel(o, 0) + " against " + SideLabel(o, 1);
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Escape(title) +
      "</title>\n<style>body{font-family:sans-serif;margin:2em;color:#222;width:1000px}h2{margin-top:1.6em;"
      "font-size:1.1em}table{border-collapse:collapse}td,th{padding:2px 8px;text-align:right;border-bottom:1px solid "
      "#ddd}td:first-child,th:first-child{text-align:left}.bad{color:#b00}code{font-size:0.85em}</style></head>"
      "<body>\n";
  s += "<h1>" + Escape(title) + "</h1>\n<p>" + Escape(RunLine(o.run)) + ".</p>\n";
  for (int side = 0; side < 2; ++side) {
    const Totals& t = c.totals[static_cast<std::size_t>(side)];
    // The same three counts decide the exit status in Report; here a non-zero sum turns the line
    // red.
    const std::int64_t broken = t.wrongPayouts + t.stuckFlows + t.exceptions;
    s += Format(
        "<p>%s: <span class=\"%s\">%lld wrong payouts, %lld stuck flows, %lld exceptions</span><br><code>%s"
        "</code></p>\n",
        Escape(SideLabel(o, side)).c_str(), broken ? "bad" : "", static_cast<long long>(t.wrongPayouts),
        static_cast<long long>(t.stuckFlows), static_cast<long long>(t.exceptions),
        Escape(FingerprintText(SideOptions(o, side))).c_str());
    for (const auto& [name, text] : o.sides[static_cast<std::size_t>(side)].assumptions)
      s += "<p class=\"assumption\">" + Escape(SideLabel(o, side)) + ": " + Escape(text) + "</p>\n";
  }
  s += "<p>" + Escape(kMethod) +
       ". Each row is drawn to its own scale, its ends at plus and minus the figure printed beside it; the dashed "
       "line is 0. Green: B above A, red: below, blue: the interval holds 0. The page is 1000 px wide.</p>\n";
  std::map<std::string, std::vector<std::pair<std::string, const KpiDifference*>>> groups;
  // The groups hold pointers into this vector, so it must not grow or be reordered until the
  // charts are drawn.
  const std::vector<KpiDifference> diffs = c.kpis.Differences();
  for (const KpiDifference& d : diffs) {
    const std::string group = GroupOf(d.name, c);
    // Under its placement's heading a figure loses that prefix and the space after it:
    // "Interstitial inter-1 shows" is listed as "shows".
    groups[group].emplace_back(group == "game" ? d.name : d.name.substr(group.size() + 1), &d);
  }
  // The game's own figures first: coins and levels are what the studio asks about before units.
  if (const auto game = groups.find("game"); game != groups.end())
    s += "<h2>The game</h2>\n" + IntervalChart(game->second);
  for (const auto& [group, rows] : groups)
    if (group != "game") s += "<h2>" + Escape(group) + "</h2>\n" + IntervalChart(rows);
  s += "<h2>Figures</h2>\n<table><tr><th>figure</th><th>unit</th><th>A</th><th>B</th><th>B - A</th><th>95 % "
       "interval</th></tr>\n";
  for (const KpiDifference& d : diffs)
    s += "<tr><td>" + Escape(d.name) + "</td><td>" + Escape(d.unit) + "</td><td>" + Number(d.a) + "</td><td>" +
         Number(d.b) + "</td><td>" + Number(d.diff) + "</td><td>" + Interval(d) + "</td></tr>\n";
  return s + "</table>\n</body></html>\n";
}

// ------------------------------------------------------------------ reading shards

namespace {

bool IsCompareJson(const nlohmann::json& j) { return j.is_object() && j.contains("compare"); }

}  // namespace

// Reads what ComparisonJson wrote and refuses a file whose parts do not belong together: first
// each side on its own, then one side against the other, then the paired sums against both.
// Problems raised here surface as exceptions, which RunCompareMerge reports with the file's name.
CompareShard ReadCompareShard(std::string_view text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw StatsError(std::string("not JSON: ") + e.what());
  }
  if (!IsCompareJson(j)) throw StatsError("a file of simulate, not of compare: the two do not merge together");
  const JsonField root(j, "");
  const JsonField compare = root["compare"];
  CompareShard out;
  std::array<Shard, 2> sides;
  for (std::size_t side = 0; side < 2; ++side) {
    // Each side is a file of simulate's, read as strictly.
    const JsonField part = root[kSideNames[side]];
    try {
      // The side is turned back into text because ReadShard takes text. The catch below prefixes
      // its messages with "a." or "b.", as it cannot know which side it was given.
      sides[side] = ReadShard(part.value().dump(), &out.comparison.rows[side]);
    } catch (const StatsError& e) {
      throw StatsError(std::string(kSideNames[side]) + "." + e.what());
    }
  }
  const SimulateOptions &a = sides[0].run, &b = sides[1].run;
  // B is held against A, so the message names B's field and value first and then A's value.
  const auto differs = [&](const char* field, const std::string& mine, const std::string& theirs) {
    if (mine != theirs) throw StatsError(std::string("b.") + field + ": " + mine + ", but a's is " + theirs);
  };
  differs("run.sessions", std::to_string(b.sessions), std::to_string(a.sessions));
  differs("run.seed", std::to_string(b.seed), std::to_string(a.seed));
  differs("run.profile", b.profile, a.profile);
  differs("run.chaos", b.chaos ? "true" : "false", a.chaos ? "true" : "false");
  differs("shard", std::to_string(b.shardIndex) + "/" + std::to_string(b.shardCount),
          std::to_string(a.shardIndex) + "/" + std::to_string(a.shardCount));
  // The settings hash is left out of these checks on purpose of the comparison itself: the two
  // sides are expected to differ there and nowhere else in the fingerprint.
  differs("fingerprint.fighting", b.fightingHash, a.fightingHash);
  differs("fingerprint.version", b.version, a.version);
  // Seventeen significant digits tell any two different doubles apart, so comparing the text is as
  // strict as comparing the numbers.
  differs("totals.frameSeconds", Format("%.17g", sides[1].totals.frameSeconds),
          Format("%.17g", sides[0].totals.frameSeconds));
  // Both sides hold the shard's slice (ReadShard checks it); a pair shares its player too.
  const std::array<std::vector<SessionRow>, 2>& rows = out.comparison.rows;
  for (std::size_t k = 0; k < rows[0].size() && k < rows[1].size(); ++k)
    differs(("sliceRows[" + std::to_string(k) + "].profile").c_str(), rows[1][k].profile, rows[0][k].profile);

  out.comparison.kpis = PairedKpis::FromJson(compare);
  // The sums carry their own session count, which is the n of every interval; a count that
  // disagrees with the sides would give wrong widths without any other sign.
  if (out.comparison.kpis.sessions() != sides[0].totals.sessions)
    compare["sessions"].Fail(std::to_string(out.comparison.kpis.sessions()) + ", but the sides have " +
                             std::to_string(sides[0].totals.sessions));
  const std::vector<JsonField> files = compare["settingsFiles"].Items();
  if (files.size() != 2) compare["settingsFiles"].Fail(std::to_string(files.size()) + " files, not 2");
  // The shared options come from side A, less its settings file and hash. Those live per side, and
  // SideOptions puts them back when a side is needed.
  out.options.run = a;
  out.options.run.settingsFile.clear();
  out.options.run.settingsHash.clear();
  for (std::size_t side = 0; side < 2; ++side) {
    out.options.sides[side].settingsFile = files[side].String();
    out.options.sides[side].settingsHash = sides[side].run.settingsHash;
    out.options.sides[side].assumptions = sides[side].run.assumptions;
    // Moved last: the checks above still read the totals, and a and b refer to the run options in
    // the same elements.
    out.comparison.totals[side] = std::move(sides[side].totals);
  }
  return out;
}

namespace {

// Reads in binary so the bytes arrive unchanged. An empty file yields an empty string here and is
// refused later as not being JSON.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read it");
  std::ostringstream text;
  text << f.rdbuf();
  if (f.bad()) throw std::runtime_error("cannot read it");
  return text.str();
}

// The table and the per-side lines are printed before any file is written, so a failed write does
// not cost the reader the result. The status has an order: a file that could not be written comes
// first, then a broken invariant, then unsaved progress.
int Report(const CompareOptions& o, const Comparison& c, std::FILE* out, std::FILE* err) {
  std::fputs(ComparisonTable(c).c_str(), out);
  bool broken = false, unsaved = false;
  for (int side = 0; side < 2; ++side) {
    const Totals& t = c.totals[static_cast<std::size_t>(side)];
    const SimulateOptions s = SideOptions(o, side);
    std::fprintf(out, "%s: invariants: wrong payouts %lld, stuck flows %lld, exceptions %lld\n",
                 SideLabel(o, side).c_str(), static_cast<long long>(t.wrongPayouts),
                 static_cast<long long>(t.stuckFlows), static_cast<long long>(t.exceptions));
    if (t.unsavedWrites) std::fprintf(out, "  %s\n", UnsavedProgressLine(t.unsavedWrites).c_str());
    std::fprintf(out, "  %s\n", FingerprintText(s).c_str());
    for (const auto& [name, text] : s.assumptions) std::fprintf(out, "  %s\n", text.c_str());
    std::fputs(ReplayLines(s, t).c_str(), out);
    broken = broken || t.wrongPayouts + t.stuckFlows + t.exceptions > 0;
    unsaved = unsaved || t.unsavedWrites > 0;
  }
  if (!o.run.json.empty() && !WriteFile(o.run.json, ComparisonJson(o, c).dump(1) + "\n", err)) return kBadSetup;
  if (!o.run.report.empty() && !WriteFile(o.run.report, ComparisonHtml(o, c), err)) return kBadSetup;
  return broken ? kInvariantBroken : unsaved ? kProgressNotSaved : kAllHeld;
}

}  // namespace

bool IsCompareFile(const std::string& path) {
  // Only the top level's names are kept: a simulate shard of any size is read through once
  // without being held, as its own merge reads it.
  std::ifstream f(path, std::ios::binary);
  // Set by the callback during parsing, but returned only if the whole file parses. A file that
  // breaks off after the key still gives false.
  bool compare = false;
  try {
    [[maybe_unused]] const nlohmann::json top =
        nlohmann::json::parse(f, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          // Depth 1 is the outermost object, so a key of the same name deeper down does not count.
          if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed == "compare") compare = true;
          // Keeps the outermost value and discards what is inside it as it is read, which is what
          // holds memory down.
          return depth == 0;
        });
  } catch (const std::exception&) {
    return false;  // simulate's merge says what is wrong with it
  }
  return compare;
}

// ------------------------------------------------------------------ the commands

int RunCompare(const SettingsPair& settings, const CompareOptions& o, std::FILE* out, std::FILE* err) {
  constexpr const char* kWho = "ringside simulate compare";
  // Output paths and the profile name are checked before any session is played, so a typing error
  // costs no playing time.
  if (!OutputsWritable(o.run, kWho, err)) return kBadSetup;
  if (o.run.profile != "mix" && !FindProfile(o.run.profile)) {
    std::fprintf(err, "%s: --profile %s: not mix or one of %s\n", kWho, o.run.profile.c_str(), ProfileNames().c_str());
    return kBadSetup;
  }
  // A copy, because the assumptions and hashes are filled in below and must reach the fingerprints
  // and the written JSON.
  CompareOptions run = o;
  try {
    for (std::size_t i = 0; i < run.sides.size(); ++i) run.sides[i].assumptions = Assumptions(*settings[i]);
    for (CompareSide& side : run.sides)
      if (side.settingsHash.empty())
        side.settingsHash = side.settingsFile.empty() ? "built-in defaults" : FileHash(side.settingsFile);
    if (run.run.fightingHash.empty())
      run.run.fightingHash = FileHash(o.run.fightingFile.empty() ? kDefaultFightingConfig : o.run.fightingFile);
  } catch (const std::exception& e) {
    std::fprintf(err, "%s: %s\n", kWho, e.what());
    return kBadSetup;
  }
  const auto started = std::chrono::steady_clock::now();
  Comparison c;
  try {
    c = Compare(settings, run, ProgressBar(err, o.run.sessions));
  } catch (const std::exception& e) {
    std::fprintf(err, "%s: %s\n", kWho, e.what());
    return kBadSetup;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Timing and progress go to err, which leaves the report alone on out.
  std::fprintf(err, "2 x %lld sessions in %.1f s on %d jobs\n", static_cast<long long>(c.kpis.sessions()), wall,
               o.run.jobs);
  return Report(run, c, out, err);
}

// Adds up the shards of one comparison. The first file is the reference that the others must
// match, and any refusal ends the merge with nothing reported, so a partial sum is never shown.
int RunCompareMerge(const std::vector<std::string>& files, const SimulateOptions& output, std::FILE* out,
                    std::FILE* err) {
  constexpr const char* kWho = "ringside simulate merge";
  if (!OutputsWritable(output, kWho, err)) return kBadSetup;
  std::optional<CompareShard> first;
  std::string firstFile;
  std::set<int> shards;
  Comparison sum;
  for (const std::string& file : files) {
    try {
      CompareShard s = ReadCompareShard(ReadText(file));
      if (!first) {
        first = s;
        firstFile = file;
      }
      // Figures of other settings, another fighting configuration or another build do not add up.
      for (int side = 0; side < 2; ++side)
        if (const std::string why =
                FingerprintMismatch(SideOptions(s.options, side), SideOptions(first->options, side), firstFile);
            !why.empty())
          throw StatsError(std::string(kSideNames[side]) + "." + why);
      // Shards of runs with another session count or another split would overlap or leave gaps,
      // even if their settings are the same.
      const SimulateOptions &a = s.options.run, &b = first->options.run;
      if (a.sessions != b.sessions)
        throw StatsError("a run of " + std::to_string(a.sessions) + " sessions, not of " + std::to_string(b.sessions) +
                         " as " + firstFile);
      if (a.shardCount != b.shardCount)
        throw StatsError("a shard of " + std::to_string(a.shardCount) + ", not of " + std::to_string(b.shardCount));
      if (s.comparison.totals[0].frameSeconds != first->comparison.totals[0].frameSeconds)
        throw StatsError("a.totals.frameSeconds is not that of " + firstFile);
      // Inserting fails for a number already seen; counting a shard twice would add its sessions
      // twice and make the intervals too narrow.
      if (!shards.insert(a.shardIndex).second)
        throw StatsError("shard " + std::to_string(a.shardIndex) + " is there twice");
      sum.kpis.Merge(s.comparison.kpis);
      for (std::size_t side = 0; side < 2; ++side) {
        sum.totals[side].Merge(s.comparison.totals[side]);
        sum.rows[side].insert(sum.rows[side].end(), s.comparison.rows[side].begin(), s.comparison.rows[side].end());
      }
    } catch (const std::exception& e) {
      std::fprintf(err, "%s: %s: %s\n", kWho, file.c_str(), e.what());
      return kBadSetup;
    }
  }
  // Repeats were refused above, so the number of distinct shards can be compared with the split.
  // With no files given there is no reference, and the message reads 0 of 0.
  if (!first || static_cast<int>(shards.size()) != first->options.run.shardCount) {
    std::fprintf(err, "%s: %zu of %d shards given\n", kWho, shards.size(), first ? first->options.run.shardCount : 0);
    return kBadSetup;
  }
  // The rows arrive shard by shard, for example 0, 3, 6 and then 1, 4, 7; sorting by index gives
  // the order of an undivided run, whatever the order of the files.
  for (std::vector<SessionRow>& rows : sum.rows)
    std::sort(rows.begin(), rows.end(), [](const SessionRow& x, const SessionRow& y) { return x.index < y.index; });
  CompareOptions o = first->options;
  // The output paths come from this command, not from the shard. The sum covers all the sessions,
  // so it is labelled as shard 1 of 1.
  o.run.json = output.json;
  o.run.report = output.report;
  o.run.shardIndex = o.run.shardCount = 1;
  return Report(o, sum, out, err);
}

}  // namespace ringside::app
