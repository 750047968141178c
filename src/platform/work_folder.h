// The folder a run works in. Started from the desktop's menu, Kemb works in
// a folder of its own in the user's home, so that the backup file and the
// models saved by a bare name gather there and not in the home folder.
#pragma once

#include <string>

// `path` as it names the same file from any working folder: relative
// paths are taken from the current one. An empty path stays empty.
std::string pathFromAnywhere(const std::string& path);

// Makes $HOME/Kemb if it is missing and works in it from now on; false,
// with the reason in `error`, when there is no home folder or the folder
// cannot be made or entered (the run then stays where it is).
bool enterOwnFolder(std::string& error);
