// Saving a file so that readers see the old one or the new one whole, never part of one:
// the contents go to a temporary file of the library's own in the target's folder, created
// exclusively, which is then renamed over the target (a symlink there is replaced, not
// followed). The old file keeps a hidden second name until the removal thread removes it
// (saving/file_remover.h), and the first save into a folder removes there the library's
// leftovers of other runs.
#ifndef JAI_FACTORY_NEW_FILE_IN_PLACE_H
#define JAI_FACTORY_NEW_FILE_IN_PLACE_H

#include <Jai_Factory.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

// Gives a candidate name for the temporary file of a save to target, in target's folder; it
// is asked again whenever the name it gave already exists.
using TemporaryNamer = std::function<std::filesystem::path(const std::filesystem::path &target)>;

// The namer of J_Image_SaveFile: OwnFileName(target, OwnFileKind::Temporary).
std::filesystem::path UniqueTemporaryName(const std::filesystem::path &target);

struct ByteRange {
    const void *bytes;
    size_t size;
};

// Writes contents, in order, as the new fileName. Where another program holds fileName open
// so that the system refuses the replace (Windows), it is tried again for up to saveWait,
// then the save fails with a line on standard error. J_ST_FILE_ERROR on any failure, which
// leaves nothing behind and fileName untouched.
J_STATUS_TYPE PlaceNewFile(const char *fileName, const std::vector<ByteRange> &contents,
                           const TemporaryNamer &namer, std::chrono::milliseconds saveWait);

#endif
