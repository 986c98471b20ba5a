#include "platform/images.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gobject_ref.h"
#include "platform/startup.h"
#include "platform/unique_fd.h"

namespace plat {

namespace {

constexpr std::size_t kReadPiece = 65536;

std::atomic<bool> g_png_registered{false};

std::mutex& table_lock() {
  static std::mutex lock;
  return lock;
}

std::map<int, ObjectRef<GdkPixbuf>>& images() {
  static std::map<int, ObjectRef<GdkPixbuf>> table;
  return table;
}

// The name of the decoder that the file's content asks for, when it is a registered one.
std::string registered_format(const std::string& path) {
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr);
  if (!format) return std::string();
  gchar* name = gdk_pixbuf_format_get_name(format);
  std::string result = name ? name : "";
  g_free(name);
  if (result == "bmp" || (result == "png" && g_png_registered.load())) return result;
  return std::string();
}

// Decodes the file with exactly that decoder, so that the content decides, never the name.
GdkPixbuf* decode(int fd, const std::string& format) {
  ObjectRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(format.c_str(), nullptr));
  if (!loader.get()) return nullptr;
  bool ok = true;
  std::vector<guchar> buffer(kReadPiece);
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!gdk_pixbuf_loader_write(loader.get(), buffer.data(), static_cast<gsize>(n), nullptr)) {
      ok = false;
      break;
    }
  }
  // The loader must be closed before it goes, also after a failure.
  if (!gdk_pixbuf_loader_close(loader.get(), nullptr)) ok = false;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

}  // namespace

void decoder_register_png() { g_png_registered.store(true); }

bool image_load(int image, const Text& path) {
  {
    std::lock_guard<std::mutex> guard(table_lock());
    images().erase(image);
  }
  if (path.empty()) return false;
  const std::string file = to_utf8(path);
  // Only a regular file: a named pipe or a device would hold the caller up.
  UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string format = registered_format(file);
  if (format.empty()) return false;
  ObjectRef<GdkPixbuf> pixbuf(decode(fd.get(), format));
  if (!pixbuf.get()) return false;
  std::lock_guard<std::mutex> guard(table_lock());
  images()[image] = std::move(pixbuf);
  return true;
}

void image_set_default_icon(int image) {
  // A reference of our own, so that the image may be freed while the toolkit takes it.
  ObjectRef<GdkPixbuf> pixbuf;
  {
    std::lock_guard<std::mutex> guard(table_lock());
    auto it = images().find(image);
    if (it == images().end()) return;
    pixbuf.reset(GDK_PIXBUF(g_object_ref(it->second.get())));
  }
  const ToolkitHold hold;
  gtk_window_set_default_icon(pixbuf.get());
}

void images_shutdown() {
  std::map<int, ObjectRef<GdkPixbuf>> all;
  {
    std::lock_guard<std::mutex> guard(table_lock());
    all.swap(images());
  }
}

}  // namespace plat
