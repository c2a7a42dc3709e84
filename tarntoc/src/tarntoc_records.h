// tarntoc_records.h: the records of the catalogue's in-memory table of contents.
//
// A table of contents (`tarntoc_toc`) holds a sorted list of models; each model holds its
// platform records, each platform record its versions (sorted by name), each version its
// timing versions.  Descriptive records that many models share (functions, vendors,
// marketing packages, platforms, EDAV kits, core services) live in six reference-counted
// tables of the TOC; the model-side records only point at them.  Every record is owned by
// the record or table above it, and every back-pointer (version -> platform -> model ->
// TOC) stays valid for as long as the record is held.
//
// The records are plain structs; change them through the operations of tarntoc_util.h so
// that lists, tables and reference counts stay consistent.
#ifndef TARNTOC_RECORDS_H
#define TARNTOC_RECORDS_H

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Model marks.
constexpr int TARNTOC_MARK_PURGE = 4;     // selected for purge by the application
constexpr int TARNTOC_MARK_NONSIM = 8;    // model of a non-simulation product (purge only)
// Version mark: a configuration file names the version, the purge keeps it.
constexpr int TARNTOC_MARK_KEEP = 0x10;

// Kinds of versioned support files (core_service_data::versioned).
constexpr int TARNTOC_VERSIONED_UNKNOWN = 0;
constexpr int TARNTOC_VERSIONED_MODEL = 2;
constexpr int TARNTOC_VERSIONED_USER = 4;
constexpr int TARNTOC_VERSIONED_LIBRARY = 8;

// The word that ends a model's group list.
constexpr const char *TARNTOC_GROUPS_END = "done";
// A group list holds at most this many names before its "done".
constexpr int TARNTOC_MAX_GROUPS = 99;

// ---- Shared records (owned by their table in the TOC) ----

struct platform_data {
    std::string name;
    std::string description;
    std::string lib_name;
    std::string install_name;
    int regenerate = 0;  // 1: added by generation and not yet confirmed; kept at 0 references
    int references = 0;
    int selected = 0;    // set by the application's platform choices
};

struct function_data {
    std::string name;         // the model's function
    std::string description;  // the model's subfunction
    int references = 0;
    int mark = 0;
};

struct vendor_data {
    std::string name;
    std::string description;  // the vendor's short name
    int references = 0;
    int mark = 0;
};

struct marketing_data {
    std::string name;
    std::string description;
    int significance = 0;
    int references = 0;
    int mark = 0;
};

struct core_service_data {
    std::string name;     // full path of a versioned file
    std::string version;  // its five version digits
    int references = 0;
    int versioned = TARNTOC_VERSIONED_UNKNOWN;
    platform_data *platform = nullptr;  // none: platform independent
};

struct edav_data {
    std::string name;
    std::string description;
    std::string install_name;
    int references = 0;
    int selected = 0;
    int spare = 0;
};

// Identity keys used by the tables' find (length-prefixed, so no two identities collide).
inline std::string tarntoc_key_part(const std::string &text)
{
    return std::to_string(text.size()) + ':' + text;
}
inline std::string tarntoc_key(const platform_data &r) { return r.name; }
inline std::string tarntoc_key(const vendor_data &r) { return r.name; }
inline std::string tarntoc_key(const marketing_data &r) { return r.name; }
inline std::string tarntoc_key(const edav_data &r) { return r.name; }
inline std::string tarntoc_function_key(const std::string &name, const std::string &description)
{
    return tarntoc_key_part(name) + description;
}
inline std::string tarntoc_key(const function_data &r)
{
    return tarntoc_function_key(r.name, r.description);
}
// Core services: path and version, and the platform's name for a platform file
// ("" marks a platform-independent one, which no platform name can equal).
inline std::string tarntoc_core_service_key(const std::string &name, const std::string &version,
                                            const platform_data *platform)
{
    return tarntoc_key_part(name) + tarntoc_key_part(version) +
           (platform ? "P" + platform->name : std::string());
}
inline std::string tarntoc_key(const core_service_data &r)
{
    return tarntoc_core_service_key(r.name, r.version, r.platform);
}

// One shared table: {count, free slots, records}.  Records are addressed by their index,
// which is also their position in a written TOC file.  A find by identity answers the
// first record with that identity; it is served by an index rebuilt after any change that
// moves records, so that large tables merge in linear time.
template <class Rec>
class tarntoc_table {
public:
    explicit tarntoc_table(int free_slots) : free_(free_slots) {}

    int count() const { return static_cast<int>(items_.size()); }
    int free_slots() const { return free_; }
    Rec *at(int index) const
    {
        return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].get() : nullptr;
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Appends; returns the new record's index.
    int add(std::unique_ptr<Rec> rec)
    {
        use_slot();
        int index = count();
        if (indexed_)
            index_.emplace(tarntoc_key(*rec), index);
        items_.push_back(std::move(rec));
        return index;
    }
    // Inserts before `index` (0..count); returns it.
    int insert(int index, std::unique_ptr<Rec> rec)
    {
        use_slot();
        items_.insert(items_.begin() + index, std::move(rec));
        invalidate();
        return index;
    }
    // Frees the record at `index` and moves the later ones down.
    void remove(int index)
    {
        items_.erase(items_.begin() + index);
        ++free_;
        invalidate();
    }
    void clear()
    {
        free_ += count();
        items_.clear();
        invalidate();
    }
    // Index of the record, or -1.
    int index_of(const Rec *rec) const
    {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == rec)
                return static_cast<int>(i);
        return -1;
    }
    // Index of the first record with this identity key, or -1.
    int find(const std::string &key) const
    {
        if (!indexed_) {
            for (size_t i = 0; i < items_.size(); ++i)
                index_.emplace(tarntoc_key(*items_[i]), static_cast<int>(i));
            indexed_ = true;
        }
        auto it = index_.find(key);
        return it == index_.end() ? -1 : it->second;
    }
    // Reorders the records (the purge sorts the core-service table).
    template <class Less>
    void sort(Less less)
    {
        std::stable_sort(items_.begin(), items_.end(),
                         [&](const std::unique_ptr<Rec> &a, const std::unique_ptr<Rec> &b) {
                             return less(*a, *b);
                         });
        invalidate();
    }

private:
    // A table without a free slot grows by ten slots; every add takes one.
    void use_slot()
    {
        if (free_ <= 0)
            free_ = 10;
        --free_;
    }
    void invalidate()
    {
        indexed_ = false;
        index_.clear();
    }

    std::vector<std::unique_ptr<Rec>> items_;
    int free_;
    mutable std::unordered_map<std::string, int> index_;
    mutable bool indexed_ = false;
};

// ---- Model-side records (owned by the record above them) ----

struct tarntoc_model;
struct tarntoc_platform;
struct tarntoc_version;
struct tarntoc_toc;

struct tarntoc_timing_version {
    int mark = 0;
    std::string name;
    vendor_data *vendor = nullptr;
    tarntoc_version *version = nullptr;  // owner
};

struct tarntoc_version {
    int mark = 0;            // TARNTOC_MARK_KEEP; other bits belong to the application
    std::string name;        // five-digit version of the model's description file
    std::vector<std::unique_ptr<tarntoc_timing_version>> timing_versions;
    std::vector<marketing_data *> marketing;
    std::vector<core_service_data *> core_services;
    bool description_unread = false;  // the purge could not read its .mdl file
    tarntoc_platform *platform = nullptr;  // owner
};

struct tarntoc_platform {
    int mark = 0;
    platform_data *data = nullptr;
    std::vector<std::unique_ptr<tarntoc_version>> versions;  // ascending byte order of name
    tarntoc_model *model = nullptr;                          // owner
};

// The TOC's model list: sorted by name in byte order; a model whose name is not less than
// the last one's is appended, any other goes before the first model whose name is not
// less than its own.  A cursor serves Tarntoc_next_model.
class tarntoc_model_list {
public:
    using storage = std::list<std::unique_ptr<tarntoc_model>>;
    using element = storage::iterator;

    int count() const { return static_cast<int>(models_.size()); }
    tarntoc_model *head() const { return models_.empty() ? nullptr : models_.front().get(); }
    tarntoc_model *tail() const { return models_.empty() ? nullptr : models_.back().get(); }
    // Walks that must not move the cursor iterate the list directly.
    storage::const_iterator begin() const { return models_.begin(); }
    storage::const_iterator end() const { return models_.end(); }

    // Takes the model into the list at its sorted place; returns it.
    tarntoc_model *insert(std::unique_ptr<tarntoc_model> model);
    // First model of that name in list order, or none.
    tarntoc_model *find(const std::string &name) const;
    // Takes the model out of the list and hands it back.  A cursor on the model moves to
    // the previous element (none when it was the first), so a walk continues with the
    // model that followed.
    std::unique_ptr<tarntoc_model> unlink(tarntoc_model *model);
    // first, or an empty cursor: the head; else the element after the cursor; none at the
    // end (and the cursor empties, so that the next walk starts at the head again).
    tarntoc_model *next(bool first);

private:
    storage models_;
    element cursor_{};
    bool has_cursor_ = false;
    std::map<std::string, element> first_of_name_;  // first element of each name
};

struct tarntoc_model {
    int mark = 0;
    std::string name;
    std::string install_name;
    std::string alias;                    // empty: no alias
    std::vector<std::string> groups;      // group names, always ended by "done"
    function_data *function = nullptr;    // none for a model generated from files only
    std::string title;
    tarntoc_model_list::element element{};  // the model's place in its TOC's list
    tarntoc_toc *toc = nullptr;             // the TOC whose list holds the model
    std::vector<std::unique_ptr<tarntoc_platform>> platforms;  // in the order added
};

// ---- The table of contents ----

struct tarntoc_file {
    FILE *stream = nullptr;   // the TOC file while it is read
    std::string filename;
    std::string kvl_home;     // root of the library or medium this TOC describes
    int read_version = 0;
    int line_number = 1;      // lines read so far plus 1
    int failed_line = 0;      // the line at which reading failed, 0 while it has not
    int num_models_read = 0;
    int open = 0;
};

// A removal that a purge decided and has not made yet (Tarntoc_purge_defer_removals).
struct tarntoc_pending_removal {
    std::string root;       // the library root it is made from
    std::string relative;   // the file or directory below it
    std::string log_entry;  // the purge.log line written once it is removed ("" none)
};

struct tarntoc_toc {
    int toc_version = 1;
    std::string media_title;
    std::string install_pip;
    std::string release = "r41";
    std::string model_source;
    tarntoc_file file;
    tarntoc_table<edav_data> edav_table{10};
    tarntoc_table<platform_data> platform_table{10};
    tarntoc_table<function_data> function_table{100};
    tarntoc_table<marketing_data> marketing_table{100};
    tarntoc_table<vendor_data> vendor_table{100};
    tarntoc_table<core_service_data> core_service_table{100};
    int declared_model_count = 0;  // models announced by the TOC file header
    tarntoc_model_list models;
    // A purge that defers its removals keeps them here, in the order decided.
    bool defer_removals = false;
    std::vector<tarntoc_pending_removal> pending_removals;
};

#endif
