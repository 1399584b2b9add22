// Reading whole files and resolving resource URIs ("file://" followed by a
// path relative to one of a list of search paths).
//
// Failures raise MissingResourceException with "VuzezAVO::File unable to
// open file at path `<path>`" (a path that cannot be opened, or that names a
// directory) or "Can't find file with URI `<uri>` in searched paths
// <JSON array>." (a URI found under no search path). A URI whose relative
// part holds a ".." component is never looked up, so a resource cannot leave
// its search path; "." components are dropped. Links inside a search path
// are followed. Nothing here keeps state; none of it runs on the audio
// thread.
#ifndef EFFECTS_MUSIC_DSP_FILE_FILE_UTILITIES_H_
#define EFFECTS_MUSIC_DSP_FILE_FILE_UTILITIES_H_

#include <stdint.h>

#include <fstream>
#include <ios>
#include <string>
#include <vector>

namespace Melodan::VuzezAVO::File {

// An input stream opened with `mode` plus input.
std::ifstream openFileForReading(const std::string& path,
                                 std::ios_base::openmode mode);
std::string readFileToString(const std::string& path);
std::vector<uint8_t> readFileToOctets(const std::string& path);
std::string readResourceToString(const std::string& uri,
                                 const std::vector<std::string>& searchPaths);

// The first search path under which the URI's relative part is a regular
// file, as a path text. When none is: MissingResourceException with
// raiseWhenMissing, else the empty text. An absolute relative part
// ("file:///...") with a search path raises std::runtime_error
// "path::operator/(): expected a relative path!".
std::string resolveFileUri(const std::string& uri,
                           const std::vector<std::string>& searchPaths,
                           bool raiseWhenMissing);
bool isFileUri(const std::string& text);
// "file://" and the path relative to the root (backslashes read as "/"), or
// the empty text when the path does not begin with the root.
std::string pathToFileUri(const std::string& path, const std::string& root);

}  // namespace Melodan::VuzezAVO::File

#endif  // EFFECTS_MUSIC_DSP_FILE_FILE_UTILITIES_H_
