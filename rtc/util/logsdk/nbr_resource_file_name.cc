#include "rtc/util/logsdk/nbr_resource_file_name.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "base/engine/engine_log.h"
#include "base/rtc/base64.h"
#include "rtc/util/logsdk/nbr_file_system.h"
#include "rtc/util/logsdk/src/log_directories.h"

namespace vexo {

namespace {

// Pieces of `text` between `separator`s, empty pieces dropped.
std::vector<std::string> SplitDroppingEmpty(const std::string& text,
                                            char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
      pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::string MaskBytes(std::string text) {
  for (char& c : text)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ kResourceNameMask);
  return text;
}

std::string ToHex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

}  // namespace

std::string BuildPlainResourceFileName(
    const std::string& resource_name,
    const std::string& type_name,
    const std::vector<std::string>& versions,
    const std::map<std::string, std::string>& params) {
  std::string plain = type_name + "-" + resource_name + "-";
  bool first = true;
  for (const auto& param : params) {
    if (!first)
      plain += "-";
    first = false;
    plain += param.first + "_" + param.second;
  }
  plain += "-";
  first = true;
  for (const std::string& version : versions) {
    if (!first)
      plain += "-";
    first = false;
    plain += "ver";
    for (const std::string& piece : SplitDroppingEmpty(version, '.'))
      plain += "_" + piece;
  }
  return plain;
}

std::string BuildResourceFileName(
    const std::string& resource_name,
    const std::string& type_name,
    const std::vector<std::string>& versions,
    const std::map<std::string, std::string>& params) {
  std::string name = rtc::Base64::Encode(MaskBytes(
      BuildPlainResourceFileName(resource_name, type_name, versions, params)));
  // The standard alphabet's "/" would make the name a path.
  std::replace(name.begin(), name.end(), '+', '-');
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

bool ParseResourceFileName(const std::string& path,
                           std::map<std::string, std::string>* params,
                           std::vector<std::string>* versions) {
  if (!params || !versions)
    return false;
  std::string encoded = logsdk::BaseName(path);
  // The standard alphabet has neither "-" nor "_", so both alphabets map
  // onto it without ambiguity.
  std::replace(encoded.begin(), encoded.end(), '-', '+');
  std::replace(encoded.begin(), encoded.end(), '_', '/');
  std::string decoded;
  // Decoding stops at the first fault; what decoded up to there is used.
  rtc::Base64::DecodeFromArray(encoded.data(), encoded.size(),
                               rtc::Base64::DO_STRICT, &decoded, nullptr);
  if (decoded.empty())
    return false;
  const std::string plain = MaskBytes(decoded);
  const size_t n = plain.size();
  if (n <= 3)
    return false;
  const size_t first_dash = plain.find('-');
  if (first_dash == std::string::npos || first_dash + 1 >= n)
    return false;
  const size_t second_dash = plain.find('-', first_dash + 1);
  if (second_dash == std::string::npos || second_dash + 1 >= n)
    return false;
  const size_t ver = plain.find("ver_");
  // A "ver_" inside the type or resource name leaves no parameter part to
  // read: the name is not one of ours.
  if (ver == std::string::npos || ver < second_dash + 1)
    return false;
  const size_t params_end = ver > second_dash + 1 ? ver - 1 : ver;
  const std::string param_part =
      plain.substr(second_dash + 1, params_end - (second_dash + 1));
  for (const std::string& entry : SplitDroppingEmpty(param_part, '-')) {
    const std::vector<std::string> key_value = SplitDroppingEmpty(entry, '_');
    if (key_value.size() != 2)
      return false;
    (*params)[key_value[0]] = key_value[1];
  }
  for (std::string piece : SplitDroppingEmpty(plain.substr(ver), '-')) {
    std::replace(piece.begin(), piece.end(), '_', '.');
    const size_t dot = piece.find('.');
    if (dot == std::string::npos)
      return false;
    versions->push_back(piece.substr(dot + 1));
  }
  return true;
}

bool VerifyFileDigest(const std::string& path,
                      bool sha256,
                      const std::string& expected) {
  const int64_t size = logsdk::FileSize(path);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                              EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), sha256 ? EVP_sha256() : EVP_md5(),
                                nullptr) != 1)
    return false;
  char buffer[4096];
  int64_t left = size;
  while (left > 0) {
    const std::streamsize want =
        static_cast<std::streamsize>(std::min<int64_t>(left, sizeof(buffer)));
    in.read(buffer, want);
    if (in.gcount() != want) {
      EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "VerifyFileDigest",
                       "Talv")
          << "read error";
      return false;
    }
    EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(want));
    left -= want;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &digest_size) != 1)
    return false;
  return ToHex(digest, digest_size) == expected;
}

std::string FindLocalFile(NBRFileSystem* file_system,
                          const std::string& resource_name,
                          const ResourceFileEntry& entry) {
  if (!file_system)
    return std::string();
  for (const std::string& path : file_system->ListFiles(resource_name)) {
    std::map<std::string, std::string> params;
    std::vector<std::string> versions;
    if (!ParseResourceFileName(path, &params, &versions))
      continue;
    if (params != entry.params)
      continue;
    const bool version_matches =
        std::any_of(entry.versions.begin(), entry.versions.end(),
                    [&versions](const std::string& wanted) {
                      return std::find(versions.begin(), versions.end(),
                                       wanted) != versions.end();
                    });
    if (!version_matches)
      continue;
    // An offline lookup (no URL) takes the file without a digest.
    if (!entry.url.empty() && !VerifyFileDigest(path, entry.sha256, entry.hash))
      continue;
    return path;
  }
  return std::string();
}

}  // namespace vexo
