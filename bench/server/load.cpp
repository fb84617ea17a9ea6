// Closed-loop HTTP load: `concurrency` keep-alive connections, one thread each, send the next request
// when the last answered, for `seconds`. Prints {requests, errors, rps, p50_ms, p99_ms} as JSON.
// Written in C++ so the generator costs little beside the server it measures.
//   vantry-bench-load HOST PORT TARGET CONCURRENCY SECONDS [HEADER]...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Each thread writes only its own Worker, so no lock is needed; main reads them after join.
struct Worker {
    std::vector<double> latencies_ms;
    long errors = 0;
};

// Accepts only a dotted IPv4 literal: a host name fails inet_pton and gives -1. TCP_NODELAY stops
// the small request from being held back waiting for more data.
int open_connection(const char* host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(port));
    if (inet_pton(AF_INET, host, &addr.sin_addr) != 1 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads one response with a Content-Length body; false when the connection failed or closed.
bool read_response(int fd, std::string& buffer, int& status) {
    std::size_t header_end;
    char chunk[65536];
    // Reads until the blank line that ends the headers; bytes left over from the previous call
    // count toward it.
    while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    // The status starts at offset 9, after "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200. A buffer
    // of 12 bytes or fewer gives 0, which counts as an error.
    status = buffer.size() > 12 ? std::atoi(buffer.c_str() + 9) : 0;
    std::size_t length = 0;
    std::string head = buffer.substr(0, header_end);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The header is matched on a lowercased copy, so any capitalization works; 17 is the length of
    // "\r\ncontent-length:". Without that header the body is taken as empty.
    if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    std::size_t total = header_end + 4 + length;
    while (buffer.size() < total) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    // Only this response is erased; bytes already read for a later one stay in buffer.
    buffer.erase(0, total);
    return true;
}

void run(const char* host, int port, const std::string& request, clock_type::time_point end, Worker& w) {
    int fd = -1;
    std::string buffer;
    while (clock_type::now() < end) {
        // A failed connect counts as an error and waits 10 ms so a down server does not cause a
        // busy loop.
        if (fd < 0 && (fd = open_connection(host, port)) < 0) {
            ++w.errors;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        auto t0 = clock_type::now();
        int status = 0;
        bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
                  read_response(fd, buffer, status);
        if (!ok) {
            ++w.errors;
            close(fd);
            fd = -1;
            // Partial bytes belonged to the closed connection and would corrupt the next one's
            // parse.
            buffer.clear();
            continue;
        }
        // A non-200 answer is counted as an error, but its latency is still recorded, so it stays
        // in requests and the percentiles.
        if (status != 200) ++w.errors;
        w.latencies_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
    }
    if (fd >= 0) close(fd);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s HOST PORT TARGET CONCURRENCY SECONDS [HEADER]...\n", argv[0]);
        return 2;
    }
    const char* host = argv[1];
    int port = std::atoi(argv[2]);
    int concurrency = std::max(1, std::atoi(argv[4]));
    double seconds = std::atof(argv[5]);
    // The request is built once and shared read-only by all threads; each extra argument is
    // appended as one raw header line.
    std::string request = std::string("GET ") + argv[3] + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (int a = 6; a < argc; ++a) request += std::string(argv[a]) + "\r\n";
    request += "\r\n";

    std::vector<Worker> workers(static_cast<std::size_t>(concurrency));
    std::vector<std::thread> threads;
    auto started = clock_type::now();
    auto end = started + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
    // Each thread gets its Worker's address; workers is never resized after this, so the pointers
    // stay valid.
    for (auto& w : workers) threads.emplace_back([&, wp = &w] { run(host, port, request, end, *wp); });
    for (auto& t : threads) t.join();
    // Elapsed is measured after every join, so it can exceed seconds by the last request's
    // duration, which slightly lowers rps.
    double elapsed = std::chrono::duration<double>(clock_type::now() - started).count();

    std::vector<double> all;
    long errors = 0;
    for (auto& w : workers) {
        all.insert(all.end(), w.latencies_ms.begin(), w.latencies_ms.end());
        errors += w.errors;
    }
    std::sort(all.begin(), all.end());
    // Index floor(p·n) clamped to the last element: with n = 1000 and p = 0.99 that is index 990.
    // With no samples the result is 0.
    auto pct = [&](double p) {
        if (all.empty()) return 0.0;
        return all[std::min(all.size() - 1, static_cast<std::size_t>(p * static_cast<double>(all.size())))];
    };
    // requests counts only recorded latencies; failed connects and sends appear only in errors.
    std::printf("{\"requests\":%zu,\"errors\":%ld,\"rps\":%.2f,\"p50_ms\":%.3f,\"p99_ms\":%.3f}\n", all.size(), errors,
                static_cast<double>(all.size()) / elapsed, pct(0.5), pct(0.99));
    return 0;
}
