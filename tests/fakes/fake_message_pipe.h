#pragma once
// A message pipe in memory: what the session sends is recorded and handed to a responder, whose
// answers the session then receives in order. No answer left is a time-out.

#include <deque>
#include <functional>
#include <vector>

#include "plc/s7commplus/message_pipe.h"

namespace ludmark::testing {

class FakeMessagePipe : public s7plus::MessagePipe {
public:
    using Responder = std::function<std::vector<s7plus::Message>(const s7plus::Message& request)>;

    explicit FakeMessagePipe(Responder responder) : responder(std::move(responder)) {}

    bool send(const s7plus::Message& message, s7plus::TransportError& error) override {
        sent.push_back(message);
        if (closed) {
            error = {s7plus::TransportFault::Closed, "the CPU closed the connection"};
            return false;
        }
        for (s7plus::Message& answer : responder(message)) waiting.push_back(std::move(answer));
        return true;
    }

    bool receive(s7plus::Message& message, s7plus::TransportError& error) override {
        if (waiting.empty()) {
            error = {s7plus::TransportFault::TimedOut, "no answer within the time-out"};
            return false;
        }
        message = std::move(waiting.front());
        waiting.pop_front();
        return true;
    }

    std::vector<s7plus::Message> sent;
    bool closed = false;

private:
    Responder responder;
    std::deque<s7plus::Message> waiting;
};

}  // namespace ludmark::testing
