#pragma once
// What the readers and writers of files share, standard library only: which
// paths can be read as files, and the names of the scratch files that are
// renamed over a target once all of it is written.
#include <filesystem>
#include <optional>
#include <string>

// Why path cannot be read as a file: nothing for a regular file, a link to one
// or a path that does not exist (opening it then gives the system's reason).
// A folder "is a folder"; a named pipe would block a reader for ever and a
// device might never end, so anything else that is not a regular file is
// refused too ("is a named pipe (FIFO), not a regular file", ...).
std::optional<std::string> NotRegularFileProblem(const std::filesystem::path& path);

// A scratch file's name for a target named targetName in the same folder:
// ".TARGET.velmora-PID-N.part", unique within this process (N counts up) and
// among processes (PID). A file left by a process that was killed is
// recognised by that name. A target name within a few bytes of the folder's
// limit (255 bytes) leaves no room for it: such a file cannot be replaced.
std::string ScratchFileName(const std::string& targetName);

// True when name is a scratch file's name left by a process that no longer
// runs and the file is older than this process, so that no running writer can
// still own it.
bool IsStaleScratchFile(const std::filesystem::directory_entry& entry);

// Removes the stale scratch files of folder; what cannot be removed stays.
void RemoveStaleScratchFiles(const std::filesystem::path& folder);
