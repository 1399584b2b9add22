#ifndef BASE_MEDIA_NBR_RESOURCE_DIRS_H_
#define BASE_MEDIA_NBR_RESOURCE_DIRS_H_

#include <string>

namespace nbr {

// The media engine's base folder for its log and resource files, ending in
// "/": the folder set with SetResourceBaseDir, else the folder of the running
// library (or of the executable when it is linked in statically).
std::string ResourceBaseDir();
void SetResourceBaseDir(const std::string& dir);

// Base folder + `folder` + "/" + "nimbra.log"; creates the last folder
// component (mode 0755) when it is missing. The only function here that
// touches the disk.
std::string MediaLogFilePath(const std::string& folder);

std::string AudioResourceDir();  // base + "audio/"
std::string AudioGenDir();       // base + "audio/gen/"
std::string VideoResourceDir();  // base + "video/"
std::string VideoGenDir();       // base + "video/gen/"
std::string AudioResourcePath(const std::string& file);
std::string AudioGenPath(const std::string& file);
std::string VideoResourcePath(const std::string& file);
std::string VideoGenPath(const std::string& file);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_RESOURCE_DIRS_H_
