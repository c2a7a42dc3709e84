// Config: the configuration files (.kvl), the record tokenizer and the model names.
#ifndef TAVRE_CONFIG_H
#define TAVRE_CONFIG_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One record of a .kvl or .mdl file: its key and the words after it.
struct ConfigRecord {
    uint32_t Line;                 // line where the record starts, from 1
    uint32_t KeyIndex;             // index of its key in the caller's key table
    std::vector<std::string> Args; // 0 to 10 words
};

// An open configuration or description file, closed however its reading ends.
struct ConfigFileCloser {
    void operator()(FILE *File) const { std::fclose(File); }
};
using ConfigFile = std::unique_ptr<FILE, ConfigFileCloser>;

// The record tokenizer of .kvl and .mdl files.  Keys are exactly 4 characters long and
// begin with "%" (anything else, or no key, is an internal error); letter case counts.
// Lines whose first word is not a key are skipped.  Words are separated by blanks, tabs,
// carriage returns and NUL bytes; a backslash at the end of a line joins the next line to
// the record.  A record of more than 10 words ("Too many arguments") is dropped and a word
// longer than 99 characters ("Argument too long") is cut, each with message 122 naming
// FileName.
//
// The stream is read line by line under the shared line cap (kSubsLineCap), and each
// record is handed to Visit as soon as its last line is read, so that reading takes no
// more memory than one line and one record, whatever the size of the file.  A line over
// the cap, or a read error, stops the reading with message 0 naming the file and the
// line.  1 when the whole stream was read, else 0.
using ConfigVisit = std::function<void(const ConfigRecord &Record)>;
int tvxi_Config_GetMdlTokens(FILE *Stream, const char *FileName, uint32_t KeyCount,
                             const char *const *Keys, const ConfigVisit &Visit);
// The same, appending the records to *Records in file order (for the tests and fuzzers).
int tvxi_Config_GetMdlTokens(FILE *Stream, const char *FileName, uint32_t KeyCount,
                             const char *const *Keys, std::vector<ConfigRecord> *Records);

// Reads the configuration files once per session: the listed files in order, then
// Root/data/x86_linux.kvl (message 89 when that cannot be opened).  The first definition
// of a logical name wins.  1 when models are known; 0 after message 121.
int tvxi_Config_FindKvlFiles(const char *Root, uint32_t Count, char *const *Files);

// The template of a logical name (also a name "model:version" that no file configures),
// found in the template table or created from the model's .mdl file, its library loaded.
// The template index when the template is usable, else -2.
uint32_t tvxi_Config_AliasGetTemplate(const char *LogicalName, uint32_t ApplicationType);

// Read-only lookup of a configured logical name: the outputs (each may be null; all are
// set to null first) are the library's texts, valid until tvxi_Config_Release.  The index
// of the name's usable template, else -2.
uint32_t tvxi_Config_AliasGetName(const char *LogicalName, const char **Name,
                                  const char **PhysicalName, const char **Version,
                                  const char **KvlFile);

// One (physical name, .mdl version) pair per record that added a name, in reading order.
// The arrays belong to the library until tvxi_Config_Release or the next added name.
void tvxi_Config_GetPhysicalNames(uint32_t *Count, const char *const **PhysicalNames,
                                  const char *const **Versions);

// Frees the model list and every text of it (session release, or a changed setting).
void tvxi_Config_Release();

#endif
