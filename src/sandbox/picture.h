#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::sandbox {

// An opaque colour.
struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// A colour from a hue in degrees (0 to 360) at the given saturation and lightness (0 to 1).
Colour colourFromHue(double hue, double saturation, double lightness);

// A picture of RGBA pixels that the simulated image services draw and send as PNG.
class Picture {
 public:
  Picture(int width, int height, Colour background, std::uint8_t alpha = 255);

  int width() const { return _width; }
  int height() const { return _height; }

  void set(int x, int y, Colour colour, std::uint8_t alpha = 255);
  void fillRectangle(int left, int top, int width, int height, Colour colour);
  // A filled disc; `thickness` > 0 draws only a ring of that width.
  void fillCircle(double centreX, double centreY, double radius, Colour colour,
                  double thickness = 0);
  // A line of the given width between two points.
  void drawLine(double x0, double y0, double x1, double y1, double width, Colour colour);
  // Text in a 5x7 pixel font, each font pixel drawn as a `scale` square, from the top-left
  // corner; letters are shown in capitals and characters the font lacks as blanks.
  void drawText(std::string_view text, int left, int top, int scale, Colour colour);
  // The width in pixels that drawText gives the text.
  static int textWidth(std::string_view text, int scale);

  // The picture as a PNG file (8-bit RGBA, not interlaced).
  std::string png() const;

 private:
  int _width;
  int _height;
  std::vector<std::uint8_t> _pixels;  // RGBA, row by row
};

}  // namespace velorin::sandbox
