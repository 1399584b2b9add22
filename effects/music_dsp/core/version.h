// Version numbers of state documents and the library's build information.
//
// Every state document carries a "version" text; readers upgrade older
// documents to `currentStateVersion` (13.0.0) before they read them. The
// release version of the library (12.2.2) is a separate number and is never
// written into documents.
#ifndef EFFECTS_MUSIC_DSP_CORE_VERSION_H_
#define EFFECTS_MUSIC_DSP_CORE_VERSION_H_

#include <stdint.h>

#include <ostream>
#include <string>

namespace Melodan::VuzezAVO::Core {

struct Version {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;

  // Reads "major.minor.patch", an optional leading lower-case "v" removed;
  // each part is read like a decimal string-to-integer conversion (leading
  // white space, optional sign, digits up to the first non-digit), so
  // "12.2.2-548-g8a" reads as 12.2.2. Texts with fewer than two dots, parts
  // without digits and numbers outside 32 bits raise std::invalid_argument
  // "Version::parse cannot interpret short_string argument `<text>`".
  static Version parse(const std::string& text);
  // "13.0.0".
  static std::string toString(const Version& version);
};

bool operator==(const Version& a, const Version& b);
bool operator!=(const Version& a, const Version& b);
bool operator<(const Version& a, const Version& b);
bool operator<=(const Version& a, const Version& b);
bool operator>(const Version& a, const Version& b);
bool operator>=(const Version& a, const Version& b);
std::ostream& operator<<(std::ostream& os, const Version& version);

Version currentStateVersion();
int32_t currentStateVersionMajor();
int32_t currentStateVersionMinor();
int32_t currentStateVersionPatch();

// "12.2.2".
std::string libraryVersionText();
// "v12.2.2-<commits since the release>-g<abbreviated revision>".
std::string buildDescription();
// The 40 lower-case hexadecimal digits of the source revision built (all
// zeros when the build had no revision to record).
std::string buildRevision();

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_VERSION_H_
