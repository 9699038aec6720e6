// A new file written beside its target and moved over it in one step.
#include "saving/new_file_in_place.h"

#include "saving/file_remover.h"
#include "saving/file_replace.h"
#include "saving/own_file_names.h"

#include <cstdio>
#include <system_error>

namespace {

const unsigned kNameAttempts = 100;

// Creates a new file under the first name from namer that is free. fopen's "x" never opens
// an existing file nor follows a symlink; a name that exists is a collision, any other
// failure (missing or read-only folder) ends the search. The file is not inherited by child
// processes. Null when no name works.
std::FILE *CreateExclusively(const std::filesystem::path &target, const TemporaryNamer &namer,
                             std::filesystem::path *created)
{
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::filesystem::path candidate = namer(target);
        std::FILE *file =
            std::fopen(candidate.string().c_str(), "wbx" JAI_FACTORY_NOT_INHERITED_MODE);
        if (file != nullptr) {
            *created = candidate;
            return file;
        }
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return nullptr;
    }
    return nullptr;
}

void Discard(const std::filesystem::path &file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// Gives the file at target a second, hidden name, so that the rename over target does not
// free its blocks, which waits for the disk on some file systems; the hidden name is removed
// afterwards off the saving thread. Empty when target is no regular file (absent, or a symlink,
// which the rename replaces) or cannot be linked: the rename then frees it as before.
std::filesystem::path KeepUnderHiddenName(const std::filesystem::path &target)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(target, error)))
        return {};
    const std::filesystem::path hidden = OwnFileName(target, OwnFileKind::Replaced);
    std::filesystem::create_hard_link(target, hidden, error);
    return error ? std::filesystem::path() : hidden;
}

} // namespace

std::filesystem::path UniqueTemporaryName(const std::filesystem::path &target)
{
    return OwnFileName(target, OwnFileKind::Temporary);
}

J_STATUS_TYPE PlaceNewFile(const char *fileName, const std::vector<ByteRange> &contents,
                           const TemporaryNamer &namer, std::chrono::milliseconds saveWait)
{
    const std::filesystem::path target(fileName);
    RemoveOtherRunsFilesOnce(target.parent_path());
    std::filesystem::path temporary;
    std::FILE *file = CreateExclusively(target, namer, &temporary);
    if (file == nullptr)
        return J_ST_FILE_ERROR;
    bool written = true;
    for (const ByteRange &range : contents)
        written = written && std::fwrite(range.bytes, 1, range.size, file) == range.size;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        Discard(temporary);
        return J_ST_FILE_ERROR;
    }
    const std::filesystem::path replaced = KeepUnderHiddenName(target);
    const ReplaceOutcome outcome = MoveIntoPlace(temporary, target, saveWait);
    if (outcome != ReplaceOutcome::Replaced) {
        Discard(temporary);
        // The program that holds the old file open keeps its hidden name from going too.
        if (!replaced.empty())
            RemoveOnceReleased(replaced);
        if (outcome == ReplaceOutcome::HeldOpen)
            std::fprintf(stderr,
                         "Jai_Factory: %s not replaced: another program holds it open "
                         "(waited %lld ms)\n",
                         fileName, static_cast<long long>(saveWait.count()));
        return J_ST_FILE_ERROR;
    }
    if (!replaced.empty())
        RemoveLater(replaced);
    return J_ST_SUCCESS;
}
