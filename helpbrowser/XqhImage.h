/* XqhImage.h - the images of "img" and "embed" tags: a registry of readers (XPM, JPEG,
 * PNG, XBM, X window dumps), the conversion of pixel indices and colours into an X image
 * for the screen, the cache of loaded images by source, the built-in placeholder, and
 * the placing of an image into the layout.
 *
 * Images belong to the cache for the life of the process: only the cache's end at exit
 * frees one, and the display items that show them never own them.  Readers work on a stdio stream and
 * need no X server; turning what they read into an X image needs the display of the
 * layout's draw context.
 */
#ifndef TAVRE_XQHIMAGE_H
#define TAVRE_XQHIMAGE_H

#include "Xqh.h"

#include <X11/Xlib.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A loaded image.  image is NULL only for the placeholder of a layout without a
 * display, which keeps the place of an image but shows nothing. */
typedef struct XqhImage {
    int width, height;
    XImage *image;
} XqhImage;

/* Reader kinds. */
#define XQH_READER_IMAGE 1   /* XqhImageFileReader */
#define XQH_READER_INDICES 2 /* XqhIndexReader */
#define XQH_READER_NAMED 3   /* XqhImageNameReader */

/* Kind 1: the image read from an open file, or NULL. */
typedef XqhImage *(*XqhImageFileReader)(FILE *file, XqhLayoutContext *layout);
/* Kind 2: 1 and width x height pixel indices (one byte per pixel, row after row), the
 * colours they index (red, green and blue valid, 16 bits each; count of them) and the
 * index drawn as the widget's background (-1 for none), all XqMalloc'ed for the caller;
 * 0 on failure, with nothing to free.  An index at or beyond count is shown black. */
typedef int (*XqhIndexReader)(FILE *file, int *width, int *height, unsigned char **indices, XColor **colours,
                              int *count, int *background, XqhLayoutContext *layout);
/* Kind 3: the image of a source name (the reader opens it itself), or NULL. */
typedef XqhImage *(*XqhImageNameReader)(const char *source, XqhLayoutContext *layout);

typedef void (*XqhReaderFunction)(void);

/* The resolver of image sources a widget may offer through its "resolveSrc" resource:
 * the source resolved against the widget's document, XtMalloc'ed for the caller (who
 * frees it with XtFree); NULL or an empty string places nothing. */
typedef char *(*XqhResolveSrcProc)(Widget widget, const char *source);

/* Registers a reader in front of the others (the newest is tried first).  The name is
 * not copied. */
void XqhImageAddReader(const char *name, int kind, XqhReaderFunction function);
/* Registers the built-in readers "xpm", "jpg", "png", "xbm", "xwd" in that order, so
 * they are tried xwd, xbm, png, jpg, xpm. */
void XqhImageInitBuiltinReaders(void);

/* The image of a source: from the cache for the identical source string, else read
 * from the local file it names and cached; the placeholder when nothing can read it
 * (failures are not cached).  Never NULL. */
XqhImage *XqhImageLoad(const char *source, XqhLayoutContext *layout);
XqhImage *XqhImageGetCached(const char *source);
void XqhImageSetCached(const char *source, XqhImage *image);

/* The place routine of "img" and "embed", and the placing of a loaded image at the
 * current position (inside an anchor with its frame). */
void XqhImageStartPlace(XqhPart *part, XqhLayoutContext *layout);
void XqhImagePlace(XqhPart *part, XqhImage *image, XqhLayoutContext *layout);

/* Pixel indices and colours as an image for the layout's screen (NULL without a display
 * or memory); XqMakePixmapFromZdata builds the X image itself on the default screen of
 * the display: at depth 1 dithered to black and white, at any other depth with each
 * colour allocated in the colour map and the background index drawn in the background
 * pixel.  The indices and colours stay the caller's. */
XqhImage *XqhMakeImageFromZdata(XqhLayoutContext *layout, int width, int height, const unsigned char *indices,
                                const XColor *colours, int count, int background);
XImage *XqMakePixmapFromZdata(Display *display, Colormap colormap, unsigned long backgroundPixel, int width,
                              int height, const unsigned char *indices, const XColor *colours, int count,
                              int background);

/* The built-in readers. */
XqhImage *XqhImageReadXpm(const char *source, XqhLayoutContext *layout);
int XqReadJPEG(FILE *file, int *width, int *height, unsigned char **indices, XColor **colours, int *count,
               int *background, XqhLayoutContext *layout);
int XqReadPNG(FILE *file, int *width, int *height, unsigned char **indices, XColor **colours, int *count,
              int *background, XqhLayoutContext *layout);
XqhImage *XqhImageReadXbm(FILE *file, XqhLayoutContext *layout);
int XqReadXwd(FILE *file, int *width, int *height, unsigned char **indices, XColor **colours, int *count,
              int *background, XqhLayoutContext *layout);

/* The largest image any reader accepts: each side at most 16384 pixels and at most 16M
 * pixels in all; image files of more than 64 MB are not opened. */
#define XQH_IMAGE_MAX_SIDE 16384
#define XQH_IMAGE_MAX_PIXELS (16L * 1024 * 1024)
#define XQH_IMAGE_MAX_FILE (64L * 1024 * 1024)

#ifdef __cplusplus
}
#endif

#endif
