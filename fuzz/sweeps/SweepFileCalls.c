/*===- SweepFileCalls.c - The file calls the sweeps watch ------------------===//

 The C library's functions that change files, defined again for the
 sweeps' programs (see SweepFileGuard.h): each hands a path that it would
 change to KvSweepCheckPath and calls the next definition (the sanitizer's,
 then the C library's), found once with dlsym(RTLD_NEXT). Written in C: the
 C library declares some of them "noexcept" for C++, which a definition in
 C++ would have to repeat exactly.

===----------------------------------------------------------------------===*/

#undef _FORTIFY_SOURCE
/* Must come before the first include: glibc's headers read it there and only then declare
   RTLD_NEXT, O_TMPFILE and renameat2, which the code below uses. */
#define _GNU_SOURCE 1
#define _LARGEFILE64_SOURCE 1

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

/* Defined in SweepFileGuard.cpp as extern "C". The linker matches it by name alone, so a changed
   parameter has to be changed in both places. It returns nothing: a path is noted at most, and the
   call itself still goes through. */
void KvSweepCheckPath(const char *what, int dirFd, const char *path);

/* The checked forms that fortified callers use for opens without a mode. */
int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
int __openat_2(int dirFd, const char *path, int flags);
int __openat64_2(int dirFd, const char *path, int flags);

static int OpensForWriting(int flags) {
  /* O_RDONLY is 0 and cannot be tested as a bit, so the access mode is masked out and compared.
     O_RDONLY | O_CREAT counts as writing because it may make a file; O_RDONLY | O_CLOEXEC does
     not. O_TMPFILE contains the O_DIRECTORY bit, so all of its bits are compared, or every plain
     opening of a folder would count. */
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0 ||
         (flags & O_TMPFILE) == O_TMPFILE;
}

/* "r" and "rb" give 0. "r+" is caught by its plus sign, since it may write although it starts like
   a read. A null mode gives 0 and goes on to the next definition unchecked. */
static int ModeWrites(const char *mode) { return mode && strpbrk(mode, "wa+") != NULL; }

/* Tells whether the caller passed the optional mode argument. Reading it when it was not passed is
   undefined behaviour, so the opens below ask this before they touch va_arg. */
static int TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

/* next: the next definition of the function being defined. */
#define KV_SWEEP_NEXT(name)                                                                        \
  static __typeof__(&name) next = NULL;                                                            \
  if (!next) {                                                                                     \
    void *found = dlsym(RTLD_NEXT, #name);                                                         \
    memcpy(&next, &found, sizeof next);                                                            \
  }

int open(const char *path, int flags, ...) {
  /* Declares the static pointer next inside this function, so every wrapper keeps its own and
     looks it up on its first call only. The type comes from the function's own declaration. memcpy
     moves the address because ISO C has no conversion from an object pointer to a function
     pointer. */
  KV_SWEEP_NEXT(open);
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list args;
    va_start(args, flags);
    /* Read as int because a variadic argument arrives promoted, and a constant such as 0644 is an
       int already. */
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  /* The check runs before the call, so a path is noted even when the open then fails, and errno
     after a failure is the one the next definition set. */
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", AT_FDCWD, path);
  /* The mode is handed on in every case; it stays 0 without a creating flag, and the callee then
     ignores it. */
  return next(path, flags, mode);
}

/* A symbol of its own: callers built with 64-bit file offsets bind to this name and would pass by
   the open above. It reports as "open" too. */
int open64(const char *path, int flags, ...) {
  KV_SWEEP_NEXT(open64);
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", AT_FDCWD, path);
  return next(path, flags, mode);
}

/* The guard resolves a relative path against the folder behind dirFd: with dirFd on /tmp/s/work,
   "../a" is judged as /tmp/s/a. For an absolute path dirFd plays no part. */
int openat(int dirFd, const char *path, int flags, ...) {
  KV_SWEEP_NEXT(openat);
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", dirFd, path);
  return next(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char *path, int flags, ...) {
  KV_SWEEP_NEXT(openat64);
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", dirFd, path);
  return next(dirFd, path, flags, mode);
}

/* There is no mode to fetch here, as glibc ends the program when this form gets flags that need
   one. Writing flags such as O_WRONLY or O_TRUNC still arrive and are checked. */
int __open_2(const char *path, int flags) {
  KV_SWEEP_NEXT(__open_2);
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", AT_FDCWD, path);
  return next(path, flags);
}

int __open64_2(const char *path, int flags) {
  KV_SWEEP_NEXT(__open64_2);
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", AT_FDCWD, path);
  return next(path, flags);
}

int __openat_2(int dirFd, const char *path, int flags) {
  KV_SWEEP_NEXT(__openat_2);
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", dirFd, path);
  return next(dirFd, path, flags);
}

int __openat64_2(int dirFd, const char *path, int flags) {
  KV_SWEEP_NEXT(__openat64_2);
  if (OpensForWriting(flags))
    KvSweepCheckPath("open", dirFd, path);
  return next(dirFd, path, flags);
}

/* Equals an open with O_WRONLY | O_CREAT | O_TRUNC, so it is checked without a condition. */
int creat(const char *path, mode_t mode) {
  KV_SWEEP_NEXT(creat);
  KvSweepCheckPath("creat", AT_FDCWD, path);
  return next(path, mode);
}

int creat64(const char *path, mode_t mode) {
  KV_SWEEP_NEXT(creat64);
  KvSweepCheckPath("creat", AT_FDCWD, path);
  return next(path, mode);
}

/* glibc's fopen opens the file through an internal call and not through the exported open, so the
   wrapper above would not see it. */
FILE *fopen(const char *path, const char *mode) {
  KV_SWEEP_NEXT(fopen);
  if (ModeWrites(mode))
    KvSweepCheckPath("fopen", AT_FDCWD, path);
  return next(path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
  KV_SWEEP_NEXT(fopen64);
  if (ModeWrites(mode))
    KvSweepCheckPath("fopen", AT_FDCWD, path);
  return next(path, mode);
}

/* The path may be null, which asks for a new mode on the same stream; the guard ignores a null
   path. */
FILE *freopen(const char *path, const char *mode, FILE *stream) {
  KV_SWEEP_NEXT(freopen);
  if (ModeWrites(mode))
    KvSweepCheckPath("freopen", AT_FDCWD, path);
  return next(path, mode, stream);
}

FILE *freopen64(const char *path, const char *mode, FILE *stream) {
  KV_SWEEP_NEXT(freopen64);
  if (ModeWrites(mode))
    KvSweepCheckPath("freopen", AT_FDCWD, path);
  return next(path, mode, stream);
}

/* Both names change: the old one vanishes, the new one appears or is replaced. One call can
   therefore leave two notes. */
int rename(const char *from, const char *to) {
  KV_SWEEP_NEXT(rename);
  KvSweepCheckPath("rename", AT_FDCWD, from);
  KvSweepCheckPath("rename", AT_FDCWD, to);
  return next(from, to);
}

/* Each path goes with its own folder descriptor; swapping them would judge relative names against
   the wrong folder. */
int renameat(int fromDir, const char *from, int toDir, const char *to) {
  KV_SWEEP_NEXT(renameat);
  KvSweepCheckPath("rename", fromDir, from);
  KvSweepCheckPath("rename", toDir, to);
  return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) {
  KV_SWEEP_NEXT(renameat2);
  KvSweepCheckPath("rename", fromDir, from);
  KvSweepCheckPath("rename", toDir, to);
  return next(fromDir, from, toDir, to, flags);
}

int unlink(const char *path) {
  KV_SWEEP_NEXT(unlink);
  KvSweepCheckPath("unlink", AT_FDCWD, path);
  return next(path);
}

/* With AT_REMOVEDIR in flags this removes a folder; the note says "unlink" either way. */
int unlinkat(int dirFd, const char *path, int flags) {
  KV_SWEEP_NEXT(unlinkat);
  KvSweepCheckPath("unlink", dirFd, path);
  return next(dirFd, path, flags);
}

/* Needs its own check, since glibc removes the file or folder by internal calls that skip the
   unlink and rmdir defined here. */
int remove(const char *path) {
  KV_SWEEP_NEXT(remove);
  KvSweepCheckPath("remove", AT_FDCWD, path);
  return next(path);
}

int mkdir(const char *path, mode_t mode) {
  KV_SWEEP_NEXT(mkdir);
  KvSweepCheckPath("mkdir", AT_FDCWD, path);
  return next(path, mode);
}

int mkdirat(int dirFd, const char *path, mode_t mode) {
  KV_SWEEP_NEXT(mkdirat);
  KvSweepCheckPath("mkdir", dirFd, path);
  return next(dirFd, path, mode);
}

int rmdir(const char *path) {
  KV_SWEEP_NEXT(rmdir);
  KvSweepCheckPath("rmdir", AT_FDCWD, path);
  return next(path);
}

/* Changes a file by its path without an open, so no other check would notice it. */
int truncate(const char *path, off_t length) {
  KV_SWEEP_NEXT(truncate);
  KvSweepCheckPath("truncate", AT_FDCWD, path);
  return next(path, length);
}

int truncate64(const char *path, off64_t length) {
  KV_SWEEP_NEXT(truncate64);
  KvSweepCheckPath("truncate", AT_FDCWD, path);
  return next(path, length);
}

/* Only the new name is checked. The existing file keeps its name and contents, so linking from
   outside into the scratch folder is not noted. */
int link(const char *from, const char *to) {
  KV_SWEEP_NEXT(link);
  KvSweepCheckPath("link", AT_FDCWD, to);
  return next(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) {
  KV_SWEEP_NEXT(linkat);
  KvSweepCheckPath("link", toDir, to);
  return next(fromDir, from, toDir, to, flags);
}

/* The target is mere text stored in the link and need not exist; the link itself is made at path,
   the second argument. */
int symlink(const char *target, const char *path) {
  KV_SWEEP_NEXT(symlink);
  KvSweepCheckPath("symlink", AT_FDCWD, path);
  return next(target, path);
}

int symlinkat(const char *target, int dirFd, const char *path) {
  KV_SWEEP_NEXT(symlinkat);
  KvSweepCheckPath("symlink", dirFd, path);
  return next(target, dirFd, path);
}

int chmod(const char *path, mode_t mode) {
  KV_SWEEP_NEXT(chmod);
  KvSweepCheckPath("chmod", AT_FDCWD, path);
  return next(path, mode);
}

int fchmodat(int dirFd, const char *path, mode_t mode, int flags) {
  KV_SWEEP_NEXT(fchmodat);
  KvSweepCheckPath("chmod", dirFd, path);
  return next(dirFd, path, mode, flags);
}

int mkfifo(const char *path, mode_t mode) {
  KV_SWEEP_NEXT(mkfifo);
  KvSweepCheckPath("mkfifo", AT_FDCWD, path);
  return next(path, mode);
}

int mknod(const char *path, mode_t mode, dev_t device) {
  KV_SWEEP_NEXT(mknod);
  KvSweepCheckPath("mknod", AT_FDCWD, path);
  return next(path, mode, device);
}

/* Null times set the current time, which is a change as well, so times is not looked at. */
int utimensat(int dirFd, const char *path, const struct timespec times[2], int flags) {
  KV_SWEEP_NEXT(utimensat);
  KvSweepCheckPath("utimensat", dirFd, path);
  return next(dirFd, path, times, flags);
}

int utime(const char *path, const struct utimbuf *times) {
  KV_SWEEP_NEXT(utime);
  KvSweepCheckPath("utime", AT_FDCWD, path);
  return next(path, times);
}

int utimes(const char *path, const struct timeval times[2]) {
  KV_SWEEP_NEXT(utimes);
  KvSweepCheckPath("utimes", AT_FDCWD, path);
  return next(path, times);
}

