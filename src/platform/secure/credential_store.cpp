/*
 * Seals short secrets into files of one private folder and opens them again with a key kept in
 * that same folder. Set goes through EnsureKey, which can create the folder and the key; Get
 * creates nothing and turns whatever it finds wrong on disk into an absent value. Both use the key
 * cached in key_, which is read from disk at most once per store. New files are written beside
 * their target and flushed before they get their final name, so a reader meets either the old
 * content or the new.
 */
#include "platform/secure/credential_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace ringside::secure {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMagic = "RSC1";
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kMacBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kHeaderBytes = kMagic.size() + kNonceBytes;
// Largest file Set can write: 4 magic + 24 nonce + 16 tag + 65536 value bytes = 65580. Get refuses
// anything longer, so the two limits must move together.
constexpr std::size_t kMaxSealedBytes = kHeaderBytes + kMacBytes + CredentialStore::kMaxValueBytes;
constexpr const char* kKeyFile = "store.key";

static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now so that a failing close (a lost write on some file systems) can be reported.
  bool Close() {
    // fd_ becomes -1 before the close, so the destructor does not close again a number that may by
    // then belong to another file. A second Close() returns true.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string Reason(int err) { return std::error_code(err, std::system_category()).message(); }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

void CheckName(std::string_view name) {
  const bool ok = !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (!ok) throw std::invalid_argument("credential names are 1 to 64 characters of A-Z a-z 0-9 _ -");
}

// This text is authenticated with each value but not stored. Changing the prefix would make the
// existing .sealed files fail to open.
std::string AssociatedData(std::string_view name) { return "ringside credential " + std::string(name); }

bool WriteAll(int fd, const unsigned char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads the whole file, but never more than `max` + 1 bytes, so an oversized file is detectable
// without reading it all.
bool ReadAtMost(int fd, std::size_t max, std::string& out) {
  out.clear();
  char buf[4096];
  // The size is tested between reads of up to 4096 bytes. With max 32, a 32-byte file needs a
  // second read that returns 0, while a 5000-byte file may stop at 4096; both return true, so
  // callers must compare out.size() with max.
  while (out.size() <= max) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return true;
    out.append(buf, static_cast<std::size_t>(r));
  }
  return true;
}

// A rename, link or unlink is only sure to survive a power cut once the folder itself is flushed.
// Best effort: a failure is not reported.
void SyncFolder(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.ok()) ::fsync(dir.get());
}

// A fresh temporary file beside `target`, mode 0600, holding `bytes`, flushed to the disk.
fs::path WriteTemporary(const fs::path& target, const std::string& bytes, const std::string& what) {
  // mkostemp replaces the six X in this buffer, so name then holds the real path. Being in the
  // target's folder keeps the later rename or link on one file system, which both need.
  std::string name = target.string() + ".tmp.XXXXXX";
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.ok())
    throw std::runtime_error("cannot save " + what + " in " + target.parent_path().string() + ": " + Reason(errno));
  // errno is passed by value, so it is read before unlink can overwrite it.
  const auto fail = [&](int err) {
    ::unlink(name.c_str());
    return std::runtime_error("cannot save " + what + " in " + target.parent_path().string() + ": " + Reason(err));
  };
  if (::fchmod(fd.get(), 0600) != 0) throw fail(errno);
  if (!WriteAll(fd.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) throw fail(errno);
  if (::fsync(fd.get()) != 0) throw fail(errno);
  if (!fd.Close()) throw fail(errno);
  return name;
}

}  // namespace

CredentialStore::CredentialStore(fs::path dataDir, engine::Log& log)
    : folder_(std::move(dataDir) / "credentials"), log_(log) {
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library could not be initialised");
}

// sodium_memzero is not optimised away, as a plain memset on a dying object may be.
CredentialStore::~CredentialStore() { sodium_memzero(key_.data(), key_.size()); }

fs::path CredentialStore::SealedPath(std::string_view name) const { return folder_ / (std::string(name) + ".sealed"); }

void CredentialStore::EnsureFolder() {
  std::error_code ec;
  // A failure here is not looked at: mkdir below then fails for want of the parent and reports the
  // reason. Only the last folder gets mode 0700; EEXIST goes on to CheckFolder, which judges what
  // is there.
  fs::create_directories(folder_.parent_path(), ec);
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create the credential folder " + folder_.string() + ": " + Reason(errno));
  }
  if (!CheckFolder()) {
    throw std::runtime_error("cannot use the credential folder " + folder_.string() + ": " + Reason(ENOENT));
  }
}

bool CredentialStore::CheckFolder() {
  struct stat st {};
  if (::lstat(folder_.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw std::runtime_error("cannot use the credential folder " + folder_.string() + ": " + Reason(errno));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    throw std::runtime_error("the credential folder " + folder_.string() +
                             " is not a folder of this user; it is left as it is");
  }
  // 077 covers the group and other bits: 0755 & 077 is 055, so the mode is cut to 0700, whereas
  // 0700 gives 0 and passes.
  if ((st.st_mode & 077) != 0) {
    if (::chmod(folder_.c_str(), 0700) != 0) {
      throw std::runtime_error("cannot restrict the credential folder " + folder_.string() + ": " + Reason(errno));
    }
    log_.Warning("Credential folder " + folder_.string() + " was open to other users; restricted to its owner.");
  }
  return true;
}

// Missing and Unusable differ for EnsureKey: the first lets it create a key at once, the second
// makes it move the old file aside first. After one success the file is not read again by this
// store.
CredentialStore::KeyState CredentialStore::LoadKey() {
  if (have_key_) return KeyState::Loaded;
  const fs::path path = folder_ / kKeyFile;
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) {
    if (errno == ENOENT || errno == ENOTDIR) return KeyState::Missing;
    log_.Error("Credential key " + path.string() + " cannot be opened: " + Reason(errno) + ".");
    return KeyState::Unusable;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key_.size())) {
    log_.Error("Credential key " + path.string() + " is damaged.");
    return KeyState::Unusable;
  }
  if (st.st_uid != ::geteuid()) {
    log_.Error("Credential key " + path.string() + " belongs to another user; it is not used.");
    return KeyState::Unusable;
  }
  if ((st.st_mode & 077) != 0) {
    if (::fchmod(fd.get(), 0600) != 0) {
      log_.Error("Credential key " + path.string() +
                 " is readable by other users and cannot be restricted: " + Reason(errno) + ".");
      return KeyState::Unusable;
    }
    log_.Warning("Credential key " + path.string() + " was readable by other users; restricted to its owner.");
  }
  std::string bytes;
  // The length is tested again because the file may have changed since fstat. key_ is touched only
  // after a complete read, and the temporary copy is wiped on both ways out.
  if (!ReadAtMost(fd.get(), key_.size(), bytes) || bytes.size() != key_.size()) {
    sodium_memzero(bytes.data(), bytes.size());
    log_.Error("Credential key " + path.string() + " is damaged.");
    return KeyState::Unusable;
  }
  std::copy(bytes.begin(), bytes.end(), key_.begin());
  sodium_memzero(bytes.data(), bytes.size());
  have_key_ = true;
  return KeyState::Loaded;
}

void CredentialStore::EnsureKey() {
  EnsureFolder();
  const fs::path path = folder_ / kKeyFile;
  switch (LoadKey()) {
    case KeyState::Loaded: return;
    case KeyState::Missing: break;
    case KeyState::Unusable: {
      // Keep the old key for whoever wants to look at it; values sealed with it are lost to us.
      const fs::path aside = path.string() + ".damaged-" + std::to_string(std::time(nullptr));
      if (::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        throw std::runtime_error("cannot move the damaged credential key " + path.string() +
                                 " aside: " + Reason(errno));
      }
      log_.Warning("Credential key moved aside as " + aside.string() +
                   "; a new key is made and values sealed with the old one read as absent.");
      break;
    }
  }

  Key fresh;
  randombytes_buf(fresh.data(), fresh.size());
  std::string bytes(fresh.begin(), fresh.end());
  const fs::path temp = WriteTemporary(path, bytes, "the credential key");
  sodium_memzero(bytes.data(), bytes.size());
  // link() rather than rename(): it never replaces a key that another store created meanwhile.
  const int linked = ::link(temp.c_str(), path.c_str());
  const int err = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && err != EEXIST) {
    sodium_memzero(fresh.data(), fresh.size());
    throw std::runtime_error("cannot save the credential key in " + folder_.string() + ": " + Reason(err));
  }
  SyncFolder(folder_);
  // EEXIST: another store linked its key first. That key is loaded and this one dropped, since
  // values sealed with a key that is not on disk could not be opened in the next run.
  if (linked != 0) {
    sodium_memzero(fresh.data(), fresh.size());
    if (LoadKey() != KeyState::Loaded) {
      throw std::runtime_error("the credential key in " + folder_.string() + " cannot be used");
    }
    return;
  }
  key_ = fresh;
  sodium_memzero(fresh.data(), fresh.size());
  have_key_ = true;
}

// The order is name, folder, file shape, key, then decryption. Each failure on disk ends as
// nullopt, and all but a plain absence are logged; a bad name still throws.
std::optional<std::string> CredentialStore::Get(std::string_view name) {
  CheckName(name);
  // A run that only reads must not leave a loose folder as it found it either.
  try {
    if (!CheckFolder()) return std::nullopt;
  } catch (const std::runtime_error& e) {
    log_.Error("Credential " + Quoted(name) + " reads as absent: " + e.what() + ".");
    return std::nullopt;
  }
  const fs::path path = SealedPath(name);
  // No following links, and O_NONBLOCK so that a FIFO planted under the name cannot hang the game.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    log_.Error("Credential " + Quoted(name) + " cannot be opened (" + Reason(errno) + "); it reads as absent.");
    return std::nullopt;
  }
  struct stat st {};
  std::string sealed;
  // An empty value still makes 4 + 24 + 16 = 44 bytes, so anything shorter is damaged, and the
  // subtractions below cannot wrap below zero.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadAtMost(fd.get(), kMaxSealedBytes, sealed) ||
      sealed.size() > kMaxSealedBytes || sealed.size() < kHeaderBytes + kMacBytes ||
      std::string_view(sealed).substr(0, kMagic.size()) != kMagic) {
    log_.Error("Credential " + Quoted(name) + " is damaged; it reads as absent.");
    return std::nullopt;
  }
  if (LoadKey() != KeyState::Loaded) {
    log_.Error("Credential " + Quoted(name) + " cannot be opened without its key; it reads as absent.");
    return std::nullopt;
  }

  // For a 5-byte value the file has 49 bytes: nonce at 4, ciphertext at 28, cipher_len 21 with the
  // tag, and 5 bytes of room for the value.
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data()) + kMagic.size();
  const auto* cipher = nonce + kNonceBytes;
  const std::size_t cipher_len = sealed.size() - kHeaderBytes;
  const std::string ad = AssociatedData(name);
  std::string value(cipher_len - kMacBytes, '\0');
  unsigned long long value_len = 0;
  // The tag covers ciphertext, nonce and name, so a changed byte, another key or a file renamed to
  // another credential gives a nonzero result and no value.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(value.data()), &value_len, nullptr,
                                                 cipher, cipher_len, reinterpret_cast<const unsigned char*>(ad.data()),
                                                 ad.size(), nonce, key_.data()) != 0) {
    log_.Error("Credential " + Quoted(name) + " is damaged or was sealed with another key; it reads as absent.");
    return std::nullopt;
  }
  value.resize(static_cast<std::size_t>(value_len));
  return value;
}

void CredentialStore::Set(std::string_view name, std::string_view value) {
  CheckName(name);
  if (value.size() > kMaxValueBytes) {
    throw std::invalid_argument("credential " + Quoted(name) + " is longer than " + std::to_string(kMaxValueBytes) +
                                " bytes");
  }
  // Must come before the sealing: it makes the folder WriteTemporary writes into and fills key_.
  EnsureKey();

  std::string sealed(kHeaderBytes + value.size() + kMacBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  std::copy(kMagic.begin(), kMagic.end(), sealed.begin());
  unsigned char* nonce = out + kMagic.size();
  // A nonce must not repeat under one key; 24 random bytes make that chance negligible without
  // keeping a counter.
  randombytes_buf(nonce, kNonceBytes);
  const std::string ad = AssociatedData(name);
  unsigned long long cipher_len = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + kNonceBytes, &cipher_len, reinterpret_cast<const unsigned char*>(value.data()), value.size(),
      reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, nonce, key_.data());

  const fs::path path = SealedPath(name);
  const std::string what = "credential " + Quoted(name);
  const fs::path temp = WriteTemporary(path, sealed, what);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot save " + what + " in " + folder_.string() + ": " + Reason(err));
  }
  SyncFolder(folder_);
}

// Needs no key, so a value that no longer opens can still be removed. Removing an absent name
// succeeds.
void CredentialStore::Remove(std::string_view name) {
  CheckName(name);
  const fs::path path = SealedPath(name);
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw std::runtime_error("cannot remove credential " + Quoted(name) + " from " + folder_.string() + ": " +
                             Reason(errno));
  }
  SyncFolder(folder_);
}

}  // namespace ringside::secure
