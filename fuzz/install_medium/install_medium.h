// The description of a distribution medium that the install fuzzer lays out and installs
// from, and that its seed program writes.
//
// The description is text, so that a mutation of one field leaves the others readable.
// Lines outside a section are ignored; a line "@@<section> [words]" starts a section:
//
//   @@toc            the table of contents, one record per line, written through the
//                    catalogue's own writer so that every field reaches the install:
//                      platform <name> [<install name>]   (kept without models)
//                      model <name> <install name> <platform>:<version>[,<version>...] ...
//                      pip <name>            source <model source>
//                      kit <name> [<description>...]   (common/edavs/<name>/data/<name>.dat)
//   @@rawtoc         the text of "vx_toc.dat" itself, in place of the one written
//   @@banner         the text of "banner.cfg" (a Kelvane "tavre" banner when absent)
//   @@list           the text of the model list file
//   @@args           more words for the install before the list file (-edav, -platform)
//   @@zip <path>     an archive on the medium, its members in the lines below:
//                      @f <octal mode> <name>   a file, its content the lines up to the next '@' line
//                      @d <name>                a directory
//                      @l <name> <target>       a symbolic link
//   @@file <path>    any other file on the medium, its content the lines below
//
// Before anything is read, every "@OUT@" becomes the absolute path of a directory
// outside the library, so that absolute names can aim at it.  In a member's name, a
// link's target and every line of a text, "\xHH" stands for the byte HH: records, member
// names and list files can hold a NUL, a line end, a tab or any other control byte.
#ifndef TAVRE_FUZZ_INSTALL_MEDIUM_H
#define TAVRE_FUZZ_INSTALL_MEDIUM_H

#include <string>
#include <vector>

namespace fuzz_install {

// The default texts of a medium.
constexpr const char kBanner[] = "%VND Kelvane\n%PID tavre\n%TTL Fuzzed models\n";
constexpr const char kList[] = "kt51\n";
// The post-install program every medium carries.  The fuzzer's library runs no
// interpreter on it (its vx_perl5.001 only exits), so no text from a medium runs.
constexpr const char kPipName[] = "post_install.pl";
constexpr const char kPipText[] = "exit 0;\n";

// The text the token stands for is filled in by the fuzzer.
constexpr const char kOutsideToken[] = "@OUT@";

} // namespace fuzz_install

#endif
