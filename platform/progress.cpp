#include "platform/progress.h"

#include <glib.h>

#include <map>
#include <mutex>

#include "platform/widgets.h"

namespace plat {
namespace {

// Values waiting for the main loop, and whether it has been asked to show them.
struct Posted {
  std::mutex mutex;
  std::map<int, long> values;
  bool scheduled = false;
};

// Never destroyed: a worker may post while the process exits.
Posted& posted() {
  static Posted* values = new Posted;
  return *values;
}

// Runs on the main thread. A toolkit progress bar renders itself on every change, so it
// is changed here once per pass instead of once per value: a worker that takes the toolkit
// lock for each of 20,000 lines spends most of its time waiting for the lock and drawing.
gboolean show_posted(gpointer) {
  std::map<int, long> values;
  {
    std::lock_guard<std::mutex> hold(posted().mutex);
    values.swap(posted().values);
    posted().scheduled = false;
  }
  for (const auto& [number, value] : values) widget_set_state(number, value);
  return G_SOURCE_REMOVE;
}

}  // namespace

void widget_post_state(int number, long value) {
  bool schedule;
  {
    std::lock_guard<std::mutex> hold(posted().mutex);
    posted().values[number] = value;
    schedule = !posted().scheduled;
    posted().scheduled = true;
  }
  // Above the redraw and the text views' background layout, so that the bar keeps moving.
  if (schedule) g_idle_add_full(G_PRIORITY_HIGH_IDLE, show_posted, nullptr, nullptr);
}

}  // namespace plat
