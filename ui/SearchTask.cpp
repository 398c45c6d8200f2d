#include "ui/SearchTask.h"

#include "library/core/DeletedAtShutdown.h"
#include "library/core/MessageListener.h"
#include "library/core/Mutex.h"
#include "library/core/StringArray.h"
#include "model/Project.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "model/SearchOperation.h"
#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
/** One project's matches on their way to the media list. */
struct SearchResultsMessage : public Message
{
    Array<MediaId> ids;
    String title;
};

/** Receives the results on the message thread, the only thread that may
    touch the media list (it lays out and repaints). */
class SearchResultsSink : public MessageListener, public DeletedAtShutdown
{
public:
    void handleMessage(const Message& message) override
    {
        const auto& results = static_cast<const SearchResultsMessage&>(message);
        if (mainWindow != nullptr)
            mainWindow->showSearchResults(results.ids, false, results.title, ProjectPtr());
    }

    ~SearchResultsSink() override
    {
        const ScopedLock sl(lock());
        instance() = nullptr;
    }

    static Mutex& lock()
    {
        static Mutex m;
        return m;
    }

    static SearchResultsSink*& instance()
    {
        static SearchResultsSink* sink = nullptr;
        return sink;
    }

    /** Made on the message thread before any task posts to it. */
    static void ensureExists()
    {
        const ScopedLock sl(lock());
        if (instance() == nullptr)
            instance() = new SearchResultsSink();
    }

    static void post(SearchResultsMessage* message)
    {
        const ScopedLock sl(lock());
        if (instance() != nullptr)
            instance()->postMessage(message);
        else
            delete message;
    }
};
} // namespace

SearchTask::SearchTask(SearchOperation* op, const String& title, const Array<int>& excluded)
    : Task("searching..."), query(op), resultsTitle(title), excludedProjectIds(excluded)
{
    SearchResultsSink::ensureExists();
}

SearchTask::~SearchTask() = default;

void SearchTask::run()
{
    Array<int> ids;
    StringArray names;
    auto* manager = ProjectManager::getInstance();
    if (manager == nullptr)
        return;
    // the message thread may open or remove projects meanwhile
    manager->collectListedProjects(ids, names);

    const int n = ids.size();
    for (int i = 0; i < n; ++i)
    {
        if (shouldStop())
            return;

        auto* message = new SearchResultsMessage();
        message->title = resultsTitle;
        if (!excludedProjectIds.contains(ids[i]) && query != nullptr)
            if (auto project = manager->findProjectById(ids[i]))
                project->searchKeywords(message->ids, *query);

        if (shouldStop())
        {
            delete message;
            return;
        }

        progress = (float) (i + 1) / (float) n;
        SearchResultsSink::post(message);
    }
}
