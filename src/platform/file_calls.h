// The system calls through which the file service writes, one pointer
// each, so that a test can make any one of them fail the way a sick disk
// or a full one would. They start as the system's own; `fileCalls =
// FileCalls{}` puts them back.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

struct FileCalls {
    ssize_t (*write)(int fd, const void* bytes, std::size_t count) = ::write;
    int (*fsync)(int fd) = ::fsync;
    int (*close)(int fd) = ::close;
    int (*rename)(const char* from, const char* to) = ::rename;
    int (*fchmod)(int fd, mode_t mode) = ::fchmod;
    int (*fchown)(int fd, uid_t owner, gid_t group) = ::fchown;
    int (*fallocate)(int fd, int mode, off_t offset, off_t length) = ::fallocate;
    int (*ftruncate)(int fd, off_t length) = ::ftruncate;
};
extern FileCalls fileCalls;
