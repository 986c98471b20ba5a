// Images decoded into toolkit pixel buffers, addressed by numbers that the program chooses.
#pragma once

#include "platform/text.h"

namespace plat {

/// Adds the PNG decoder after the built-in BMP decoder; a second call does nothing.
void decoder_register_png();
/// Decodes the file with the registered decoders, chosen by content. False when the file
/// cannot be opened or no registered decoder reads it.
bool image_load(int image, const Text& path);
/// Makes the image the default icon of every window and box opened afterwards.
/// Takes the toolkit lock. Nothing for no such image.
void image_set_default_icon(int image);

/// Frees every image; part of the layer's shut-down.
void images_shutdown();

}  // namespace plat
