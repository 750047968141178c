// A small disk for the tests of a full disk: a 64 KiB tmpfs mounted on a new
// folder for as long as the object lives. Mounting needs root; `mounted()`
// says whether it worked, so a test can skip without it.
#pragma once

#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
  public:
    explicit SmallDisk(const std::filesystem::path& folder) : path_(folder) {
        if (geteuid() != 0) return;
        std::filesystem::create_directory(path_);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount(path_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};
