#pragma once

// The full path of the executable or shared library that holds a given address, in place of
// the platform's module file names.

#include "platform/Export.h"

#include <string>

namespace platform {

// Path of the module containing `address` (e.g. a function of that module); empty on failure.
PLATFORM_API std::string ModuleFileName(const void* address);
// Path of the running executable.
PLATFORM_API std::string ExecutableFileName();
// The user's own data folder, as the desktop defines it: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share (the home folder from $HOME, else from the user database); empty when
// no home folder is known.
PLATFORM_API std::string UserDataFolder();
// Where each user's settings go when the program's folder cannot hold them (a copy installed
// for every user): "mavon/User" in UserDataFolder(); empty when that is unknown. The program's
// user.ini and the library's device choice both live there then.
PLATFORM_API std::string UserSettingsFolder();
// True for a folder this process may write to and that is not marked read-only: a folder
// without any write bit counts as read-only even for root, who could write to it anyway.
PLATFORM_API bool IsWritableFolder(const std::string& folder);

} // namespace platform
