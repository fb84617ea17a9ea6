/*
 * Binds a non-blocking TCP socket to a given IPv4 or IPv6 address on a port the kernel chooses,
 * records that port, and keeps the socket listening until destruction. If any set-up step fails,
 * fd is left at -1 and port at 0; nothing is thrown.
 */
#pragma once
// A listener on a loopback address that only counts the connections made to it: nothing is
// accepted until connections() is asked, so a client that reaches it waits there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantry::notify::testing {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
    LoopbackListener(int family, const char* address) {
        sockaddr_storage sa{};
        // sockaddr_storage has room for either family, and len follows the family that was passed
        // in.
        socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        sa.ss_family = static_cast<sa_family_t>(family);
        void* raw = family == AF_INET ? static_cast<void*>(&reinterpret_cast<sockaddr_in*>(&sa)->sin_addr)
                                      : static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(&sa)->sin6_addr);
        fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The port in sa is still 0, so bind picks a free one. getsockname then writes the bound
        // address, including the chosen port, back into sa.
        if (fd < 0 || inet_pton(family, address, raw) != 1 || bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
            listen(fd, 128) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
            if (fd >= 0) close(fd);
            fd = -1;
            return;
        }
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&sa)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener() {
        if (fd >= 0) close(fd);
    }
    int connections() const {
        int n = 0;
        // Because the socket is non-blocking, accept returns -1 once no connection is pending.
        // Each call therefore counts and closes only the connections queued since the previous
        // call.
        for (int c; fd >= 0 && (c = accept(fd, nullptr, nullptr)) >= 0; ++n) close(c);
        return n;
    }
};

} // namespace vantry::notify::testing
