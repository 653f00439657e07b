// File names and what they name: directories, links followed, kinds of files, write permission.
#pragma once
#include <sys/stat.h>

#include <string>

namespace vemko {

// The directory part of a name: "." for a bare name, "/" for a file in the root.
std::string DirectoryOf(const std::string& path);
// The last part of a name.
std::string BaseName(const std::string& path);
// The name of a file in the same directory as path: "d/x" and "n" give "d/n".
std::string BesideName(const std::string& path, const std::string& name);
bool DirectoryExists(const std::string& dir);

// The file a save replaces: a symbolic link is followed, so that the file it names gets the new
// contents and the link stays. A link that names nothing yet gives the name it points to.
std::string FollowLinks(const std::string& path);

// The file with every link resolved, in the directory's path from the root too, so that two
// names of one file give one path (a hard link aside). A file that does not exist yet gives
// its place; a directory that cannot be resolved leaves the name as FollowLinks gives it.
std::string CanonicalPath(const std::string& path);

// Whether path names a regular file (links followed), and whether this user may write it: a file
// without any write permission counts as read-only, also for root.
bool RegularFileExists(const std::string& path);
bool FileWritable(const std::string& path);
// As FileWritable, for a file already looked at; as the effective user, who opens the file.
bool WritableMode(const std::string& path, const struct stat& st);

// Why name, its symbolic links followed, cannot be replaced by a file the program writes (a
// directory, a device, a pipe); "" for a regular file or a name that does not exist yet.
std::string NotReplaceableReason(const std::string& name);

}  // namespace vemko
