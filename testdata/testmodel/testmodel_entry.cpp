// The exported template entry of one copy of the test model library.  Each copy is built
// with its own TVXTM_ENTRY_SYMBOL (the %MLB record's third word, such as
// vx_tmodel01000) and forwards to the shared template entry.
#include "testmodel_internal.h"

#ifndef TVXTM_ENTRY_SYMBOL
#error "TVXTM_ENTRY_SYMBOL names the template entry of this copy"
#endif

#define TVXTM_STRING2_(x) #x
#define TVXTM_STRING_(x) TVXTM_STRING2_(x)

const char *const tvxtm_EntrySymbolName = TVXTM_STRING_(TVXTM_ENTRY_SYMBOL);

extern "C" __attribute__((visibility("default"))) uint32_t
TVXTM_ENTRY_SYMBOL(uint32_t ModelId, uint32_t ApplicationType, txvr_Model_GetService_fn GetService,
                   uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount,
                   const tvx_Function **Funcs, void **SessionData, void **TemplateData)
{
    return tvxtm::TemplateEntry(ModelId, ApplicationType, GetService, NamesCount, Names, FuncsCount, Funcs,
                                SessionData, TemplateData);
}
