/*
 * tvx_types.h - the shared vocabulary of the Tavre model interface.
 *
 * Application types, logic values, event flags, message severities and types, the
 * special model ids, and the function-pointer types that cross the interface.  Used by
 * hosts, by the session library, by model libraries and by the administration tool.
 * Plain C99; nothing here allocates or links.
 */
#ifndef TVX_TYPES_H
#define TVX_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version that hosts bind and begin sessions under. */
#define TVX_INTERFACE_VERSION "v1.2"
/* The version under which a model asks for services. */
#define TVX_SERVICE_VERSION "v1.0"
/* Platform word and library directory of this build. */
#define TVX_PLATFORM "x86_linux"
#define TVX_PLATFORM_LIBDIR "lib/x86_linux.lib"

/* Special ids: -2 names no model (a failed creation), -1 all models. */
#define TVX_MODEL_NONE 0xFFFFFFFEu
#define TVX_MODEL_ALL 0xFFFFFFFFu
#define TVX_ROW_NONE 0xFFFFFFFEu

/* Application types, one bit each. */
#define TVX_APP_LOGIC 1u
#define TVX_APP_FAULT 2u
#define TVX_APP_MINMAX 4u
#define TVX_APP_GENERAL 8u
#define TVX_APP_TIMING 16u
#define TVX_APP_ALL 31u

/* Logic values of the interface; a value is valid below TVX_LOGIC_COUNT.  Codes 7 and 8
 * are read as X by every client. */
#define TVX_LOGIC_0 0u
#define TVX_LOGIC_1 1u
#define TVX_LOGIC_X 2u
#define TVX_LOGIC_L 3u
#define TVX_LOGIC_H 4u
#define TVX_LOGIC_W 5u
#define TVX_LOGIC_Z 6u
#define TVX_LOGIC_U 7u
#define TVX_LOGIC_D 8u
#define TVX_LOGIC_COUNT 9u

/* Command-model logic values (post data and command channels). */
#define TVX_CMDLOGIC_0 0u
#define TVX_CMDLOGIC_Z 1u
#define TVX_CMDLOGIC_1 2u
#define TVX_CMDLOGIC_X 3u
#define TVX_CMDLOGIC_U 4u

/* Event flags of tvx_Model_CheckEvents. */
#define TVX_EVENT_OUTPUT 1u
#define TVX_EVENT_WAKEUP 2u
#define TVX_EVENT_WINDOW 4u

/* Session message severities. */
#define TVX_SEVERITY_FATAL 0u
#define TVX_SEVERITY_ERROR 1u
#define TVX_SEVERITY_WARNING 2u
#define TVX_SEVERITY_NOTE 3u
#define TVX_SEVERITY_TRACE 4u

/* Session message types. */
#define TVX_MSGTYPE_OTHER 0u
#define TVX_MSGTYPE_TIMING 1u
#define TVX_MSGTYPE_CONFIGURE 3u
#define TVX_MSGTYPE_INTERFACE 5u

/* Bit 0 of a message's format flags: the message names a model that still exists. */
#define TVX_FORMAT_HAS_MODEL 1u

/* Port directions in the model map ("TVX_Direction"); any other value is both. */
#define TVX_DIR_INPUT 0u
#define TVX_DIR_OUTPUT 1u
#define TVX_DIR_INOUT 2u

/* Destination bit of a post-data control word: the low 16 bits are an instance id. */
#define TVX_POST_INSTANCE_BIT 0x10000u
/* Number of control words of a post-data record. */
#define TVX_POST_CONTROL_WORDS 8u

/* Smallest buffer a model hands to txvr_Session_CallGetInstanceName, and the size that
 * a host's GetInstanceName callback may fill, terminator included. */
#define TVX_INSTANCE_NAME_SIZE 1024u

/* A function of any signature, as it crosses the interface in tables; it is always cast
 * back to its own type before it is called. */
typedef void (*tvx_Function)(void);

/* Simulator callbacks a registered host may install (tvx_Session_SetCallbackFunction),
 * in slot order "GetCurrentTime", "GetInstanceName", "GetValue", "SetValue",
 * "SuspendSimulation".  Each returns 1 for success, 0 for failure. */
typedef uint32_t (*tvx_GetCurrentTimeCallback)(int32_t *Unit, uint32_t *TimeHigh, uint32_t *TimeLow);
/* Name points to a buffer of TVX_INSTANCE_NAME_SIZE bytes. */
typedef uint32_t (*tvx_GetInstanceNameCallback)(char *Name);
typedef uint32_t (*tvx_GetValueCallback)(const char *Path, uint32_t *Value);
typedef uint32_t (*tvx_SetValueCallback)(const char *Path, uint32_t Value);
typedef uint32_t (*tvx_SuspendSimulationCallback)(void);

#ifdef __cplusplus
}
#endif

#endif /* TVX_TYPES_H */
