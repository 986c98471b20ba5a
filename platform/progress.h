// Progress bars advanced from worker threads.
#pragma once

namespace plat {

/// Sets a progress bar's value from any thread without waiting for the toolkit lock: the
/// value is kept and the main loop shows the latest one at its next pass, however many
/// values came meanwhile. A number without a progress bar then does nothing.
void widget_post_state(int number, long value);

}  // namespace plat
