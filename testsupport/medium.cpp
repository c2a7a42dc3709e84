// The media builder of the tests: program wrappers, zip archives (Debian's zip, or by
// hand for what no zip program writes) and directory images with their table of
// contents.

#include "medium.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "subs_child.h"
#include "tarntoc.h"
#include "tarntoc_util.h"

namespace fs = std::filesystem;

namespace tavre_test {

namespace {

// Produces installer media and their helper programs for tests: shell wrappers around system
// programs, zip archives and a directory image with its table of contents. WriteZip lays members
// out in a scratch directory and runs zip there, while WriteRawZip composes the bytes itself, so
// member names never touch the file system. A Medium gathers platforms and models in one catalogue
// in memory, which reaches the disk only when WriteToc is called; its other files are written at
// once. UseCdNames renames what is there at that moment, so it belongs after all writing.
std::string Absolute(const std::string &Path) { return fs::absolute(Path).lexically_normal().string(); }

void MakeParent(const std::string &Path)
{
    // Starts out clear, so a path without a parent passes the check below.
    std::error_code ec;
    fs::path parent = fs::path(Path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    EXPECT_FALSE(ec) << "cannot create the directory of " << Path << ": " << ec.message();
}

// ---- Raw zip writing ----

uint32_t Crc32(const std::string &Data)
{
    // The CRC-32 that zip uses, lowest bit first: it starts with all ones and is inverted at the
    // end, so empty data gives 0.
    uint32_t crc = 0xffffffffu;
    // Read as unsigned char, since a negative char would be sign-extended and disturb the upper 24
    // bits.
    for (unsigned char byte : Data) {
        crc ^= byte;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put16(std::string &Out, uint32_t Value)
{
    // Low byte first, as zip requires, whatever the host's byte order; bits above the sixteenth
    // are dropped.
    Out += static_cast<char>(Value & 0xff);
    Out += static_cast<char>((Value >> 8) & 0xff);
}

void Put32(std::string &Out, uint32_t Value)
{
    // Low half first: 0x04034b50 becomes the bytes 50 4b 03 04.
    Put16(Out, Value & 0xffff);
    Put16(Out, Value >> 16);
}

// The fields local and central headers share: version needed, flags, method, time, date,
// crc, sizes, name length, extra length.
void PutCommon(std::string &Out, const ZipMember &Member)
{
    Put16(Out, 10);
    Put16(Out, 0);
    // Method 0 means stored, which is why the compressed and uncompressed sizes below are the same
    // number.
    Put16(Out, 0);
    Put16(Out, 0);
    Put16(Out, 0x21);  // 1 January 1980
    Put32(Out, Crc32(Member.Data));
    Put32(Out, static_cast<uint32_t>(Member.Data.size()));
    Put32(Out, static_cast<uint32_t>(Member.Data.size()));
    Put16(Out, static_cast<uint32_t>(Member.Name.size()));
    // No extra field, so the data follows the name directly in a local header.
    Put16(Out, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Programs

std::string DebianProgram(const std::string &Name)
{
    const char *path = std::getenv("PATH");
    // The fallback applies only when PATH is unset, not when it is empty.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + Name;
        // Empty entries of PATH are skipped rather than taken as the current directory; the first
        // match wins.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    ADD_FAILURE() << "the program " << Name << " is not installed (scripts/install-deps.sh installs it)";
    return "";
}

std::string WriteScript(const std::string &Path, const std::string &Body)
{
    WriteTextFile(Path, "#!/bin/sh\n" + Body);
    // Set after writing, because a newly created file has no execute permission; chmod is also not
    // subject to the umask.
    EXPECT_EQ(0, chmod(Path.c_str(), 0755)) << Path;
    return Path;
}

std::string WriteProgramWrapper(const std::string &Dir, const std::string &Name, const std::string &Program)
{
    // exec replaces the shell, so the caller gets the program's own exit status, and the quoted
    // "$@" keeps arguments with spaces whole.
    return WriteScript(Dir + "/" + Name, "exec '" + Program + "' \"$@\"\n");
}

std::string InstallUnzipWrapper(const LibraryTree &Tree)
{
    return WriteProgramWrapper(Tree.PlatformLibDir(), "vx_unzip05201", DebianProgram("unzip"));
}

std::string InstallZipWrapper(const LibraryTree &Tree)
{
    return WriteProgramWrapper(Tree.PlatformLibDir(), "vx_zip03000", DebianProgram("zip"));
}

std::string InstallPerlWrapper(const LibraryTree &Tree)
{
    return WriteProgramWrapper(Tree.PlatformLibDir(), "vx_perl5.001", DebianProgram("perl"));
}

// ---------------------------------------------------------------------------------------
// Zip archives

void WriteZip(const std::string &Path, const std::vector<ZipMember> &Members, const std::vector<std::string> &Options)
{
    // Must be absolute, because zip runs inside the scratch directory and would resolve a relative
    // path there.
    std::string archive = Absolute(Path);
    MakeParent(archive);
    std::error_code ec;
    fs::remove(archive, ec);  // zip would add to an archive that is there

    std::string pattern = Absolute(".zip-stage-XXXXXX");
    // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards. On
    // failure the ASSERT leaves the function before anything is laid out.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    const std::string stage = pattern;
    std::string names;
    for (const ZipMember &member : Members) {
        std::string path = stage + "/" + member.Name;
        if ((member.Mode & S_IFMT) == S_IFDIR) {
            fs::create_directories(path, ec);
            // The mask removes the file type bits: 040755 becomes 0755. The mode applies at once,
            // so for an ordinary user a directory without write permission must be listed after
            // the members inside it.
            EXPECT_EQ(0, chmod(path.c_str(), member.Mode & 07777)) << member.Name;
        } else if ((member.Mode & S_IFMT) == S_IFLNK) {
            MakeParent(path);
            // Data is the link's target, which need not exist. No chmod follows, since it would
            // act on the target instead of the link.
            EXPECT_EQ(0, symlink(member.Data.c_str(), path.c_str())) << member.Name;
        } else {
            WriteTextFile(path, member.Data);
            EXPECT_EQ(0, chmod(path.c_str(), member.Mode & 07777)) << member.Name;
        }
        // zip reads one name per line from its input, so this list sets the order of the members.
        names += member.Name + "\n";
    }

    SubsChildCommand command;
    command.program = DebianProgram("zip");
    // The first argument is the program's own name. -X leaves out extra file attributes and -y
    // stores links as links instead of what they point to.
    command.arguments = {"zip", "-q", "-X", "-y"};
    command.arguments.insert(command.arguments.end(), Options.begin(), Options.end());
    command.arguments.push_back(archive);
    command.arguments.push_back("-@");
    command.directory = stage;
    command.input = SubsChildInput::Feed;
    command.input_data = names;
    // zip takes default options from these variables, so a developer's settings could otherwise
    // change the archive.
    command.unset_environment = {"ZIP", "ZIPOPT"};
    std::string output;
    SubsChildWatch watch;
    // Kept only for the failure message below.
    watch.on_line = [&](const std::string &line) { output += line; };
    SubsChildResult result = subs_child_run(command, watch);
    EXPECT_TRUE(result.exited && result.code == 0) << "zip of " << Path << " failed: " << output;
    // Reached after a failed run too, since the check above does not return; errors of the removal
    // are ignored.
    fs::remove_all(stage, ec);
}

void WriteRawZip(const std::string &Path, const std::vector<ZipMember> &Members)
{
    // Both parts grow in one pass, because each central record needs the position of its local
    // header.
    std::string local, central;
    for (const ZipMember &member : Members) {
        // Taken before the header is appended. A first member "a" with data "xy" occupies 30 + 1 +
        // 2 bytes, so the second one starts at 33.
        uint32_t offset = static_cast<uint32_t>(local.size());
        Put32(local, 0x04034b50);
        PutCommon(local, member);
        local += member.Name + member.Data;

        Put32(central, 0x02014b50);
        Put16(central, 3u << 8 | 30);  // made by Unix, zip 3.0
        PutCommon(central, member);
        Put16(central, 0);             // comment length
        Put16(central, 0);             // disk
        Put16(central, 0);             // internal attributes
        // The upper half carries the Unix mode: 0100644 is 0x81a4 and is stored as 0x81a40000.
        Put32(central, member.Mode << 16);
        Put32(central, offset);
        central += member.Name;
    }
    std::string end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single-disk archive.
    Put16(end, static_cast<uint32_t>(Members.size()));
    Put16(end, static_cast<uint32_t>(Members.size()));
    Put32(end, static_cast<uint32_t>(central.size()));
    // The central directory starts right after the local part, so that part's size is its offset.
    // Without members the archive is just this 22-byte end record.
    Put32(end, static_cast<uint32_t>(local.size()));
    Put16(end, 0);
    MakeParent(Path);
    WriteTextFile(Path, local + central + end);
}

// ---------------------------------------------------------------------------------------
// Media

Medium::Medium(const std::string &Name) : Root_(Absolute(Name)), Toc_(Tarntoc_new_toc())
{
    std::error_code ec;
    fs::create_directories(Root_, ec);
    EXPECT_FALSE(ec) << "cannot create " << Root_ << ": " << ec.message();
}

// The catalogue belongs to this object from construction on; copying is deleted so that it is
// freed once. The image directory stays on disk.
Medium::~Medium()
{
    Tarntoc_free_toc(&Toc_);
}

void Medium::AddPlatform(const std::string &Name, const std::string &InstallName)
{
    int index;
    // A known platform only gets a new install name, so calling this again does not add a second
    // record.
    if (platform_data *known = Tarntoc_util_find_platform_data(Toc_, Name, &index)) {
        known->install_name = InstallName;
        return;
    }
    // When this gives null, the platform's name serves as its architecture.
    const char *arch = Get_Platform_Info(Name.c_str());
    Tarntoc_util_add_platform_data(
        Toc_, Tarntoc_util_new_platform_data(Name, Name + " platform", arch ? arch : Name, InstallName));
}

void Medium::AddModel(const MediumModel &Model)
{
    int function;
    // Models with the same function and subfunction share one record; either the search or the
    // addition sets the index.
    if (!Tarntoc_util_find_function_data(Toc_, Model.Function, Model.Subfunction, &function))
        function = Tarntoc_util_add_function_data(Toc_, Tarntoc_util_new_function_data(Model.Function, Model.Subfunction));
    auto created = Tarntoc_util_new_model(Model.Name, "", Model.InstallName, {}, Model.Title);
    // Must come before the move below, after which created is empty; from then on the model is
    // reached through the pointer the catalogue returns.
    Tarntoc_util_add_function_data_reference(Toc_, created.get(), function);
    tarntoc_model *model = Tarntoc_util_add_model(Toc_, std::move(created));
    for (const MediumPlatform &platform : Model.Platforms) {
        int index;
        if (!Tarntoc_util_find_platform_data(Toc_, platform.Name, &index)) {
            AddPlatform(platform.Name, platform.Name);
            // Searched again because AddPlatform does not return the index that the reference
            // below needs.
            Tarntoc_util_find_platform_data(Toc_, platform.Name, &index);
        }
        tarntoc_platform *record = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
        Tarntoc_util_add_platform_data_reference(Toc_, record, index);
        for (const std::string &version : platform.Versions)
            Tarntoc_util_add_version(record, Tarntoc_util_new_version(version));
    }
}

void Medium::SetPip(const std::string &Name)
{
    Tarntoc_set_pip(Toc_, Name.c_str());
}

void Medium::SetModelSource(const std::string &Source)
{
    Tarntoc_set_modelsource(Toc_, Source.c_str());
}

void Medium::WriteToc() const
{
    // Writes the catalogue as it stands now; platforms or models added later need another call.
    EXPECT_EQ(0, Tarntoc_write_toc_file(Toc_, Path("vx_toc.dat").c_str())) << "cannot write the medium's TOC";
}

void Medium::AddKit(const std::string &Kit, const std::string &Description) const
{
    WriteTextFile(Path("common/edavs/" + Kit + "/data/" + Kit + ".dat"), "%ENM " + Kit + "\n%DES " + Description + "\n");
}

std::string Medium::AddArchive(const std::string &Relative, const std::vector<ZipMember> &Members) const
{
    WriteZip(Path(Relative), Members);
    return Path(Relative);
}

std::string Medium::AddRawArchive(const std::string &Relative, const std::vector<ZipMember> &Members) const
{
    WriteRawZip(Path(Relative), Members);
    return Path(Relative);
}

std::string Medium::AddFile(const std::string &Relative, const std::string &Text, unsigned Mode) const
{
    std::string path = Path(Relative);
    WriteTextFile(path, Text);
    // Applied after writing, so even a read-only mode does not hinder the write, and the umask has
    // no say.
    EXPECT_EQ(0, chmod(path.c_str(), Mode)) << path;
    return path;
}

std::string Medium::WriteBanner(const std::string &Vendor, const std::string &Title) const
{
    std::string text = "%VND " + Vendor + "\n";
    if (!Title.empty())
        text += "%TTL " + Title + "\n";
    return AddFile("banner.cfg", text);
}

void Medium::UseCdNames() const
{
    // Deepest entries first, so that a directory is renamed after what it holds.
    std::vector<fs::path> entries;
    // Collected in full before the first rename, which would otherwise change the directories
    // during the walk.
    for (const auto &entry : fs::recursive_directory_iterator(Root_))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end(), [](const fs::path &a, const fs::path &b) {
        // Counts path components: with "common" and "common/edavs", the longer path goes first,
        // while its parent still has the name recorded here.
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path &entry : entries) {
        std::string name = entry.filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // Looks at the entry itself, so links get no suffix: "banner.cfg" becomes "BANNER.CFG;1"
        // and directory "common" becomes "COMMON".
        if (fs::is_regular_file(fs::symlink_status(entry)))
            name += ";1";
        std::error_code ec;
        fs::rename(entry, entry.parent_path() / name, ec);
        EXPECT_FALSE(ec) << "cannot rename " << entry << ": " << ec.message();
    }
}

}  // namespace tavre_test
