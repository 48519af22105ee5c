// Path texts: stored Windows paths, plain names, and name lookup inside a directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A stored Windows path as a POSIX path: backslashes become slashes and a drive ("C:") is dropped.
std::string path_fromWindows(std::string_view text);
// A name that may be joined to one of the program's directories: not empty, no separator, no
// drive, not "." or "..", no control characters.
bool path_isPlainName(std::string_view name);
// dir + "/" + name without doubling the separator.
std::string path_join(std::string_view dir, std::string_view name);
// The directory part (up to the last slash, without it) and the name part of a path.
std::string path_dirName(std::string_view path);
std::string path_baseName(std::string_view path);
// Finds a plain name inside a directory, the exact spelling first, then ignoring letter case.
// The full path of the file found, or nothing.
std::optional<std::string> path_findInDirectory(std::string_view dir, std::string_view name);
// Creates a directory and its missing parents (mode 0755 unless given); true when it exists
// afterwards. Otherwise *error (when given) is the errno of the step that failed: ENOTDIR when
// something other than a directory stands in the way.
bool path_makeDirectories(const std::string& path, unsigned mode = 0755, int* error = nullptr);
// Whether the path lies on a removable medium, an optical disc or a network mount. The mount table
// is read from /proc/self/mountinfo unless one is given (tests).
bool path_isRemovableOrNetwork(const std::string& path, const std::string* mountInfo = nullptr);
