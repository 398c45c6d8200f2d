#include "misc/Task.h"

#include "library/core/MessageManager.h"
#include "library/core/Time.h"
#include "misc/Log.h"

using namespace VOKA;

Task::Task(const String& taskName) : name(taskName) {}

Task::~Task() = default;

float Task::getProgress() { return 0.0f; }

void Task::setName(const String& newName)
{
    const ScopedLock sl(lock);
    if (name != newName)
        name = newName;
}

String Task::getName() const
{
    const ScopedLock sl(lock);
    return name;
}

//==============================================================================
TaskThread::TaskThread() = default;

TaskThread::~TaskThread()
{
    // The thread uses the queue, the lock and this object until run()
    // returns, so nothing is freed before it has: a task that ignores its
    // stop request is logged once and then waited for.
    Task* running = getCurrentTask();
    const String runningName = getCurrentTaskName();
    if (!removeAllTasks(true, stopTimeOutMs))
    {
        Logger::writeToLog("! still waiting for task \"" + runningName + "\" to stop");
        waitForTask(running, -1);
    }

    requestExit();
    notify();
    if (!waitForExit(stopTimeOutMs))
    {
        Logger::writeToLog("! still waiting for a task thread to end");
        waitForExit(0);
    }
    stopThread(0);
}

void TaskThread::deleteTask(Task* task)
{
    try
    {
        delete task;
    }
    catch (...)
    {
        logException(__FILE__, __LINE__);
    }
}

void TaskThread::addTask(Task* task, bool deleteWhenDone)
{
    if (task == nullptr)
        return;

    task->deleteWhenDone.store(deleteWhenDone);
    {
        const ScopedLock sl(lock);
        queue.add(task);
        numQueued.store(queue.size());
    }

    if (isThreadRunning())
        notify();
    else
        startThread();
}

void TaskThread::removeTask(Task* task)
{
    if (task == nullptr)
        return;

    const ScopedLock sl(lock);

    if (task == currentTask.load())
    {
        task->stopRequested.store(true);
    }
    else if (queue.contains(task))
    {
        queue.removeValue(task);
        numQueued.store(queue.size());

        if (task->deleteWhenDone.load())
            deleteTask(task);
    }
}

void TaskThread::removeTasksNamed(const String& name)
{
    const ScopedLock sl(lock);

    for (int i = queue.size(); --i >= 0;)
    {
        Task* t = queue[i];
        if (t->getName() == name)
        {
            queue.remove(i);
            if (t->deleteWhenDone.load())
                deleteTask(t);
        }
    }
    numQueued.store(queue.size());

    if (Task* running = currentTask.load())
        if (running->getName() == name)
            running->stopRequested.store(true);
}

bool TaskThread::removeAllTasks(bool stopCurrentTask, int timeoutMs)
{
    Task* running = nullptr;
    {
        const ScopedLock sl(lock);
        running = currentTask.load();

        if (stopCurrentTask && running != nullptr)
            running->stopRequested.store(true);

        for (int i = queue.size(); --i >= 0;)
        {
            Task* t = queue[i];
            queue.remove(i);
            if (t != nullptr && t->deleteWhenDone.load())
                deleteTask(t);
        }
        numQueued.store(0);
    }

    return waitForTask(running, timeoutMs);
}

bool TaskThread::waitForTask(Task* task, int timeoutMs)
{
    if (task == nullptr)
        return true;

    const uint32 start = Time::getMillisecondCounter();

    for (;;)
    {
        if (isTaskFinished(task))
            return true;

        if (timeoutMs >= 0 && (int) (Time::getMillisecondCounter() - start) > timeoutMs)
            return false;

        Thread::sleep(5);
    }
}

bool TaskThread::isTaskFinished(Task* task) const
{
    // Both looks under the lock: a task moving from the queue to the thread
    // between them would otherwise seem finished.
    const ScopedLock sl(lock);
    return task != currentTask.load() && !queue.contains(task);
}

bool TaskThread::isBusy() const
{
    const ScopedLock sl(lock);
    return currentTask.load() != nullptr || queue.size() > 0;
}

Task* TaskThread::getQueuedTask(int index) const
{
    const ScopedLock sl(lock);
    return queue[index];
}

String TaskThread::getCurrentTaskName() const
{
    const ScopedLock sl(lock);
    if (Task* t = currentTask.load())
        return t->getName();
    return String();
}

float TaskThread::getCurrentTaskProgress() const
{
    const ScopedLock sl(lock);
    if (Task* t = currentTask.load())
        return t->getProgress();
    return 0.0f;
}

void TaskThread::run()
{
    Task* task = nullptr;
    for (;;)
    {
        if (task == nullptr)
        {
            if (threadShouldExit())
                break;
            {
                const ScopedLock sl(lock);
                task = takeNextTask();
            }
            if (task == nullptr)
            {
                wait(2000);
                continue;
            }
        }
        // Taken as the exit was asked for: it is the current task now, so it
        // ends as a stopped one (and is deleted if the thread owns it) rather
        // than being left, neither run nor deleted, by a loop that ends here.
        if (threadShouldExit())
            task->stopRequested.store(true);

        try
        {
            task->run();
        }
        catch (...)
        {
            logException(__FILE__, __LINE__);
        }

        {
            // After this the thread never touches a task the caller owns, so
            // the caller may delete it as soon as it is seen finished. The next
            // task becomes the running one in the same step: between two tasks
            // nobody can see an empty queue and no running task.
            const ScopedLock sl(lock);
            if (task->deleteWhenDone.load())
                deleteTask(task);
            task = threadShouldExit() ? nullptr : takeNextTask();
            if (task == nullptr)
                currentTask.store(nullptr);
        }
        if (task != nullptr)
            if (auto hook = handOverHook.load())
                hook(*this, task);

        // Whoever waits on the message loop for the task to end (a modal
        // run) is woken, rather than sleeping until some other event comes.
        if (auto* mm = MessageManager::getInstanceIfExists())
            mm->postMessageToQueue(new Message());
    }

    // Asked to exit: a task the caller owns must not seem to run for ever.
    const ScopedLock sl(lock);
    currentTask.store(nullptr);
}

std::atomic<TaskThread::HandOverHook> TaskThread::handOverHook { nullptr };

void TaskThread::setHandOverHookForTesting(HandOverHook hook) noexcept { handOverHook.store(hook); }

Task* TaskThread::takeNextTask()
{
    // Under the lock. Running before it leaves the count: a caller who reads
    // the count and then the running task never sees neither.
    Task* next = queue.size() > 0 ? queue.remove(0) : nullptr;
    currentTask.store(next);
    numQueued.store(queue.size());
    return next;
}
