/*
 * Draws the sample world's emotes, thumbnails and profile pictures from shapes and text, sized in
 * proportion to the picture asked for. Rows count downwards, and later shapes cover earlier ones,
 * so the order of the drawing calls is part of the result. An emote is built as disc, rim, eyes,
 * mouth and label, with its mood choosing the eyes and mouth. Text is laid out in whole multiples
 * of a scale, a line of it being 7 scale units high.
 */
#include "sandbox/artwork.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>

namespace velorin::sandbox {
namespace {

const Colour kInk{34, 26, 48};
const Colour kWhite{250, 248, 255};

// Gives a hue from 0 to 359 that depends on the text alone, so an emote keeps its colour each time
// it is drawn. std::hash promises this only within one run of the program.
double hueOf(const std::string& text) {
  return static_cast<double>(std::hash<std::string>{}(text) % 360);
}

void drawEyes(Picture& picture, double size, Mood mood) {
  // At size 100 the eyes sit at (36, 40) and (64, 40) with a base radius of 5.5.
  const double left = size * 0.36, right = size * 0.64, y = size * 0.40, r = size * 0.055;
  switch (mood) {
    case Mood::Laughter:  // eyes squeezed shut: two arcs
      picture.drawLine(left - r * 1.6, y, left, y - r * 1.4, size * 0.05, kInk);
      picture.drawLine(left, y - r * 1.4, left + r * 1.6, y, size * 0.05, kInk);
      picture.drawLine(right - r * 1.6, y, right, y - r * 1.4, size * 0.05, kInk);
      picture.drawLine(right, y - r * 1.4, right + r * 1.6, y, size * 0.05, kInk);
      break;
    case Mood::Surprise:  // wide open eyes
      // The white goes down first because the rim and the pupil are drawn on top of it.
      picture.fillCircle(left, y, r * 1.9, kWhite);
      picture.fillCircle(left, y, r * 1.9, kInk, size * 0.03);
      picture.fillCircle(left, y, r * 0.8, kInk);
      picture.fillCircle(right, y, r * 1.9, kWhite);
      picture.fillCircle(right, y, r * 1.9, kInk, size * 0.03);
      picture.fillCircle(right, y, r * 0.8, kInk);
      break;
    case Mood::Hype: {  // star-bright eyes
      for (const double x : {left, right}) {
        picture.drawLine(x - r * 1.8, y, x + r * 1.8, y, size * 0.04, kInk);
        picture.drawLine(x, y - r * 1.8, x, y + r * 1.8, size * 0.04, kInk);
        picture.fillCircle(x, y, r, kWhite);
      }
      break;
    }
    // Moods without eyes of their own get plain dots; Sadness is one of them and shows in the
    // mouth and the tear instead.
    default:
      picture.fillCircle(left, y, r, kInk);
      picture.fillCircle(right, y, r, kInk);
      break;
  }
}

// Takes the face colour as well as the mood because the laugh is shaped by painting over part of a
// dark disc in that colour.
void drawMouth(Picture& picture, double size, Mood mood, Colour face) {
  const double centre = size / 2, y = size * 0.62, half = size * 0.18;
  // The lower bound keeps the curved mouths visible in very small pictures.
  const double width = std::max(1.5, size * 0.05);
  switch (mood) {
    case Mood::Laughter:  // a wide open laugh
      picture.fillCircle(centre, y - size * 0.04, half * 1.05, kInk);
      // Hides the upper part of the dark disc. At size 100 the disc is centred on row 58 and this
      // covers rows 36 to 56, which leaves a flat-topped open mouth for the tongue to go into.
      picture.fillRectangle(static_cast<int>(centre - half * 1.2),
                            static_cast<int>(y - size * 0.04 - half * 1.2),
                            static_cast<int>(half * 2.4), static_cast<int>(half * 1.2), face);
      picture.fillCircle(centre, y + half * 0.55, half * 0.4, Colour{230, 90, 110});
      break;
    case Mood::Surprise:  // an "o"
      picture.fillCircle(centre, y + size * 0.04, size * 0.09, kInk);
      break;
    case Mood::Sadness: {  // a frown and a tear
      // Angles from pi to 2 pi have a negative sine, which lifts the middle of the arc. At size
      // 100 its ends are at row 74 and its top is near row 61. Twelve short lines stand in for the
      // curve.
      for (int i = 0; i < 12; ++i) {
        const double a0 = std::numbers::pi * (1 + i / 12.0),
                     a1 = std::numbers::pi * (1 + (i + 1) / 12.0);
        picture.drawLine(centre + half * std::cos(a0), y + size * 0.12 + half * 0.7 * std::sin(a0),
                         centre + half * std::cos(a1), y + size * 0.12 + half * 0.7 * std::sin(a1),
                         width, kInk);
      }
      picture.fillCircle(size * 0.30, size * 0.52, size * 0.05, Colour{90, 160, 255});
      break;
    }
    default: {  // a smile
      // Angles from 0 to pi have a positive sine, so here the middle hangs below the ends: rows 58
      // and about 72 at size 100.
      for (int i = 0; i < 12; ++i) {
        const double a0 = std::numbers::pi * i / 12.0, a1 = std::numbers::pi * (i + 1) / 12.0;
        picture.drawLine(centre + half * std::cos(a0), y - size * 0.04 + half * 0.8 * std::sin(a0),
                         centre + half * std::cos(a1), y - size * 0.04 + half * 0.8 * std::sin(a1),
                         width, kInk);
      }
      break;
    }
  }
}

}  // namespace

Picture drawEmote(const WorldEmote& emote, int size) {
  Picture picture(size, size, Colour{0, 0, 0}, 0);
  const double s = size;
  const Colour face = colourFromHue(hueOf(emote.code), 0.75, 0.62);
  picture.fillCircle(s / 2, s / 2, s * 0.46, face);
  picture.fillCircle(s / 2, s / 2, s * 0.46, kInk, std::max(1.0, s * 0.04));
  drawEyes(picture, s, emote.mood);
  drawMouth(picture, s, emote.mood, face);
  // The code's first two letters in a corner tell emotes of one mood apart.
  const int scale = std::max(1, size / 28);
  // A code of one letter simply gives a shorter label, since substr stops at the end.
  const std::string letters = emote.code.substr(0, 2);
  const int textWidth = Picture::textWidth(letters, scale);
  // The box leaves one scale unit around the text. At size 112 the scale is 4, so the box starts
  // at row 76 and the letters fill rows 80 to 107.
  picture.fillRectangle(size - textWidth - 2 * scale, size - 9 * scale, textWidth + 2 * scale,
                        9 * scale, kInk);
  picture.drawText(letters, size - textWidth - scale, size - 8 * scale, scale, kWhite);
  return picture;
}

Picture drawThumbnail(const WorldChannel& channel, const WorldVideo& video, int width, int height) {
  Picture picture(width, height, colourFromHue(channel.hue, 0.45, 0.22));
  // A diagonal glow in the channel's colour.
  const Colour glow = colourFromHue(channel.hue + 30, 0.7, 0.5);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Grows from 0 in the top left corner to just under 1 in the bottom right, so the glow's
      // strength stays below 150 and fits the byte.
      const double t = static_cast<double>(x + y) / (width + height);
      picture.set(x, y, glow, static_cast<std::uint8_t>(std::lround(150 * t)));
    }
  // Pages show thumbnails at 16:9 and crop the rest, so everything written goes into the
  // 16:9 band in the middle of the picture.
  const int bandHeight = std::min(height, width * 9 / 16);
  // At 320 by 240 the band is 180 high and starts at row 30. A picture flatter than 16:9 uses its
  // full height.
  const int bandTop = (height - bandHeight) / 2;
  const int scale = std::max(1, width / 100);
  picture.drawText(channel.displayName, 4 * scale, bandTop + 4 * scale, scale, kWhite);
  // The title, broken into lines that fit.
  const int titleScale = std::max(1, width / 80);
  std::vector<std::string> lines;
  std::string line;
  const int lineWidth = width - 8 * scale;
  std::string word;
  // Adds a word to the current line, or starts a new line when it would not fit. A word too wide
  // on its own still goes on an empty line, unbroken; the test for an empty line keeps a blank
  // line from being stored before it.
  const auto flush = [&](const std::string& next) {
    const std::string candidate = line.empty() ? next : line + " " + next;
    if (Picture::textWidth(candidate, titleScale) > lineWidth && !line.empty()) {
      lines.push_back(line);
      line = next;
    } else {
      line = candidate;
    }
  };
  // The added blank ends the last word, which would otherwise never reach flush. Repeated blanks
  // are harmless because an empty word is skipped.
  for (const char c : video.title + " ") {
    if (c == ' ') {
      if (!word.empty()) flush(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  const int bandBottom = bandTop + bandHeight;
  int top = bandTop + bandHeight / 4;
  for (const auto& text : lines) {
    // Lines that would run into the strip kept for the length are dropped. At 320 by 240 text may
    // reach row 174 at most, so lines starting at rows 75 and 115 fit and one at 155 does not.
    if (top + 7 * titleScale > bandBottom - 12 * scale) break;
    picture.drawText(text, 4 * scale, top, titleScale, kWhite);
    top += 10 * titleScale;
  }
  const std::string length = video.durationText();
  const int lengthWidth = Picture::textWidth(length, scale);
  // The box is two scale units wider than the text on either side and stays two units off the
  // right edge.
  picture.fillRectangle(width - lengthWidth - 6 * scale, bandBottom - 12 * scale,
                        lengthWidth + 4 * scale, 10 * scale, kInk);
  picture.drawText(length, width - lengthWidth - 4 * scale, bandBottom - 10 * scale, scale, kWhite);
  return picture;
}

Picture drawProfile(const WorldChannel& channel, int size) {
  Picture picture(size, size, Colour{0, 0, 0}, 0);
  picture.fillCircle(size / 2.0, size / 2.0, size * 0.48, colourFromHue(channel.hue, 0.6, 0.45));
  // The initial is about 7/12 of the picture high: at size 300 the scale is 25, the letter is 175
  // high and starts at row 62.
  const int scale = std::max(1, size / 12);
  const std::string initial = channel.displayName.substr(0, 1);
  picture.drawText(initial, (size - Picture::textWidth(initial, scale)) / 2, (size - 7 * scale) / 2,
                   scale, kWhite);
  return picture;
}

}  // namespace velorin::sandbox
