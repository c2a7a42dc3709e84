// TemplateSeam: the calls of the template module that the configuration reader makes.
//
// The calls are declared in Template.h; this header goes away with the stand-in.
#ifndef TAVRE_TEMPLATESEAM_H
#define TAVRE_TEMPLATESEAM_H

#include <cstdint>
#include <cstdio>

#include "Template.h"

#endif
