// Template: the template table, model description files and the registry of loaded model
// libraries.
#ifndef TAVRE_TEMPLATE_H
#define TAVRE_TEMPLATE_H

#include <cstdint>
#include <cstdio>

#include "Model.h"
#include "tvk.h"

// Template states.
enum TemplateState : uint32_t {
    kTemplateUsable = 0,
    kTemplateUnusable = 1, // being created, or unusable for the rest of the session
};

// Template flag bits, set by the per-template session commands.
enum TemplateFlag : uint32_t {
    kTemplateTraced = 0x2, // model tracing: entries are called through the tracing wrappers
};

// One physical model at one .mdl version.
struct TemplateRecord {
    uint32_t State;
    uint32_t Index;
    void *TemplateData;       // the template entry's ninth argument
    const char *PhysicalName; // owned by the configuration reader
    char *ModelDirectory;
    char *PlatformDirectory;
    char *MdlFile;
    char *LibraryFile;
    char *EntrySymbol;
    char *LoaderFile;
    char *LoaderSymbol;
    uint32_t LiveModels;
    FILE *TraceFile;
    uint32_t Flags;
    uint32_t LastLoggedModel;
    tvk_TemplateEntry_fn EntryAddress;
    // The two vectors live in blocks of their own, so that they keep their addresses when
    // the template table grows: model records point to them.
    EntryVector *CallVector;
    EntryVector *RawEntries;
    char *CommandText;
};

// The template table.
struct TemplateTable {
    uint32_t Capacity = 0;
    uint32_t Count = 0;
    TemplateRecord *Records = nullptr;
};

extern TemplateTable tvxi_Templates;

// Creates the template table (capacity 100) and then the model table (at Begin).
void tvxi_Template_CreateTable();
// Session release: releases every model, every template and forgets the loaded libraries
// (which stay loaded).
void tvxi_Template_ReleaseTable();
// The template of (PhysicalName, Version), or -2.
uint32_t tvxi_Template_SearchTable(const char *PhysicalName, const char *Version);
// A new template read from the open .mdl stream (the caller closes it); takes MdlFile and
// ModelDirectory.  Its index (unusable when reading or loading failed), or -2.
uint32_t tvxi_Template_Create(const char *LogicalName, const char *PhysicalName, const char *Version,
                              FILE *Mdl, char *MdlFile, uint32_t ApplicationType, char *ModelDirectory);
// Loads a model library and returns its template entry, or null after messages 30/92/95.
tvk_TemplateEntry_fn tvxi_Template_Load(const char *Directory, const char *LibraryFile, const char *EntrySymbol);
// The registry of loaded libraries, keyed by entry symbol: its use count (0 when absent);
// the entry after adding one use (null when not loaded); dropping one use (libraries are
// never closed).
uint32_t tvxi_Template_GetReferenceCount(const char *EntrySymbol);
tvk_TemplateEntry_fn tvxi_Template_IncrReferenceCount(const char *EntrySymbol);
uint32_t tvxi_Template_Unload(const char *EntrySymbol);

// The libraries that models load themselves (the loader service), kept beside the model
// libraries and keyed by the resolved path of the library file and the symbol, so that a
// model never receives another library's function of the same name.  They are never
// closed; the session's release forgets them.
// The address of Symbol in Directory/FileName with one use added: *PrevLoaded is 1 when
// the library was loaded for that symbol before (also when all its uses were dropped),
// else 0 and the library is opened now.  Null after messages 30 or 92 and 95.
tvx_Function tvxi_Template_LoaderLoad(const char *Directory, const char *FileName, const char *Symbol,
                                      uint32_t *PrevLoaded);
// The uses held of the libraries that provide Symbol (0 when none was loaded).
uint32_t tvxi_Template_LoaderGetReferenceCount(const char *Symbol);
// Drops one use of the newest library that provides Symbol and still has one.
void tvxi_Template_LoaderUnload(const char *Symbol);

#endif
