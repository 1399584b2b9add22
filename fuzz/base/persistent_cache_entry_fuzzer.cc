// The persistent cache's decoders over file input. The first byte chooses
// the reader: even, the store file document; odd, a meta record and an
// enciphered value separated by the first line feed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/engine/persistent_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  namespace pcache = vexo::persistent_cache;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    std::map<std::string, std::string> members;
    // A refused document leaves the output untouched.
    if (!pcache::ParseStoreDocument(input, &members) && !members.empty())
      __builtin_trap();
    return 0;
  }
  static const std::string kKey(32, '7');
  static const std::string kIv(16, '3');
  const size_t split = input.find('\n');
  const std::string meta_text = input.substr(0, split);
  const std::string enciphered =
      split == std::string::npos ? std::string() : input.substr(split + 1);
  vexo::CacheMeta meta(0, 1, 0.0, 0);
  if (pcache::ParseCacheMeta(meta_text, &meta) &&
      (meta.version != 1 || (meta.second != 0 && meta.second != 1)))
    __builtin_trap();
  const std::string value = pcache::DecryptCacheValue(enciphered, kKey, kIv);
  // Deciphered values hold no zero byte and never outgrow the text.
  if (value.find('\0') != std::string::npos || value.size() > enciphered.size())
    __builtin_trap();
  (void)pcache::CacheCrc32(value);
  // A value without zero bytes reads back unchanged.
  if (enciphered.find('\0') == std::string::npos &&
      pcache::DecryptCacheValue(
          pcache::EncryptCacheValue(enciphered, kKey, kIv), kKey, kIv) !=
          enciphered)
    __builtin_trap();
  return 0;
}
