// Reading a saved file for the page.
#include "frame_loader.h"

#include "view_host.h"

namespace {

// Far above any camera's frame, and still a bound on what a file in the folder can make us
// read.
const size_t kMaxFileBytes = size_t(1) << 30;

} // namespace

LoadedFrame LoadFrame(const std::filesystem::path &folder, const std::string &fileName)
{
    std::string bytes;
    int error = 0;
    if (!ReadSharedFile(folder / fileName, kMaxFileBytes, &bytes, &error)) {
        if (error == 0)
            return {LoadOutcome::Malformed, nullptr, fileName + " is larger than 1 GiB"};
        return {LoadOutcome::Unreadable, nullptr,
                fileName + " cannot be read (error " + std::to_string(error) + ")"};
    }
    auto frame = std::make_shared<ViewFrame>();
    std::string why;
    if (!ParseTiff(bytes, &frame->image, &why))
        return {LoadOutcome::Malformed, nullptr, fileName + " cannot be shown: " + why};
    frame->fileName = fileName;
    frame->analysis = AnalyseFrame(frame->image);
    return {LoadOutcome::Loaded, std::move(frame), ""};
}
