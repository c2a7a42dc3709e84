// XqhImage.cpp - the place routine of "img" and "embed".  The image readers and their
// cache are not part of the browser yet: an image tag places nothing.

#include "Xqh.h"

void XqhImageStartPlace(XqhPart *, XqhLayoutContext *)
{
}
