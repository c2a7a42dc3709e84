// subs_message: formatting a message for a (level, text) handler.
#ifndef TAVRE_SUBS_MESSAGE_H
#define TAVRE_SUBS_MESSAGE_H

#include <cstdarg>
#include <string>

// The message handlers of the catalogue, the installer and the tool.
using SubsMessageHandler = void (*)(int level, const char *text);

// Formats the message and hands it to handler: a short text from a buffer on the stack,
// a long one (a title, a path, a line of an outside program) whole; without memory for a
// long one it goes out cut at 1023 characters.  Never throws.
void subs_vmessage(SubsMessageHandler handler, int level, const char *format, va_list args) noexcept;

// The message as a text of its own, whatever its length.
std::string subs_format(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
