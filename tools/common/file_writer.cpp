#include "tools/common/file_writer.h"

#include <algorithm>

#include "port/file_port.h"

namespace {
// Bytes on their way to the writer at most, counting each message at least as a small
// block, so that a run of empty files is held too.
constexpr size_t QUEUE_BYTES = 8u << 20;
constexpr size_t MESSAGE_WEIGHT = 256;
// Messages go over in batches of about this weight: two threads that met on the lock for
// every message of every file would spend more on waking each other than on the files.
constexpr size_t BATCH_BYTES = 256u << 10;
}  // namespace

FileWriter::FileWriter(const OutputRules& rules) : rules_(rules), thread_([this] { Run(); }) {}

FileWriter::~FileWriter()
{
    Hand();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    work_.notify_one();
    thread_.join();
}

size_t FileWriter::Weight(const Message& m) { return std::max(m.bytes.size(), MESSAGE_WEIGHT); }

void FileWriter::Put(Message message)
{
    batchBytes_ += Weight(message);
    batch_.push_back(std::move(message));
    if (batchBytes_ >= BATCH_BYTES)
        Hand();
}

// Hands the batch over, waiting while the writer has too much.
void FileWriter::Hand()
{
    if (batch_.empty())
        return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return queuedBytes_ == 0 || queuedBytes_ + batchBytes_ <= QUEUE_BYTES; });
        queuedBytes_ += batchBytes_;
        for (Message& m : batch_)
            queue_.push_back(std::move(m));
    }
    batch_.clear();
    batchBytes_ = 0;
    work_.notify_one();
}

void FileWriter::Begin(int dirFd, const std::string& name, uint16_t date, uint16_t time,
                       uint64_t size)
{
    outstanding_++;
    Put(Message{BEGIN, dirFd, name, date, time, false, {}});
    if (size >= BATCH_BYTES)
        Hand();  // a large file is made while its data decode
}

void FileWriter::Data(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Put(Message{DATA, -1, {}, 0, 0, false, std::vector<uint8_t>(p, p + size)});
}

void FileWriter::End(bool keep) { Put(Message{END, -1, {}, 0, 0, keep, {}}); }

bool FileWriter::Take(WrittenFile* result, bool wait)
{
    if (wait)
        Hand();
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait && outstanding_)
        room_.wait(lock, [&] { return !done_.empty(); });
    if (done_.empty())
        return false;
    *result = std::move(done_.front());
    done_.pop_front();
    outstanding_--;
    return true;
}

// One message on the writer's thread. A file that did not start takes no data; one whose
// write failed keeps its problem and is let go at its end.
void FileWriter::Carry(Message& m)
{
    switch (m.kind) {
    case BEGIN:
        current_ = WrittenFile{};
        current_.start = OutputBegin(&out_, m.dirFd, m.name, rules_, &current_.problem);
        date_ = m.date;
        time_ = m.time;
        break;
    case DATA:
        if (current_.start == OUTPUT_READY && out_.fd >= 0 &&
            !OutputWrite(&out_, m.bytes.data(), m.bytes.size(), &current_.problem))
            OutputAbandon(&out_);
        break;
    case END:
        if (current_.start == OUTPUT_READY && out_.fd >= 0) {
            if (m.keep) {
                PortSetDosTime((PortHandle)out_.fd, date_, time_);
                current_.committed = OutputCommit(&out_, false, &current_.problem);
            } else {
                OutputAbandon(&out_);
            }
        }
        break;
    }
}

// Takes everything queued at once and gives back the room and the results at once.
void FileWriter::Run()
{
    HoldCleanupSignalsForGood();
    std::deque<Message> work;
    std::deque<WrittenFile> results;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return !queue_.empty() || closing_; });
        if (queue_.empty())
            return;
        work.swap(queue_);
        lock.unlock();
        size_t weight = 0;
        for (Message& m : work) {
            Carry(m);
            weight += Weight(m);
            if (m.kind == END)
                results.push_back(std::move(current_));
        }
        work.clear();
        lock.lock();
        queuedBytes_ -= weight;
        for (WrittenFile& r : results)
            done_.push_back(std::move(r));
        results.clear();
        room_.notify_one();
    }
}
