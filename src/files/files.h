// Files: the model file with Save, Load, Append and Clear, the backup file
// written when the Edit menu opens, the CTDS point list and the Vivid scene.
#pragma once

#include <string>
#include <string_view>

struct FilesState {
    std::string backupFileName = "kembtemp.$$$";
    std::string modelFileName;
    std::string ctdsFileName;
    std::string sceneFileName;
    std::string mergeFileName;
    int connectJoins = 1;
};
extern FilesState files;

void resetFiles();

// Key F.
void filesMenu();
// File menu S and the quit dialog's save.
void saveModel();
void writeModelFile(const std::string& fileName);
void writeBackupFile();
void loadModel();
void appendModel();
void clearModel();
void exportCtds();
void exportVivid();

// The model file text of the store, and its reader: checks the whole text
// first and changes nothing on failure (returns false).
std::string modelFileText();
// Stages the records for Load or Append; `room` is how many spheres fit.
bool readModelText(std::string_view text, int room);
