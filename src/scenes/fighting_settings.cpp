/*
 * Turns a parsed settings file into the framework's `GlobalConfig`. Loading from disk and parsing
 * from text both end in `Read`, which ties each key to a field through a small reader that adds
 * the "must be present" rule and passes on the allowed range. Order matters: shared moves are read
 * before the characters that copy them, tables before the lists that name their entries, and the
 * check for unknown keys runs after every other read.
 */
#include "scenes/fighting_settings.h"

#include <utility>
#include <vector>

namespace ringside::scenes {

namespace {
using namespace fighting;

// One hour, the upper limit for the round timings below.
constexpr double kMaxSeconds = 3600;
constexpr std::pair<std::string_view, AttackHeight> kHeights[] = {
    {"high", AttackHeight::High}, {"mid", AttackHeight::Mid}, {"low", AttackHeight::Low}};
constexpr std::pair<std::string_view, AIEngine> kEngines[] = {{"Random", AIEngine::RandomAI},
                                                              {"Fuzzy", AIEngine::FuzzyAI}};

// Binds keys that must be in the file.
class Reader {
 public:
  // Keeps only a reference, so the settings file has to outlive the reader.
  explicit Reader(SettingsFile& f) : f_(f) {}

  void Need(const std::string& key) const {
    if (!f_.Has(key)) throw SettingsError(f_.name() + ": " + key + ": missing");
  }
  // The presence check comes first because binding alone leaves the field at its default when the
  // key is absent. `range` is a minimum and a maximum, or nothing for fields such as switches and
  // texts.
  template <class T, class... Range>
  void Get(const std::string& key, T& field, Range... range) {
    Need(key);
    f_.Bind(key, field, range...);
  }
  // Optional keys (a move's override, an optional clip): absent keeps the field.
  template <class T, class... Range>
  void Maybe(const std::string& key, T& field, Range... range) {
    f_.Bind(key, field, range...);
  }
  // Only the clip's name comes from the file; the other fields of `clip` are left alone.
  void Clip(const std::string& key, AudioClip& clip, bool required) {
    if (required) Need(key);
    f_.Bind(key, clip.name);
  }
  // `N` is deduced from the array, so a name added to a table above is accepted without any change
  // here.
  template <class E, std::size_t N>
  void Enum(const std::string& key, E& field, const std::pair<std::string_view, E> (&names)[N], bool required) {
    if (required) Need(key);
    f_.BindEnum(key, field, NameTable<E>(names, N));
  }
  // A list of names out of `tables`, as indexes into it.
  std::vector<std::int32_t> Ids(const std::string& key, const std::vector<std::string>& tables) {
    Need(key);
    std::vector<std::pair<std::string_view, std::int32_t>> names;
    // Each name is paired with its position: with tables a, b, c the list ["c", "a"] yields {2,
    // 0}. The views point into the strings of `tables`, which must stay unchanged while `names` is
    // in use.
    for (std::size_t i = 0; i < tables.size(); ++i) names.emplace_back(tables[i], static_cast<std::int32_t>(i));
    std::vector<std::int32_t> out;
    f_.BindEnumList(key, out, NameTable<std::int32_t>(names.data(), names.size()));
    if (out.empty()) throw SettingsError(f_.name() + ": " + key + ": the list is empty");
    return out;
  }
  SettingsFile& file() { return f_; }

 private:
  SettingsFile& f_;
};

// Serves two uses: with `required` a missing key is an error, as for the shared moves; without it
// a missing key keeps what `m` already holds, as for a character's overrides. Ranges apply in both
// cases.
void ReadMove(Reader& r, const std::string& prefix, MoveInfo& m, bool required) {
  auto get = [&](const char* k, auto& field, auto... range) {
    if (required) {
      r.Get(prefix + "." + k, field, range...);
    } else {
      r.Maybe(prefix + "." + k, field, range...);
    }
  };
  get("startUpFrames", m.startUpFrames, 1, 600);
  get("activeFrames", m.activeFrames, 1, 600);
  get("recoveryFrames", m.recoveryFrames, 0, 600);
  get("range", m.range, 0.0, 20.0);
  get("damage", m.damage, 0.0, 1e6);
  get("hitStunFrames", m.hitStunFrames, 0, 600);
  get("blockStunFrames", m.blockStunFrames, 0, 600);
  get("chipDamage", m.chipDamage, 0.0, 1e6);
  get("pushBack", m.pushBack, 0.0, 20.0);
  r.Enum(prefix + ".height", m.height, kHeights, required);
  if (required) {
    r.Get(prefix + ".canKnockOut", m.canKnockOut);
  } else {
    r.Maybe(prefix + ".canKnockOut", m.canKnockOut);
  }
  r.Clip(prefix + ".hitSound", m.hitSound, required);
}

// The prefix is itself the key of the texture's name, and the size keys extend it without a dot:
// "picture", "pictureWidth", "pictureHeight". All three are required.
void ReadTexture(Reader& r, const std::string& prefix, Texture& t) {
  r.Get(prefix, t.name);
  r.Get(prefix + "Width", t.width, 1, 16384);
  r.Get(prefix + "Height", t.height, 1, 16384);
}
}  // namespace

GlobalConfig FightingSettings::Load(const std::filesystem::path& file) { return Read(SettingsFile::Load(file)); }

GlobalConfig FightingSettings::Parse(std::string_view text, std::string name) {
  return Read(SettingsFile::Parse(text, std::move(name)));
}

// Takes the file by value, since binding works on the object itself and the final check for unread
// keys needs that same object.
GlobalConfig FightingSettings::Read(SettingsFile file) {
  Reader r(file);
  GlobalConfig c;

  r.Get("options.music", c.music);
  r.Get("options.sounds", c.soundfx);
  r.Get("options.musicVolume", c.musicVolume, 0.0, 1.0);
  r.Get("options.soundsVolume", c.soundsVolume, 0.0, 1.0);
  r.Get("options.debugMode", c.debugMode);
  r.Enum("ai.engine", c.aiEngine, kEngines, true);

  RoundOptions& ro = c.rounds;
  r.Get("rounds.totalRounds", ro.totalRounds, 1, 99);
  r.Get("rounds.roundTime", ro.roundTime, 0.0, kMaxSeconds);
  r.Get("rounds.lifePoints", ro.lifePoints, 1.0, 1e6);
  r.Get("rounds.introTime", ro.introTime, 0.0, kMaxSeconds);
  r.Get("rounds.endRoundDelay", ro.endRoundDelay, 0.0, kMaxSeconds);
  r.Get("rounds.endGameDelay", ro.endGameDelay, 0.0, kMaxSeconds);
  r.Get("rounds.nextRoundDelay", ro.nextRoundDelay, 0.0, kMaxSeconds);
  r.Get("rounds.startDistance", ro.startDistance, 0.0, 100.0);

  AnnouncerOptions& a = c.announcer;
  r.Get("announcer.round", a.round);
  r.Get("announcer.fight", a.fight);
  r.Get("announcer.ko", a.ko);
  r.Get("announcer.perfect", a.perfect);
  r.Get("announcer.timeOver", a.timeOver);
  r.Clip("announcer.roundSound", a.roundSound, true);
  r.Clip("announcer.fightSound", a.fightSound, true);
  r.Clip("announcer.koSound", a.koSound, true);
  r.Clip("announcer.perfectSound", a.perfectSound, true);
  r.Clip("announcer.timeOverSound", a.timeOverSound, true);
  r.Clip("music.victory", c.victoryMusic, true);

  r.Get("fades.screenFadeTime", c.fades.screenFadeTime, 0.0, 60.0);
  r.Get("fades.gameFadeTime", c.fades.gameFadeTime, 0.0, 60.0);
  r.Get("network.port", c.network.port, 1, 65535);
  r.Get("input.touchControls", c.inputs.touchControls);
  r.Get("input.allowChangeControls", c.inputs.allowChangeControls);
  r.Get("camera.minFieldOfView", c.camera.minFieldOfView, 1.0, 179.0);
  r.Get("camera.maxFieldOfView", c.camera.maxFieldOfView, 1.0, 179.0);
  r.Get("camera.fieldOfViewPerMetre", c.camera.fieldOfViewPerMetre, 0.0, 179.0);

  // Moves: every character starts from the shared move set and changes what it lists.
  MoveInfo light, heavy, special;
  ReadMove(r, "moves.light", light, true);
  ReadMove(r, "moves.heavy", heavy, true);
  ReadMove(r, "moves.special", special, true);
  // Names are set in code, not read from the file, and reach each character with the copies made
  // below.
  light.name = "light";
  heavy.name = "heavy";
  special.name = "special";

  // The order of `ids` fixes the character indexes: the loop appends one character per id, so
  // position i here is `c.characters[i]`, which the roster lists rely on. Skipping an entry in the
  // loop would shift every later index.
  const std::vector<std::string> ids = file.TablesUnder("characters");
  if (ids.empty()) throw SettingsError(file.name() + ": characters: no character");
  for (const std::string& id : ids) {
    const std::string p = "characters." + id;
    CharacterInfo ch;
    ch.id = id;
    r.Get(p + ".name", ch.characterName);
    ReadTexture(r, p + ".picture", ch.profilePictureBig);
    r.Clip(p + ".selectionSound", ch.selectionSound, true);
    r.Get(p + ".walkSpeed", ch.walkSpeed, 0.0, 20.0);
    r.Get(p + ".backWalkSpeed", ch.backWalkSpeed, 0.0, 20.0);
    r.Get(p + ".jumpFrames", ch.jumpFrames, 1, 600);
    r.Get(p + ".jumpDistance", ch.jumpDistance, 0.0, 20.0);
    r.Maybe(p + ".lockedInStoryMode", ch.lockedInStoryMode);
    r.Maybe(p + ".lockedInVersusMode", ch.lockedInVersusMode);
    // The copies must precede the override reads, or they would wipe them out. If the shared light
    // move has damage 50 and range 2 and a character lists only damage 60, the result is damage 60
    // and range 2.
    ch.light = light;
    ch.heavy = heavy;
    ch.special = special;
    ReadMove(r, p + ".moves.light", ch.light, false);
    ReadMove(r, p + ".moves.heavy", ch.heavy, false);
    ReadMove(r, p + ".moves.special", ch.special, false);
    c.characters.push_back(std::move(ch));
  }
  // Rosters stay index lists into `c.characters`, so a character can be in several modes or in
  // none; an empty roster is an error.
  c.versusModeCharacters = r.Ids("roster.versus", ids);
  c.storyModeCharacters = r.Ids("roster.story", ids);
  c.trainingModeCharacters = r.Ids("roster.training", ids);

  std::vector<StageOptions> stages;
  const std::vector<std::string> stageIds = file.TablesUnder("stages");
  for (const std::string& id : stageIds) {
    const std::string p = "stages." + id;
    StageOptions s;
    s.id = id;
    r.Get(p + ".name", s.stageName);
    ReadTexture(r, p + ".screenshot", s.screenshot);
    r.Clip(p + ".music", s.music, true);
    r.Get(p + ".halfWidth", s.halfWidth, 1.0, 100.0);
    stages.push_back(std::move(s));
  }
  // Unlike the rosters, stages are resolved to copies in the order listed. With tables dojo, pier,
  // roof and the list ["roof", "dojo"], the indexes 2 and 0 make `c.stages` roof, dojo; pier is
  // still read and range-checked but left out.
  for (std::int32_t i : r.Ids("roster.stages", stageIds)) c.stages.push_back(stages[static_cast<std::size_t>(i)]);

  std::vector<DifficultySettings> entries;
  const std::vector<std::string> levels = file.TablesUnder("difficulty");
  for (const std::string& id : levels) {
    const std::string p = "difficulty." + id;
    DifficultySettings d;
    r.Get(p + ".name", d.difficultyName);
    r.Get(p + ".reactionTime", d.reactionTime, 0.0, 10.0);
    r.Get(p + ".aggression", d.aggression, 0.0, 1.0);
    r.Get(p + ".blockChance", d.blockChance, 0.0, 1.0);
    r.Get(p + ".accuracy", d.accuracy, 0.0, 1.0);
    entries.push_back(std::move(d));
  }
  // The list's order, not that of the tables, decides which level number each difficulty gets.
  for (std::int32_t i : r.Ids("ai.difficultyTable", levels))
    c.difficultySettings.push_back(entries[static_cast<std::size_t>(i)]);
  // Has to follow the loop, as the upper bound comes from the finished table: five entries allow 0
  // to 4. An empty list has already thrown, so the bound never drops to -1.
  r.Get("ai.difficultyLevel", c.selectedDifficulty, 0, static_cast<std::int64_t>(c.difficultySettings.size()) - 1);

  // The separate ranges cannot compare the two keys, so it is done here: 60 and 60 pass, while a
  // minimum of 60 with a maximum of 40 throws.
  if (c.camera.maxFieldOfView < c.camera.minFieldOfView)
    throw SettingsError(file.name() + ": camera.maxFieldOfView: below camera.minFieldOfView");
  // Must stay behind the last read: a key bound after this call would still count as unread and be
  // rejected.
  file.RejectUnknownKeys();
  return c;
}

}  // namespace ringside::scenes
