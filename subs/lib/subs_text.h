// subs_text: the tool's wildcard match and case-insensitive comparison of names, shared
// by the administration tool and the export so that both read patterns alike.
#ifndef TAVRE_SUBS_TEXT_H
#define TAVRE_SUBS_TEXT_H

// Case-insensitive wildcard match of text against pattern ("?" one character, "*" any
// run).  A "*" matches at once when the text is used up, so "a*x" matches "a".  1 or 0;
// a null argument counts as empty.  Time grows with pattern length times text length,
// however many "*" the pattern holds.
int subs_match_nocase(const char *pattern, const char *text);

// Difference of the first differing lowered characters, 0 when equal.  A null first
// argument gives -1, a null second one 1.
int subs_compare_nocase(const char *a, const char *b);

#endif
