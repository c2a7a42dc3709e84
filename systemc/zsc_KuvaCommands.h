/*
 * zsc_KuvaCommands.h - the command channel to a command-driven (Kuva) model.
 *
 * A channel creates an instance of the function model "kwelm_model", takes the dispatch
 * record from word 12 of its data block (tvx_fmodel.h), gives the model the channel's
 * callbacks, and asks it for the handle of the bus-functional model named
 * <instance name>_<suffix>.  Every operation then is one record handed to the model's
 * dispatch function: integer words [command code, handle, mode, arguments...], logic
 * values in the command-model codes ('0' 0, 'Z' 1, '1' 2, 'X' 3, 'U' 4) and a string.
 * The model answers in the same buffers; word 1 is then the command's tag or result.
 *
 * Each channel keeps its own model and dispatch function: two channels never use each
 * other's model.  WaitForCompletion and PinRslt wait (SystemC's wait()), so they, and
 * RegReq and PinReq asked to wait, must run in a thread process.
 *
 * Failures print to the standard error stream; a channel whose model cannot be created
 * or whose handle cannot be found stops the simulation (sc_stop).  A record that would
 * not fit (more than 95 register values, more than 1000 logic values, a name or text
 * longer than KUVA_MAX_STRING_SIZE) is refused with a message and a status of -1, and
 * reaches no model.
 */
#ifndef ZSC_KUVACOMMANDS_H
#define ZSC_KUVACOMMANDS_H

#include "zsc_TavreSession.h"

/* Installed, this header lies in <prefix>/include/tavre/systemc and the session
 * library's headers one directory up, where -I<prefix>/include alone finds them through
 * the relative name; in the source tree they are on the include path. */
#if defined(__has_include)
#if __has_include("../tvx_fmodel.h")
#include "../tvx_fmodel.h"
#else
#include "tvx_fmodel.h"
#endif
#else
#include "tvx_fmodel.h"
#endif

#include <systemc>

#include <cstdint>
#include <string>
#include <vector>

/* SystemC 2.3 has no vector of sc_logic of its own.  Its elements start as 'X'. */
using sc_logic_vector = std::vector<sc_dt::sc_logic>;

/* The constants of the channel's public interface. */
namespace zsc_KuvaConstants {
constexpr int KUVA_TRUE = 1;
constexpr int KUVA_FALSE = 0;
constexpr int KUVA_WAIT_T = 1;
constexpr int KUVA_WAIT_F = 0;
constexpr int KUVA_ENABLE = 1;
constexpr int KUVA_DISABLE = 0;
constexpr int KUVA_TIMING_MODE_OFF = 0;
constexpr int KUVA_TIMING_MODE_ON = 1;
constexpr int KUVA_TIMING_MODE_CYCLE = 2;
constexpr int KUVA_ERROR = 1;
constexpr int KUVA_WARNING = 2;
constexpr int KUVA_TIMING = 4;
constexpr int KUVA_XHANDLING = 8;
constexpr int KUVA_INFO = 16;
constexpr int KUVA_ALL_MSGS = 0x0FFFFFFF;
constexpr int KUVA_NO_MSGS = 0;
constexpr int KUVA_ALL_QUEUES = 0;
constexpr int KUVA_CMD_QUEUE = 1;
constexpr int KUVA_RSLT_QUEUE = 2;
constexpr int KUVA_HDL_MODE = 0;
constexpr int KUVA_FILE_MODE = 1;
constexpr int KUVA_C_MODE = 2;
} // namespace zsc_KuvaConstants

class ZSC_KuvaCommands : protected ZSC_TavreSession {
public:
    static constexpr int KUVA_INVALID_INST_HANDLE = -2;
    static constexpr int KUVA_MAX_STRING_SIZE = 1024;
    /* The most register values one SetReg carries, and logic values one record. */
    static constexpr int kMaxRegisterValues = 95;
    static constexpr int kMaxLogicValues = 1000;

    /* The character of a command-model code ('0' 0, 'Z' 1, '1' 2, 'X' 3, 'U' 4). */
    static constexpr char VXM_to_char[] = "0Z1XU";
    /* The time units of the dispatcher interface, by code; a null entry ends the list. */
    static const char *const time_unit[];

    /* `name` is not used.  The bus-functional model is <instanceName>_<suffix>; mode is
     * word 2 of its command records (zsc_KuvaConstants::KUVA_HDL_MODE ...). */
    ZSC_KuvaCommands(const char *name, const std::string &instanceName, const std::string &suffix, int mode);
    ~ZSC_KuvaCommands();
    ZSC_KuvaCommands(const ZSC_KuvaCommands &) = delete;
    ZSC_KuvaCommands &operator=(const ZSC_KuvaCommands &) = delete;

    /* Hands one record to the model.  integers holds intCount words and room for
     * intCapacity, values logicCount values (room made for logicCapacity), text
     * stringLength characters and room for stringCapacity and a terminator.  A dispatch
     * status s other than 0 comes back as status (s > 0 ? -s : s) and nothing else is
     * touched; on success status is 0, result is word 1 and the logic values the model
     * answered replace the first elements of values. */
    void Dispatch(int intCapacity, int &intCount, int *integers, int logicCapacity, int &logicCount,
                  sc_logic_vector *values, int stringCapacity, int &stringLength, char *text, int &status,
                  int &result);

    /* The register and pin commands; each returns the dispatch status (0 success). */
    int SetReg(int a, int b, int count, const int *values, int &tag);
    int RegReq(int a, int b, bool wait, int &tag);
    int PinReq(int a, int b, bool wait, int &tag);
    /* count: the room for values on entry (data grows to it), the values answered on
     * exit. */
    int RegRslt(int tag, int &count, sc_logic_vector &data, int &result);
    int SetPin(int a, int b, int count, sc_logic_vector values, int &tag);
    /* As RegRslt with data's length as the room, asked again after every two waits until
     * the model answers a result or fails. */
    int PinRslt(int tag, int &count, sc_logic_vector &data, int &result);
    void WaitForCompletion(bool wait, int status, int tag);

    void kuva_get_inst_handle(const std::string &name, int &handle, int &status);
    void kuva_synchronize(int a, const std::string &text, int b, int &status);
    void kuva_print_msg(const std::string &text, int &status);
    void kuva_get_cmd_status(int tag, bool &done, int &status);
    void kuva_clear_queue(int queue, int &status);

    /* The counters every channel shares. */
    static int errors();
    static int warnings();
    static int notes();
    static void incr_errors();
    static void incr_warnings();
    static void incr_notes();

    const std::string &InstanceName() const { return instanceName_; }
    /* The model id of this channel's "kwelm_model"; -2 when there is none. */
    uint32_t ModelId() const { return id_; }
    int InstanceHandle() const { return handle_; }

private:
    /* One record: integer words, logic values and a string, with their capacities. */
    struct Record;
    /* Dispatches a record; the status as Dispatch gives it. */
    int Post(Record &record);
    /* A status of a query: -1 for a failure, else 1. */
    static int QueryStatus(int status) { return status < 0 ? -1 : 1; }

    const std::string instanceName_;
    uint32_t id_;
    int mode_;
    int handle_ = KUVA_INVALID_INST_HANDLE;
    tvx_FmDispatch_fn dispatch_ = nullptr;
    void *object_ = nullptr;
};

#endif /* ZSC_KUVACOMMANDS_H */
