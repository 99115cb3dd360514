#pragma once

#include <string>

#include "sandbox/picture.h"
#include "sandbox/world.h"

namespace velorin::sandbox {

// The pictures of the sample world, drawn when asked for.

// An emote: a round face whose expression shows its mood, in a colour of its own, with the
// first letters of its code beneath. `size` is the square's side in pixels.
Picture drawEmote(const WorldEmote& emote, int size);
// A VOD's thumbnail: the channel's colour, the title and the length.
Picture drawThumbnail(const WorldChannel& channel, const WorldVideo& video, int width, int height);
// A channel's profile picture: its initial on a disc of its colour.
Picture drawProfile(const WorldChannel& channel, int size);

}  // namespace velorin::sandbox
