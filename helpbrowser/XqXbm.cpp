// XqXbm.cpp - the XBM reader.  It is registered with the other readers so that the order
// of trying stays as the browser has always had it, but it reads nothing: an X bitmap in
// a help page shows the placeholder image.

#include "XqhImage.h"

XqhImage *XqhImageReadXbm(FILE *, XqhLayoutContext *)
{
    return nullptr;
}
