#pragma once
// The whole server: settings, database pool, modules, transport.
#include <memory>

#include "config/settings.h"

namespace vantry {

class App {
public:
    explicit App(config::Settings settings);
    ~App();
    void start(); // migrations (when an admin URL is set), modules, listening socket
    unsigned short port() const;
    void wait();
    void stop();
    const std::string& anon_key() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Runs the migrations with the admin URL and sets the authenticator password when one is set.
void run_migrations(const config::Settings& settings, bool verbose);

} // namespace vantry
