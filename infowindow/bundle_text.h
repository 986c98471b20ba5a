// The bundle's own texts (README, EULA, LICENSE, CREDITS) as the window shows them.
#pragma once

#include <functional>

#include "common/state.h"

/// bundle + "/" + name + "_" + upper-case language when is_nonempty_file says so of that
/// path, else bundle + "/" + name. There is no further fallback.
Text BundleTextPath(const Text& bundle, const Text& language, const Text& name,
                    const std::function<bool(const Text& path)>& is_nonempty_file);

/// The lines of BundleTextPath(bundle, language, name) (asking the file layer), each line
/// followed by separator (the last one too), read through a buffer of buffer_size bytes.
/// Lines end at LF, CR or CR LF. The empty text when the file is empty, cannot be opened or
/// is no regular file; of a larger file only what ReadFileLines's bounds let through.
Text ReadBundleText(const Text& bundle, const Text& language, const Text& name,
                    const Text& separator, long buffer_size);
