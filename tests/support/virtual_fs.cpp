/*
 * Imitates the file system calls in memory, with errno set as the kernel would set it. One table
 * maps normalised paths to nodes, another maps descriptors to a node, its open flags and a
 * position. Calls on a path normalise it, look the node up and check its mode before they act;
 * calls on a descriptor go straight to the node. Nodes are shared between the tables, so an open
 * file outlives its name. Fields such as interruptions, readOnly, spaceLeft and fsyncError let a
 * test make calls fail at will.
 */
#include "virtual_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vemko::test {

namespace {

// Gives a failed call the two marks its callers look for, errno and -1, in one return statement.
int Failed(int err) {
  errno = err;
  return -1;
}

constexpr size_t kNameMax = 255;
// Linux's limit of 4096 counts the closing zero byte, which leaves 4095 for the path.
constexpr size_t kPathMax = 4095;

// As the kernel, a name longer than the system allows is refused before it is looked up.
bool TooLong(const std::string& path) {
  if (path.size() > kPathMax) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > kNameMax) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

VirtualFileSystem::VirtualFileSystem() {
  // The two roots are separate trees: a relative path ends at "." and is never joined to a current
  // directory, so "a" and "/a" are different files.
  nodes_["."] = Make(S_IFDIR, 0755);
  nodes_["/"] = Make(S_IFDIR, 0755);
}

VirtualFileSystem::~VirtualFileSystem() {
  // Only the instance still installed takes itself out, so that Fs() does not go on naming a
  // destroyed object and a later instance stays in place.
  if (&Fs() == this) SetFileSystem(nullptr);
}

// Gives each path the one spelling that serves as its key: "/a//./b/" becomes "/a/b", and "./"
// becomes ".". A ".." is kept as an ordinary part and not resolved.
std::string VirtualFileSystem::Normal(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  std::string out = !path.empty() && path[0] == '/' ? "/" : "";
  for (const std::string& p : parts) out += (out.empty() || out == "/" ? "" : "/") + p;
  return out.empty() ? "." : out;
}

// Expects a normalised path: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string VirtualFileSystem::Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::shared_ptr<VirtualFileSystem::Node> VirtualFileSystem::Make(mode_t type, mode_t mode) {
  auto n = std::make_shared<Node>();
  n->type = type;
  n->mode = mode;
  n->ino = nextIno_++;
  return n;
}

// Follows links only at the last name of the path; a link standing for a directory further up is
// not resolved.
std::shared_ptr<VirtualFileSystem::Node> VirtualFileSystem::Find(const std::string& path,
                                                                 bool follow,
                                                                 std::string* resolved) {
  std::string p = Normal(path);
  // The bound ends a loop of links, which then comes back as nullptr like a missing file.
  for (int depth = 0; depth < 40; ++depth) {
    auto it = nodes_.find(p);
    if (it == nodes_.end()) {
      // For a dangling link this is the path of the missing target, so that Open with O_CREAT
      // makes the target and leaves the link alone.
      if (resolved) *resolved = p;
      return nullptr;
    }
    if (!follow || it->second->type != S_IFLNK) {
      if (resolved) *resolved = p;
      return it->second;
    }
    const std::string& link = it->second->data;
    // A relative target counts from the link's own directory: "/a/l" pointing to "f" leads to
    // "/a/f".
    p = Normal(link[0] == '/' ? link : Parent(p) + "/" + link);
  }
  return nullptr;
}

// Returns the error number itself, or 0 when a new name may be added, and leaves errno to the
// caller. It does not look whether the name is already taken.
int VirtualFileSystem::CanAdd(const std::string& path) {
  std::string p = Normal(path);
  if (p.size() > kPathMax) return ENAMETOOLONG;
  size_t slash = p.rfind('/');
  // Measures the last name only: in "/a/bc" the slash is at 2, so 5 - 3 = 2 characters.
  if (p.size() - (slash == std::string::npos ? 0 : slash + 1) > kNameMax) return ENAMETOOLONG;
  auto dir = Find(Parent(p), true);
  if (!dir) return ENOENT;
  if (dir->type != S_IFDIR) return ENOTDIR;
  if (readOnly) return EROFS;
  // Permission checks here look at the owner's bits alone; group and other bits have no effect.
  if ((dir->mode & 0200) == 0) return EACCES;
  return 0;
}

VirtualFileSystem::OpenFile* VirtualFileSystem::Fd(int fd) {
  auto it = fds_.find(fd);
  return it == fds_.end() ? nullptr : &it->second;
}

// Sets the scene without checks: a node already at the path is replaced, and missing parents are
// not made. Without an AddDir for its directory the file can be opened, but no new file can be
// created beside it.
void VirtualFileSystem::AddFile(const std::string& path, const std::string& data, mode_t mode) {
  auto n = Make(S_IFREG, mode);
  n->data = data;
  nodes_[Normal(path)] = n;
}

void VirtualFileSystem::AddDir(const std::string& path, mode_t mode) {
  nodes_[Normal(path)] = Make(S_IFDIR, mode);
}

void VirtualFileSystem::AddFifo(const std::string& path) {
  nodes_[Normal(path)] = Make(S_IFIFO, 0644);
}

void VirtualFileSystem::AddLink(const std::string& path, const std::string& target) {
  auto n = Make(S_IFLNK, 0777);
  n->data = target;
  nodes_[Normal(path)] = n;
}

void VirtualFileSystem::SetMode(const std::string& path, mode_t mode) {
  if (auto n = Find(path, true)) n->mode = mode;
}

bool VirtualFileSystem::Exists(const std::string& path) const {
  return nodes_.count(Normal(path)) != 0;
}

// Links are not followed, so a link gives its target's path. A missing file and an empty one both
// give "".
std::string VirtualFileSystem::Contents(const std::string& path) const {
  auto it = nodes_.find(Normal(path));
  return it == nodes_.end() ? "" : it->second->data;
}

std::vector<std::string> VirtualFileSystem::Names(const std::string& dir) const {
  std::string d = Normal(dir);
  std::vector<std::string> out;
  // Each root is its own parent, so the test against d keeps a directory out of its own listing.
  for (const auto& [path, node] : nodes_)
    if (path != d && path != "/" && Parent(path) == d)
      out.push_back(path.substr(path.rfind('/') + 1));
  std::sort(out.begin(), out.end());
  return out;
}

int VirtualFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  // Open, Read and Write draw on the same count: with 2 set, the next two of these calls fail with
  // EINTR, whichever they are.
  if (interruptions > 0) {
    --interruptions;
    return Failed(EINTR);
  }
  if (TooLong(path)) return Failed(ENAMETOOLONG);
  auto err = openErrors.find(Normal(path));
  if (err != openErrors.end()) return Failed(err->second);
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  std::shared_ptr<Node> node;
  // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; otherwise a plain open
  // of a directory would land here.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (!unnamedFiles) return Failed(EOPNOTSUPP);
    auto dir = Find(path, true);
    if (!dir) return Failed(ENOENT);
    if (dir->type != S_IFDIR) return Failed(ENOTDIR);
    if (readOnly) return Failed(EROFS);
    if ((dir->mode & 0200) == 0) return Failed(EACCES);
    // The node gets no path. LinkOpenFile can name it later; otherwise it goes when its descriptor
    // is closed.
    node = Make(S_IFREG, mode & 07777);
  } else {
    if (flags & O_NOFOLLOW) {
      auto it = nodes_.find(Normal(path));
      if (it != nodes_.end() && it->second->type == S_IFLNK) return Failed(ELOOP);
    }
    std::string resolved;
    node = Find(path, true, &resolved);
    if (node) {
      if ((flags & O_CREAT) && (flags & O_EXCL)) return Failed(EEXIST);
      if ((flags & O_DIRECTORY) && node->type != S_IFDIR) return Failed(ENOTDIR);
      // A directory can still be opened for reading, which is how a caller gets a descriptor to
      // Fsync it.
      if (node->type == S_IFDIR && writing) return Failed(EISDIR);
      if (node->type == S_IFIFO) {
        if (!(flags & O_NONBLOCK)) {
          // A real open would block here, so the test is failed at once instead of hanging.
          ADD_FAILURE() << "open of the pipe '" << path << "' would wait for ever";
          return Failed(ETIMEDOUT);
        }
        if (writing) return Failed(ENXIO);
      }
      if (writing && readOnly) return Failed(EROFS);
      if (writing && (node->mode & 0200) == 0) return Failed(EACCES);
      if (!writing && (node->mode & 0400) == 0) return Failed(EACCES);
      // Truncation comes after all the checks, so a refused open leaves the contents as they were.
      if (flags & O_TRUNC) node->data.clear();
    } else {
      if (!(flags & O_CREAT)) return Failed(ENOENT);
      if (int e = CanAdd(resolved)) return Failed(e);
      // The new mode is not checked against this open: as on a real system, a file created with
      // mode 0400 can be written through the descriptor that created it.
      node = Make(S_IFREG, mode & 07777);
      nodes_[resolved] = node;
    }
  }
  // Numbers are not used again, so a descriptor kept past its Close fails with EBADF and cannot
  // reach another file.
  int fd = nextFd_++;
  fds_[fd] = OpenFile{node, flags, 0, Normal(path)};
  return fd;
}

ssize_t VirtualFileSystem::Read(int fd, void* buf, size_t count) {
  if (interruptions > 0) {
    --interruptions;
    return Failed(EINTR);
  }
  OpenFile* f = Fd(fd);
  if (!f || (f->flags & O_ACCMODE) == O_WRONLY) return Failed(EBADF);
  if (f->node->type == S_IFDIR) return Failed(EISDIR);
  const std::string& data = f->node->data;
  size_t n = f->pos < data.size() ? std::min(count, data.size() - f->pos) : 0;
  // A nonzero readChunk forces short reads, so that callers have to loop until they get 0.
  if (readChunk) n = std::min(n, readChunk);
  std::memcpy(buf, data.data() + f->pos, n);
  f->pos += n;
  return static_cast<ssize_t>(n);
}

ssize_t VirtualFileSystem::Write(int fd, const void* buf, size_t count) {
  if (interruptions > 0) {
    --interruptions;
    return Failed(EINTR);
  }
  OpenFile* f = Fd(fd);
  if (!f || (f->flags & O_ACCMODE) == O_RDONLY) return Failed(EBADF);
  // The space is one budget for all files. With 3 bytes left, a write of 5 returns 3 and the next
  // one fails with ENOSPC. Overwriting uses it up too, and deleting gives nothing back.
  size_t n = std::min(count, spaceLeft);
  if (n == 0 && count > 0) return Failed(ENOSPC);
  spaceLeft -= n;
  std::string& data = f->node->data;
  if (f->flags & O_APPEND) f->pos = data.size();
  // After a seek past the end, the gap up to pos is filled with zero bytes.
  if (data.size() < f->pos + n) data.resize(f->pos + n);
  std::memcpy(data.data() + f->pos, buf, n);
  f->pos += n;
  return static_cast<ssize_t>(n);
}

int VirtualFileSystem::Close(int fd) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  // The lock goes with the descriptor that holds it, and before the erase, after which f points to
  // nothing.
  if (f->node->lockedBy == fd) f->node->lockedBy = -1;
  fds_.erase(fd);
  return 0;
}

namespace {

void Fill(struct stat* st, mode_t type, mode_t mode, size_t size, ino_t ino) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = type | mode;
  st->st_size = static_cast<off_t>(size);
  st->st_ino = ino;
  st->st_nlink = 1;
}

}  // namespace

int VirtualFileSystem::Fstat(int fd, struct stat* st) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  Fill(st, f->node->type, f->node->mode, f->node->data.size(), f->node->ino);
  return 0;
}

int VirtualFileSystem::Stat(const std::string& path, struct stat* st) {
  if (TooLong(path)) return Failed(ENAMETOOLONG);
  auto n = Find(path, true);
  if (!n) return Failed(ENOENT);
  Fill(st, n->type, n->mode, n->data.size(), n->ino);
  return 0;
}

int VirtualFileSystem::Lstat(const std::string& path, struct stat* st) {
  if (TooLong(path)) return Failed(ENAMETOOLONG);
  auto n = Find(path, false);
  if (!n) return Failed(ENOENT);
  Fill(st, n->type, n->mode, n->data.size(), n->ino);
  return 0;
}

int VirtualFileSystem::Readlink(const std::string& path, std::string* target) {
  auto n = Find(path, false);
  if (!n) return Failed(ENOENT);
  if (n->type != S_IFLNK) return Failed(EINVAL);
  *target = n->data;
  return 0;
}

// Only existence and W_OK are examined; a question about reading or executing succeeds for any
// path that is found.
int VirtualFileSystem::Access(const std::string& path, int mode) {
  if (TooLong(path)) return Failed(ENAMETOOLONG);
  auto n = Find(path, true);
  if (!n) return Failed(ENOENT);
  if ((mode & W_OK) && readOnly) return Failed(EROFS);
  if ((mode & W_OK) && (n->mode & 0200) == 0) return Failed(EACCES);
  return 0;
}

int VirtualFileSystem::Rename(const std::string& from, const std::string& to) {
  if (renameError) return Failed(renameError);
  std::string src = Normal(from), dst = Normal(to);
  auto it = nodes_.find(src);
  if (it == nodes_.end()) return Failed(ENOENT);
  if (readOnly) return Failed(EROFS);
  for (const std::string& dir : {Parent(src), Parent(dst)}) {
    auto d = Find(dir, true);
    if (!d) return Failed(ENOENT);
    if ((d->mode & 0200) == 0) return Failed(EACCES);
  }
  if (dst.size() - (dst.rfind('/') == std::string::npos ? 0 : dst.rfind('/') + 1) > kNameMax)
    return Failed(ENAMETOOLONG);
  // The node is held here before the erase makes the iterator invalid. An old file at dst loses
  // its name, but descriptors open on it keep its contents.
  auto node = it->second;
  nodes_.erase(it);
  nodes_[dst] = node;
  return 0;
}

int VirtualFileSystem::Unlink(const std::string& path) {
  std::string p = Normal(path);
  auto it = nodes_.find(p);
  if (it == nodes_.end()) return Failed(ENOENT);
  if (readOnly) return Failed(EROFS);
  // A file added without its directory has no parent node and can still be removed.
  auto d = Find(Parent(p), true);
  if (d && (d->mode & 0200) == 0) return Failed(EACCES);
  nodes_.erase(it);
  return 0;
}

int VirtualFileSystem::LinkOpenFile(int fd, const std::string& path) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  if (Exists(path)) return Failed(EEXIST);
  if (int e = CanAdd(path)) return Failed(e);
  // The name and the descriptor now share one node, so later writes through fd show under the
  // path.
  nodes_[Normal(path)] = f->node;
  return 0;
}

int VirtualFileSystem::Fsync(int fd) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  // Directories are recorded by path and files only counted, so a test can tell whether the
  // directory was synced as well as the file.
  if (f->node->type == S_IFDIR) {
    if (dirFsyncError) return Failed(dirFsyncError);
    syncedDirs.push_back(f->path);
    return 0;
  }
  if (fsyncError) return Failed(fsyncError);
  ++fileSyncs;
  return 0;
}

int VirtualFileSystem::Fdatasync(int fd) {
  return Fsync(fd);
}

int VirtualFileSystem::Fchmod(int fd, mode_t mode) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  f->node->mode = mode & 07777;
  return 0;
}

int VirtualFileSystem::Ftruncate(int fd, off_t length) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  // Growing adds zero bytes; the positions of open descriptors stay where they are.
  f->node->data.resize(static_cast<size_t>(length));
  return 0;
}

off_t VirtualFileSystem::Lseek(int fd, off_t offset, int whence) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  // With 10 bytes, SEEK_END and -4 give 6. A position past the end is kept, and the next Read
  // there returns 0.
  off_t base = whence == SEEK_CUR   ? static_cast<off_t>(f->pos)
               : whence == SEEK_END ? static_cast<off_t>(f->node->data.size())
                                    : 0;
  f->pos = static_cast<size_t>(base + offset);
  return static_cast<off_t>(f->pos);
}

int VirtualFileSystem::Flock(int fd, int operation) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  int& holder = f->node->lockedBy;
  if (operation & LOCK_UN) {
    if (holder == fd) holder = -1;
    return 0;
  }
  // The holder is a descriptor, so a second open of the same file conflicts even within one
  // program. Shared locks count as exclusive, and a conflict fails at once even without LOCK_NB.
  if (holder >= 0 && holder != fd) return Failed(EWOULDBLOCK);
  holder = fd;
  return 0;
}

int VirtualFileSystem::Fcntl(int fd, int command, int arg) {
  OpenFile* f = Fd(fd);
  if (!f) return Failed(EBADF);
  if (command == F_GETFL) return f->flags;
  if (command != F_SETFL) return Failed(EINVAL);
  // As the system, only the status flags change.
  constexpr int kStatusFlags = O_APPEND | O_NONBLOCK;
  f->flags = (f->flags & ~kStatusFlags) | (arg & kStatusFlags);
  return 0;
}

int VirtualFileSystem::Mkdir(const std::string& path, mode_t mode) {
  if (Exists(path)) return Failed(EEXIST);
  if (int e = CanAdd(path)) return Failed(e);
  nodes_[Normal(path)] = Make(S_IFDIR, mode & 07777);
  return 0;
}

int VirtualFileSystem::RealPath(const std::string& path, std::string* resolved) {
  std::string p;
  // The result is the key that Find ended on, so a relative path stays relative.
  if (!Find(path, true, &p)) return Failed(ENOENT);
  *resolved = p;
  return 0;
}

}  // namespace vemko::test
