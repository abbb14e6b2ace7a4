/*
 * Answers over plain sockets with a response built once in the constructor. The socket is
 * listening before the thread starts; serve() then takes one connection at a time, reads the
 * request, waits out the delay, answers and closes. stopping_ is how the owner tells that thread
 * to end.
 */
#include "fleet/FakeHttpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace corvatune::testing {

FakeHttpServer::FakeHttpServer(int status, std::string body, double delaySeconds) : delay_(delaySeconds) {
    response_ = "HTTP/1.1 " + std::to_string(status) + " Canned\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still zero, so the kernel picks a free one, which getsockname
    // reads back for url().
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeHttpServer::~FakeHttpServer() {
    // The join comes before the close because the thread still polls listener_ until it sees the
    // flag, about 50 ms at most when idle.
    stopping_ = true;
    thread_.join();
    close(listener_);
}

void FakeHttpServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the headers; a body is not waited for.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const auto answerAt = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay_);
        while (!stopping_ && std::chrono::steady_clock::now() < answerAt) usleep(10'000);
        for (std::size_t sent = 0; sent < response_.size();) {
            const ssize_t put = send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) break;
            sent += static_cast<std::size_t>(put);
        }
        close(client);
    }
}

}  // namespace corvatune::testing
