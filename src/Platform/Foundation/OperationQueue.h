#pragma once

#include <Platform/Foundation/Operation.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sv {

class DispatchQueue;

// Runs operations on worker threads, at most maxConcurrentOperationCount at once
// (-1: no limit), in the order they were added.
class OperationQueue {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(
        std::string name = {}, int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(std::shared_ptr<Operation> operation);
    void addOperationWithBlock(std::function<void()> block);
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();

    void setMaxConcurrentOperationCount(int count);
    [[nodiscard]] int maxConcurrentOperationCount() const;
    [[nodiscard]] int operationCount() const;
    [[nodiscard]] const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // The dispatch queue whose threads run the operations (the shared concurrent queue when unset).
    void setUnderlyingQueue(DispatchQueue* queue);

private:
    struct Shared;
    std::string m_name;
    std::shared_ptr<Shared> m_shared;
};

} // namespace sv
