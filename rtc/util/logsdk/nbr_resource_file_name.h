// Names and checks of stored resource files.
//
// A downloaded file is stored under a name that records what it is: the
// plain name "<type>-<resource>-<k_v-k_v...>-ver_1_2_0-ver_1_3" (parameters
// in ascending key order, version pieces joined by "_"), every byte XORed
// with a one-byte mask and encoded in Base64 with the URL-safe alphabet
// ("-" and "_" for "+" and "/", "=" padding), so that the name never holds
// a "/". Names in the standard alphabet, written by earlier versions, are
// read as well.
//
// Stateless functions, safe on any thread; they never throw.
#ifndef RTC_UTIL_LOGSDK_NBR_RESOURCE_FILE_NAME_H_
#define RTC_UTIL_LOGSDK_NBR_RESOURCE_FILE_NAME_H_

#include <map>
#include <string>
#include <vector>

#include "rtc/util/logsdk/nbr_resource_list.h"

namespace vexo {

class NBRFileSystem;

// The mask every byte of a plain name is XORed with.
constexpr unsigned char kResourceNameMask = 0x5a;

// The plain name, before masking and encoding.
std::string BuildPlainResourceFileName(
    const std::string& resource_name,
    const std::string& type_name,
    const std::vector<std::string>& versions,
    const std::map<std::string, std::string>& params);

// The stored name of a file with these versions and parameters.
std::string BuildResourceFileName(
    const std::string& resource_name,
    const std::string& type_name,
    const std::vector<std::string>& versions,
    const std::map<std::string, std::string>& params);

// Reads the parameters and versions back from the base name of `path`.
// False when nothing decodes or the text has not the plain-name shape
// (fewer than two "-", no "ver_" after them, a parameter that is not one
// key and one value, a version piece without "_"). The outputs may hold
// part of the name after a failure.
bool ParseResourceFileName(const std::string& path,
                           std::map<std::string, std::string>* params,
                           std::vector<std::string>* versions);

// Whether the file's bytes have the digest `expected` (lower-case
// hexadecimal; SHA-256 when `sha256`, else MD5). False when the file cannot
// be opened or ends before its examined size ("read error" in the engine
// log).
bool VerifyFileDigest(const std::string& path,
                      bool sha256,
                      const std::string& expected);

// The first stored file of `resource_name` whose parameters equal the
// entry's, one of whose versions equals one of the entry's and, for an
// entry from the service's list (non-empty URL), whose digest matches.
// Empty when none does.
std::string FindLocalFile(NBRFileSystem* file_system,
                          const std::string& resource_name,
                          const ResourceFileEntry& entry);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_NBR_RESOURCE_FILE_NAME_H_
