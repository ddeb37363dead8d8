#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.h"

namespace quorl {

// The bookkeeping of the key-value store service: JSON objects kept in files below the
// application's data directory, opened by relative name and addressed by resource id. Every
// member may be called from any thread; each store has its own lock, so a slow save of one
// store does not hold up another.
// The most a store file holds when its opener names no cap: a few preferences, with plenty of
// room to grow.
inline constexpr std::size_t kDefaultStoreFileBytes = std::size_t{4} << 20;
// The most any store file may hold: reading it, parsing it and handing it to the page each take
// a few times this much memory.
inline constexpr std::size_t kMaxStoreFileBytes = std::size_t{64} << 20;

class KeyValueStores {
 public:
  // Told, once each, of a store file found damaged and of one set aside.
  using Notice = std::function<void(const std::string&)>;

  explicit KeyValueStores(std::filesystem::path dataDirectory, Notice notice = {});
  ~KeyValueStores();
  KeyValueStores(const KeyValueStores&) = delete;
  KeyValueStores& operator=(const KeyValueStores&) = delete;

  // The store of the file `relativeName` below the data directory: the members of the file over
  // `defaults` (an object no deeper than a store file may be). The file may hold at most
  // `maxBytes` (up to kMaxStoreFileBytes): more is not a file this store wrote. A missing file
  // gives the defaults alone. So does a damaged one (unreadable, malformed, larger than the cap,
  // or not a regular file at all), which is left as it is until the next save; that save first
  // sets it aside under the name with ".damaged" added, so what it held is never lost to a
  // store that knows less. A name already open gives the same id, with its first cap and
  // defaults. The page names the file, so anything but a safe store name is refused.
  Result<int> open(std::string_view relativeName, const nlohmann::json& defaults,
                   std::size_t maxBytes = kDefaultStoreFileBytes);

  // The value of `key` and whether the key exists (null and false when it does not).
  Result<std::pair<nlohmann::json, bool>> get(int rid, std::string_view key) const;

  // Replaces the value of `key` in memory and answers the store's change generation, which the
  // caller hands to saveIfUnchanged when its automatic save comes due.
  Result<std::uint64_t> set(int rid, std::string key, nlohmann::json value);

  // Writes the whole store to its file, replacing the old file in one step. Answers true; an
  // error when the text would exceed the store's cap, as the next run could not read it back.
  Result<bool> save(int rid);

  // The automatic save: writes only when `generation` is still the latest change and it has not
  // been written yet. Answers whether it wrote.
  Result<bool> saveIfUnchanged(int rid, std::uint64_t generation);

  // At exit: writes every store with changes that are not on disk yet; failures are ignored, as
  // there is no one left to tell. A store never changed is not written, so opening the
  // preferences alone never creates or replaces a file.
  void saveAll();

 private:
  struct Store;

  Store* find(int rid) const;

  std::filesystem::path dataDirectory_;
  Notice notice_;
  mutable std::mutex registryMutex_;
  // Stores are never closed, so a Store* stays valid once found; the id is the index plus one.
  std::vector<std::unique_ptr<Store>> stores_;
};

inline constexpr std::size_t kMaxStoreNameLength = 128;

// Whether `name` may name a store file: one plain file name directly in the data directory (no
// folder, so never one of WebKit's own there), not hidden, of letters, digits, '.', '_' and '-',
// and at most kMaxStoreNameLength long.
bool isSafeStoreName(std::string_view name);

}  // namespace quorl
