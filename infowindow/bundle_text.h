// The bundle's own texts (README, EULA, LICENSE, CREDITS) as the window shows them.
#pragma once

#include "common/state.h"

/// The lines of BundlePath + "/" + name + "_" + upper-case Language when that is a
/// non-empty file, else of BundlePath + "/" + name, each line followed by separator (the
/// last one too), read through a buffer of buffer_size bytes. Lines end at LF, CR or CR LF.
/// The empty text when the file is empty or cannot be opened.
Text ReadBundleText(const Text& name, const Text& separator, long buffer_size);
