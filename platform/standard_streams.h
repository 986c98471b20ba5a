// The three standard descriptors of a process that may have been started without them.
#pragma once

namespace plat {

/// Opens /dev/null (for reading and writing) on each of descriptors 0, 1 and 2 that is
/// closed, so that nothing opened later takes one of their numbers. True when all three are
/// open afterwards; false when one is closed and /dev/null cannot be opened in its place.
bool standard_streams_open();

}  // namespace plat
