#pragma once
// Keeps the schema cache current on every instance: the database announces a schema change on
// channel vantry_schema (an event trigger on DDL, and the migrator after a run), and this thread,
// on a connection of its own, calls `reload` once per burst of announcements. After a lost
// connection it reloads as well, since announcements made meanwhile are gone.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vantry::rest {

class SchemaListener {
public:
    SchemaListener(std::string conninfo, std::function<void()> reload);
    ~SchemaListener();
    SchemaListener(const SchemaListener&) = delete;
    SchemaListener& operator=(const SchemaListener&) = delete;

    // Returns once the first connection is listening (or has failed once).
    void start();
    void stop();

private:
    void run();

    std::string conninfo_;
    std::function<void()> reload_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::thread thread_;
};

} // namespace vantry::rest
