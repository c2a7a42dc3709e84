// fake_session.h - a stand-in session library whose answers a test scripts.
//
// The fake is a shared library that a client binds exactly as it binds libtavre: it lies
// in a library tree as lib/x86_linux.lib/libtavre.so and exports tvx_Session_GetFunction,
// which hands out the session, model, model-map and message functions below for their
// names and, for every other name, a function that only logs "unexpected <name>".  It
// also exports fake_session_control, which returns the script the test fills: the
// models that tvx_Session_CreateModel knows (each with its model map), the messages to
// queue when a function is called, and the log of the calls made.
//
// Test and library share the script as C++ objects: both are built by the same compiler
// against the same standard library, and the test opens the very file the client loads
// (the dynamic loader hands both one copy).  Every field may be changed between calls.
#ifndef TAVRE_FAKE_SESSION_H
#define TAVRE_FAKE_SESSION_H

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace fake_session {

// A cell of a model map: a text, a number, or nothing (a null text, an unsigned -2).
using Cell = std::variant<std::monostate, std::string, uint32_t>;

struct Field {
    std::string name;
    std::string type;  // "TVX_String", "TVX_Index", ...
};

struct Table {
    std::string name;
    std::vector<Field> fields;
    std::vector<std::vector<Cell>> rows;  // one cell per field
};

struct Model {
    std::vector<Table> tables;
    // tvx_Session_CreateModel refuses the model (invalid id and an Error message).
    bool refuse = false;
    // Rows of tvx_ModelMap_CheckSchema answered 0 although the map holds them.
    std::vector<uint32_t> schema_failures;
};

// A session message: severity, type, code and its lines.
struct Message {
    uint32_t severity = 0;
    uint32_t type = 0;
    uint32_t code = 0;
    std::vector<std::string> lines;
};

// Queues `message` when the function `call` ("tvx_ModelMap_CheckSchema") is called for
// the n-th time (`occurrence` from 1; 0: every time), before the call answers.
struct Trigger {
    std::string call;
    uint32_t occurrence = 0;
    Message message;
};

struct Control {
    // By the name tvx_Session_CreateModel is given ("kt51:01000").
    std::map<std::string, Model> models;
    std::vector<Trigger> triggers;
    std::deque<Message> queue;  // the session's message FIFO
    // Every call in order, as "tvx_Session_CreateModel(kt51:01000)"; model ids show as
    // the model's name.
    std::vector<std::string> calls;
    // Each call is also written to standard error as "fake: <call>" (for death tests).
    bool echo = false;

    // Kept by the library: the names of the live models by id, the open session, the
    // calls counted by function and the lines handed out by tvx_Message_GetText.
    std::vector<std::string> live;
    bool in_session = false;
    std::map<std::string, uint32_t> counts;
    std::vector<const char *> text;
};

}  // namespace fake_session

// The exported name of the function that returns the script.
#define FAKE_SESSION_CONTROL_SYMBOL "fake_session_control"
extern "C" typedef fake_session::Control *(*fake_session_control_fn)(void);

#endif
