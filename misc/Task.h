#pragma once

#include "library/core/Array.h"
#include "library/core/Mutex.h"
#include "library/core/String.h"
#include "library/core/Thread.h"

#include <atomic>

/**
    A long job (render, export, import, search ...) run on a TaskThread.
    run() polls shouldStop() and returns early once it is set.
*/
class Task
{
public:
    explicit Task(const VOKA::String& name);
    virtual ~Task();

    /** Does the whole job, on the task thread. */
    virtual void run() = 0;

    /** The fraction done, 0 to 1. */
    virtual float getProgress();

    /** Set by the thread when the task is to stop. */
    bool shouldStop() const noexcept { return stopRequested.load(); }

    void setName(const VOKA::String& newName);
    VOKA::String getName() const;

private:
    friend class TaskThread;

    VOKA::Mutex lock; // guards name
    VOKA::String name;
    // Written by the owner's threads and read by the task thread.
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> deleteWhenDone { false };

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
};

/**
    Runs tasks one at a time, in the order they were added, on its own thread.

    A task added with deleteWhenDone belongs to the thread, which deletes it
    after running it or when it is removed from the queue. Any other task stays
    the caller's, who must not delete it before isTaskFinished() says so.

    Every operation may be called from any thread; none waits for a running
    task except waitForTask and removeAllTasks.
*/
class TaskThread : public VOKA::Thread
{
public:
    TaskThread();
    /** Stops the running task, drops the queue and stops the thread,
        waiting as long as the running task takes to stop. */
    ~TaskThread() override;

    /** Queues the task (null is ignored) and wakes or starts the thread. */
    void addTask(Task* task, bool deleteWhenDone);

    /** A queued task is taken out (and deleted if the thread owns it); the
        running one is asked to stop. Does not wait. */
    void removeTask(Task* task);

    /** As removeTask for every task of exactly that name. */
    void removeTasksNamed(const VOKA::String& name);

    /** Drops the queue, optionally asks the running task to stop, and waits
        for the running task as waitForTask does. */
    bool removeAllTasks(bool stopCurrentTask, int timeoutMs);

    /** True once the task is neither queued nor running (at once for null);
        false when timeoutMs (if 0 or more) passed first. Blocks the caller. */
    bool waitForTask(Task* task, int timeoutMs);

    bool isTaskFinished(Task* task) const;

    /** True while a task is queued or running. Asks both under the lock: a
        task moving from the queue to the thread between two separate looks
        would otherwise let the caller think the thread idle. */
    bool isBusy() const;

    int getNumQueuedTasks() const noexcept { return numQueued.load(); }
    Task* getQueuedTask(int index) const;

    /** The running task, for comparison only: it may be gone at once. */
    Task* getCurrentTask() const noexcept { return currentTask.load(); }
    VOKA::String getCurrentTaskName() const;
    float getCurrentTaskProgress() const;

    void run() override;

    /** How long the destructor waits before logging that it still waits. */
    static constexpr int stopTimeOutMs = 500;

    /** Test hook: called on the task thread, outside the lock, each time the
        thread has made the next task current straight after finishing one. */
    using HandOverHook = void (*)(TaskThread& thread, Task* next);
    static void setHandOverHookForTesting(HandOverHook hook) noexcept;

private:
    VOKA::Mutex lock; // guards queue and currentTask
    VOKA::Array<Task*> queue { 8 };
    std::atomic<Task*> currentTask { nullptr };
    std::atomic<int> numQueued { 0 };
    static std::atomic<HandOverHook> handOverHook;

    static void deleteTask(Task* task);
    Task* takeNextTask();
};
