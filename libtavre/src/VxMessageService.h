// VxMessageService: the model message service (predefined and registered model messages,
// token binding and composition).
#ifndef TAVRE_VXMESSAGESERVICE_H
#define TAVRE_VXMESSAGESERVICE_H

#include <cstdint>

// Session release: forgets every registered model message and the message being composed.
void tvxi_MessageService_SessionRelease();

// The fourteen message services of the service table.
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
