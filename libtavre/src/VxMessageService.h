// VxMessageService: the model message service (predefined and registered model messages,
// token binding and composition).
#ifndef TAVRE_VXMESSAGESERVICE_H
#define TAVRE_VXMESSAGESERVICE_H

#include <cstdint>

// ---- Session side ----

// Session release: forgets every registered model message and the message being composed.
void tvxi_MessageService_SessionRelease();

// A model is being released: a message of it still being composed is ended (message 109
// with "tvk_Model_Release" and the partial text).
void tvxi_MessageService_ModelRelease(uint32_t ModelId);

// The severity of a predefined or registered code; 1 (Error) for any other code.
uint32_t tvxi_MessageService_GetSeverity(uint32_t MessageCode);

// ---- Services ----

// The fourteen message services of the service table.  The name and format texts that
// txvr_Message_GetRegistration hands out belong to the library and stay valid until the
// code is released or the session ends; the token names of txvr_Message_GetNextReqToken
// are constant.
extern "C" {
int txvr_Message_BindNumericConstant(uint32_t ServiceKey, uint32_t MessageCode,
                                     const char *TokenType, uint32_t ValueHigh,
                                     uint32_t ValueLow);
int txvr_Message_BindNumericToken(uint32_t ServiceKey, const char *TokenType, uint32_t ValueHigh,
                                  uint32_t ValueLow);
int txvr_Message_BindSignedConstant(uint32_t ServiceKey, uint32_t MessageCode,
                                    const char *TokenType, int32_t Value);
int txvr_Message_BindSignedToken(uint32_t ServiceKey, const char *TokenType, int32_t Value);
int txvr_Message_BindStringConstant(uint32_t ServiceKey, uint32_t MessageCode,
                                    const char *TokenType, const char *StringValue);
int txvr_Message_BindStringToken(uint32_t ServiceKey, const char *TokenType,
                                 const char *StringValue);
int txvr_Message_GetNextReqToken(uint32_t ServiceKey, const char **TokenType,
                                 const char **TokenDelim);
int txvr_Message_GetRegistration(uint32_t ServiceKey, uint32_t MessageCode,
                                 const char **MessageName, uint32_t *MessageSeverity,
                                 uint32_t *MessageType, const char **MessageFormat,
                                 uint32_t *FormatFlags);
int txvr_Message_GetReqTokenCount(uint32_t ServiceKey, uint32_t *TokenCount);
int txvr_Message_IterateAll(uint32_t ServiceKey, uint32_t *MessageCode);
int txvr_Message_Register(uint32_t ServiceKey, const char *MessageName, uint32_t MessageSeverity,
                          uint32_t MessageType, const char *MessageFormat, uint32_t *MessageCode);
int txvr_Message_ReleaseRegister(uint32_t ServiceKey, uint32_t MessageCode);
int txvr_Message_Send(uint32_t ServiceKey, uint32_t MessageCode);
int txvr_Message_SetFormatFlags(uint32_t ServiceKey, uint32_t MessageCode, uint32_t Enable,
                                uint32_t FormatFlags);
}

#endif
