// Parameters, environment, user and folders.
#pragma once

#include "platform/text.h"

namespace plat {

/// Records the arguments that the toolkit left (argv[0] is the program name).
void params_set(int argc, char** argv);
/// Number of program parameters (the arguments less the program name).
long param_count();
/// The next parameter of this thread, decoded from UTF-8; empty after the last.
Text param_next();

/// The variable's value, empty when not set.
Text env_get(const Text& name);
/// Sets the variable, replacing an earlier value; started programs inherit it.
void env_set(const Text& name, const Text& value);

/// The real user id of the process (getuid).
long real_user_id();
/// The user id of the account name (the system's account files); -1 when there is none.
long user_id_of(const Text& name);
/// Login name of the real user id (each byte one character); empty without an entry.
Text user_name();
/// HOME with a "/" added when longer than one character and not ending in "/"; empty when unset.
Text home_directory();
/// The current folder, absolute, ending in "/".
Text current_directory();
/// True on success; otherwise the current folder stays.
bool change_directory(const Text& path);

}  // namespace plat
