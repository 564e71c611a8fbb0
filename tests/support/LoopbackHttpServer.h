#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A tiny HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests of the product's downloads.
// Replies are scripted in order; each request is recorded. A reply can also stall (accept, read
// the request, then send nothing until the server stops). The server serves at most a bounded
// number of connections and stops by itself when destroyed.
namespace velk::test
{
class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        juce::String body;
        juce::String location;     // sent as a Location header when not empty
        bool stall = false;
    };

    struct Request
    {
        juce::String method;
        juce::String path;
        juce::String body;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    int port() const { return boundPort; }
    juce::String url (const juce::String& path) const;

    void addReply (Reply reply);
    std::vector<Request> requests() const;

private:
    void serve();
    void handle (juce::StreamingSocket& client);

    juce::StreamingSocket listener;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    std::deque<Reply> replies;
    std::vector<Request> recorded;
    std::thread worker;
};
} // namespace velk::test
