// fake_session.cpp - the stand-in session library (see fake_session.h).

#include "fake_session.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "tvx_ep.h"

// Answers a client's session calls from one scripted Control object that the functions here share.
// tvx_Session_GetFunction resolves each requested name through lookup: the hand-written functions
// first, then the generated stubs, then a catch-all. The session, model and map functions first
// pass through called, which logs and counts the call and queues triggered messages. They then
// work out their answer from the script and return pending, so 1 tells the client that messages
// wait. CreateModel hands out ids that index the live list, and later calls map an id back through
// that list to its scripted model.
#define FAKE_EXPORT __attribute__((visibility("default")))

namespace {

using namespace fake_session;

// The static is built on first use and fake_session_control returns its address, so a change made
// by the test is seen by the next call.
Control &script()
{
    static Control control;
    return control;
}

// Reports the state of the queue, not the outcome of the current call: a message left unread makes
// later calls return 1 as well.
int pending()
{
    return script().queue.empty() ? 0 : 1;
}

// Logs the call and queues what the script wants queued at it.
void called(const char *function, const std::string &arguments = "")
{
    Control &c = script();
    std::string call = std::string(function) + "(" + arguments + ")";
    c.calls.push_back(call);
    if (c.echo)
        std::fprintf(stderr, "fake: %s\n", call.c_str());
    // Counted before the triggers are compared, so the first call has n = 1 and matches occurrence
    // 1.
    uint32_t n = ++c.counts[function];
    for (const Trigger &t : c.triggers)
        if (t.call == function && (t.occurrence == 0 || t.occurrence == n))
            c.queue.push_back(t.message);
}

std::string text(const char *s)
{
    return s ? s : "<NULL>";
}

// The name of a live model, or null for an id that names none.
const std::string *live_name(uint32_t id)
{
    // A released id keeps its slot with an empty name, so an id needs both the range check and the
    // empty check.
    const Control &c = script();
    return id < c.live.size() && !c.live[id].empty() ? &c.live[id] : nullptr;
}

std::string model_text(uint32_t id)
{
    const std::string *name = live_name(id);
    return name ? *name : "bad id " + std::to_string(id);
}

// Looks the name up in the script at each call, so editing a model also changes what its live ids
// answer.
const Model *live_model(uint32_t id)
{
    const std::string *name = live_name(id);
    if (!name)
        return nullptr;
    auto it = script().models.find(*name);
    return it == script().models.end() ? nullptr : &it->second;
}

// Accepts a null model so that lookups can be chained without checks between them. Case is ignored
// and the first match wins.
const Table *find_table(const Model *model, const char *name)
{
    if (!model || !name)
        return nullptr;
    for (const Table &t : model->tables)
        if (strcasecmp(t.name.c_str(), name) == 0)
            return &t;
    return nullptr;
}

int find_field(const Table *table, const char *name)
{
    if (!table || !name)
        return -1;
    for (size_t i = 0; i < table->fields.size(); ++i)
        if (strcasecmp(table->fields[i].name.c_str(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

const Cell *find_cell(uint32_t id, const char *table_name, const char *field_name, uint32_t row)
{
    const Table *table = find_table(live_model(id), table_name);
    int field = find_field(table, field_name);
    // A null table gives field -1, so this first test also guards the uses of table after it. A
    // row may hold fewer cells than there are fields; the absent ones count as no cell.
    if (field < 0 || row >= table->rows.size() || static_cast<size_t>(field) >= table->rows[row].size())
        return nullptr;
    return &table->rows[row][static_cast<size_t>(field)];
}

// ---- Session ----

int Begin(const char *version, uint32_t type, const char *name)
{
    called("tvx_Session_Begin", text(version) + ", " + std::to_string(type) + ", " + text(name));
    script().in_session = true;
    return pending();
}

int SetProductRoot(const char *directory)
{
    called("tvx_Session_SetProductRoot", text(directory));
    return pending();
}

int End()
{
    called("tvx_Session_End");
    script().in_session = false;
    // Ids start again at 0 in the next session, while the queue, log and counts carry over.
    script().live.clear();
    return pending();
}

int CreateModel(const char *name, uint32_t *id)
{
    called("tvx_Session_CreateModel", text(name));
    Control &c = script();
    // A null name must not reach find, which would build a std::string from it.
    auto it = name ? c.models.find(name) : c.models.end();
    if (it == c.models.end() || it->second.refuse) {
        *id = 0xFFFFFFFEu;
        // Comes after any triggered messages, because called has already queued those.
        c.queue.push_back({1, 0, 45, {"Model " + text(name) + " cannot be created."}});
    } else {
        *id = static_cast<uint32_t>(c.live.size());
        // The id was taken from the size before this push, so it indexes the new entry: 0 for the
        // first model, 1 for the second.
        c.live.push_back(name);
    }
    return pending();
}

int Release(uint32_t id)
{
    called("tvx_Model_Release", model_text(id));
    // The name is cleared, not erased, to keep other ids in place. With models 0 and 1, releasing
    // 0 leaves 1 valid and the next model gets 2.
    if (live_name(id))
        script().live[id].clear();
    return pending();
}

// ---- Model map ----

int CheckSchema(uint32_t id, uint32_t count, const char *const *tables, const char *const *fields,
                const char *const *types, uint32_t *results)
{
    called("tvx_ModelMap_CheckSchema", model_text(id) + ", " + std::to_string(count));
    const Model *model = live_model(id);
    for (uint32_t i = 0; i < count; ++i) {
        const Table *table = find_table(model, tables[i]);
        int field = find_field(table, fields[i]);
        bool holds = field >= 0 && strcasecmp(table->fields[static_cast<size_t>(field)].type.c_str(), types[i]) == 0;
        // The failures are row indexes of this request: with three matching rows and {1}, the
        // results are 1, 0, 1.
        for (uint32_t failing : model ? model->schema_failures : std::vector<uint32_t>{})
            holds = holds && failing != i;
        results[i] = holds ? 1 : 0;
    }
    return pending();
}

int GetRowCount(uint32_t id, const char *table_name, uint32_t *count)
{
    called("tvx_ModelMap_GetRowCount", model_text(id) + ", " + text(table_name));
    const Table *table = find_table(live_model(id), table_name);
    *count = table ? static_cast<uint32_t>(table->rows.size()) : 0;
    return pending();
}

int GetStringValue(uint32_t id, const char *table, const char *field, uint32_t row, const char **value)
{
    called("tvx_ModelMap_GetStringValue", model_text(id) + ", " + text(table) + ", " + text(field) + ", " +
                                              std::to_string(row));
    const Cell *cell = find_cell(id, table, field, row);
    // A cell of another type counts as no text. The pointer handed out refers to the script's own
    // string, so it lasts only until the test changes that cell.
    const std::string *s = cell ? std::get_if<std::string>(cell) : nullptr;
    *value = s ? s->c_str() : nullptr;
    return pending();
}

int GetUnsignedValue(uint32_t id, const char *table, const char *field, uint32_t row, uint32_t *value)
{
    called("tvx_ModelMap_GetUnsignedValue", model_text(id) + ", " + text(table) + ", " + text(field) + ", " +
                                                std::to_string(row));
    const Cell *cell = find_cell(id, table, field, row);
    // An absent cell, an empty one and a text all answer 0xFFFFFFFE.
    const uint32_t *n = cell ? std::get_if<uint32_t>(cell) : nullptr;
    *value = n ? *n : 0xFFFFFFFEu;
    return pending();
}

// ---- Messages (not logged: a drain would drown the log) ----

int GetMessageStatus()
{
    return pending();
}

// The readers all describe this front message until MessageRelease pops it.
const Message *current()
{
    return script().queue.empty() ? nullptr : &script().queue.front();
}

uint32_t GetSeverity()
{
    return current() ? current()->severity : 0;
}

uint32_t GetCode()
{
    return current() ? current()->code : 0;
}

uint32_t GetType()
{
    return current() ? current()->type : 0;
}

void GetText(uint32_t *count, const char ***lines)
{
    // The array lives in the script and its pointers refer to the front message, so a caller may
    // use them only until the next GetText or the release of that message.
    std::vector<const char *> &out = script().text;
    out.clear();
    if (const Message *m = current())
        for (const std::string &line : m->lines)
            out.push_back(line.c_str());
    *count = static_cast<uint32_t>(out.size());
    *lines = out.data();
}

void MessageRelease()
{
    if (!script().queue.empty())
        script().queue.pop_front();
}

// ---- Everything else ----

template <class R>
R unexpected(const char *name)
{
    called((std::string("unexpected ") + name).c_str());
    // The result is zero or null for a stub that returns a value. The log, counts and triggers
    // know the call by its name with "unexpected " in front.
    if constexpr (!std::is_void_v<R>)
        return R{};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Gives each listed slot a stub with its exact signature; the same list is expanded again below to
// build kStubs.
#define FAKE_STUB(slot, name, ret, params) \
    ret stub_##name params { return unexpected<ret>(#name); }
#define FAKE_NO_STUB(slot, name)
TVX_EP_LIST(FAKE_STUB, FAKE_NO_STUB)
#undef FAKE_STUB
#undef FAKE_NO_STUB
#pragma GCC diagnostic pop

struct Entry {
    const char *name;
    tvx_Function function;
};

// Tables hold one pointer type, so the caller must convert back to the real signature before
// calling.
template <class F>
tvx_Function as_function(F f)
{
    return reinterpret_cast<tvx_Function>(f);
}

// Searched before kStubs, so an entry here wins over a generated stub of the same name.
const Entry kScripted[] = {
    {"tvx_Session_Begin", as_function(Begin)},
    {"tvx_Session_SetProductRoot", as_function(SetProductRoot)},
    {"tvx_Session_End", as_function(End)},
    {"tvx_Session_CreateModel", as_function(CreateModel)},
    {"tvx_Model_Release", as_function(Release)},
    {"tvx_ModelMap_CheckSchema", as_function(CheckSchema)},
    {"tvx_ModelMap_GetRowCount", as_function(GetRowCount)},
    {"tvx_ModelMap_GetStringValue", as_function(GetStringValue)},
    {"tvx_ModelMap_GetUnsignedValue", as_function(GetUnsignedValue)},
    {"tvx_Session_GetMessageStatus", as_function(GetMessageStatus)},
    {"tvx_Message_GetSeverity", as_function(GetSeverity)},
    {"tvx_Message_GetCode", as_function(GetCode)},
    {"tvx_Message_GetType", as_function(GetType)},
    {"tvx_Message_GetText", as_function(GetText)},
    {"tvx_Message_Release", as_function(MessageRelease)},
};

#define FAKE_STUB_ENTRY(slot, name, ret, params) {#name, as_function(stub_##name)},
#define FAKE_NO_ENTRY(slot, name)
const Entry kStubs[] = {TVX_EP_LIST(FAKE_STUB_ENTRY, FAKE_NO_ENTRY)};
#undef FAKE_STUB_ENTRY
#undef FAKE_NO_ENTRY

// Logs a fixed text, since it is not told which name it was handed out for.
int unknown_name()
{
    called("unknown name");
    return 0;
}

// The result is never null: a null or unlisted name gets unknown_name.
tvx_Function lookup(const char *name)
{
    for (const Entry &e : kScripted)
        if (name && std::strcmp(e.name, name) == 0)
            return e.function;
    for (const Entry &e : kStubs)
        if (name && std::strcmp(e.name, name) == 0)
            return e.function;
    return as_function(unknown_name);
}

}  // namespace

extern "C" {

FAKE_EXPORT int tvx_Session_GetFunction(const char *, uint32_t names_count, const char *const *names,
                                        uint32_t funcs_count, tvx_Function *funcs, char **error_text)
{
    if (error_text)
        *error_text = nullptr;
    // Stops at the smaller count: five names with room for three fill three slots.
    for (uint32_t i = 0; i < names_count && i < funcs_count; ++i)
        funcs[i] = lookup(names[i]);
    return 0;
}

FAKE_EXPORT fake_session::Control *fake_session_control(void)
{
    return &script();
}

}  // extern "C"
