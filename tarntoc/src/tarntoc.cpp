// tarntoc: the catalogue's interface module.
//
// Owns the process-wide state of the catalogue (message and event handlers, the error
// number, the dry-run flags) and the interface calls that create, open, read, walk,
// write, dump and release a table of contents, and that turn an error number into text.
// Offers the other catalogue modules the message line, call traces and the exception
// guard (tarntoc_internal.h).  The records themselves and the file format belong to
// tarntoc_util; merging and purging to their own modules.  Never ends the process except
// on exhausted memory.

#include "tarntoc.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "subs_quote.h"
#include "subs_message.h"
#include "tarntoc_files.h"
#include "tarntoc_internal.h"
#include "tarntoc_util.h"

namespace {

// Implements the catalogue calls as thin shells around the reader and writer of tarntoc_util: they
// check arguments, delegate, and report the outcome both as a result and in tarntoc_errno. A call
// opens a Tarntoc_trace first, because that may clear tarntoc_errno, and sets its error after
// that. A table of contents from Tarntoc_new_toc or an open call belongs to the caller until
// Tarntoc_free_toc, and owns its input stream until Tarntoc_close_toc or the release. Messages go
// through one process-wide handler, and the dump calls only print what a table holds.
void default_message_handler(int, const char *) {}

int default_event_handler()
{
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "++++ Event Handler()\n");
    return 0;
}

// Indexed by error number in Tarntoc_perror, so the order has to match the numbering of the error
// codes.
constexpr const char *kErrorTexts[] = {
    "Successful",
    "File open failed.",
    "Invalid table of contents file.",
    "Invalid argument to function.",
    "Memory allocation error.",
    "Table of contents incompatible with reader.",
    "Table of contents appears corrupt.",
    "Invalid I/O stream.",
    "Attempting to write to a closed I/O stream.",
    "File read error.",
    "Unexpected start of model record in table of contents.",
    "Unexpected field in table of contents.",
    "Invalid model or model not found.",
    "Invalid platform or platform not found.",
    "Invalid model version or version not found.",
    "Invalid KVL_HOME or directory not found.",
    "Interrupt detected during generate.",
    "Table of contents generation failed.",
    "TAVRE interface initialization error",
    "General Error",
};
// Stops the build when an error code is added without its text, which would otherwise let
// Tarntoc_perror index past the end. It compares the number of entries only, not their order.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == TARNTOC_ERROR_COUNT);

// Texts of the TOC header keep at most this many characters.
constexpr size_t kHeaderTextMax = 255;

}  // namespace

// Copied into each TOC that Tarntoc_new_toc or open_stream creates. A later change affects new
// TOCs only; an existing one is changed with Tarntoc_set_modelsource.
std::string msource;

Tarntoc_message_handler Tarntoc_MessageHandler = default_message_handler;
Tarntoc_event_handler Tarntoc_EventHandler = default_event_handler;
int tarntoc_errno = 0;
// Taken from the TOC's failed_line when a header is refused or a model read fails. open_stream and
// Tarntoc_read_model set it to 0 before they start reading, so it is meaningful only right after
// one of those failures.
int tarntoc_error_line = 0;
int tarntoc_interrupted = 0;
int tarntoc_read_version = 0;
int no_purge = 0;
int purge_generate = 0;

// ---------------------------------------------------------------------------------------
// Messages, traces and the guard

void Tarntoc_message(int level, const char *format, ...) noexcept
{
    // Read once into a local, so the handler that is tested is also the one that is called. With
    // no handler or the default one the text would be thrown away, so the formatting is skipped
    // altogether.
    Tarntoc_message_handler handler = Tarntoc_MessageHandler;
    if (!handler || handler == default_message_handler)
        return;
    va_list args;
    va_start(args, format);
    subs_vmessage(handler, level, format, args);
    va_end(args);
}

// Only a trace of kind Interface clears the error number; the other kind leaves an error already
// noted in place. The clearing comes before the message, and the arrow (---> or >>>>) shows which
// kind was entered.
Tarntoc_trace::Tarntoc_trace(const char *name, Kind kind) : name_(name), kind_(kind)
{
    if (kind_ == Interface)
        tarntoc_errno = TARNTOC_OK;
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "%s%s\n", kind_ == Interface ? "---> " : ">>>> ", name_);
}

Tarntoc_trace::~Tarntoc_trace()
{
    // Runs after the call's result: the system's reason of a failure stays in errno.
    int error = errno;
    // The return expression has been evaluated by now, so the number in parentheses is the one the
    // call leaves behind. The handler may do output of its own and change errno, hence the copy
    // taken before and put back after.
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "%s%s (%d)\n", kind_ == Interface ? "<--- " : "<<<< ", name_,
                    tarntoc_errno);
    errno = error;
}

// Turns a caught failure into an error number. For exhausted memory Tarntoc_util_fatal is called
// first, so the assignment after it counts only if that call returns.
void Tarntoc_guard_failed(bool out_of_memory)
{
    if (out_of_memory) {
        Tarntoc_util_fatal("Fatal Error: Can not allocate memory ( size = 0 )\n", 5);
        tarntoc_errno = TARNTOC_E_MEMORY;
    } else {
        tarntoc_errno = TARNTOC_E_GENERAL;
    }
}

// ---------------------------------------------------------------------------------------
// Messages and errors

void Tarntoc_set_message_handler(Tarntoc_message_handler handler)
{
    // This call has no Tarntoc_trace, so it clears the error number itself.
    tarntoc_errno = TARNTOC_OK;
    // A null handler does not switch messages off: the current handler stays, and it receives the
    // "not enabled" line. A new handler is installed before the message, so the confirmation is
    // the first thing it gets from this call.
    if (handler) {
        Tarntoc_MessageHandler = handler;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Message Handler enabled.\n");
    } else {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Message handler not enabled, message_handler = NULL\n");
    }
}

// The buffer must have room for TARNTOC_PERROR_SIZE characters; snprintf cuts longer text and
// still terminates it. A number outside the table is put into the text, so -1 gives "Unknown error
// number (-1)". Returns the caller's buffer, or null when there is none, and leaves tarntoc_errno
// alone, so that variable can be passed in directly.
char *Tarntoc_perror(int number, char *buffer)
{
    if (!buffer)
        return nullptr;
    if (number >= 0 && number < TARNTOC_ERROR_COUNT)
        std::snprintf(buffer, TARNTOC_PERROR_SIZE, "%s", kErrorTexts[number]);
    else
        std::snprintf(buffer, TARNTOC_PERROR_SIZE, "Unknown error number (%d)", number);
    return buffer;
}

// ---------------------------------------------------------------------------------------
// Creating, opening, reading and releasing

tarntoc_toc *Tarntoc_new_toc(void)
{
    return Tarntoc_guard<tarntoc_toc *>(nullptr, [] {
        Tarntoc_trace trace("Tarntoc_new_toc");
        auto toc = std::make_unique<tarntoc_toc>();
        toc->model_source = msource;
        // The smart pointer gives the TOC up only at the very end, so an exception while the
        // source is being copied still destroys it. From here the caller owns it and hands it back
        // to Tarntoc_free_toc.
        return toc.release();
    });
}

// Takes the address of the caller's pointer so that it can be set to null, which makes a second
// call with the same variable an ordinary TARNTOC_E_NO_TOC instead of a double release. Other
// copies of the pointer are not cleared.
void Tarntoc_free_toc(tarntoc_toc **toc)
{
    Tarntoc_trace trace("Tarntoc_free_toc");
    if (!toc || !*toc) {
        tarntoc_errno = TARNTOC_E_NO_TOC;
        return;
    }
    // Takes over the TOC at once; the record is destroyed at the end of the function, after its
    // stream has been closed.
    std::unique_ptr<tarntoc_toc> owned(*toc);
    *toc = nullptr;
    // A read that was given up leaves its file open; it goes with the TOC.
    if (owned->file.stream)
        std::fclose(owned->file.stream);
}

namespace {

// Shared body of the four setters below, which pick the string to change with a pointer to member.
// The argument name appears only in the message for a null value, and setting_format must contain
// exactly one %s, for the value. On either null argument nothing is changed.
int set_header_text(tarntoc_toc *toc, const char *value, std::string tarntoc_toc::*field, const char *argument,
                    const char *setting_format)
{
    if (!toc) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"toc\" = NULL\n");
        return tarntoc_errno = TARNTOC_E_NO_TOC;
    }
    if (!value) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"%s\" = NULL\n", argument);
        return tarntoc_errno = TARNTOC_E_ARGUMENT;
    }
    // The message shows the whole value, while the field keeps at most kHeaderTextMax characters:
    // a text of 300 is printed in full and stored as its first 255. An empty string is accepted
    // and clears the field.
    Tarntoc_message(TARNTOC_LEVEL_INFO, setting_format, value);
    (toc->*field).assign(value, strnlen(value, kHeaderTextMax));
    return TARNTOC_OK;
}

}  // namespace

int Tarntoc_set_media_title(tarntoc_toc *toc, const char *new_media_title)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_set_media_title");
        return set_header_text(toc, new_media_title, &tarntoc_toc::media_title, "new_media_title",
                               "Info: Setting media title to \"%s\"\n");
    });
}

int Tarntoc_set_pip(tarntoc_toc *toc, const char *new_pip)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_set_pip");
        return set_header_text(toc, new_pip, &tarntoc_toc::install_pip, "new_pip", "Info: Setting pip to \"%s\"\n");
    });
}

int Tarntoc_set_release(tarntoc_toc *toc, const char *new_release)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_set_release");
        return set_header_text(toc, new_release, &tarntoc_toc::release, "new_release",
                               "Info: Setting release to \"%s\"\n");
    });
}

int Tarntoc_set_modelsource(tarntoc_toc *toc, const char *new_source)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_set_modelsource");
        // Replaces the source that the TOC took over from msource when it was created.
        return set_header_text(toc, new_source, &tarntoc_toc::model_source, "new_source",
                               "Info: Setting model source as \"%s\"\n");
    });
}

namespace {

// Reads the header of an open TOC stream into a new TOC that keeps the stream; closes the
// stream and answers none when the header is refused.
tarntoc_toc *open_stream(FILE *stream, const char *root, const char *name)
{
    auto toc = std::make_unique<tarntoc_toc>();
    toc->model_source = msource;
    toc->file.stream = stream;
    // Tarntoc_read_model wants both the stream and this flag; Tarntoc_close_toc resets the two
    // together.
    toc->file.open = 1;
    toc->file.filename = name ? name : "";
    toc->file.kvl_home = root ? root : "";
    tarntoc_error_line = 0;
    // The order matters. The failed line is copied while the TOC still exists, Tarntoc_free_toc
    // then closes the stream and destroys the TOC, and the error number is set last because the
    // trace inside Tarntoc_free_toc can reset it.
    auto refuse = [&](int error) -> tarntoc_toc * {
        tarntoc_error_line = toc->file.failed_line;
        tarntoc_toc *failed = toc.release();
        Tarntoc_free_toc(&failed);
        tarntoc_errno = error;
        return nullptr;
    };

    int version = Tarntoc_util_read_toc_version(toc.get());
    // Only version result 1 goes on to the header. The negative results each have their own
    // message: -1 for a missing identification number, -2 for a version this reader does not
    // accept, -3 for an empty file.
    switch (version) {
    case 1:
        break;
    case -1:
        Tarntoc_message(TARNTOC_LEVEL_ERROR,
                        "Error: Table of contents file does not contain identification number.\n");
        return refuse(TARNTOC_E_CORRUPT);
    case -2:
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Table of contents file version (%d) is not\n",
                        toc->file.read_version);
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "       compatible with reader version (%d).\n", 1);
        return refuse(TARNTOC_E_INCOMPATIBLE);
    case -3:
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Table of contents file is empty.\n");
        return refuse(TARNTOC_E_CORRUPT);
    // Any other result, 0 for example, is refused as corrupt too, with the raw result in the
    // message.
    default:
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Unknown table of contents read error (%d)\n", version);
        return refuse(TARNTOC_E_CORRUPT);
    }
    // The header reader's own error number is passed on unchanged.
    if (int error = Tarntoc_util_read_header_data(toc.get()))
        return refuse(error);
    Tarntoc_util_read_edav_data(toc.get());
    // Clears whatever the reading steps may have left in the error number, so a non-null result
    // from here comes with TARNTOC_OK.
    tarntoc_errno = TARNTOC_OK;
    return toc.release();
}

}  // namespace

tarntoc_toc *Tarntoc_open_toc(const char *root, const char *path)
{
    return Tarntoc_guard<tarntoc_toc *>(nullptr, [&]() -> tarntoc_toc * {
        Tarntoc_trace trace("Tarntoc_open_toc");
        // Anything but a regular file (a directory, a FIFO) is refused at once.
        FILE *stream = path && *path ? Tarntoc_files_open(path) : nullptr;
        if (!stream) {
            // A null path, an empty one and a file that can't be opened all end in this same
            // error.
            tarntoc_errno = TARNTOC_E_OPEN;
            return nullptr;
        }
        return open_stream(stream, root, path);
    });
}

// The TOC takes over the caller's stream. A refused header closes it, and after a successful open
// Tarntoc_close_toc or Tarntoc_free_toc does, so the caller must not close it as well. The root
// and name are only recorded in the TOC, and null stands for an empty text.
tarntoc_toc *Tarntoc_open_toc_stream(FILE *stream, const char *root, const char *name)
{
    return Tarntoc_guard<tarntoc_toc *>(nullptr, [&]() -> tarntoc_toc * {
        Tarntoc_trace trace("Tarntoc_open_toc_stream");
        if (!stream) {
            tarntoc_errno = TARNTOC_E_OPEN;
            return nullptr;
        }
        return open_stream(stream, root, name);
    });
}

// Null has two meanings: the call failed, or the reader reported no error but delivered no model.
// Callers have to look at tarntoc_errno to tell them apart.
tarntoc_model *Tarntoc_read_model(tarntoc_toc *toc)
{
    return Tarntoc_guard<tarntoc_model *>(nullptr, [&]() -> tarntoc_model * {
        Tarntoc_trace trace("Tarntoc_read_model");
        // A TOC that never had a file has no stream; one whose file was closed is closed.
        if (!toc || (!toc->file.stream && toc->file.filename.empty())) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: TOC (or filehandle) is NULL.\n");
            tarntoc_errno = TARNTOC_E_NO_TOC;
            return nullptr;
        }
        // Reached only with a TOC that has a stream or a file name, so a file closed earlier is
        // reported as closed and not as a missing TOC.
        if (!toc->file.open || !toc->file.stream) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: File handle is closed.\n");
            tarntoc_errno = TARNTOC_E_CLOSED;
            return nullptr;
        }
        tarntoc_model *model = nullptr;
        // Reset after the argument checks, so that a failure below leaves this read's line and not
        // one from an earlier call.
        tarntoc_error_line = 0;
        if (int error = Tarntoc_util_read_model(toc, &model)) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Table of contents model read failed.\n");
            tarntoc_errno = error;
            tarntoc_error_line = toc->file.failed_line;
            return nullptr;
        }
        return model;
    });
}

// Gives up only the file; the TOC and the records read so far stay usable for walking, writing and
// dumping. A second call finds no stream and returns TARNTOC_E_NO_TOC.
int Tarntoc_close_toc(tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_close_toc");
    if (!toc || !toc->file.stream)
        return tarntoc_errno = TARNTOC_E_NO_TOC;
    std::fclose(toc->file.stream);
    // Without this, Tarntoc_free_toc would close the same stream a second time.
    toc->file.stream = nullptr;
    toc->file.open = 0;
    return TARNTOC_OK;
}

// ---------------------------------------------------------------------------------------
// Writing and walking

int Tarntoc_write_toc(tarntoc_toc *toc, FILE *stream)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_write_toc");
        if (!toc) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: TOC is NULL.\n");
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        }
        if (!stream) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: NULL file handle.\n");
            return tarntoc_errno = TARNTOC_E_ARGUMENT;
        }
        int result = Tarntoc_util_write_toc(stream, toc);
        if (result != TARNTOC_OK)
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Write error occurred (%d)\n", result);
        // Result and error number are set together, success included, so a caller may check either
        // one.
        return tarntoc_errno = result;
    });
}

// Writes through a Tarntoc_files_replace, which takes the finished output over with commit or
// drops it with discard. Callers that already hold an open stream use Tarntoc_write_toc instead.
int Tarntoc_write_toc_file(tarntoc_toc *toc, const char *path)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_write_toc_file");
        if (!toc) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: TOC is NULL.\n");
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        }
        if (!path || !*path) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"path\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_ARGUMENT;
        }
        // errno keeps the system's reason for the caller's message.
        Tarntoc_files_replace file;
        FILE *stream = file.open(path) ? file.stream() : nullptr;
        if (!stream) {
            // Saved because the message handler runs next and may change errno.
            int error = errno;
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Can not open file for write: %s\n",
                            subs_quote(file.temporary().empty() ? path : file.temporary(), kSubsQuotePathLimit).c_str());
            errno = error;
            return tarntoc_errno = TARNTOC_E_OPEN;
        }
        int result = Tarntoc_util_write_toc(stream, toc);
        // Commit is tried only after the whole table was written without error. A commit that
        // fails is reported as a stream error and goes through the same clean-up as a failed
        // write.
        if (result == TARNTOC_OK && !file.commit())
            result = TARNTOC_E_STREAM;
        if (result != TARNTOC_OK) {
            // Taken before discard and the message, since both can overwrite the reason for the
            // failure.
            int error = errno;
            file.discard();
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Write error occurred (%d)\n", result);
            errno = error;
        }
        return tarntoc_errno = result;
    });
}

// A nonzero first starts the walk over, and 0 goes on from the previous call. The caller passes no
// position, so two walks interleaved over one TOC would disturb each other.
tarntoc_model *Tarntoc_next_model(tarntoc_toc *toc, int first)
{
    Tarntoc_trace trace("Tarntoc_next_model");
    if (!toc) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: TOC is NULL.\n");
        tarntoc_errno = TARNTOC_E_NO_TOC;
        return nullptr;
    }
    return toc->models.next(first != 0);
}

// ---------------------------------------------------------------------------------------
// Dumps

namespace {

// Returns a pointer into the given string, so the result is good only while that string exists
// unchanged.
const char *or_none(const std::string &text)
{
    return text.empty() ? "<empty>" : text.c_str();
}

template <class Rec>
const char *name_or_none(const Rec *record)
{
    return record ? record->name.c_str() : "<none>";
}

// Prints one model as a tree, each level indented two more spaces than the one above. Platforms
// and version names appear at either detail level; marks, groups, timing versions, marketing and
// core service records only when detail is nonzero.
void dump_model(FILE *out, const tarntoc_model &model, int detail, int indent)
{
    std::string pad(static_cast<size_t>(indent), ' ');
    const char *function = name_or_none(model.function);
    const char *subfunction = model.function ? model.function->description.c_str() : "<none>";
    if (model.alias.empty())
        std::fprintf(out, "%s%s (%s:%s:%s:%s)\n", pad.c_str(), model.name.c_str(), model.install_name.c_str(),
                     function, subfunction, model.title.c_str());
    else
        std::fprintf(out, "%s%s (alias=%s) (%s:%s:%s:%s)\n", pad.c_str(), model.name.c_str(), model.alias.c_str(),
                     model.install_name.c_str(), function, subfunction, model.title.c_str());
    if (detail) {
        std::fprintf(out, "%s  mark: %d\n%s  groups:", pad.c_str(), model.mark, pad.c_str());
        for (const std::string &group : model.groups)
            std::fprintf(out, " %s", group.c_str());
        std::fputc('\n', out);
    }
    for (const auto &platform : model.platforms) {
        std::fprintf(out, "%s  platform %s\n", pad.c_str(), name_or_none(platform->data));
        for (const auto &version : platform->versions) {
            std::fprintf(out, "%s    version %s\n", pad.c_str(), version->name.c_str());
            // Without detail a version is just its name; the rest of this loop body belongs to the
            // detailed dump.
            if (!detail)
                continue;
            std::fprintf(out, "%s      mark: %d\n", pad.c_str(), version->mark);
            for (const auto &timing : version->timing_versions)
                std::fprintf(out, "%s      timing version %s (%s)\n", pad.c_str(), timing->name.c_str(),
                             name_or_none(timing->vendor));
            for (const marketing_data *record : version->marketing)
                std::fprintf(out, "%s      marketing %s\n", pad.c_str(), record->name.c_str());
            for (const core_service_data *record : version->core_services)
                std::fprintf(out, "%s      core service %s %s\n", pad.c_str(), record->name.c_str(),
                             record->version.c_str());
        }
    }
}

// One summary line per table: the label padded to 20 characters, the number of records, and the
// free slots in parentheses. With 12 records and 4 free slots the line ends in ": 12 (4)".
template <class Rec>
void dump_count(FILE *out, const std::string &pad, const char *label, const tarntoc_table<Rec> &table)
{
    std::fprintf(out, "%s%-20s: %d (%d)\n", pad.c_str(), label, table.count(), table.free_slots());
}

// Lists the shared records of the TOC, table by table. The last number in the parentheses is the
// record's reference count, which helps to spot a record that nothing refers to.
void dump_records(FILE *out, const std::string &pad, const tarntoc_toc &toc, int detail)
{
    std::fprintf(out, "%sedav_data:\n", pad.c_str());
    for (const auto &r : toc.edav_table)
        std::fprintf(out, "%s  %s (%s:%s:%d)\n", pad.c_str(), r->name.c_str(), r->description.c_str(),
                     r->install_name.c_str(), r->references);
    std::fprintf(out, "%splatform_data:\n", pad.c_str());
    for (const auto &r : toc.platform_table)
        std::fprintf(out, "%s  %s (%s:%s:%s:%d:%d)\n", pad.c_str(), r->name.c_str(), r->description.c_str(),
                     r->lib_name.c_str(), r->install_name.c_str(), r->regenerate, r->references);
    // The edav and platform tables above are always listed; the remaining four need detail.
    if (!detail)
        return;
    std::fprintf(out, "%sfunction_data:\n", pad.c_str());
    for (const auto &r : toc.function_table)
        std::fprintf(out, "%s  %s (%s:%d)\n", pad.c_str(), r->name.c_str(), r->description.c_str(), r->references);
    std::fprintf(out, "%svendor_data:\n", pad.c_str());
    for (const auto &r : toc.vendor_table)
        std::fprintf(out, "%s  %s (%s:%d)\n", pad.c_str(), r->name.c_str(), r->description.c_str(), r->references);
    std::fprintf(out, "%score_service_data:\n", pad.c_str());
    for (const auto &r : toc.core_service_table)
        std::fprintf(out, "%s  %s (%s:%s:%d:%d)\n", pad.c_str(), r->name.c_str(), r->version.c_str(),
                     name_or_none(r->platform), r->versioned, r->references);
    std::fprintf(out, "%smarketing_data:\n", pad.c_str());
    for (const auto &r : toc.marketing_table)
        std::fprintf(out, "%s  %s (%s:%d:%d)\n", pad.c_str(), r->name.c_str(), r->description.c_str(),
                     r->significance, r->references);
}

}  // namespace

// With a null TOC the stream still gets a line saying so, followed by a blank line, besides the
// error result. A null stream leaves nowhere to write, so it gives TARNTOC_E_GENERAL without
// output. The order is fixed: header fields, table counts, shared records, then the models.
int Tarntoc_dump_toc(FILE *stream, tarntoc_toc *toc, int detail, int indent)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_dump_toc");
        if (!stream)
            return tarntoc_errno = TARNTOC_E_GENERAL;
        std::string pad(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
        if (!toc) {
            std::fprintf(stream, "%sNULL toc record passed to Tarntoc_dump_toc() function.\n\n", pad.c_str());
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        }
        // Stays valid for the whole call because pad isn't changed again.
        const char *p = pad.c_str();
        std::fprintf(stream, "%s%-20s: %d\n", p, "toc_version", toc->toc_version);
        std::fprintf(stream, "%s%-20s: %s\n", p, "release", toc->release.c_str());
        std::fprintf(stream, "%s%-20s: %d\n", p, "file.read_version", toc->file.read_version);
        std::fprintf(stream, "%s%-20s: %s\n", p, "file.filename", toc->file.filename.c_str());
        // An empty directory is shown as <empty>; the other texts in this block print as nothing
        // after the colon.
        std::fprintf(stream, "%s%-20s: %s\n", p, "file.kvl_home", or_none(toc->file.kvl_home));
        std::fprintf(stream, "%s%-20s: %d\n", p, "file.line_number", toc->file.line_number);
        std::fprintf(stream, "%s%-20s: %d\n", p, "file.num_models_read", toc->file.num_models_read);
        std::fprintf(stream, "%s%-20s: %d\n", p, "file.open", toc->file.open);
        std::fprintf(stream, "%s%-20s: %s\n", p, "model_source", toc->model_source.c_str());
        std::fprintf(stream, "%s%-20s: %s\n", p, "install_pip", toc->install_pip.c_str());
        dump_count(stream, pad, "edav_data", toc->edav_table);
        dump_count(stream, pad, "platform_data", toc->platform_table);
        dump_count(stream, pad, "function_data", toc->function_table);
        dump_count(stream, pad, "marketing_data", toc->marketing_table);
        dump_count(stream, pad, "vendor_data", toc->vendor_table);
        dump_count(stream, pad, "core_service_data", toc->core_service_table);
        std::fprintf(stream, "%s%-20s: %d\n", p, "models", toc->models.count());
        dump_records(stream, pad, *toc, detail);
        std::fprintf(stream, "%smodels:\n", p);
        for (const auto &model : toc->models)
            dump_model(stream, *model, detail, indent + 2);
        return TARNTOC_OK;
    });
}

int Tarntoc_dump_model(FILE *stream, tarntoc_model *model, int detail, int indent)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_dump_model");
        if (!stream)
            return tarntoc_errno = TARNTOC_E_GENERAL;
        // Clamped before its first use. As the width of %*s a negative number would pad by its
        // absolute value, -4 giving four spaces, and the cast to size_t in dump_model would turn
        // it into an enormous length.
        indent = indent > 0 ? indent : 0;
        if (!model) {
            std::fprintf(stream, "%*sNULL model record passed to Tarntoc_dump_model() function.\n\n", indent, "");
            // A missing model counts as a bad argument here, unlike the missing TOC in
            // Tarntoc_dump_toc, which has an error number of its own.
            return tarntoc_errno = TARNTOC_E_ARGUMENT;
        }
        dump_model(stream, *model, detail, indent);
        return TARNTOC_OK;
    });
}
