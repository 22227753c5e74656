#pragma once
// Keeps short secrets (the remote-configuration token) by name across runs, encrypted at rest.
//
//   CredentialStore store(dataDir, log);
//   store.Set("GraphQLToken", token);
//   std::optional<std::string> token = store.Get("GraphQLToken");   // in this run or the next
//   store.Remove("GraphQLToken");
//
// On disk, under <dataDir>/credentials/ (mode 0700):
//   store.key        32 random bytes, mode 0600, created once (atomically, never overwritten)
//   <name>.sealed    mode 0600: "RSC1" | 24-byte random nonce | XChaCha20-Poly1305 ciphertext,
//                    the name bound in as associated data, so a file copied under another name
//                    does not open. Every Set draws a fresh nonce and replaces the file
//                    atomically (temporary file, fsync, rename, fsync of the folder).
// Every Get and Set checks the folder: one that is not a folder of this user (a link, say) is not
// used, and looser modes found on it or on the key are tightened (with a warning in the log).
//
// Names are 1 to 64 characters of A-Z a-z 0-9 _ - (anything else throws std::invalid_argument),
// so a name can never reach outside the folder. A value that cannot be opened (damaged,
// truncated, sealed with another key, key missing) reads as absent and is reported in the log by
// name; a damaged key is moved aside as store.key.damaged-<time> when the next Set needs a key.
// Values and keys never reach the log or an exception text.
//
// Errors: Get never throws for anything found on disk; Set and Remove throw std::runtime_error
// when the disk refuses (the text names the file and the system's reason, never the value).
// Values are at most kMaxValueBytes long.
//
// Lifetime: `log` must outlive the store. Not thread-safe: use one thread (the main thread).
// Several stores, in one process or several, may share a folder; the last Set wins.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/log.h"

namespace ringside::secure {

class CredentialStore {
 public:
  static constexpr std::size_t kMaxValueBytes = 64 * 1024;

  CredentialStore(std::filesystem::path dataDir, engine::Log& log);
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  std::optional<std::string> Get(std::string_view name);
  void Set(std::string_view name, std::string_view value);
  void Remove(std::string_view name);

 private:
  using Key = std::array<unsigned char, 32>;
  enum class KeyState { Loaded, Missing, Unusable };

  KeyState LoadKey();
  void EnsureFolder();
  // False when there is no folder; throws std::runtime_error when it cannot be used.
  bool CheckFolder();
  void EnsureKey();
  std::filesystem::path SealedPath(std::string_view name) const;

  std::filesystem::path folder_;
  engine::Log& log_;
  Key key_{};
  bool have_key_ = false;
};

}  // namespace ringside::secure
