// Unit tests of the image service: decoding by content with the registered decoders.
// No X display is needed: only GdkPixbuf's loaders run, and the default icon is a value of
// the toolkit's that needs no window.
#include "platform/images.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch.h"

namespace plat {
namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// A 1x1 24-bit BMP holding one red pixel.
std::string tiny_bmp() {
  const std::string row("\x00\x00\xFF\x00", 4);  // blue, green, red, padding
  std::string out = "BM";
  put32(out, 14 + 40 + static_cast<std::uint32_t>(row.size()));
  put32(out, 0);
  put32(out, 14 + 40);
  put32(out, 40);  // BITMAPINFOHEADER
  put32(out, 1);   // width
  put32(out, 1);   // height
  put16(out, 1);   // planes
  put16(out, 24);  // bits per pixel
  put32(out, 0);   // no compression
  put32(out, static_cast<std::uint32_t>(row.size()));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  return out + row;
}

// A 1x1 RGB PNG holding one red pixel.
std::string tiny_png() {
  return std::string(
      "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
      "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63"
      "\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE"
      "\x42\x60\x82",
      69);
}

// A 1x1 GIF: a format that GdkPixbuf reads but that is no registered decoder.
std::string tiny_gif() {
  return std::string(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00\x21\xF9\x04\x01\x00\x00\x00"
      "\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
      43);
}

// The pixel buffer that image_set_default_icon(image) makes the default window icon;
// nullptr when it leaves none, as for a number without an image.
GdkPixbuf* default_icon_from(int image) {
  gtk_window_set_default_icon_list(nullptr);
  image_set_default_icon(image);
  GList* icons = gtk_window_get_default_icon_list();
  GdkPixbuf* first = icons ? GDK_PIXBUF(icons->data) : nullptr;
  g_list_free(icons);
  return first;
}

bool has_image(int image) { return default_icon_from(image) != nullptr; }

struct LoadCase {
  const char* name;
  std::string file_name;
  std::string bytes;
  bool before_png;  // loads before decoder_register_png
  bool after_png;   // loads after it
};

const std::vector<LoadCase>& load_cases() {
  static const std::vector<LoadCase> cases = {
      {"BMP", "x.bmp", tiny_bmp(), true, true},
      {"BMP named .png", "icon.png", tiny_bmp(), true, true},
      {"BMP without extension", "icon", tiny_bmp(), true, true},
      {"PNG", "icon.png", tiny_png(), false, true},
      {"PNG named .bmp", "x.bmp", tiny_png(), false, true},
      {"GIF is no registered decoder", "x.gif", tiny_gif(), false, false},
      {"GIF named .png", "icon.png", tiny_gif(), false, false},
      {"empty file", "icon.png", "", false, false},
      {"garbage", "icon.png", "this is not an image at all\n", false, false},
      {"BMP header only", "x.bmp", tiny_bmp().substr(0, 20), false, false},
      {"PNG cut short", "icon.png", tiny_png().substr(0, 40), false, false},
  };
  return cases;
}

// Registration cannot be undone, so one test walks through both phases in order.
TEST(ImageLoad, ByContentBeforeAndAfterPngRegistration) {
  scratch::Folder dir;
  std::vector<Text> paths;
  for (std::size_t i = 0; i < load_cases().size(); ++i) {
    const auto& c = load_cases()[i];
    const std::string sub = dir / "" + std::to_string(i);
    std::filesystem::create_directory(sub);
    std::ofstream(sub + "/" + c.file_name, std::ios::binary) << c.bytes;
    paths.push_back(from_utf8(sub + "/" + c.file_name));
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& c = load_cases()[i];
    EXPECT_EQ(image_load(1, paths[i]), c.before_png) << c.name;
    EXPECT_EQ(has_image(1), c.before_png) << c.name;
  }
  decoder_register_png();
  decoder_register_png();  // a second call does nothing
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& c = load_cases()[i];
    EXPECT_EQ(image_load(1, paths[i]), c.after_png) << c.name;
    EXPECT_EQ(has_image(1), c.after_png) << c.name;
  }
  images_shutdown();
}

TEST(ImageLoad, NoFile) {
  scratch::Folder dir;
  const std::string fifo = dir / "fifo.bmp";  // no writer: it must not hold us up
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    Text path;
  };
  const Case cases[] = {
      {"empty path", u""},
      {"missing", from_utf8(dir / "missing.bmp")},
      {"folder", from_utf8(dir.path().string())},
      {"named pipe", from_utf8(fifo)},
      {"device", u"/dev/zero"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(image_load(2, c.path)) << c.name;
    EXPECT_FALSE(has_image(2)) << c.name;
  }
}

TEST(ImageLoad, NumbersAndShutdown) {
  scratch::Folder dir;
  const Text bmp = from_utf8(dir.write("a.bmp", tiny_bmp()));
  const Text stray = from_utf8(dir.write("b\xFF.bmp", tiny_bmp()));  // a name that is no UTF-8
  ASSERT_TRUE(image_load(3, bmp));
  ASSERT_TRUE(image_load(4, stray));
  const GdkPixbuf* third = default_icon_from(3);
  EXPECT_NE(third, nullptr);
  EXPECT_NE(third, default_icon_from(4));
  EXPECT_EQ(gdk_pixbuf_get_width(default_icon_from(4)), 1);
  // A failed load leaves no image under the number; the others stay.
  EXPECT_FALSE(image_load(3, from_utf8(dir.write("c.bmp", "nope"))));
  EXPECT_FALSE(has_image(3));
  EXPECT_TRUE(has_image(4));
  EXPECT_FALSE(has_image(99));  // no such image: the default icon is left alone
  images_shutdown();
  EXPECT_FALSE(has_image(4));
}

}  // namespace
}  // namespace plat
