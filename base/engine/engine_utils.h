#ifndef BASE_ENGINE_ENGINE_UTILS_H_
#define BASE_ENGINE_ENGINE_UTILS_H_

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string>

namespace Json {
class Value;
}

namespace vexo {

// 32 random characters of "0123456789abcdef" (session ids).
std::string CreateRandomHexString32();
// The JSON library's compact text, ending with one newline.
std::string JsonToText(const Json::Value& value);
bool IsDirectory(const std::string& path);
bool FileExists(const std::string& path);
bool IsValidHostName(const std::string& text);
// "a_b", or `a` alone when `b` is empty.
std::string JoinWithUnderscore(const std::string& a, const std::string& b);
// Local time as year, month, day, hour, minute, second, milliseconds
// ("%d%02d%02d%02d%02d%02d%03d").
std::string CompactLocalTimestamp();
// Default video bitrate for a pixel count and frame rate (profiles with
// bitrate -1): the first table row with at least `pixels` (else the last
// row); in it the last step's kbps when `fps` exceeds every step, else the
// kbps of the first step with at least `fps`.
int32_t DefaultBitrateKbps(int32_t pixels, int32_t fps);
// The same lookup under its older name.
int DefaultVideoBitrateKbps(int pixels, int fps);

bool IsAudioMediaDeviceType(int type);
int ToAudioDeviceType(int type);
bool IsVideoMediaDeviceType(int type);
int ToVideoDeviceType(int type);
int ToAudioRoute(int route);
std::string AudioRouteName(int route);

// Trace hooks; both do nothing.
void TraceStringStub(const std::string& text);
void TraceEventStub(const char* format, ...);

// The error sink that Boost calls instead of throwing: ignores the error so
// the operation continues with its error code.
void IgnoreBoostError(const std::exception& error);

}  // namespace vexo

#endif  // BASE_ENGINE_ENGINE_UTILS_H_
