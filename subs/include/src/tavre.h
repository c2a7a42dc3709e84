/*
 * tavre.h - everything of the Tavre interface in one include: the shared types, the
 * public session-library functions, the client entry table, the model side and the data
 * block of function models.
 */
#ifndef TAVRE_H
#define TAVRE_H

#include "tvx_types.h"
#include "tvx.h"
#include "tvx_ep.h"
#include "tvk.h"
#include "tvx_fmodel.h"

#endif /* TAVRE_H */
