// XqhImageP.h - what the image modules share among themselves: the size check every
// reader makes before it allocates, colour lists, the colour cube that true-colour
// pictures are reduced to, and the hand-over of a reader's result.  Nothing outside the
// image sources includes it.
#ifndef TAVRE_XQHIMAGEP_H
#define TAVRE_XQHIMAGEP_H

#include "XqhImage.h"

#include <X11/xpm.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// True when an image of width x height is within the readers' limits; the product is
// then at most XQH_IMAGE_MAX_PIXELS and fits any size_t arithmetic that follows.
bool XqhImageSizeOk(long width, long height);

// A colour of 8-bit components with all three marked valid.
XColor XqhColor8(unsigned red, unsigned green, unsigned blue);

// Pictures with more colours than one byte can index are reduced to a cube of six
// levels per component (216 colours), each pixel to its nearest level.
constexpr int kXqhCubeLevels = 6;
constexpr int kXqhCubeColours = kXqhCubeLevels * kXqhCubeLevels * kXqhCubeLevels;
std::vector<XColor> XqhColourCube();
inline unsigned char XqhCubeIndex(unsigned red, unsigned green, unsigned blue)
{
    auto level = [](unsigned c) { return (c * (kXqhCubeLevels - 1) + 127) / 255; };
    return static_cast<unsigned char>((level(red) * kXqhCubeLevels + level(green)) * kXqhCubeLevels + level(blue));
}

// The result of an index reader, handed to the caller's out-parameters as XqMalloc'ed
// copies; false (and nothing handed over) when memory runs out.
struct XqhIndexImage {
    int width = 0, height = 0;
    std::vector<unsigned char> indices;
    std::vector<XColor> colours;
    int background = -1;
};
bool XqhHandOver(const XqhIndexImage &image, int *width, int *height, unsigned char **indices, XColor **colours,
                 int *count, int *background);

// An image record for the cache, XqMalloc'ed (cached images are freed only at exit).
XqhImage *XqhNewImage(int width, int height, XImage *image);

// The local file a source names: a "file://localhost/" prefix is removed keeping its last
// '/', a "localfile:" prefix is removed.
const char *XqhImageSourcePath(const char *source);

// Floyd-Steinberg dithering of a picture to black and white for screens of depth 1:
// white[i] is 1 for a white pixel, 0 for black.  An index beyond count is black.
void XqhDither(int width, int height, const unsigned char *indices, const XColor *colours, int count,
               unsigned char *white);

// Reads XPM text into an image of the XPM library after checking the sizes its values
// line claims; 1 on success (the caller frees the image with XpmFreeXpmImage).
int XqhXpmRead(const char *text, XpmImage *image);

#endif
