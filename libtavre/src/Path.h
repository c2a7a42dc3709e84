// Path: the library directory tree, the model-directory cache and the lists of settings.
#ifndef TAVRE_PATH_H
#define TAVRE_PATH_H

#include <cstdint>
#include <cstdio>

// "x86_linux": the platform word of every name that depends on the platform.
const char *tvxi_Path_GetPlatform();

// 1 when the product root holds bin, data, doc, lib, models, lib/x86_linux.lib and
// lib/bin; each missing one queues message 140 (all seven are tried).  0 for a null root.
int tvxi_Path_IsValidProductRoot(const char *Root);

// New texts on the checked heap (the caller frees them with TVX_FREE):
// the session's product root + "/lib/x86_linux.lib" (null while no root is set),
char *tvxi_Path_GetLibDir();
// ModelDir + "/x86_linux",
char *tvxi_Path_GetModelPlatformDir(const char *ModelDir);
// the directory that holds LibraryFile: ModelDir + "/x86_linux", else the product root's
// platform library directory; null when neither holds it or the name is not a plain file
// name.
char *tvxi_Path_GetMlbDir(const char *ModelDir, const char *LibraryFile);

// 1 when Dir + "/" + File is a regular file that opens for reading.
int tvxi_Path_FileExists(const char *Dir, const char *File);
// Opens Path for reading when it is a regular file; null otherwise (a directory, a FIFO or a
// device included, refused without waiting on it).
FILE *tvxi_Path_OpenForRead(const char *Path);

// 1 when Name may become one component of a path: no "/", no control character, and not
// "..".  Model names and versions from hosts and configuration files must pass it.
int tvxi_Path_IsSafeName(const char *Name);

// Splits a ":"-separated list: each element is trimmed, and the non-empty elements that Check
// accepts (Check may queue its own message) are kept in order.  The pointer array and the
// texts share one block on the checked heap: the caller frees *Array alone, with TVX_FREE.
// A null list, or one without an accepted element, gives count 0 and a null array.
void tvxi_Path_ListToArray(const char *List, int (*Check)(const char *Element), uint32_t *Count,
                           char ***Array);

// Opens the .mdl file of PhysicalName at Version through the model-directory cache (the
// search path, then root/models, then root/foundry).  Logical name and configuration file
// name only appear in messages.  On success *MdlPath gets the file's path and *ModelDir the
// model directory, fresh texts on the checked heap that the caller owns (either output may
// be null); the caller reads and closes the stream.  Null when not found: messages 128 per
// candidate directory, 129 per attempt under TracePath, 135 under Verbose.  A model found
// in one directory resolves only there for the rest of the session; one whose description
// could not be opened is not found again.
FILE *tvxi_Path_OpenMdl(const char *LogicalName, const char *PhysicalName, const char *Version,
                        const char *KvlFile, char **MdlPath, char **ModelDir);

// The template names of the configured models that are installed, built once per session
// (pruning the cache as it goes).  The names belong to the library until
// tvxi_Path_Release; a null array when there are none.
void tvxi_Path_GetTemplateNames(uint32_t *Count, const char ***Names);

// Frees the cache, the template-name list and the scratch text (session release, or a
// setting that changes where models are found).
void tvxi_Path_Release();

#endif
