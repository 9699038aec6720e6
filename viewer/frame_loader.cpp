// Reading a saved file for the page, and the worker that makes frames of them.
#include "frame_loader.h"

#include "view_host.h"

namespace {

// Far above any camera's frame, and still a bound on what a file in the folder can make us
// read.
const size_t kMaxFileBytes = size_t(1) << 30;

} // namespace

LoadedFrame ReadSavedFile(const std::filesystem::path &folder, const std::string &fileName,
                          std::string *bytes)
{
    int error = 0;
    // A failure that leaves error at 0 is taken as the kMaxFileBytes bound being hit, so it is
    // Malformed and not worth retrying; any nonzero error makes it Unreadable.
    if (ReadSharedFile(folder / fileName, kMaxFileBytes, bytes, &error))
        return {LoadOutcome::Loaded, nullptr, ""};
    if (error == 0)
        return {LoadOutcome::Malformed, nullptr, fileName + " is larger than 1 GiB"};
    return {LoadOutcome::Unreadable, nullptr,
            fileName + " cannot be read (error " + std::to_string(error) + ")"};
}

LoadedFrame MakeFrame(const std::string &fileName, const std::string &bytes)
{
    // The new frame is returned only when parsing succeeds; its sequence stays 0 here and is set
    // by FrameStore::Store.
    auto frame = std::make_shared<ViewFrame>();
    std::string why;
    if (!ParseTiff(bytes, &frame->image, &why))
        return {LoadOutcome::Malformed, nullptr, fileName + " cannot be shown: " + why};
    frame->fileName = fileName;
    frame->analysis = AnalyseFrame(frame->image);
    return {LoadOutcome::Loaded, std::move(frame), ""};
}

LoadedFrame LoadFrame(const std::filesystem::path &folder, const std::string &fileName)
{
    std::string bytes;
    const LoadedFrame read = ReadSavedFile(folder, fileName, &bytes);
    // A failed read is passed on unchanged, outcome and message alike; only bytes read in full
    // reach MakeFrame.
    return read.outcome == LoadOutcome::Loaded ? MakeFrame(fileName, bytes) : read;
}

// thread_ is declared last, so the mutex, condition and flags are constructed before Run starts
// using them.
FrameWorker::FrameWorker(FrameStore *store) : store_(store), thread_([this] { Run(); }) {}

FrameWorker::~FrameWorker()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    // Run sees closing_ and returns without taking a pending file; a MakeFrame already under way
    // finishes first, since join waits for it.
    pending_.notify_one();
    thread_.join();
}

void FrameWorker::Submit(const std::string &fileName, std::string bytes)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Overwrites a file that Run has not taken yet, so only the latest submission is parsed.
        fileName_ = fileName;
        bytes_ = std::move(bytes);
        hasPending_ = true;
    }
    pending_.notify_one();
}

void FrameWorker::Run()
{
    for (;;) {
        std::string fileName;
        std::string bytes;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            pending_.wait(lock, [this] { return hasPending_ || closing_; });
            if (closing_)
                return;
            fileName = fileName_;
            // The swap leaves bytes_ empty, and parsing runs outside the lock, so Submit never
            // waits for a MakeFrame.
            bytes.swap(bytes_);
            hasPending_ = false;
        }
        LoadedFrame made = MakeFrame(fileName, bytes);
        // A failure only sets the store's status; the next stored frame clears it.
        if (made.outcome == LoadOutcome::Loaded)
            store_->Store(std::move(made.frame));
        else
            store_->SetStatus(made.error);
    }
}
