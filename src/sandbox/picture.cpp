/*
 * Draws shapes and text into an RGBA pixel buffer and encodes it as PNG. Text is built from
 * rectangles and lines from discs, and both end in the same pixel setter, which clips to the
 * picture and blends, so callers may draw across the edges. Later drawing covers earlier drawing.
 * Encoding reads the buffer without changing it, packs the rows with zlib and wraps them in
 * checksummed chunks.
 */
#include "sandbox/picture.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace velorin::sandbox {
namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Each row must hold kGlyphWidth characters, as drawText reads that many without looking for the
// string's end; '#' marks a lit pixel.
struct Glyph {
  char character;
  std::array<const char*, kGlyphHeight> rows;
};

// A small pixel font of our own: capitals, digits and a few signs.
constexpr Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {':', {"     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "}},
    {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
};

// The cast to unsigned char matters: toupper is undefined for the negative values that a plain
// char can have. Returns null for a character the font lacks.
const Glyph* glyphOf(char character) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  for (const Glyph& glyph : kFont)
    if (glyph.character == upper) return &glyph;
  return nullptr;
}

// Highest byte first, as PNG stores its numbers: 0x01020304 becomes the bytes 01 02 03 04.
void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers the type and the data, so the two
// are joined before crc32 runs.
void appendChunk(std::string& out, std::string_view type, std::string_view data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

std::uint8_t blend(std::uint8_t under, std::uint8_t over, double coverage) {
  // The subtraction is done in int, so it may go below zero: from 200 towards 100 at a coverage of
  // 0.25 gives 175. A coverage from 0 to 1 keeps the result within a byte.
  return static_cast<std::uint8_t>(std::lround(under + (over - under) * coverage));
}

}  // namespace

// Finds the strongest and the second channel from the hue's 60-degree sector, then lifts all three
// to the lightness. Hue 30 at full saturation and lightness 0.5 has chroma 1, sector 0.5 and
// second 0.5, which gives 255, 128, 0.
Colour colourFromHue(double hue, double saturation, double lightness) {
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  // The remainder makes 360 the same as 0, which is red.
  const double sector = std::fmod(hue, 360.0) / 60.0;
  const double second = chroma * (1 - std::abs(std::fmod(sector, 2.0) - 1));
  double red = 0, green = 0, blue = 0;
  switch (static_cast<int>(sector)) {
    case 0:
      red = chroma, green = second;
      break;
    case 1:
      red = second, green = chroma;
      break;
    case 2:
      green = chroma, blue = second;
      break;
    case 3:
      green = second, blue = chroma;
      break;
    case 4:
      red = second, blue = chroma;
      break;
    default:
      red = chroma, blue = second;
      break;
  }
  // Puts the lightness midway between the strongest and the weakest channel.
  const double base = lightness - chroma / 2;
  const auto channel = [base](double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround((value + base) * 255), 0L, 255L));
  };
  return {channel(red), channel(green), channel(blue)};
}

Picture::Picture(int width, int height, Colour background, std::uint8_t alpha)
    : _width(width), _height(height) {
  // Checked before the resize, where a negative size would turn into a huge unsigned one.
  if (width <= 0 || height <= 0) throw std::invalid_argument("a picture needs a size");
  _pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < _pixels.size(); i += 4) {
    _pixels[i] = background.red;
    _pixels[i + 1] = background.green;
    _pixels[i + 2] = background.blue;
    _pixels[i + 3] = alpha;
  }
}

// Points outside the picture are ignored. `alpha` serves as the coverage of the new colour over
// the old one, whatever the old pixel's own alpha was.
void Picture::set(int x, int y, Colour colour, std::uint8_t alpha) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  auto* pixel = &_pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) +
                          static_cast<std::size_t>(x)) *
                         4];
  const double coverage = alpha / 255.0;
  pixel[0] = blend(pixel[0], colour.red, coverage);
  pixel[1] = blend(pixel[1], colour.green, coverage);
  pixel[2] = blend(pixel[2], colour.blue, coverage);
  // Keeps the larger alpha, so drawing never makes a pixel more transparent: a soft edge of 128
  // leaves an opaque pixel at 255.
  pixel[3] = std::max(pixel[3], alpha);
}

void Picture::fillRectangle(int left, int top, int width, int height, Colour colour) {
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      set(x, y, colour);
}

void Picture::fillCircle(double centreX, double centreY, double radius, Colour colour,
                         double thickness) {
  // The box reaches a pixel beyond the radius on each side to take in the soft edge; pixels with
  // no coverage are dropped below.
  for (int y = static_cast<int>(centreY - radius) - 1; y <= centreY + radius + 1; ++y) {
    for (int x = static_cast<int>(centreX - radius) - 1; x <= centreX + radius + 1; ++x) {
      // Measured from the middle of the pixel, hence the 0.5.
      const double distance = std::hypot(x + 0.5 - centreX, y + 0.5 - centreY);
      // Edge pixels are blended by how far inside they lie, so small faces look round.
      double coverage = std::clamp(radius - distance + 0.5, 0.0, 1.0);
      // The inner edge is softened like the outer one. With radius 10 and thickness 2, a pixel at
      // distance 9 is fully covered, and one at 8 or 10 half.
      if (thickness > 0)
        coverage = std::min(coverage, std::clamp(distance - (radius - thickness) + 0.5, 0.0, 1.0));
      if (coverage > 0) set(x, y, colour, static_cast<std::uint8_t>(std::lround(coverage * 255)));
    }
  }
}

// Stamps discs about half a pixel apart, which gives the line round ends: a length of 10 takes 21
// discs. The discs overlap, so soft edge pixels are blended several times and come out more solid
// than those of a single disc.
void Picture::drawLine(double x0, double y0, double x1, double y1, double width, Colour colour) {
  // At least 1, so that a line between equal points still has two steps and t never divides by
  // zero.
  const double length = std::max(1.0, std::hypot(x1 - x0, y1 - y0));
  const int steps = static_cast<int>(length * 2);
  for (int step = 0; step <= steps; ++step) {
    const double t = static_cast<double>(step) / steps;
    fillCircle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, colour);
  }
}

void Picture::drawText(std::string_view text, int left, int top, int scale, Colour colour) {
  int x = left;
  for (const char character : text) {
    if (const Glyph* glyph = glyphOf(character)) {
      for (int row = 0; row < kGlyphHeight; ++row)
        for (int column = 0; column < kGlyphWidth; ++column)
          if (glyph->rows[row][column] == '#')
            fillRectangle(x + column * scale, top + row * scale, scale, scale, colour);
    }
    // Moves on for unknown characters too. The step is per byte, so a UTF-8 character of two bytes
    // leaves two blanks, and a line break is one more blank.
    x += (kGlyphWidth + 1) * scale;
  }
}

int Picture::textWidth(std::string_view text, int scale) {
  if (text.empty()) return 0;
  // Leaves out the gap after the last character: two characters at scale 2 take 2 * 6 * 2 - 2 = 22
  // pixels. Without the test above, an empty text would get a negative width.
  return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

std::string Picture::png() const {
  // Every row starts with filter type 0 (none).
  std::string raw;
  const std::size_t rowBytes = static_cast<std::size_t>(_width) * 4;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(_height));
  for (int y = 0; y < _height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&_pixels[static_cast<std::size_t>(y) * rowBytes]),
               rowBytes);
  }
  // compressBound gives the room needed in the worst case. compress2 reads packedSize as that room
  // and overwrites it with the size used, to which `packed` is then cut; otherwise spare zero
  // bytes would end up in the IDAT chunk.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK)
    throw std::runtime_error("the picture could not be compressed");
  packed.resize(packedSize);

  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(_width));
  appendBigEndian(header, static_cast<std::uint32_t>(_height));
  // The length is given because the literal holds zero bytes, at the first of which the string
  // would otherwise stop. With the two sizes, the header comes to 13 bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, no interlace

  std::string out("\x89PNG\r\n\x1a\n", 8);
  // PNG wants IHDR first and IEND, which has no data, last.
  appendChunk(out, "IHDR", header);
  appendChunk(out, "IDAT", packed);
  appendChunk(out, "IEND", "");
  return out;
}

}  // namespace velorin::sandbox
