#pragma once
// The settings file (TOML): everything a deployment changes, bound onto the fields that use it.
//
//   SettingsFile file = SettingsFile::Load("config/ringside.toml");   // throws SettingsError
//   file.Bind("applovin.BannerID", adapter.BannerID);
//   file.Bind("applovin.NoBannerBelow", adapter.NoBannerBelow, 0, 1 << 20);
//   file.BindEnumList("facade.smallBannerList", facade.smallBannerList, kNetworkNames);
//   file.RejectUnknownKeys();
//
// A key absent from the file leaves the field at its default. A wrong type, a value out of range
// and a key nobody binds are errors naming the file, the line and the key:
//   config/ringside.toml:12: applovin.NoBannerBelow: expected an integer from 0 to 1048576
// Every error is one line: a control character quoted from the file (in a key, a table name or
// the TOML parser's own description) is shown escaped, as \n, \t, \r or \x1b.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

namespace ringside::scenes {

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class E>
using NameTable = std::span<const std::pair<std::string_view, E>>;

class SettingsFile {
 public:
  static constexpr std::size_t kMaxBytes = 1 << 20;

  // Reads a regular file of at most kMaxBytes; anything else (a folder, a FIFO, a device, a
  // larger file) is a SettingsError naming the file, as is one that cannot be read.
  static SettingsFile Load(const std::filesystem::path& file);
  static SettingsFile Parse(std::string_view text, std::string name);
  SettingsFile() = default;  // no file: every field keeps its default

  void Bind(std::string_view key, bool& field);
  void Bind(std::string_view key, std::string& field);
  void Bind(std::string_view key, std::int32_t& field, std::int64_t min = INT32_MIN, std::int64_t max = INT32_MAX);
  void Bind(std::string_view key, float& field, double min = -1e30, double max = 1e30);
  void Bind(std::string_view key, double& field, double min = -1e300, double max = 1e300);

  template <class E>
  void BindEnum(std::string_view key, E& field, NameTable<E> names) {
    if (const toml::node* n = Find(key)) field = EnumOf(key, *n, names);
  }
  template <class E>
  void BindEnumList(std::string_view key, std::vector<E>& field, NameTable<E> names) {
    const toml::node* n = Find(key);
    if (!n) return;
    const toml::array* a = n->as_array();
    if (!a) Fail(key, *n, "expected a list of names");
    std::vector<E> out;
    for (const toml::node& item : *a) out.push_back(EnumOf(key, item, names));
    field = std::move(out);
  }
  void BindIntList(std::string_view key, std::vector<std::int32_t>& field);
  // Tables under `prefix` (e.g. "network" → "network.<unit id>"): their names, in file order.
  std::vector<std::string> TablesUnder(std::string_view prefix) const;
  // Whether the file sets `key` at all.
  bool Has(std::string_view key) const { return Find(key) != nullptr; }

  // Throws for the first key of the file that no Bind asked for.
  void RejectUnknownKeys() const;
  const std::string& name() const { return name_; }

 private:
  const toml::node* Find(std::string_view key);
  const toml::node* Find(std::string_view key) const;
  [[noreturn]] void Fail(std::string_view key, const toml::node& n, std::string_view what) const;
  template <class E>
  E EnumOf(std::string_view key, const toml::node& n, NameTable<E> names) const {
    if (const auto* s = n.as_string())
      for (const auto& [name, value] : names)
        if (name == s->get()) return value;
    std::string allowed;
    for (const auto& [name, value] : names) allowed += (allowed.empty() ? "" : ", ") + std::string(name);
    Fail(key, n, "expected one of " + allowed);
  }

  std::string name_;
  // Shared by copies (each binds on its own); never changed after parsing, and copying a table
  // would lose the line numbers.
  std::shared_ptr<const toml::table> table_ = std::make_shared<toml::table>();
  std::set<std::string, std::less<>> used_;
};

}  // namespace ringside::scenes
