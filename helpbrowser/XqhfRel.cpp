// XqhfRel.cpp - links resolved against the location of the document they stand in: the
// reference's anchor kept aside, "./" and "../" taken off against the document's
// directory, the "localfile:" or "file://localhost" prefix of the location put back.  A
// reference with a scheme of its own (http:, mailto:, ...) is left as it is, so
// following it loads nothing instead of naming a file.

#include "XqhfP.h"

#include <cctype>

namespace {

const std::string kLocalFile = "localfile:";
// The host part of a "file://localhost/" location: the path that follows keeps its '/'.
const std::string kFileHost = "file://localhost";

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Letters, digits, '+', '-' and '.' after a letter, then ':' before any '/'.
bool hasScheme(const std::string &reference)
{
    if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference[0])))
        return false;
    for (char c : reference) {
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Takes the trailing components of a directory that name no directory of their own
// (the empty ones of "a//" and "." ones) off, so that ".." takes off a named one, as the
// system reads "a/b//.." and "a/b/./.." as "a".
void trimUnnamed(std::string &directory)
{
    for (;;) {
        if (directory.size() > 1 && directory.back() == '/') {
            directory.pop_back();
        } else if (directory == ".") {
            directory.clear();
        } else if (directory.size() >= 2 && directory.compare(directory.size() - 2, 2, "/.") == 0) {
            directory.pop_back();
        } else {
            return;
        }
    }
}

std::string resolvePath(const std::string &base, std::string reference)
{
    if (!reference.empty() && reference[0] == '/')
        return reference;
    if (reference.empty())
        return base;
    bool absolute = !base.empty() && base[0] == '/';
    size_t slash = base.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : base.substr(0, slash);
    for (;;) {
        if (startsWith(reference, "./")) {
            reference.erase(0, 2);
            continue;
        }
        if (reference == ".") {
            reference.clear();
            break;
        }
        if (!startsWith(reference, "../") && reference != "..")
            break;
        trimUnnamed(directory);
        // A directory that is empty or made of ".." cannot lose a component: the rest
        // of the "../" stay in the reference.
        if (directory.empty() || directory == ".." ||
            (directory.size() >= 3 && directory.compare(directory.size() - 3, 3, "/..") == 0))
            break;
        size_t last = directory.rfind('/');
        directory = last == std::string::npos ? std::string() : directory.substr(0, last);
        reference.erase(0, reference == ".." ? 2 : 3);
    }
    if (directory.empty() && !absolute)
        return reference;
    return directory + "/" + reference;
}

} // namespace

std::string XqhfResolve(const std::string &base, const std::string &reference)
{
    if (reference.empty())
        return std::string();
    std::string path = reference, anchor;
    size_t hash = path.find('#');
    bool hasAnchor = hash != std::string::npos;
    if (hasAnchor) {
        anchor = path.substr(hash + 1);
        path.erase(hash);
    }
    std::string directory = base.substr(0, base.find('#'));
    std::string prefix;
    if (startsWith(directory, kLocalFile)) {
        prefix = kLocalFile;
        directory.erase(0, kLocalFile.size());
        if (startsWith(path, kLocalFile))
            path.erase(0, kLocalFile.size());
    } else if (startsWith(directory, kFileHost + "/")) {
        // Kept aside as "localfile:" is, so that ".." stops at the root of the path
        // instead of climbing into the host.
        prefix = kFileHost;
        directory.erase(0, kFileHost.size());
    }
    if (hasScheme(path))
        return reference;
    return prefix + resolvePath(directory, path) + (hasAnchor ? "#" + anchor : std::string());
}

const char *XqhfResolveRelativeFile(const char *base, const char *reference)
{
    static std::string resolved;
    resolved = XqhfResolve(base ? base : "", reference ? reference : "");
    return resolved.c_str();
}

const char *XqhfResolveRelativeUrl(const char *base, const char *reference)
{
    return XqhfResolveRelativeFile(base, reference);
}
