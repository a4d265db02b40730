// The system calls of the session's and the printer's files, through one
// place, so that the tests can make them fail as a full disk, a failing
// disk or a process out of descriptors would. In a build with fault
// injection (COURSE_FAULT_INJECTION, on by default, off for distribution)
// the environment variable COURSE_IO_FAULTS lists the failures of this
// process: "OP:ERROR@N" items joined by ",", where OP is open, write, fsync
// or rename (fdatasync counts as fsync, pwritev as write), ERROR one of
// EIO, ENOSPC, EMFILE, EXDEV, and N the call of that operation, counted
// from 1 in each program, that fails ("write:ENOSPC@3": the third write).
// "PROGRAM/OP:ERROR@N" applies to the program of that name only.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

namespace platform::io {

int open(const char* path, int flags, mode_t mode);
ssize_t write(int fd, const void* bytes, size_t size);
ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset);
int fsync(int fd);
int fdatasync(int fd);
int rename(const char* from, const char* to);

}  // namespace platform::io
