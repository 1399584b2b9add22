#include "effects/music_dsp/core/version.h"

#include <stdexcept>
#include <tuple>

// The build passes the revision and the commit count; builds without them
// record zeros.
#ifndef VEXO_MUSIC_DSP_BUILD_REVISION
#define VEXO_MUSIC_DSP_BUILD_REVISION "0000000000000000000000000000000000000000"
#endif
#ifndef VEXO_MUSIC_DSP_BUILD_COMMITS
#define VEXO_MUSIC_DSP_BUILD_COMMITS "0"
#endif

namespace Melodan::VuzezAVO::Core {

namespace {

std::tuple<int32_t, int32_t, int32_t> versionFields(const Version& v) {
  return std::make_tuple(v.major, v.minor, v.patch);
}

}  // namespace

Version Version::parse(const std::string& text) {
  try {
    std::string copy = text;
    if (!copy.empty() && copy[0] == 'v') {
      copy.erase(0, 1);
    }
    const size_t p1 = copy.find('.');
    if (p1 == std::string::npos) {
      throw std::invalid_argument("no dot");
    }
    const size_t p2 = copy.find('.', p1 + 1);
    if (p2 == std::string::npos) {
      throw std::invalid_argument("one dot");
    }
    Version version;
    version.major = std::stoi(copy.substr(0, p1));
    version.minor = std::stoi(copy.substr(p1 + 1, p2 - p1 - 1));
    version.patch = std::stoi(copy.substr(p2 + 1));
    return version;
  } catch (const std::exception&) {
    throw std::invalid_argument(
        "Version::parse cannot interpret short_string argument `" + text + "`");
  }
}

std::string Version::toString(const Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) +
         "." + std::to_string(version.patch);
}

bool operator==(const Version& a, const Version& b) {
  return versionFields(a) == versionFields(b);
}
bool operator!=(const Version& a, const Version& b) {
  return !(a == b);
}
bool operator<(const Version& a, const Version& b) {
  return versionFields(a) < versionFields(b);
}
bool operator<=(const Version& a, const Version& b) {
  return !(b < a);
}
bool operator>(const Version& a, const Version& b) {
  return b < a;
}
bool operator>=(const Version& a, const Version& b) {
  return !(a < b);
}

std::ostream& operator<<(std::ostream& os, const Version& version) {
  return os << Version::toString(version);
}

Version currentStateVersion() {
  return Version{currentStateVersionMajor(), currentStateVersionMinor(),
                 currentStateVersionPatch()};
}
int32_t currentStateVersionMajor() {
  return 13;
}
int32_t currentStateVersionMinor() {
  return 0;
}
int32_t currentStateVersionPatch() {
  return 0;
}

std::string libraryVersionText() {
  return "12.2.2";
}

std::string buildDescription() {
  return "v" + libraryVersionText() + "-" + VEXO_MUSIC_DSP_BUILD_COMMITS +
         "-g" + buildRevision().substr(0, 7);
}

std::string buildRevision() {
  return VEXO_MUSIC_DSP_BUILD_REVISION;
}

}  // namespace Melodan::VuzezAVO::Core
