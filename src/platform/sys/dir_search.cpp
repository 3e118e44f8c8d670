/*
 * Builds DOS-style entries from stat results, for a whole directory or a single path. Both routes
 * find out separately whether this process may write the entry, then let FillFromStat set
 * attributes, size and time.
 */
#include "dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "path.h"

namespace moldar::sys {
namespace {

void FillFromStat(const struct stat& st, bool writable, DirEntry& e) {
  e.attr = 0;
  if (S_ISDIR(st.st_mode)) {
    e.attr = kAttrDirectory;
    e.size = 0;
  } else {
    e.attr = S_ISREG(st.st_mode) ? kAttrArchive : kAttrSystem;
    e.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  }
  if (!writable) e.attr |= kAttrReadOnly;
  e.date_time = DosDateTimeFromUnix(static_cast<int64_t>(st.st_mtim.tv_sec));
}

struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) closedir(dir);
  }
};

}  // namespace

int ListDirectory(const std::string& directory, const ListOptions& options, std::vector<DirEntry>& out) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return errno;
  // Closes the directory on every return below; the errno being returned is copied before closedir
  // can change it.
  DirCloser closer{dir};
  int dfd = dirfd(dir);
  size_t listed = 0;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. A
    // lookup that failed in an earlier pass may have left it set.
    errno = 0;
    struct dirent* d = readdir(dir);
    if (!d) return errno;  // 0 at the end of the directory
    const char* name = d->d_name;
    if (name[0] == '.') continue;
    struct stat st;
    if (fstatat(dfd, name, &st, 0) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode);
    bool is_file = S_ISREG(st.st_mode);
    if (is_dir ? !options.directories : is_file ? !options.files : !options.special) continue;
    if ((!is_dir || options.pattern_for_directories) && !WildcardMatch(options.pattern, name)) continue;
    // Tested only once an entry has passed all filters: with a limit of 2, exactly two matches
    // return 0 and a third gives ENOBUFS.
    if (options.max_entries && listed >= options.max_entries) return ENOBUFS;
    DirEntry e;
    e.name = name;
    FillFromStat(st, faccessat(dfd, name, W_OK, AT_EACCESS) == 0, e);
    out.push_back(std::move(e));
    ++listed;
  }
}

int StatEntry(const std::string& path, DirEntry& out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  // Trailing slashes go first so that "a/b//" is named from "a/b"; the root keeps its one slash.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  out.name = trimmed == "/" ? "/" : NamePart(trimmed);
  FillFromStat(st, access(path.c_str(), W_OK) == 0, out);
  return 0;
}

}  // namespace moldar::sys
