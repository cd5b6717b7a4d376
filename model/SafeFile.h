#pragma once

#include <string>
#include <string_view>

// Writes the whole text to the file without ever leaving a half-written file where a good one
// was: the text goes to a temporary file in the same folder, which replaces the target only
// once it is complete. A target that exists but is read-only is left untouched. On failure
// returns false with the platform's description in Error. A symbolic link is followed to the
// file it points to, which is the one replaced, so that the link stays.
bool WriteFileSafely(const std::string& FileName, const std::string& Text, std::string& Error);

// The file that FileName names once its symbolic links are followed (FileName itself when it is
// not a link, or its link cannot be read); the target need not exist.
std::string FollowLinks(const std::string& FileName);

// Writes all of Text to the open file descriptor, a part at a time if need be; false, with errno
// set, when a write fails.
bool WriteAll(int Fd, std::string_view Text);
