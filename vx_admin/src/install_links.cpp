// install_links.cpp - the library's file-system furniture after an install: the
// directories, versioned links and generated files that version-data files ask for, the
// documentation links of documentation-data files, the removal of documents a delivery
// replaces, and the copies of the tool and the unzip program from which exported images
// are built.
//
// Every path a record names is relative to the library root and is walked from the open
// root one directory at a time (subs_rooted): an absolute path, a ".." component or a
// link leading outside the root is refused with a message, and links and removals act
// on the directory reached, never through a link in the last component.  A link whose
// target leads out of the library is refused as well: the target is resolved as the
// system resolves it, from the link's own directory through the links already there,
// and once every record is done each link is checked again, since a link made later
// can change where an earlier one leads.  Files that records read (templates, the help
// tags) are opened through the same resolution.  Directories are moved by rename, and
// nothing runs through a shell.  Link targets are kept as the records give them: a
// relative target stays relative to the link's directory.

#include "install.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "messages.h"
#include "subs_open.h"
#include "subs_quote.h"
#include "subs_remove.h"
#include "subs_replace.h"
#include "subs_rooted.h"
#include "utilities.h"

namespace {

// Traces of the documentation clean-up, on standard error at debug levels above 2.
void debug_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debug_trace(const char *format, ...)
{
    if (debug_level <= 2)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

std::string quoted(const std::string &path)
{
    return subs_quote(path, kSubsQuotePathLimit);
}

// A path named by a record, reached from the library root.
struct Place {
    SubsDirectory directory;  // the directory reached (of the path, or of its last component)
    std::string name;         // the last component, when the directory holding it was asked for
    std::string path;         // "<root>/<relative>", as messages show it
    std::string failed;       // the directory that could not be opened or made
    bool refused = false;     // the path may not be used; already said so
};

// The library of one step: its root held open while the step runs.
class Library {
public:
    Library() : root_path_(db_library_root()) { opened_ = root_.open(root_path_); }

    const std::string &root() const { return root_path_; }

    // The directory that holds relative (holder) or relative itself, made when missing
    // with create.  A refused path is reported unless quiet.
    Place reach(const std::string &relative, bool holder, bool create, bool quiet = false) const
    {
        Place place;
        place.path = root_path_ + "/" + relative;
        std::optional<std::vector<std::string>> parts = subs_relative_components(relative);
        if (!parts) {
            refuse(place, relative, quiet);
            return place;
        }
        if (holder) {
            place.name = parts->back();
            parts->pop_back();
        }
        if (!opened_) {
            place.failed = root_path_;
            return place;
        }
        place.directory = root_.open_below(*parts, create, &place.failed, 0755);
        if (!place.directory && errno == EXDEV)
            refuse(place, relative, quiet);
        return place;
    }

    // Whether a link at relative holding target would lead out of the library: the target
    // is read as the system reads it, from the link's directory (or from "/" when
    // absolute), one component at a time through the links already in the library.  A
    // target that does not exist yet counts as inside as far as its existing part does;
    // one that cannot be looked up counts as outside.
    bool leads_outside(const std::string &relative, const std::string &target) const
    {
        std::optional<std::vector<std::string>> link = subs_relative_components(relative);
        if (!link || target.empty())
            return !link.has_value();
        if (!opened_)
            return false;
        std::string path;
        if (target[0] != '/')
            for (std::size_t i = 0; i + 1 < link->size(); ++i)
                path += (*link)[i] + "/";
        path += target;
        SubsRoot::Resolved place;
        return !root_.resolve(path, place) || place.outside;
    }

    // Reads the file at relative through the links below the root only; false with errno
    // set (EXDEV: it leads outside).
    bool read(const std::string &relative, std::string &text) const
    {
        if (!opened_) {
            errno = ENOENT;
            return false;
        }
        return root_.read_file(relative, text);
    }

    // Opens a directory below the root that the tool itself names (doc, data, ...).
    SubsDirectory directory(const std::vector<std::string> &parts) const
    {
        return opened_ ? root_.open_below(parts, false) : SubsDirectory();
    }

private:
    static void refuse(Place &place, const std::string &relative, bool quiet)
    {
        place.refused = true;
        if (!quiet)
            tarn_messagef(0, "ERROR: Refusing a path outside the library: %s\n", quoted(relative).c_str());
    }

    std::string root_path_;
    SubsRoot root_;
    bool opened_ = false;
};

// A "manuals" directory where a link is to go: moved aside to "manuals_versionedfiles",
// or removed (never following a link inside it) when that directory already exists.
bool move_manuals_aside(int directory, const std::string &path)
{
    const std::string aside = "manuals_versionedfiles";
    std::string aside_path = path.substr(0, path.size() - std::strlen("manuals")) + aside;
    struct stat st;
    if (fstatat(directory, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        if (subs_remove_at(directory, "manuals", path) == 0)
            return true;
        tarn_messagef(0, "ERROR: Can't remove directory: %s\n", quoted(path).c_str());
        return false;
    }
    if (renameat(directory, "manuals", directory, aside.c_str()) == 0)
        return true;
    tarn_messagef(0, "ERROR: Can't move directory: %s -> %s\n", quoted(path).c_str(), quoted(aside_path).c_str());
    return false;
}

// Makes "<root>/<relative>" and every directory above it that is missing.
bool make_library_directory(const Library &library, const std::string &relative)
{
    Place place = library.reach(relative, false, true);
    if (place.refused)
        return false;
    if (!place.directory) {
        tarn_messagef(0, "ERROR: Could not create directory: %s\n", quoted(place.path).c_str());
        return false;
    }
    return true;
}

// Writes all of text to fd; false with errno set.
bool write_all(int fd, const std::string &text)
{
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes text to the file that place names: a temporary file made in the directory held
// (never through a link), written, synced and renamed over the name there, then the
// directory synced.  A file in the way keeps its access bits (never group- or
// world-writable); a new one is 0644.
bool replace_file(const Place &place, const std::string &text)
{
    const int directory = place.directory.fd();
    mode_t mode = 0644;
    struct stat st;
    if (fstatat(directory, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 0755;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = std::string(kSubsTempPrefix) + place.name + "." + std::to_string(getpid()) + "." +
                    std::to_string(attempt);
        fd = openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = write_all(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int error = errno;
    written = close(fd) == 0 && written;
    if (written && renameat(directory, temporary.c_str(), directory, place.name.c_str()) == 0)
        return fsync(directory) == 0;
    error = written ? errno : error;
    unlinkat(directory, temporary.c_str(), 0);
    errno = error;
    return false;
}

void refuse_outside(const std::string &path)
{
    tarn_messagef(0, "ERROR: Refusing a path outside the library: %s\n", quoted(path).c_str());
}

// %CMD: the output file generated from the template.  The template is read through links
// below the root only, so that no file from outside is copied into the library.
bool generate_file(const Library &library, const std::string &from, const std::string &to,
                   const std::string &replacement)
{
    Place source = library.reach(from, true, false);
    Place output = library.reach(to, true, false);
    if (source.refused || output.refused)
        return false;
    std::string text;
    if (!source.directory || !library.read(from, text)) {
        if (source.directory && errno == EXDEV)
            refuse_outside(from);
        else
            tarn_messagef(0, "ERROR: Could not read file: %s\n", quoted(source.path).c_str());
        return false;
    }
    if (!output.directory || !replace_file(output, install_fill_template(text, replacement))) {
        tarn_messagef(0, "ERROR: Could not write file: %s\n", quoted(output.path).c_str());
        return false;
    }
    return true;
}

// The name the platform's files carry on the medium and in the library.
const std::string &install_name_of(const platform_data &data)
{
    return data.install_name.empty() ? data.name : data.install_name;
}

bool selected(const platform_data &data)
{
    return (data.selected & 1) != 0;
}

int record_trace(int number, const KvdRecord &record)
{
    tarn_messagef(2, "  %03d: %s\n", number, subs_quote(kvd_data_to_string(record)).c_str());
    return number;
}

// The entries of an open directory, "." and ".." left out.
std::vector<std::string> entries_of(int directory)
{
    std::vector<std::string> names;
    int own = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    DIR *dir = own >= 0 ? fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            close(own);
        return names;
    }
    // The copy shares the position of the descriptor held, which an earlier listing left
    // at the end.
    rewinddir(dir);
    while (const dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

std::string last_component(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The number of a "#define" line as the "%d" it is written back with: out-of-range values
// are held at the limits of an int.
int define_number(const std::string &word)
{
    long value = std::strtol(word.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

bool is_integer(const std::string &word)
{
    std::size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
    return digits < word.size() && word.find_first_not_of("0123456789", digits) == std::string::npos;
}

} // namespace

// ---- Links ------------------------------------------------------------------------------

int install_build_link(const std::string &target, const std::string &link, int report)
{
    Library library;
    tarn_messagef(2, "       Creating link: %s -> %s\n", quoted(library.root() + "/" + link).c_str(),
                  quoted(target).c_str());
    Place place = library.reach(link, true, true);
    if (place.refused)
        return 1;
    if (!place.directory) {
        tarn_messagef(0, "ERROR: Can't build directory: %s\n", quoted(place.failed).c_str());
        return -1;
    }
    // A link out of the library would let the next archive unpacked under it write
    // anywhere the installing user may.
    if (library.leads_outside(link, target)) {
        refuse_outside(target);
        return 1;
    }
    const int directory = place.directory.fd();
    const char *name = place.name.c_str();
    bool replaced = false;
    struct stat st;
    if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (subs_read_link_at(directory, place.name) == target)
                return 0;
            if (unlinkat(directory, name, 0) != 0) {
                tarn_messagef(0, "ERROR: Can't remove file: %s\n", quoted(place.path).c_str());
                return -1;
            }
            replaced = true;
        } else if (S_ISDIR(st.st_mode)) {
            if (place.name == "manuals" && !move_manuals_aside(directory, place.path))
                return -1;
        } else if (unlinkat(directory, name, 0) != 0) {
            tarn_messagef(0, "**ERROR: Can't remove file: %s\n", quoted(place.path).c_str());
            return -1;
        }
    }
    if (symlinkat(target.c_str(), directory, name) == 0)
        return 0;
    if (report)
        tarn_messagef(0,
                      replaced ? "ERROR: Unable to update file %s to version %s\nbecause it is currently in use.\n"
                               : "ERROR: Unable to update file %s to version %s\nbecause it appears to be "
                                 "currently in use.\n",
                      quoted(place.path).c_str(), quoted(target).c_str());
    return 1;
}

int install_check_link(const std::string &target, const std::string &link, int warn)
{
    Library library;
    tarn_messagef(2, "Checking link: %s -> %s\n", quoted(library.root() + "/" + link).c_str(), quoted(target).c_str());
    Place place = library.reach(link, true, false, true);
    if (!place.directory)
        return 0;
    const int directory = place.directory.fd();
    const char *name = place.name.c_str();
    struct stat st;
    if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return 0;
    // A link made later on the way of this one can have turned it outside.
    std::optional<std::string> content = subs_read_link_at(directory, place.name);
    if (content && library.leads_outside(link, *content)) {
        refuse_outside(*content);
        if (unlinkat(directory, name, 0) != 0)
            tarn_messagef(0, "Can't remove link: %s\n", quoted(place.path).c_str());
        return -1;
    }
    if (fstatat(directory, name, &st, 0) == 0 || (errno != ENOENT && errno != ENOTDIR && errno != ELOOP))
        return 0;
    if (warn)
        tarn_messagef(0, "WARNING: Target of link does not exist:\n         %s -> %s\n", quoted(place.path).c_str(),
                      quoted(target).c_str());
    if (unlinkat(directory, name, 0) != 0) {
        tarn_messagef(0, "Can't remove link: %s\n", quoted(place.path).c_str());
        return 0;
    }
    return 1;
}

namespace {

// Removes the links below the directory held (relative: its path below the root, "" for
// the root) that lead out of the library as the system resolves them now; the number
// removed.  Directories are entered through their own entries only, never through a
// link.
int remove_links_out(const Library &library, int directory, const std::string &relative)
{
    int removed = 0;
    for (const std::string &name : entries_of(directory)) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            SubsDirectory below(openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (below)
                removed += remove_links_out(library, below.fd(), path);
            continue;
        }
        if (!S_ISLNK(st.st_mode))
            continue;
        // A link that cannot be read counts as leading out.
        std::optional<std::string> content = subs_read_link_at(directory, name);
        std::string target = content.value_or("");
        if (content && !library.leads_outside(path, target))
            continue;
        tarn_messagef(0, "ERROR: Refusing a link outside the library: %s -> %s\n",
                      quoted(library.root() + "/" + path).c_str(), quoted(target).c_str());
        if (unlinkat(directory, name.c_str(), 0) != 0)
            tarn_messagef(0, "Can't remove link: %s\n", quoted(library.root() + "/" + path).c_str());
        ++removed;
    }
    return removed;
}

} // namespace

int install_remove_links_out()
{
    Library library;
    SubsDirectory root = library.directory({});
    return root ? remove_links_out(library, root.fd(), "") : 0;
}

int install_update_links(TocHolder &holder)
{
    if (!holder.toc)
        return 0;
    Library library;
    int result = 0;
    int number = 0;
    for (const auto &data : holder.toc->platform_table) {
        if (!selected(*data))
            continue;
        const std::string &install = install_name_of(*data);
        const std::size_t refused = kvd_refused_count();
        if (file_read_platform_kvd(library.root(), install, "Processing library configuration file: %s\n").empty()) {
            tarn_messagef(0, "*** Error: No Platform KVD in: %s/data ***\n", quoted(library.root()).c_str());
            continue;
        }
        // A record refused where it was read is a directory, link or file not made.
        if (kvd_refused_count() != refused)
            result = 2;
        file_dump_kvd(kvd_db);
        for (const KvdRecord &record : kvd_db) {
            record_trace(++number, record);
            const std::size_t values = record.values.size();
            switch (record.key) {
            case KVD_LNK:
            case KVD_LVL:
                if (values >= 2 && install_build_link(record.value(0), record.value(1), 1) != 0)
                    result = 4;
                break;
            case KVD_DIR:
                if (!make_library_directory(library, record.value(0)))
                    result = 2;
                break;
            case KVD_PLT:
                if (_stricmp(record.value(0).c_str(), install.c_str()) != 0) {
                    tarn_warningf("ERROR: Platform mismatch in file: %s", quoted(record.file).c_str());
                    result = 1;
                }
                break;
            case KVD_CMD:
                if (values >= 3 && !generate_file(library, record.value(0), record.value(1), record.value(2)))
                    result = 3;
                break;
            default:
                break;
            }
        }
        tarn_message(2, "Post-processing links\n");
        for (const KvdRecord &record : kvd_db)
            if ((record.key == KVD_LNK || record.key == KVD_LVL) && record.values.size() >= 2 &&
                install_check_link(record.value(0), record.value(1), 1) < 0)
                result = 4;
    }
    return result;
}

// ---- Documents ----------------------------------------------------------------------

int install_update_doc()
{
    const std::string root = db_library_root();
    const std::size_t refused = kvd_refused_count();
    if (file_read_all_dvd(root, "Processing documentation configuration file: %s\n").empty()) {
        tarn_message(0, "Warning: No documentation files linked\n");
        return 1;
    }
    file_dump_kvd(dvd_db);
    tarn_message(2, "Processing DVD data:\n");
    int number = 0;
    for (const KvdRecord &record : dvd_db) {
        record_trace(++number, record);
        if (record.values.size() < 2)
            continue;
        if (record.key == KVD_DVO || record.key == KVD_DVR || record.key == KVD_LNK)
            install_build_link(record.value(0), record.value(1), record.key != KVD_DVO);
    }
    for (const KvdRecord &record : dvd_db) {
        if (record.values.size() < 2)
            continue;
        if (record.key == KVD_DVO || record.key == KVD_DVR || record.key == KVD_LNK)
            install_check_link(record.value(0), record.value(1), record.key != KVD_DVO);
    }
    return kvd_refused_count() != refused ? 2 : 0;
}

void install_remove_docs()
{
    const std::string product = banner ? banner->product_id : std::string();
    if (!install_owns_documents(product)) {
        debug_trace("Doc files unaffected by Product ID \"%s\"\nNo doc files removed\n", product.c_str());
        return;
    }
    Library library;
    const std::string doc_path = library.root() + "/doc";
    SubsDirectory doc = library.directory({"doc"});
    if (!doc)
        return;
    debug_trace("Removing old doc files in: %s\n", doc_path.c_str());
    for (const std::string &name : entries_of(doc.fd())) {
        const std::string path = doc_path + "/" + name;
        struct stat st;
        if (fstatat(doc.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            debug_trace("NOT Removing directory: %s\n", path.c_str());
            continue;
        }
        debug_trace("Removing doc file: %s\n", path.c_str());
        if (unlinkat(doc.fd(), name.c_str(), 0) != 0)
            tarn_messagef(0, "ERROR: Can't remove file: %s\n", quoted(path).c_str());
    }
}

void install_remove_html()
{
    Library library;
    SubsDirectory admin = library.directory({"doc", "admin"});
    SubsDirectory html(admin ? openat(admin.fd(), "html", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (html) {
        tarn_message(0, "Removing obsolete HTML files\n");
        // Only what lies directly in it: a directory inside goes only when it is empty.
        for (const std::string &name : entries_of(html.fd()))
            if (unlinkat(html.fd(), name.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
                unlinkat(html.fd(), name.c_str(), AT_REMOVEDIR);
        unlinkat(admin.fd(), "html", AT_REMOVEDIR);
    }
    SubsDirectory data = library.directory({"data"});
    if (!data)
        return;
    for (const std::string &path : get_file_list(library.root(), "data", "doc*.dvd")) {
        debug_trace("Removing DVD file: %s\n", path.c_str());
        unlinkat(data.fd(), last_component(path).c_str(), 0);
    }
}

void install_fix_vsb_HelpFileTags()
{
    Library library;
    Place tags = library.reach("doc/HelpFileTags", true, false, true);
    if (!tags.directory)
        return;
    // Read through links below the root only: a tags file that leads outside is not
    // copied into the library.
    std::string source = "doc/HelpFileTags";
    std::string text;
    bool read = library.read(source, text);
    if (!read && errno == ENOENT) {
        source = "doc/kelvane/html/HelpFileTags";
        read = library.read(source, text);
        if (!read && (errno == ENOENT || errno == ENOTDIR))
            return;
    }
    if (!read && errno == EXDEV) {
        refuse_outside(source);
        return;
    }
    if (!read || !replace_file(tags, install_rewrite_help_file_tags(text)))
        tarn_messagef(0, "fail to cp %s.fix %s\n", quoted(tags.path).c_str(), quoted(tags.path).c_str());
}

// ---- Texts ----------------------------------------------------------------------------

std::string install_fill_template(const std::string &text, const std::string &replacement)
{
    static const std::string marker = "TARGET";
    std::string out;
    out.reserve(text.size());
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t newline = text.find('\n', begin);
        std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        std::string line = text.substr(begin, end - begin);
        std::size_t at = line.find(marker);
        if (at != std::string::npos)
            line.replace(at, marker.size(), replacement);
        out += line;
        begin = end;
    }
    return out;
}

std::string install_rewrite_help_file_tags(const std::string &text)
{
    std::string out;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t newline = text.find('\n', begin);
        std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        std::string_view line(text.data() + begin, end - begin);
        std::vector<std::string> words = util_split_words(line, util_white_space);
        if (words.size() == 5 && words[0] == "#define" && is_integer(words[2])) {
            out += words[0] + " " + words[1] + " " + std::to_string(define_number(words[2])) + " " + words[3] +
                   " doc/kelvane/html/" + last_component(words[4]) + "\n";
        } else {
            out.append(line);
        }
        begin = end;
    }
    return out;
}

// ---- Cross-platform tools ----------------------------------------------------------

void install_xplatform_tools(const std::string &medium)
{
    if (!banner || !install_is_kit(banner->product_id))
        return;
    Library library;
    const std::string export_dir = library.root() + "/.vxq_export";
    // Reached and made from the root: a link in its place that leads out is refused, and
    // every copy is made in the directory held.
    Place place = library.reach(".vxq_export", false, true, true);
    if (!place.directory) {
        tarn_warningf("Cannot create %s for writing\n", quoted(export_dir).c_str());
        return;
    }
    const int directory = place.directory.fd();
    struct Tool {
        const char *name;
        const char *extension;
    };
    static constexpr Tool tools[] = {{"vx_admin", ".vxq"}, {"vx_unzip", ".uzp"}};
    static constexpr const char *platforms[] = {"ibmrs", "hp700", "solaris", "x86_linux"};
    for (const char *platform : platforms) {
        std::string medium_directory = cdfile(medium, platform).value_or(medium + "/" + platform);
        for (const Tool &tool : tools) {
            const std::string name = std::string(platform) + tool.extension;
            const std::string target = export_dir + "/" + name;
            std::optional<std::string> source = cdfile(medium_directory, tool.name);
            if (!source) {
                tarn_warningf("Cannot find %s/%s\n", quoted(medium_directory).c_str(), tool.name);
                continue;
            }
            struct stat st;
            if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                unlinkat(directory, name.c_str(), 0) != 0) {
                tarn_warningf("error in removing %s\n", quoted(target).c_str());
                continue;
            }
            // The source lies on the medium, outside the library.
            std::string bytes;
            int fd = -1;
            bool copied = subs_read_file(source->c_str(), &bytes) &&
                          (fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                       0700)) >= 0 &&
                          write_all(fd, bytes);
            if (!copied) {
                if (fd >= 0) {
                    close(fd);
                    unlinkat(directory, name.c_str(), 0);
                }
                tarn_warningf("error in copying %s\n", quoted(*source).c_str());
                continue;
            }
            // Executable for everyone, writable by the owner only.
            if (fchmod(fd, 0755) != 0)
                tarn_warningf("chmod error for %s\n", quoted(target).c_str());
            close(fd);
        }
    }
}
